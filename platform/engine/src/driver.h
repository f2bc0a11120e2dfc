// The drivers behind the engine: a connection runs statements and lists
// tables; a row source walks the rows of one statement.
#ifndef ENGINE_SRC_DRIVER_H_
#define ENGINE_SRC_DRIVER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "engine/dbitypes.h"
#include "fieldtypes.h"
#include "secret/secret_buffer.h"

namespace engine {

struct ColumnInfo {
    std::string name;
    FieldType type;
};

// The rows of one statement, one at a time. Accessors read the current row
// (the one the last successful Next reached) and stay valid until the next
// Next or Restart. Used by one thread at a time.
class RowSource {
public:
    virtual ~RowSource() = default;

    virtual const std::vector<ColumnInfo>& Columns() const = 0;

    // Moves to the next row; *hasRow false after the last.
    [[nodiscard]] virtual DBIResult Next(bool* hasRow) = 0;

    // Goes back before the first row (re-running the statement if needed).
    [[nodiscard]] virtual DBIResult Restart() = 0;

    virtual bool IsNull(int column) = 0;
    // The value as text (strings, numbers, dates as the driver writes them).
    virtual std::string_view Text(int column) = 0;
    // The value as text, or false for a blank (SQL NULL) value: IsNull and
    // Text in one step, for the columns read most.
    virtual bool TextOrNull(int column, std::string_view* text) {
        if (IsNull(column)) {
            return false;
        }
        *text = Text(column);
        return true;
    }
    // The value's raw bytes (bytes and BLOB columns).
    virtual std::string_view Bytes(int column) = 0;
    // The value as an integer; false when it is not one.
    [[nodiscard]] virtual bool Integer(int column, std::int64_t* value) = 0;
    // The value as a floating-point number; false when it is not one.
    [[nodiscard]] virtual bool Real(int column, double* value) = 0;
};

struct TableEntry {
    std::string name;
    bool view = false;
    bool system = false;
    std::uint16_t fields = 0;
};

// One open database. Used by one thread at a time.
class Connection {
public:
    virtual ~Connection() = default;

    // "SQLITE" or "POSTGRES".
    virtual const char* TypeName() const = 0;

    // Runs one statement; *rows is set when it yields rows.
    [[nodiscard]] virtual DBIResult Execute(std::string_view sql,
                                            std::unique_ptr<RowSource>* rows) = 0;

    // Every table and view (the driver's catalog tables too when `system`),
    // with column counts when `extended`.
    [[nodiscard]] virtual DBIResult ListTables(bool system, bool extended,
                                               std::vector<TableEntry>* tables) = 0;
};

// How a database is opened.
struct OpenRequest {
    const AliasConfig* alias = nullptr;
    bool readOnly = false;
    bool exclusive = false;
    // Wiped when the request ends, which is once the driver has connected.
    CSecretBuffer password;
    // Extra connection keywords given to the open.
    std::vector<std::pair<std::string, std::string>> options;
};

[[nodiscard]] DBIResult OpenSqlite(const OpenRequest& request,
                                   std::unique_ptr<Connection>* connection);
[[nodiscard]] DBIResult OpenPostgres(const OpenRequest& request,
                                     std::unique_ptr<Connection>* connection);

// "a"."b" for "a.b", with embedded quotes doubled.
std::string QuoteTableName(std::string_view table);

}  // namespace engine

#endif  // ENGINE_SRC_DRIVER_H_
