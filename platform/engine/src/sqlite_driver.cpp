// SQLite driver: statements step as the cursor moves.
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "errors.h"
#include "sqlite_guard.h"

namespace engine {
namespace {

// Opens SQLite database files and runs SQL on them, handing out rows one at a time. OpenSqlite
// opens the file, restricts the handle, reads the schema once and gives the handle to a
// SqliteConnection. Its Execute prepares one statement, steps it once and, when it has columns,
// passes it to a SqliteRows, whose Next reports that first step before taking further ones. The
// value readers look at the row the statement stands on, so they need a Next that found a row.
// SqliteFailure turns the handle's latest error into an engine result, so it must run before
// another call on that handle.
DBIResult SqliteFailure(sqlite3* db, DBIResult fallback) {
    // An extended code keeps the primary code in its low byte, hence the masks below:
    // SQLITE_READONLY_ROLLBACK is 776, and 776 & 0xFF is 8, SQLITE_READONLY.
    int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    DBIResult result = fallback;
    // A read-only handle's authorizer refuses with "not authorized ...".
    if ((code & 0xFF) == SQLITE_READONLY || (code & 0xFF) == SQLITE_AUTH ||
        message.rfind("not authorized", 0) == 0) {
        result = DBIERR_READONLYDB;
    } else if ((code & 0xFF) == SQLITE_NOMEM) {
        result = DBIERR_NOMEMORY;
    } else if (message.rfind("no such table", 0) == 0) {
        // SQLite reports a missing table under the general SQLITE_ERROR, so the text alone tells
        // it apart.
        result = DBIERR_NOSUCHTABLE;
    }
    return Fail(result, message);
}

// Owns the statement and keeps it alive between rows. Two flags carry the result of Execute's
// first step into Next.
class SqliteRows : public RowSource {
public:
    // Takes `stmt`, which has been stepped once with result `firstStep`.
    SqliteRows(sqlite3* db, sqlite3_stmt* stmt, int firstStep)
        : m_pDb(db),
          m_pStmt(stmt),
          m_bPending(firstStep == SQLITE_ROW),
          m_bDone(firstStep == SQLITE_DONE) {
        int count = sqlite3_column_count(stmt);
        m_columns.reserve(count);
        for (int i = 0; i < count; ++i) {
            ColumnInfo column;
            const char* name = sqlite3_column_name(stmt, i);
            column.name = name ? name : "";
            // An expression has no declared type. Its values may differ in
            // storage class from row to row, and SQLite gives each of them
            // as text, so the column is text whatever the first row holds.
            const char* declared = sqlite3_column_decltype(stmt, i);
            column.type = FieldTypeFromDeclared(declared != nullptr ? declared : "");
            m_columns.push_back(std::move(column));
        }
    }

    ~SqliteRows() override { sqlite3_finalize(m_pStmt); }

    const std::vector<ColumnInfo>& Columns() const override { return m_columns; }

    DBIResult Next(bool* hasRow) override {
        // Execute has already stepped onto the first row; stepping again here would lose it.
        if (m_bPending) {
            m_bPending = false;
            *hasRow = true;
            return DBIERR_NONE;
        }
        // sqlite3_step on a finished statement starts it again, so the end must be remembered or
        // the rows would come round a second time.
        if (m_bDone) {
            *hasRow = false;
            return DBIERR_NONE;
        }
        int rc = sqlite3_step(m_pStmt);
        if (rc == SQLITE_ROW) {
            *hasRow = true;
            return DBIERR_NONE;
        }
        *hasRow = false;
        if (rc == SQLITE_DONE) {
            m_bDone = true;
            return DBIERR_NONE;
        }
        return SqliteFailure(m_pDb, DBIERR_SQLERROR);
    }

    // Rewinds without stepping, so the following Next runs the statement anew. m_bPending must be
    // cleared too: after the reset no row is loaded, and a pending flag would make Next report
    // one.
    DBIResult Restart() override {
        sqlite3_reset(m_pStmt);
        m_bPending = false;
        m_bDone = false;
        return DBIERR_NONE;
    }

    bool IsNull(int column) override { return sqlite3_column_type(m_pStmt, column) == SQLITE_NULL; }

    // The view points into memory SQLite owns: it ends with the next step, reset or finalize, or
    // when the same value is converted to another form.
    std::string_view Text(int column) override {
        const unsigned char* text = sqlite3_column_text(m_pStmt, column);
        // Asked after sqlite3_column_text, since the size is that of the value as converted by
        // that call.
        int size = sqlite3_column_bytes(m_pStmt, column);
        return text ? std::string_view(reinterpret_cast<const char*>(text), size)
                    : std::string_view();
    }

    // A type 1 value is a zero-terminated string: its length is where the
    // text ends, which spares a call into SQLite per value.
    bool TextOrNull(int column, std::string_view* text) override {
        const char* value = reinterpret_cast<const char*>(sqlite3_column_text(m_pStmt, column));
        if (value == nullptr) {
            // Blank, or out of memory converting the value to text.
            *text = std::string_view();
            return sqlite3_column_type(m_pStmt, column) != SQLITE_NULL;
        }
        *text = std::string_view(value);
        return true;
    }

    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back
    // empty here; IsNull tells them apart.
    std::string_view Bytes(int column) override {
        const void* data = sqlite3_column_blob(m_pStmt, column);
        int size = sqlite3_column_bytes(m_pStmt, column);
        return data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
    }

    // A false result means the value has no exact integer form, and *value must then not be used.
    bool Integer(int column, std::int64_t* value) override {
        switch (sqlite3_column_type(m_pStmt, column)) {
            case SQLITE_INTEGER:
                *value = sqlite3_column_int64(m_pStmt, column);
                return true;
            case SQLITE_FLOAT: {
                double real = sqlite3_column_double(m_pStmt, column);
                if (real != static_cast<double>(static_cast<std::int64_t>(real))) {
                    return false;
                }
                *value = static_cast<std::int64_t>(real);
                return true;
            }
            default: {
                // The whole text must be a number: "42" gives 42, while "42kg" stops at the k and
                // returns false. NULL arrives here as empty text, which from_chars rejects.
                std::string_view text = Text(column);
                auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
                return error == std::errc() && end == text.data() + text.size();
            }
        }
    }

    bool Real(int column, double* value) override {
        int type = sqlite3_column_type(m_pStmt, column);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            *value = sqlite3_column_double(m_pStmt, column);
            return true;
        }
        // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
        std::string text(Text(column));
        char* end = nullptr;
        *value = std::strtod(text.c_str(), &end);
        // On empty text strtod stops at once, on the terminating zero, so without the first test a
        // NULL would pass as 0. "0.25x" fails the second test.
        return !text.empty() && *end == '\0';
    }

private:
    // Borrowed from the connection, for error texts.
    sqlite3* m_pDb;
    sqlite3_stmt* m_pStmt;
    bool m_bPending;
    bool m_bDone;
    std::vector<ColumnInfo> m_columns;
};

// Owns the database handle; the SqliteRows it gives out borrow it.
class SqliteConnection : public Connection {
public:
    SqliteConnection(sqlite3* db, bool readOnly) : m_pDb(db), m_bReadOnly(readOnly) {}
    // sqlite3_close_v2 puts off the real close until the last statement is finalized, so a
    // SqliteRows that outlives its connection can still finalize its statement.
    ~SqliteConnection() override { sqlite3_close_v2(m_pDb); }

    const char* TypeName() const override { return "SQLITE"; }

    // Leaves `rows` empty on failure and for a statement without columns. The checks come before
    // the first step, so a refused text changes no data.
    DBIResult Execute(std::string_view sql, std::unique_ptr<RowSource>* rows) override {
        rows->reset();
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(m_pDb, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
        if (rc != SQLITE_OK) {
            return SqliteFailure(m_pDb, DBIERR_SQLERROR);
        }
        // SQLite prepares blank or comment-only text without an error but yields no statement.
        if (stmt == nullptr) {
            return Fail(DBIERR_EMPTYSTMT);
        }
        // Finalizes the statement on every return below, until release() hands it to SqliteRows.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
        if (HasFurtherStatement(tail, sql.data() + sql.size())) {
            return Fail(DBIERR_MULTIPLESTMTS);
        }
        if (m_bReadOnly && !sqlite3_stmt_readonly(stmt)) {
            return Fail(DBIERR_READONLYDB, "the statement would write");
        }
        int first = sqlite3_step(stmt);
        if (first != SQLITE_ROW && first != SQLITE_DONE) {
            return SqliteFailure(m_pDb, DBIERR_SQLERROR);
        }
        // No columns means no result set, as for INSERT or CREATE, and the single step above has
        // done all the work.
        if (sqlite3_column_count(stmt) == 0) {
            return DBIERR_NONE;
        }
        *rows = std::make_unique<SqliteRows>(m_pDb, guard.release(), first);
        return DBIERR_NONE;
    }

    // Appends to `tables` without clearing it; after a failure midway, the entries already added
    // stay. `extended` also counts columns, which costs a subquery per table, and otherwise the
    // count is 0.
    DBIResult ListTables(bool system, bool extended, std::vector<TableEntry>* tables) override {
        const char* sql =
            extended ? "SELECT name, type, (SELECT count(*) FROM pragma_table_info(m.name)) "
                       "FROM sqlite_schema AS m WHERE type IN ('table', 'view')"
                     : "SELECT name, type, 0 FROM sqlite_schema WHERE type IN ('table', 'view')";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_pDb, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            return SqliteFailure(m_pDb, DBIERR_DRIVERERROR);
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            TableEntry entry;
            entry.name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            entry.view = std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                                     "view") == 0;
            entry.system = entry.name.rfind("sqlite_", 0) == 0;
            entry.fields = static_cast<std::uint16_t>(sqlite3_column_int(stmt, 2));
            if (system || !entry.system) {
                tables->push_back(std::move(entry));
            }
        }
        if (rc != SQLITE_DONE) {
            return SqliteFailure(m_pDb, DBIERR_DRIVERERROR);
        }
        // sqlite_schema holds no row about itself, so its entry is added by hand. Its five columns
        // are type, name, tbl_name, rootpage and sql.
        if (system) {
            tables->push_back(TableEntry{"sqlite_schema", false, true,
                                         static_cast<std::uint16_t>(extended ? 5 : 0)});
        }
        return DBIERR_NONE;
    }

private:
    // True when text other than blanks and comments follows the first
    // statement.
    bool HasFurtherStatement(const char* tail, const char* end) {
        if (tail == nullptr || tail >= end) {
            return false;
        }
        sqlite3_stmt* next = nullptr;
        int rc = sqlite3_prepare_v2(m_pDb, tail, static_cast<int>(end - tail), &next, nullptr);
        // The tail is prepared but not stepped. "; -- done" yields no statement and no error, so
        // it counts as nothing; "; SELECT 2" yields a statement. Text that fails to prepare also
        // counts as further.
        sqlite3_finalize(next);
        return rc != SQLITE_OK || next != nullptr;
    }

    sqlite3* m_pDb;
    bool m_bReadOnly;
};

}  // namespace

// Until the SqliteConnection is made at the end nothing owns `db`, so each failure after the open
// must close it.
DBIResult OpenSqlite(const OpenRequest& request, std::unique_ptr<Connection>* connection) {
    connection->reset();
    const std::string& path = request.alias->path;
    if (!request.options.empty()) {
        return Fail(DBIERR_INVALIDPARAM, "SQLite databases take no options");
    }
    if (::access(path.c_str(), F_OK) != 0) {
        return Fail(DBIERR_CANTOPENDB, "no such file: " + path);
    }
    // Without SQLITE_OPEN_CREATE a missing file is not made. SQLITE_OPEN_NOMUTEX drops SQLite's
    // own locking of the handle, so a connection and its rows must not be used by two threads at
    // once.
    int flags =
        (request.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still give a handle that holds the message, so the text is copied
        // before the close.
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return Fail(DBIERR_CANTOPENDB, message + ": " + path);
    }
    sqlite3_extended_result_codes(db, 1);
    // Waits up to 5 seconds for another process's lock; set early, since the schema read below can
    // already meet one.
    sqlite3_busy_timeout(db, 5000);
    if (HardenHandle(db) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        return Fail(DBIERR_CANTOPENDB, "cannot restrict the handle: " + message + ": " + path);
    }
    // SQLite opens lazily: read the schema now so that a file that is not a
    // database fails here rather than at the first statement.
    const char* check = request.exclusive
                            ? "PRAGMA locking_mode = EXCLUSIVE; SELECT count(*) FROM sqlite_schema"
                            : "SELECT count(*) FROM sqlite_schema";
    char* error = nullptr;
    if (sqlite3_exec(db, check, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        sqlite3_close_v2(db);
        return Fail(DBIERR_CANTOPENDB, message + ": " + path);
    }
    // After the checks above, which set the locking mode.
    if (request.readOnly) {
        RestrictToReading(db);
    }
    *connection = std::make_unique<SqliteConnection>(db, request.readOnly);
    return DBIERR_NONE;
}

// Quotes the parts between dots separately: main.my"t becomes "main"."my""t". A quote inside a
// part is doubled, so it cannot end the name early, and an empty name gives "".
std::string QuoteTableName(std::string_view table) {
    std::string quoted;
    std::string_view::size_type start = 0;
    while (true) {
        std::string_view::size_type dot = table.find('.', start);
        std::string_view part = table.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        quoted += '"';
        for (char c : part) {
            quoted += c;
            if (c == '"') {
                quoted += '"';
            }
        }
        quoted += '"';
        if (dot == std::string_view::npos) {
            break;
        }
        quoted += '.';
        start = dot + 1;
    }
    return quoted;
}

}  // namespace engine
