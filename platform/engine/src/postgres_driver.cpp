// PostgreSQL driver. Every statement runs inside a transaction the engine
// controls (read-only for a read-only open); rows are read in batches from a
// server-side cursor, so a result never sits whole in memory. Statements run
// while cursors are open use a savepoint, so that a failing one leaves the
// open cursors usable.
#include <langinfo.h>
#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "errors.h"
#include "postgres_guard.h"

namespace engine {
namespace {

constexpr int kFirstBatch = 64;
constexpr int kBatch = 10000;

// Settings a statement changed (set_config(..., false) in a SELECT, SET on a
// read-write database) do not outlive it: every statement and every fetch
// starts from the session's defaults, which hold the engine's own settings
// (they are given when connecting). Inside the engine's transaction, so that
// it costs no round trip of its own.
const std::string kResetSession = "RESET ALL; ";

// The first line of a libpq message, without trailing blanks.
std::string FirstLine(const char* message) {
    std::string text = message ? message : "";
    std::string::size_type newline = text.find('\n');
    if (newline != std::string::npos) {
        text.resize(newline);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// libpq writes 'connection to server on socket "/x/.s.PGSQL.5432" failed:
// FATAL:  reason'; the reason comes first here, so that it survives when the
// text is cut to fit a message buffer.
std::string ConnectMessage(const char* raw) {
    std::string message = FirstLine(raw);
    std::string::size_type failed = message.find("\" failed: ");
    std::string::size_type quote = message.find('"');
    if (message.rfind("connection to server", 0) == 0 && failed != std::string::npos &&
        quote != std::string::npos && quote < failed) {
        std::string where = message.substr(quote + 1, failed - quote - 1);
        std::string reason = message.substr(failed + 10);
        if (reason.rfind("FATAL:", 0) == 0) {
            reason.erase(0, 6);
        }
        while (!reason.empty() && reason.front() == ' ') {
            reason.erase(0, 1);
        }
        message = reason + " (" + where + ")";
    }
    return message;
}

DBIResult ConnectFailure(PGconn* conn) {
    std::string message = ConnectMessage(PQerrorMessage(conn));
    auto has = [&](const char* part) { return message.find(part) != std::string::npos; };
    DBIResult code = DBIERR_CANTOPENDB;
    if (has("password") || has("authentication failed")) {
        code = DBIERR_INVALIDPASSWORD;
    } else if (has("No such file or directory") || has("Connection refused") ||
               has("timeout expired") || has("could not translate host name") ||
               has("unreachable") || has("No route to host") || has("the database system is")) {
        code = DBIERR_SERVERUNAVAILABLE;
    }
    return Fail(code, message);
}

DBIResult ResultFailure(PGconn* conn, const PGresult* result, DBIResult fallback) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = primary ? primary : FirstLine(PQerrorMessage(conn));
    DBIResult code = fallback;
    std::string sqlState = state ? state : "";
    if (sqlState == "25006") {
        code = DBIERR_READONLYDB;
    } else if (sqlState == "42P01") {
        code = DBIERR_NOSUCHTABLE;
    } else if (message.find("multiple commands") != std::string::npos) {
        code = DBIERR_MULTIPLESTMTS;
    } else if (sqlState.rfind("08", 0) == 0 || sqlState.rfind("57P", 0) == 0 ||
               PQstatus(conn) == CONNECTION_BAD) {
        code = DBIERR_SERVERUNAVAILABLE;
    }
    return Fail(code, message);
}

using ResultPtr = std::unique_ptr<PGresult, void (*)(PGresult*)>;

ResultPtr Wrap(PGresult* result) {
    return ResultPtr(result, PQclear);
}

// The PostgreSQL name of the process locale's code page. The C locale
// counts as UTF-8, the encoding SQLite text has too.
std::string ClientEncoding() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
        std::strcmp(codeset, "UTF-8") == 0) {
        return "UTF8";
    }
    return codeset;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0;
}

class PgConnection;

class PgRows : public RowSource {
public:
    // A result read through server-side cursor `cursor` declared for `sql`,
    // whose first batch is `first`; or, with an empty cursor name, a whole
    // result held in `first`.
    PgRows(PgConnection* connection, std::string cursor, std::string declare, ResultPtr first);
    ~PgRows() override;

    const std::vector<ColumnInfo>& Columns() const override { return m_columns; }
    DBIResult Next(bool* hasRow) override;
    DBIResult Restart() override;

    bool IsNull(int column) override { return PQgetisnull(m_batch.get(), m_nRow, column) != 0; }

    std::string_view Text(int column) override {
        return std::string_view(PQgetvalue(m_batch.get(), m_nRow, column),
                                PQgetlength(m_batch.get(), m_nRow, column));
    }

    std::string_view Bytes(int column) override {
        std::string_view text = Text(column);
        Oid oid = PQftype(m_batch.get(), column);
        if (oid == 17 && text.size() >= 2 && text[0] == '\\' && text[1] == 'x') {
            m_strScratch.clear();
            for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
                m_strScratch += static_cast<char>(HexValue(text[i]) * 16 + HexValue(text[i + 1]));
            }
            return m_strScratch;
        }
        if (oid == 1560 || oid == 1562) {
            m_strScratch.assign((text.size() + 7) / 8, '\0');
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '1') {
                    m_strScratch[i / 8] =
                        static_cast<char>(m_strScratch[i / 8] | (0x80 >> (i % 8)));
                }
            }
            return m_strScratch;
        }
        return text;
    }

    bool Integer(int column, std::int64_t* value) override {
        std::string_view text = Text(column);
        if (PQftype(m_batch.get(), column) == 16) {
            *value = text == "t" ? 1 : 0;
            return true;
        }
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
        return error == std::errc() && end == text.data() + text.size();
    }

    bool Real(int column, double* value) override {
        const char* text = PQgetvalue(m_batch.get(), m_nRow, column);
        char* end = nullptr;
        *value = std::strtod(text, &end);
        return *text != '\0' && *end == '\0';
    }

    // Receives the batch (or the failure) of a prefetch sent for this cursor.
    void TakePrefetch(DBIResult result, ResultPtr batch) {
        m_bRequested = false;
        m_bPrefetched = true;
        m_prefetchResult = result;
        m_nextBatch = std::move(batch);
    }

private:
    PgConnection* m_pConnection;
    std::string m_strCursor;
    std::string m_strDeclare;
    ResultPtr m_batch;
    int m_nRow = -1;
    bool m_bExhausted = false;
    bool m_bOnFirstBatch = true;
    // The next batch is fetched while this one is read: m_bRequested while
    // its FETCH is in flight, m_bPrefetched once m_nextBatch holds its outcome.
    bool m_bRequested = false;
    bool m_bPrefetched = false;
    DBIResult m_prefetchResult = DBIERR_NONE;
    ResultPtr m_nextBatch{nullptr, PQclear};
    std::vector<ColumnInfo> m_columns;
    std::string m_strScratch;
};

class PgConnection : public Connection {
public:
    PgConnection(PGconn* conn, bool readOnly) : m_pConn(conn), m_bReadOnly(readOnly) {}
    ~PgConnection() override { PQfinish(m_pConn); }

    const char* TypeName() const override { return "POSTGRES"; }

    PGconn* Handle() { return m_pConn; }

    DBIResult Execute(std::string_view sqlView, std::unique_ptr<RowSource>* rows) override {
        Settle();
        rows->reset();
        std::string sql(sqlView);
        if (IsTransactionControl(sql)) {
            return Fail(DBIERR_SQLERROR, "transactions are controlled by the engine");
        }
        if (m_bReadOnly && !IsReadingStatement(sql) && !IsBlank(sql)) {
            return Fail(DBIERR_READONLYDB,
                        "a read-only database runs only SELECT, WITH, VALUES and TABLE");
        }
        bool began = false;
        DBIResult result = BeginStatement(&began);
        if (result != DBIERR_NONE) {
            return result;
        }
        ResultPtr prepared = Wrap(PQprepare(m_pConn, "", sql.c_str(), 0, nullptr));
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
            result = ResultFailure(m_pConn, prepared.get(), DBIERR_SQLERROR);
            AbandonStatement(began);
            return result;
        }
        ResultPtr described = Wrap(PQdescribePrepared(m_pConn, ""));
        if (PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
            result = ResultFailure(m_pConn, described.get(), DBIERR_SQLERROR);
            AbandonStatement(began);
            return result;
        }
        bool declarable = IsReadingStatement(sql) || FirstKeyword(sql).empty();
        if (PQnfields(described.get()) > 0 && declarable) {
            std::string cursor = "mt_cursor_" + std::to_string(++m_ulCursorSerial);
            std::string declare = "DECLARE " + cursor + " NO SCROLL CURSOR FOR " + sql;
            ResultPtr first(nullptr, PQclear);
            result = Declare(declare, cursor, &first);
            if (result != DBIERR_NONE) {
                AbandonStatement(began);
                return result;
            }
            if (!began) {
                // A savepoint left behind ends with the transaction.
                (void)Command("RELEASE SAVEPOINT mt_statement");
            }
            ++m_nOpenCursors;
            *rows = std::make_unique<PgRows>(this, cursor, declare, std::move(first));
            return DBIERR_NONE;
        }
        ResultPtr done = Wrap(PQexecPrepared(m_pConn, "", 0, nullptr, nullptr, nullptr, 0));
        ExecStatusType status = PQresultStatus(done.get());
        if (status == PGRES_EMPTY_QUERY) {
            AbandonStatement(began);
            return Fail(DBIERR_EMPTYSTMT);
        }
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            result = ResultFailure(m_pConn, done.get(), DBIERR_SQLERROR);
            AbandonStatement(began);
            return result;
        }
        result = FinishStatement(began);
        if (result == DBIERR_NONE && status == PGRES_TUPLES_OK) {
            *rows = std::make_unique<PgRows>(this, std::string(), std::string(), std::move(done));
        }
        return result;
    }

    DBIResult ListTables(bool system, bool extended, std::vector<TableEntry>* tables) override {
        const char* sql =
            "SELECT c.relname, c.relkind IN ('v', 'm'), n.nspname = 'pg_catalog', "
            "  CASE WHEN $2 THEN (SELECT count(*) FROM pg_catalog.pg_attribute a "
            "    WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped) ELSE 0 END "
            "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND "
            "pg_catalog.pg_table_is_visible(c.oid) "
            "  AND ($1 OR n.nspname <> 'pg_catalog')";
        const char* values[2] = {system ? "t" : "f", extended ? "t" : "f"};
        Settle();
        ResultPtr result =
            Wrap(PQexecParams(m_pConn, sql, 2, nullptr, values, nullptr, nullptr, 0));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
            return ResultFailure(m_pConn, result.get(), DBIERR_DRIVERERROR);
        }
        for (int i = 0; i < PQntuples(result.get()); ++i) {
            TableEntry entry;
            entry.name = PQgetvalue(result.get(), i, 0);
            entry.view = PQgetvalue(result.get(), i, 1)[0] == 't';
            entry.system = PQgetvalue(result.get(), i, 2)[0] == 't';
            entry.fields = static_cast<std::uint16_t>(std::atoi(PQgetvalue(result.get(), i, 3)));
            tables->push_back(std::move(entry));
        }
        return DBIERR_NONE;
    }

    // Declares `cursor` and fetches its first batch into *first. Runs inside
    // the current transaction; the caller restores it on failure.
    [[nodiscard]] DBIResult Declare(const std::string& declare, const std::string& cursor,
                                    ResultPtr* first) {
        Settle();
        ResultPtr declared =
            Wrap(PQexecParams(m_pConn, declare.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
        if (PQresultStatus(declared.get()) != PGRES_COMMAND_OK) {
            return ResultFailure(m_pConn, declared.get(), DBIERR_SQLERROR);
        }
        return FetchBatch(cursor, kFirstBatch, first);
    }

    // Closes `cursor` and declares it again, fetching its first batch.
    [[nodiscard]] DBIResult Redeclare(const std::string& declare, const std::string& cursor,
                                      ResultPtr* first) {
        DBIResult result = Command("CLOSE " + cursor);
        return result != DBIERR_NONE ? result : Declare(declare, cursor, first);
    }

    [[nodiscard]] DBIResult FetchBatch(const std::string& cursor, int count, ResultPtr* batch) {
        Settle();
        std::string fetch =
            kResetSession + "FETCH FORWARD " + std::to_string(count) + " FROM " + cursor;
        *batch = Wrap(PQexec(m_pConn, fetch.c_str()));
        if (PQresultStatus(batch->get()) != PGRES_TUPLES_OK) {
            return ResultFailure(m_pConn, batch->get(), DBIERR_SQLERROR);
        }
        return DBIERR_NONE;
    }

    // Runs `work` inside a savepoint of the open transaction, rolled back
    // when it fails so that the other cursors stay usable.
    template <typename Work>
    [[nodiscard]] DBIResult Guarded(Work work) {
        DBIResult result = Command("SAVEPOINT mt_statement");
        if (result != DBIERR_NONE) {
            return result;
        }
        result = work();
        if (result != DBIERR_NONE) {
            // The work's failure is the one to report; a connection that
            // cannot roll back fails its next command with its own text.
            (void)Command("ROLLBACK TO SAVEPOINT mt_statement");
        }
        DBIResult released = Command("RELEASE SAVEPOINT mt_statement");
        return result != DBIERR_NONE ? result : released;
    }

    // Sends the FETCH of `owner`'s next batch without waiting for it, so
    // that the server produces it while the client reads the current one.
    // Every other use of the connection first settles it. False when the
    // request could not be sent (the next read then fetches and reports).
    bool SendPrefetch(PgRows* owner, const std::string& cursor, int count) {
        Settle();
        std::string fetch = "SAVEPOINT mt_prefetch; " + kResetSession + "FETCH FORWARD " +
                            std::to_string(count) + " FROM " + cursor +
                            "; RELEASE SAVEPOINT mt_prefetch";
        if (!PQsendQuery(m_pConn, fetch.c_str())) {
            return false;
        }
        m_pInFlight = owner;
        return true;
    }

    // Completes a prefetch in flight and hands its outcome to its cursor.
    void Settle() {
        if (m_pInFlight == nullptr) {
            return;
        }
        PgRows* owner = m_pInFlight;
        m_pInFlight = nullptr;
        ResultPtr batch(nullptr, PQclear);
        DBIResult result = DBIERR_NONE;
        bool failed = false;
        while (PGresult* raw = PQgetResult(m_pConn)) {
            ResultPtr part = Wrap(raw);
            ExecStatusType status = PQresultStatus(raw);
            if (status == PGRES_TUPLES_OK) {
                batch = std::move(part);
            } else if (status != PGRES_COMMAND_OK && !failed) {
                failed = true;
                result = ResultFailure(m_pConn, raw, DBIERR_SQLERROR);
            }
        }
        if (failed) {
            // The batch's failure goes to its cursor; these only tidy up.
            (void)Command("ROLLBACK TO SAVEPOINT mt_prefetch");
            (void)Command("RELEASE SAVEPOINT mt_prefetch");
        } else if (batch == nullptr) {
            result = Fail(DBIERR_DRIVERERROR, "no rows came back for a prefetch");
        }
        owner->TakePrefetch(result, std::move(batch));
    }

    // Called as a cursor is destroyed, which has no caller to tell: a
    // failed CLOSE is undone by the transaction's end, and a failed COMMIT
    // leaves the transaction rolled back (writes made meanwhile on a
    // read-write database are lost; a read-only one has none).
    void CursorClosed(const std::string& cursor) {
        if (!cursor.empty()) {
            (void)Command("CLOSE " + cursor);
            if (--m_nOpenCursors == 0 && m_bInTransaction) {
                (void)Command("COMMIT");
                m_bInTransaction = false;
            }
        }
    }

private:
    [[nodiscard]] DBIResult Command(const std::string& sql) {
        Settle();
        ResultPtr result = Wrap(PQexec(m_pConn, sql.c_str()));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
            return ResultFailure(m_pConn, result.get(), DBIERR_DRIVERERROR);
        }
        return DBIERR_NONE;
    }

    [[nodiscard]] DBIResult BeginStatement(bool* began) {
        if (m_bInTransaction) {
            *began = false;
            return Command(kResetSession + "SAVEPOINT mt_statement");
        }
        DBIResult result =
            Command(std::string(m_bReadOnly ? "BEGIN READ ONLY; " : "BEGIN; ") + kResetSession);
        if (result == DBIERR_NONE) {
            m_bInTransaction = true;
            *began = true;
        }
        return result;
    }

    // Commits the transaction the statement began, or releases its
    // savepoint inside the open one.
    [[nodiscard]] DBIResult FinishStatement(bool began) {
        if (began) {
            m_bInTransaction = false;
            return Command("COMMIT");
        }
        return Command("RELEASE SAVEPOINT mt_statement");
    }

    // Undoes a failed statement: rolls back the transaction it began, or
    // back to its savepoint inside the open one. The statement's own failure
    // is what the caller reports; a connection that cannot even roll back
    // fails its next command with its own text.
    void AbandonStatement(bool began) {
        if (began) {
            (void)Command("ROLLBACK");
            m_bInTransaction = false;
            return;
        }
        (void)Command("ROLLBACK TO SAVEPOINT mt_statement");
        (void)Command("RELEASE SAVEPOINT mt_statement");
    }

    PGconn* m_pConn;
    bool m_bReadOnly;
    bool m_bInTransaction = false;
    int m_nOpenCursors = 0;
    unsigned m_ulCursorSerial = 0;
    PgRows* m_pInFlight = nullptr;
};

PgRows::PgRows(PgConnection* connection, std::string cursor, std::string declare, ResultPtr first)
    : m_pConnection(connection),
      m_strCursor(std::move(cursor)),
      m_strDeclare(std::move(declare)),
      m_batch(std::move(first)),
      m_bExhausted(m_strCursor.empty() || PQntuples(m_batch.get()) < kFirstBatch) {
    int count = PQnfields(m_batch.get());
    m_columns.reserve(count);
    for (int i = 0; i < count; ++i) {
        ColumnInfo column;
        column.name = PQfname(m_batch.get(), i);
        column.type = FieldTypeFromPostgres(PQftype(m_batch.get(), i), PQfmod(m_batch.get(), i));
        m_columns.push_back(std::move(column));
    }
}

PgRows::~PgRows() {
    if (m_bRequested) {
        m_pConnection->Settle();
    }
    m_pConnection->CursorClosed(m_strCursor);
}

DBIResult PgRows::Next(bool* hasRow) {
    *hasRow = false;
    if (m_nRow + 1 < PQntuples(m_batch.get())) {
        ++m_nRow;
        *hasRow = true;
        return DBIERR_NONE;
    }
    if (m_bExhausted) {
        m_nRow = PQntuples(m_batch.get());
        return DBIERR_NONE;
    }
    if (m_bRequested) {
        m_pConnection->Settle();
    }
    ResultPtr next(nullptr, PQclear);
    DBIResult result;
    if (m_bPrefetched) {
        m_bPrefetched = false;
        result = m_prefetchResult;
        next = std::move(m_nextBatch);
    } else {
        result = m_pConnection->Guarded(
            [&] { return m_pConnection->FetchBatch(m_strCursor, kBatch, &next); });
    }
    if (result != DBIERR_NONE) {
        return result;
    }
    m_batch = std::move(next);
    m_nRow = -1;
    m_bExhausted = PQntuples(m_batch.get()) < kBatch;
    m_bOnFirstBatch = false;
    if (!m_bExhausted) {
        m_bRequested = m_pConnection->SendPrefetch(this, m_strCursor, kBatch);
    }
    if (PQntuples(m_batch.get()) > 0) {
        m_nRow = 0;
        *hasRow = true;
    }
    return DBIERR_NONE;
}

DBIResult PgRows::Restart() {
    // A whole result, or a cursor still on its first batch, rewinds in memory.
    if (m_strCursor.empty() || m_bOnFirstBatch) {
        m_nRow = -1;
        return DBIERR_NONE;
    }
    if (m_bRequested) {
        m_pConnection->Settle();
    }
    m_bPrefetched = false;
    m_nextBatch.reset();
    return m_pConnection->Guarded([&] {
        ResultPtr first(nullptr, PQclear);
        DBIResult result = m_pConnection->Redeclare(m_strDeclare, m_strCursor, &first);
        if (result == DBIERR_NONE) {
            m_batch = std::move(first);
            m_nRow = -1;
            m_bExhausted = PQntuples(m_batch.get()) < kFirstBatch;
            m_bOnFirstBatch = true;
        }
        return result;
    });
}

}  // namespace

DBIResult OpenPostgres(const OpenRequest& request, std::unique_ptr<Connection>* connection) {
    connection->reset();
    std::vector<std::pair<std::string, std::string>> parameters = request.alias->parameters;
    for (const auto& option : request.options) {
        parameters.push_back(option);
    }
    std::string options =
        "-c synchronize_seqscans=off -c max_parallel_workers_per_gather=0 "
        "-c DateStyle=ISO,YMD -c TimeZone=UTC -c bytea_output=hex";
    bool hasTimeout = false;
    // Only the alias itself may opt out of the login check, never a caller's
    // option.
    bool allowPrivilegedRole = false;
    for (const auto& [key, value] : request.alias->parameters) {
        allowPrivilegedRole = allowPrivilegedRole || (key == kPrivilegedRoleKey && value == "yes");
    }
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [key, value] : parameters) {
        if (key == "password") {
            return Fail(DBIERR_INVALIDPARAM, "a password is given as the password argument");
        }
        if (key == kPrivilegedRoleKey) {
            continue;
        }
        if (key == "options") {
            options += " " + value;
            continue;
        }
        if (key == "client_encoding") {
            continue;
        }
        hasTimeout = hasTimeout || key == "connect_timeout";
        keywords.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    std::string encoding = ClientEncoding();
    keywords.push_back("client_encoding");
    values.push_back(encoding.c_str());
    keywords.push_back("options");
    values.push_back(options.c_str());
    keywords.push_back("fallback_application_name");
    values.push_back("mtengine");
    if (!hasTimeout) {
        keywords.push_back("connect_timeout");
        values.push_back("10");
    }
    if (!request.password.Empty()) {
        keywords.push_back("password");
        values.push_back(request.password.CStr());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (conn == nullptr) {
        return Fail(DBIERR_NOMEMORY, "cannot allocate a connection");
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        DBIResult result = ConnectFailure(conn);
        PQfinish(conn);
        return result;
    }
    if (request.readOnly && !allowPrivilegedRole) {
        DBIResult result = CheckReadOnlyLogin(conn);
        if (result != DBIERR_NONE) {
            PQfinish(conn);
            return result;
        }
    }
    *connection = std::make_unique<PgConnection>(conn, request.readOnly);
    return DBIERR_NONE;
}

}  // namespace engine
