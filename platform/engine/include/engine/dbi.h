// The database engine's operations.
//
// Aliases. A database is named by an alias of the engine configuration, an
// INI file found at $MT_ENGINE_CONFIG, else marrowby/engine.ini under
// $XDG_CONFIG_HOME (default $HOME/.config), else under the folders of
// $XDG_CONFIG_DIRS (default /etc/xdg); the session property sesCFGMODE
// chooses which of these are consulted. It is read at each open:
//
//   [engine]
//   default = staff            ; the alias opened for a null name
//
//   [alias staff]
//   driver = sqlite
//   path = staff.db            ; relative to the configuration file's folder
//   description = Sample staff database
//
//   [alias pgstaff]
//   driver = postgres
//   host = /tmp/pg             ; any libpq connection keyword except password
//   port = 5432
//   dbname = staff
//   user = mt
//
// Alias names are matched exactly. A password is never read from the file:
// it is given to DbiOpenDatabase. Lists keep the file's order.
//
// Threads. Start and exit (DbiInit, DbiExit) and the handle registry are
// serialised inside the engine. A database handle and the cursors opened on
// it are used by one thread at a time. Error details are kept per thread.
//
// Text crosses the engine in the process locale's code page; the engine
// asks PostgreSQL for that encoding (UTF-8 when the locale names none).
// SQLite text is passed as stored (UTF-8).
//
// Results stream: a cursor holds one row (SQLite) or one batch of rows
// (PostgreSQL, read through a server-side cursor) at a time. Moving back
// re-runs the statement; over unchanged data it yields the same order
// (PostgreSQL connections run with synchronize_seqscans off and no parallel
// workers, so rows with equal sort keys keep their order).
//
// Settings a PostgreSQL statement changes (set_config, SET) do not outlive
// it: the session is reset to its defaults, which hold the engine's own
// settings, before every statement and fetch.
//
// PostgreSQL transactions belong to the engine: every statement runs in a
// transaction it begins (READ ONLY for a read-only open), which stays open
// while a cursor of the database is open; a write made meanwhile on a
// read-write database commits when the last cursor closes. Statements that
// control transactions (BEGIN, COMMIT, SAVEPOINT ...) are refused.
#ifndef ENGINE_DBI_H_
#define ENGINE_DBI_H_

#include <cstdint>

#include "engine/dbitypes.h"

// Starts the engine. `version` must be DBIINTFVER; `env` must be null (no
// environment settings are supported). Returns 0 once the engine is up; a
// second call while up returns 0 and changes nothing.
DBIResult DbiInit(std::uint16_t version, void* env);

// Stops the engine, closing every database and cursor still open. Returns
// DBIERR_NOTINITIALIZED when the engine is not up.
DBIResult DbiExit();

// Writes the text of `code` into `buffer`, which has room for
// DBIMAXMSGLEN + 1 bytes, zero-terminated, cut at a character boundary.
// When `code` is the last failure of the calling thread, the text ends with
// the driver's own message. Works whether or not the engine is up.
DBIResult DbiGetErrorString(DBIResult code, char* buffer);

// Process-wide facts (start count, open handles). Works at any time.
DBIResult DbiGetSysInfo(SYSInfo* info);

// The session of the running engine (there is one).
DBIResult DbiGetCurrSession(hDBISes* session);

// Sets or reads a property of an engine object. Sessions know sesCFGMODE
// (a mask of cfgFROM* bits); other properties give DBIERR_NOTSUPPORTED.
DBIResult DbiSetProp(hDBIObj object, std::uint32_t property, std::uint32_t value);
DBIResult DbiGetProp(hDBIObj object, std::uint32_t property, std::uint32_t* value);

// Opens the database of alias `name` (null or "": the configured default).
// `type`, when given, must name the alias's driver ("SQLITE" or "POSTGRES",
// any case). `password` (may be null) goes to the driver (PostgreSQL's
// password; SQLite has none). Options are `optionCount` pairs: optionDescs[i].
// szName a libpq keyword (or "USER NAME" for user) and a zero-terminated
// value at optionDescs[i].iOffset in optionValues; "password" is refused.
// Read-only opens are read-only in the driver: writes are refused with
// DBIERR_READONLYDB. On SQLite an authorizer lets a read-only handle read
// and nothing else (no ATTACH, no setting pragmas, none of the functions
// that reach memory, files or extensions); on PostgreSQL a read-only
// handle runs only SELECT, WITH, VALUES and TABLE statements, and a
// read-only open as a superuser or a holder of a server-file role is
// refused (DBIERR_CANTOPENDB naming the role) unless the alias sets
// allow_privileged_role = yes. The password is copied for the open only
// and wiped once the driver has connected. On success *database is set;
// on failure it is null.
DBIResult DbiOpenDatabase(const char* name, const char* type, DBIOpenMode openMode,
                          DBIShareMode shareMode, const char* password, std::uint16_t optionCount,
                          const FLDDesc* optionDescs, const unsigned char* optionValues,
                          hDBIDb* database);

// Closes the database and every cursor still open on it; clears *database.
DBIResult DbiCloseDatabase(hDBIDb* database);

// Sets the database's working directory, which must name an existing
// folder (DBIERR_INVALIDPARAM otherwise). A database starts with the folder
// of its SQLite file, or "" for PostgreSQL; null restores that.
DBIResult DbiSetDirectory(hDBIDb database, const char* directory);

// Reads it back into `directory` (room for DBIMAXPATHLEN + 1 bytes).
DBIResult DbiGetDirectory(hDBIDb database, char* directory);

// Opens a cursor over every row of table `table` (a name of the table list;
// "schema.table" is accepted for PostgreSQL). The index arguments select no
// order the engine supports and must be null or 0; `driverType` as for
// DbiOpenDatabase. On success *cursor is set, positioned before the first
// row; on failure it is null.
DBIResult DbiOpenTable(hDBIDb database, const char* table, const char* driverType,
                       const char* indexName, const char* indexTagName, std::uint16_t indexId,
                       DBIOpenMode openMode, DBIShareMode shareMode, XLTMode translateMode,
                       int uniDirectional, const unsigned char* optionValues, hDBICur* cursor);

// Runs exactly one statement. Text with a further statement after the first
// is refused (DBIERR_MULTIPLESTMTS) and nothing is run. When the statement
// yields rows, *cursor is a cursor over them positioned before the first
// row; otherwise the statement has run and *cursor is null.
DBIResult DbiQExecDirect(hDBIDb database, DBIQryLang language, const char* sql, hDBICur* cursor);

// Cursor over the configured aliases, one DBDesc record per alias.
DBIResult DbiOpenDatabaseList(hDBICur* cursor);

// Cursor over the database's tables and views whose names match `pattern`
// ('*' any run, '?' one character; null is "*"), in name order, one
// TBLExtDesc record each. `system` includes the driver's own catalog
// tables; `extended` fills iFields.
DBIResult DbiOpenTableList(hDBIDb database, int extended, int system, const char* pattern,
                           hDBICur* cursor);

// Closes the cursor and clears *cursor.
DBIResult DbiCloseCursor(hDBICur* cursor);

// Properties of the cursor (field count, record-buffer size).
DBIResult DbiGetCursorProps(hDBICur cursor, CURProps* properties);

// Fills `descriptions`, which has room for CURProps::iFields entries.
DBIResult DbiGetFieldDescs(hDBICur cursor, FLDDesc* descriptions);

// Positions the cursor before the first row.
DBIResult DbiSetToBegin(hDBICur cursor);

// Fetch operations: move, then copy the row into `record` (room for
// iRecBufSize bytes; may be null to move only) and its properties into
// `properties` (may be null). DBIERR_EOF after the last row, DBIERR_BOF
// before the first; the cursor then stands beyond that end.
DBIResult DbiGetNextRecord(hDBICur cursor, DBILockType lock, unsigned char* record,
                           RECProps* properties);
DBIResult DbiGetPriorRecord(hDBICur cursor, DBILockType lock, unsigned char* record,
                            RECProps* properties);
// Moves by `offset` rows from the current one (0: re-reads it).
DBIResult DbiGetRelativeRecord(hDBICur cursor, std::int32_t offset, DBILockType lock,
                               unsigned char* record, RECProps* properties);
// Copies the current row without moving; DBIERR_NOCURRREC when none.
DBIResult DbiGetRecord(hDBICur cursor, DBILockType lock, unsigned char* record,
                       RECProps* properties);

// Tells the length in bytes of field `field` (from 1) in `record`, without
// the terminating zero of a text; the fixed size of types other than text
// and bytes; 0 for a blank value. Values are never cut
// to the field length: a caller sizes its destination by this length.
// A record copied from a row the cursor has since left still knows its
// values up to the field length; for longer values of such a record this
// answers DBIERR_STALERECORD.
DBIResult DbiGetFieldLength(hDBICur cursor, std::uint16_t field, const unsigned char* record,
                            std::uint32_t* length);

// Extracts field `field` (from 1) of `record` into `destination`, in the
// form the type table above gives. For strings and BCD `destination` has
// room for DbiGetFieldLength + 1 bytes, for bytes and BLOBs for
// DbiGetFieldLength bytes; other types write their fixed size. *blank
// (may be null) is set non-zero for a blank value. A value outside its
// type's range (an SQLite integer of 64 bits in a 32-bit column) answers
// DBIERR_OUTOFRANGE and writes zeros.
DBIResult DbiGetField(hDBICur cursor, std::uint16_t field, const unsigned char* record,
                      unsigned char* destination, int* blank);

// Points *data at the value of field `field` (from 1) of `record` without
// copying it: *length bytes (a text without its terminating zero; the fixed
// size of other types; 0 for a blank value, as *blank tells). The pointer is
// valid while `record` is unchanged and the cursor stays on its row.
// Answers DBIERR_STALERECORD and DBIERR_OUTOFRANGE as DbiGetField does.
DBIResult DbiGetFieldData(hDBICur cursor, std::uint16_t field, const unsigned char* record,
                          const unsigned char** data, std::uint32_t* length, int* blank);

#endif  // ENGINE_DBI_H_
