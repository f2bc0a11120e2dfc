#include "testsupport/testsupport.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

// Fixture failures throw: GoogleTest reports the message as the test's
// failure, and the temporary folders made so far are still removed.
[[noreturn]] void Abort(const std::string& message) {
    throw std::runtime_error("testsupport: " + message);
}

std::atomic<int> g_nDatabaseSerial{0};

// A connection to `dbname` of the fixture server as `role`.
PGconn* ConnectPostgres(const std::string& dbname, PostgresRole role) {
    std::string port = std::to_string(PostgresPort());
    std::string password = PostgresPassword(role);
    std::string socket = PostgresSocketDir();
    std::string user = PostgresUser(role);
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {socket.c_str(), port.c_str(),     dbname.c_str(),
                            user.c_str(),   password.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        Abort("cannot reach the PostgreSQL fixture (is the CTest fixture running?): " + message);
    }
    return conn;
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/mttest-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        Abort("cannot create a temporary folder from " + pattern);
    }
    m_strPath = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_strPath, ignored);
}

std::string TempDir::File(const std::string& name) const {
    return m_strPath + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Abort("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        Abort("cannot write " + path);
    }
}

std::string StaffScript() {
    return ReadFile(MT_SOURCE_DIR "/samples/staff.sql");
}

void CreateSqliteDatabase(const std::string& path, const std::string& sql) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        Abort("cannot create " + path);
    }
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_close(db);
        Abort("cannot build " + path + ": " + message);
    }
    sqlite3_close(db);
}

std::string PostgresSocketDir() {
    return MT_PG_FIXTURE_DIR;
}

int PostgresPort() {
    return 5432;
}

std::string PostgresUser(PostgresRole role) {
    switch (role) {
        case PostgresRole::kOwner:
            return "mt_owner";
        case PostgresRole::kSuperuser:
            return "mt_admin";
        case PostgresRole::kReader:
            break;
    }
    return "mt";
}

std::string PostgresPassword(PostgresRole role) {
    const char* file = role == PostgresRole::kOwner       ? "/owner.password"
                       : role == PostgresRole::kSuperuser ? "/admin.password"
                                                          : "/password";
    std::string path = PostgresSocketDir() + file;
    if (::access(path.c_str(), R_OK) != 0) {
        Abort("no " + path +
              ": the PostgreSQL fixture is not running (run the test through "
              "ctest, which starts it, or testsupport/pg-fixture start " +
              PostgresSocketDir() + ")");
    }
    std::string password = ReadFile(path);
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) {
        password.pop_back();
    }
    return password;
}

std::string PostgresFailure(const std::string& dbname, const std::string& sql, PostgresRole role) {
    PGconn* conn = ConnectPostgres(dbname, role);
    PGresult* result = PQexec(conn, sql.c_str());
    ExecStatusType status = PQresultStatus(result);
    std::string message = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        return message.empty() ? "failed without a message" : message;
    }
    return std::string();
}

void ExecutePostgres(const std::string& dbname, const std::string& sql, PostgresRole role) {
    std::string failure = PostgresFailure(dbname, sql, role);
    if (!failure.empty()) {
        Abort("statement failed on " + dbname + ": " + failure);
    }
}

PostgresDatabase::PostgresDatabase(const std::string& sql) {
    m_strName = "mttest_" + std::to_string(::getpid()) + "_" +
                std::to_string(g_nDatabaseSerial.fetch_add(1));
    ExecutePostgres("postgres", "DROP DATABASE IF EXISTS " + m_strName);
    ExecutePostgres("postgres", "CREATE DATABASE " + m_strName);
    if (!sql.empty()) {
        ExecutePostgres(m_strName, sql);
    }
    ExecutePostgres(m_strName,
                    "DO $$DECLARE s name; BEGIN "
                    "FOR s IN SELECT nspname FROM pg_catalog.pg_namespace "
                    "  WHERE nspowner = current_user::regrole OR nspname = 'public' LOOP "
                    "  EXECUTE format('GRANT USAGE ON SCHEMA %I TO " +
                        PostgresUser() +
                        "', s); "
                        "  EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA %I TO " +
                        PostgresUser() + "', s); END LOOP; END$$");
}

PostgresDatabase::~PostgresDatabase() {
    try {
        // As the superuser: only it may end the reader's sessions.
        ExecutePostgres("postgres", "DROP DATABASE IF EXISTS " + m_strName + " WITH (FORCE)",
                        PostgresRole::kSuperuser);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

EngineEnvironment::EngineEnvironment() {
    m_strConfigPath = m_dir.File("engine.ini");
    CreateSqliteDatabase(StaffPath(), StaffScript());
    AddSqliteAlias("staff", "staff.db");
    AddPostgresAlias("pgstaff", "staff");
    m_sections.emplace_back("alias pgdown", "driver = postgres\nhost = " + m_deadServerDir.Path() +
                                                "\nport = 5432\ndbname = staff\nuser = mt\n");
    m_strDefault = "staff";
    Write();
    const char* previous = std::getenv("MT_ENGINE_CONFIG");
    m_bHadPrevious = previous != nullptr;
    if (previous != nullptr) {
        m_strPrevious = previous;
    }
    ::setenv("MT_ENGINE_CONFIG", m_strConfigPath.c_str(), 1);
}

EngineEnvironment::~EngineEnvironment() {
    if (m_bHadPrevious) {
        ::setenv("MT_ENGINE_CONFIG", m_strPrevious.c_str(), 1);
    } else {
        ::unsetenv("MT_ENGINE_CONFIG");
    }
}

void EngineEnvironment::AddSqliteAlias(const std::string& alias, const std::string& path) {
    m_sections.emplace_back("alias " + alias, "driver = sqlite\npath = " + path + "\n");
}

std::string EngineEnvironment::AddSqliteDatabase(const std::string& alias, const std::string& sql) {
    std::string path = m_dir.File(alias + ".db");
    CreateSqliteDatabase(path, sql);
    AddSqliteAlias(alias, path);
    return path;
}

void EngineEnvironment::AddPostgresAlias(const std::string& alias, const std::string& dbname,
                                         PostgresRole role, const std::string& extra) {
    m_sections.emplace_back("alias " + alias, "driver = postgres\nhost = " + PostgresSocketDir() +
                                                  "\nport = " + std::to_string(PostgresPort()) +
                                                  "\ndbname = " + dbname +
                                                  "\nuser = " + PostgresUser(role) + "\n" + extra);
}

void EngineEnvironment::SetDefault(const std::string& alias) {
    m_strDefault = alias;
}

void EngineEnvironment::Write() {
    std::string text = "[engine]\ndefault = " + m_strDefault + "\n";
    for (const auto& [section, body] : m_sections) {
        text += "\n[" + section + "]\n" + body;
    }
    std::string temporary = m_strConfigPath + ".new";
    WriteFile(temporary, text);
    std::filesystem::rename(temporary, m_strConfigPath);
}

const char* DriverName(Driver driver) {
    return driver == Driver::kSqlite ? "sqlite" : "postgres";
}

TestDatabase::TestDatabase(EngineEnvironment& environment, Driver driver, const std::string& alias,
                           const std::string& sql)
    : m_pEnvironment(&environment), m_driver(driver) {
    if (driver == Driver::kPostgres) {
        m_pPostgres = std::make_unique<PostgresDatabase>(sql);
        m_strPassword = PostgresPassword();
        environment.AddPostgresAlias(alias, m_pPostgres->Name());
    } else {
        m_strSqlitePath = environment.AddSqliteDatabase(alias, sql);
    }
    environment.Write();
}

const char* TestDatabase::Password() const {
    return m_driver == Driver::kPostgres ? m_strPassword.c_str() : nullptr;
}

void TestDatabase::AddOwnerAlias(const std::string& alias) {
    if (m_driver == Driver::kPostgres) {
        m_strOwnerPassword = PostgresPassword(PostgresRole::kOwner);
        m_pEnvironment->AddPostgresAlias(alias, m_pPostgres->Name(), PostgresRole::kOwner);
    } else {
        m_pEnvironment->AddSqliteAlias(alias, m_strSqlitePath);
    }
    m_pEnvironment->Write();
}

const char* TestDatabase::OwnerPassword() const {
    return m_driver == Driver::kPostgres ? m_strOwnerPassword.c_str() : nullptr;
}

std::string TestDatabase::PostgresName() const {
    return m_pPostgres != nullptr ? m_pPostgres->Name() : std::string();
}

}  // namespace testsupport
