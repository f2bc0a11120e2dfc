// Cursors: a position in a set of rows, with the record layout that
// DbiGetField reads.
#ifndef ENGINE_SRC_CURSOR_H_
#define ENGINE_SRC_CURSOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "engine/dbitypes.h"
#include "engine/record.h"

struct DbiDatabase;

// An open cursor. Positions run from 0 (before the first row) through the
// rows (1 ... n) to beyond the last. Used by one thread at a time.
struct DbiCursor {
    virtual ~DbiCursor() = default;

    // The database the cursor was opened on; null for the alias list.
    DbiDatabase* m_pDatabase = nullptr;
    // Set when its database closed (or the engine exited) under it: the
    // cursor then answers DBIERR_INVALIDHNDL until DbiCloseCursor frees it.
    bool m_bOrphaned = false;

    // Releases the driver's resources and marks the cursor orphaned.
    virtual void Orphan() { m_bOrphaned = true; }

    void SetUniDirectional(bool uniDirectional) { m_Props.bUniDirectional = uniDirectional; }

    const CURProps& Props() const { return m_Props; }
    const std::vector<FLDDesc>& Fields() const { return m_Fields; }

    [[nodiscard]] virtual DBIResult SetToBegin() = 0;
    // Moves by `offset` rows; copies the row reached into `record` (may be
    // null) and its properties into `properties` (may be null).
    [[nodiscard]] virtual DBIResult Move(std::int32_t offset, unsigned char* record,
                                         RECProps* properties) = 0;
    // Copies the current row.
    [[nodiscard]] virtual DBIResult Current(unsigned char* record, RECProps* properties) = 0;
    [[nodiscard]] virtual DBIResult FieldLength(std::uint16_t field, const unsigned char* record,
                                                std::uint32_t* length) = 0;
    [[nodiscard]] virtual DBIResult GetField(std::uint16_t field, const unsigned char* record,
                                             unsigned char* destination, int* blank) = 0;
    // Points at the value without copying it (DbiGetFieldData).
    [[nodiscard]] virtual DBIResult FieldData(std::uint16_t field, const unsigned char* record,
                                              const unsigned char** data, std::uint32_t* length,
                                              int* blank) = 0;

protected:
    CURProps m_Props{};
    std::vector<FLDDesc> m_Fields;
};

namespace engine {

// A cursor over the rows of `rows`. `tableName` is "" for a query.
std::unique_ptr<DbiCursor> MakeRowCursor(std::unique_ptr<RowSource> rows,
                                         const std::string& tableName, const char* driverType,
                                         bool readOnly);

// Cursors whose records are DBDesc and TBLExtDesc structs.
std::unique_ptr<DbiCursor> MakeDatabaseListCursor(std::vector<DBDesc> entries);
std::unique_ptr<DbiCursor> MakeTableListCursor(std::vector<TBLExtDesc> entries);

}  // namespace engine

#endif  // ENGINE_SRC_CURSOR_H_
