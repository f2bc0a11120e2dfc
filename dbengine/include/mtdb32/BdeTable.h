// Cursors: over a table, over the rows of an SQL statement, over the
// engine's aliases and over a database's tables.
#ifndef MTDB32_BDETABLE_H_
#define MTDB32_BDETABLE_H_

#include <string>

#include "mtdb32/BdeDatabase.h"
#include "mtdb32/BdeFieldValue.h"

// A cursor over the rows of a table. An open cursor holds one engine user
// (besides the one its open database holds) and owns its record buffer and
// field descriptions. It owns its database only when it created it (no
// database given): it then deletes it on destruction. Used by one thread at
// a time; not copyable.
class CBdeTable : public CBdeEngineUser {
public:
    // Closed; SetDatabase(database).
    explicit CBdeTable(CBdeDatabase* database = nullptr);
    CBdeTable(const CBdeTable&) = delete;
    CBdeTable& operator=(const CBdeTable&) = delete;

    // Close(false) when open; then deletes an owned database.
    virtual ~CBdeTable();

    // Opens a table with the arguments of DbiOpenTable, closing an open
    // cursor first. When the database is not open, opens the engine's
    // default database read-write and shared; if that fails, its result is
    // returned. Returns 0 with the cursor before the first row; on failure
    // the cursor stays closed and the user count where it was.
    [[nodiscard]] virtual unsigned short Open(const char* table, const char* driverType,
                                              const char* indexName, const char* indexTagName,
                                              unsigned short indexId, DBIOpenMode openMode,
                                              DBIShareMode shareMode, XLTMode translateMode,
                                              int uniDirectional, unsigned char* optionValues);

    // Copies the current row into `buffer` (room for m_CurProps.iRecBufSize
    // bytes) and its properties into `properties` (may be null).
    [[nodiscard]] virtual unsigned short GetRecord(DBILockType lock, unsigned char* buffer,
                                                   RECProps* properties);

    // Fetches the next row into m_pRecBuf; DBIERR_EOF (0x2202) at the end.
    [[nodiscard]] virtual unsigned short GetNextRecord(DBILockType lock);

    // Moves by `offset` rows and fetches that row into m_pRecBuf.
    [[nodiscard]] virtual unsigned short GetRelativeRecord(int offset, DBILockType lock);

    // SetToBegin then GetRelativeRecord(n): n = 1 fetches the first row.
    [[nodiscard]] virtual unsigned short GetAbsoluteRecord(int n, DBILockType lock);

    // Extracts field `fieldNumber` (from 1) of `record` into `destination`
    // (DbiGetField). For text and bytes `destination` must have room for
    // GetFieldLength + 1 bytes: values are never cut to the field length.
    [[nodiscard]] virtual unsigned short GetField(unsigned short fieldNumber, unsigned char* record,
                                                  unsigned char* destination, int* blank);

    // Closes the owned database if any, then uses `database` (not owned), or
    // a new closed database of its own (owned) when null. Call only while
    // the cursor is closed.
    void SetDatabase(CBdeDatabase* database);
    CBdeDatabase* GetDatabase() const { return m_pDatabase; }

    // Non-zero when open.
    int IsOpen() const { return m_hCursor != nullptr; }

    // Closes an open cursor and frees its buffers; with `closeDatabase`
    // non-zero also closes an open database. Releases the cursor's engine
    // user. Returns the engine's close result; DBIERR_INVALIDHNDL (and no
    // other effect) when the cursor is closed.
    [[nodiscard]] unsigned short Close(int closeDatabase);

    // Positions the cursor before the first row.
    [[nodiscard]] unsigned short SetToBegin();

    // Length in bytes of field `fieldNumber` (from 1) of `record`, without a
    // text's terminating zero (DbiGetFieldLength).
    [[nodiscard]] unsigned short GetFieldLength(unsigned short fieldNumber,
                                                const unsigned char* record, unsigned int* length);

    // Fills `value` with column `column` (from 0, below m_CurProps.iFields)
    // of the current row (m_pRecBuf): types 1 and 9 into an owned buffer of
    // at least (larger of field length and value length) + 1 bytes,
    // zero-terminated, so a long value arrives whole (field lengths above
    // 64 KiB, declared maxima rather than sizes, count as 0); types 5 and 6
    // into m_lValue; other types the code only. A blank text arrives empty.
    // The holder's own buffer is reused when it is large enough (see
    // CBdeFieldValue); otherwise the holder is Cleared first. Returns
    // DBIERR_NOFIELDDESCS (0x2711) when there are no field descriptions
    // (the holder is left as it was), DBIERR_INVALIDPARAM for a column
    // outside the row, DBIERR_NOMEMORY when no buffer could be had (the
    // holder is then empty), DBIERR_OUTOFRANGE for a value its 16- or
    // 32-bit type cannot hold (m_lValue is then 0), otherwise 0.
    [[nodiscard]] unsigned short GetFieldValue(int column, CBdeFieldValue* value);

    CURProps m_CurProps;
    FLDDesc* m_pFldDescs;
    hDBICur m_hCursor;
    int m_bOwnDatabase;
    unsigned char* m_pRecBuf;
    CBdeDatabase* m_pDatabase;

protected:
    // Fills `descriptions` (room for m_CurProps.iFields entries).
    [[nodiscard]] unsigned short GetFieldDescs(FLDDesc* descriptions);

    // Sizes m_pRecBuf and m_pFldDescs after an open; m_pFldDescs stays null
    // when the descriptions cannot be read.
    virtual void InitRecords();

    // Releases the buffers and field descriptions.
    void FreeRecords();

    // Shared end of every Open: with a handle, prepares the buffers when
    // `withRecords`; without one, releases the engine user of PreOpen.
    [[nodiscard]] unsigned short FinishOpen(unsigned short result, bool withRecords);

private:
    // GetFieldValue of a type 1 or 9 column.
    [[nodiscard]] unsigned short CopyFieldValue(const FLDDesc& field, std::uint16_t fieldNumber,
                                                CBdeFieldValue* value);
};

// The rows of one SQL statement.
class CBdeSQLQuery : public CBdeTable {
public:
    // A cursor on `database` (null: its own default database).
    explicit CBdeSQLQuery(CBdeDatabase* database);

    // Closes the previous result, then runs `sql` (exactly one statement).
    // When it yields rows the cursor is open before the first one; otherwise
    // it stays closed and the result is 0. DBIERR_DBNOTOPEN (0x3101) without
    // calling the engine when the database is not open.
    [[nodiscard]] virtual unsigned short Open(const char* sql);
    // The same for a statement held whole, which may contain any byte: text
    // with a NUL byte is never run (a C string would end there and run what
    // comes before it); the previous result is closed and the result is
    // DBIERR_NULINSQL.
    [[nodiscard]] unsigned short Open(const std::string& sql);
    using CBdeTable::Open;
};

// The engine's database aliases, one row per alias.
class CBdeDbListTable : public CBdeTable {
public:
    // A cursor with its own (never opened) database.
    CBdeDbListTable();

    // Fetches the next alias into m_DbDesc; DBIERR_EOF at the end.
    [[nodiscard]] virtual unsigned short GetNextRecord();
    using CBdeTable::GetNextRecord;

    // Closes the previous list, then opens the list of aliases. No field
    // descriptions or record buffer are prepared. A non-zero result when the
    // engine cannot be started (DBIERR_NOTINITIALIZED) or the configuration
    // cannot be read.
    [[nodiscard]] virtual unsigned short Open();
    using CBdeTable::Open;

    // The alias name of the current row.
    const char* GetName() const { return m_DbDesc.szName; }

    DBDesc m_DbDesc;
};

// The tables and views of a database, one row per table.
class CBdeTblListTable : public CBdeTable {
public:
    // A cursor on `database`; m_bExtended = 0.
    explicit CBdeTblListTable(CBdeDatabase* database);

    // Fetches the next table into m_TblDesc; DBIERR_EOF at the end.
    [[nodiscard]] virtual unsigned short GetNextRecord();
    using CBdeTable::GetNextRecord;

    // Closes the previous list; when the database is open, lists its tables
    // whose names match `pattern` ("*" for all), with column counts when
    // `extended`, with the engine's catalog tables when `system`.
    // DBIERR_DBNOTOPEN (0x3101) without calling the engine when the database
    // is not open.
    [[nodiscard]] virtual unsigned short Open(int extended, int system, const char* pattern);
    using CBdeTable::Open;

    // The table name of the current row.
    const char* GetName() const { return m_TblDesc.szName; }

    TBLExtDesc m_TblDesc;
    int m_bExtended;
};

#endif  // MTDB32_BDETABLE_H_
