// Fixtures shared by the test binaries: temporary folders, environment
// variables set for a scope, SQLite databases built from SQL text,
// databases on the throwaway PostgreSQL server, and an engine configuration
// that names them.
//
// Nothing here touches the user's own configuration: EngineEnvironment
// points MT_ENGINE_CONFIG at a file in a temporary folder for as long as it
// lives. Failures throw std::runtime_error with a message, which GoogleTest
// reports as the failure of the test (these are test helpers).
#ifndef TESTSUPPORT_TESTSUPPORT_H_
#define TESTSUPPORT_TESTSUPPORT_H_

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "secret/secret_buffer.h"

namespace testsupport {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents on
// destruction. When no folder can be made the constructor throws (the test
// fails there), so a test never writes beside an empty path.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    // Path + "/" + name.
    std::string File(const std::string& name) const;
    std::string operator/(const std::string& name) const { return File(name); }

private:
    std::string m_strPath;
};

// Sets environment variable `name` to `value` (unsets it when `value` is
// null) for the life of the object; its previous value, or its absence,
// comes back on destruction.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_strName;
    std::string m_strPrevious;
    bool m_bHadPrevious = false;
};

// The whole content of a file; aborts when it cannot be read.
std::string ReadFile(const std::string& path);

// Writes `text` to `path`, replacing it.
void WriteFile(const std::string& path, const std::string& text);

// How many times `needle` occurs in the memory of process `pid` that a core
// dump of it would hold: its readable mappings, except those marked to be
// left out (MADV_DONTDUMP). Reading another process needs the right to
// trace it (a child, or root). Aborts when its memory cannot be read.
std::size_t CountInDumpableMemory(int pid, std::string_view needle);

// Whether the bytes at `address` of this process are left out of core
// dumps.
bool IsLeftOutOfCoreDumps(const void* address);

// A password made at run time, so that no copy of it sits in the program's
// own data or anywhere but the buffer: `length` letters from `seed`.
CSecretBuffer MakeSecret(std::size_t length, unsigned seed);

// The text of samples/staff.sql.
std::string StaffScript();

// Builds an SQLite database at `path` from `sql` (a script of statements).
void CreateSqliteDatabase(const std::string& path, const std::string& sql);

// The logins of the throwaway PostgreSQL server (see pg-fixture): the
// reader has SELECT on the tables of every test database and nothing else;
// the owner creates databases and owns their tables; the superuser is for
// tests of privileged logins only.
enum class PostgresRole { kReader, kOwner, kSuperuser };

// The server that the CTest fixture "postgres" runs: Unix socket folder,
// port, and each login's name and password (the reader's by default).
std::string PostgresSocketDir();
int PostgresPort();
std::string PostgresUser(PostgresRole role = PostgresRole::kReader);
std::string PostgresPassword(PostgresRole role = PostgresRole::kReader);

// Runs `sql` (one or more statements) on database `dbname` of the fixture
// server as `role`; aborts on failure.
void ExecutePostgres(const std::string& dbname, const std::string& sql,
                     PostgresRole role = PostgresRole::kOwner);

// Runs `sql` as ExecutePostgres does; returns "" on success, otherwise the
// server's message (for tests of what a login may not do).
std::string PostgresFailure(const std::string& dbname, const std::string& sql, PostgresRole role);

// A database of its own on the fixture server, created by the owner from
// `sql` and dropped on destruction, so that tests running at once never
// share tables. The reader may SELECT from every table and view `sql`
// made, in every schema.
class PostgresDatabase {
public:
    explicit PostgresDatabase(const std::string& sql);
    ~PostgresDatabase();
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    const std::string& Name() const { return m_strName; }

private:
    std::string m_strName;
};

// An engine configuration in a temporary folder, named by MT_ENGINE_CONFIG
// while the object lives (the previous value is restored afterwards).
//
// A new environment holds:
//   staff    sqlite, a fresh copy of the sample database (the default alias)
//   pgstaff  postgres, database "staff" of the fixture server
//   pgdown   postgres, a socket folder where no server listens
// Add* calls add aliases; Write() must follow them (the constructor writes
// the initial file).
class EngineEnvironment {
public:
    EngineEnvironment();
    ~EngineEnvironment();
    EngineEnvironment(const EngineEnvironment&) = delete;
    EngineEnvironment& operator=(const EngineEnvironment&) = delete;

    // An SQLite alias for `path` (may be relative to Folder()).
    void AddSqliteAlias(const std::string& alias, const std::string& path);
    // An SQLite alias for a new database built from `sql`; returns its path.
    std::string AddSqliteDatabase(const std::string& alias, const std::string& sql);
    // A postgres alias for database `dbname` of the fixture server, logging
    // in as `role`; `extra` is appended to the alias's section as it stands.
    void AddPostgresAlias(const std::string& alias, const std::string& dbname,
                          PostgresRole role = PostgresRole::kReader, const std::string& extra = "");
    void SetDefault(const std::string& alias);
    // Writes the configuration file.
    void Write();

    const std::string& Folder() const { return m_dir.Path(); }
    // Folder() + "/" + name.
    std::string File(const std::string& name) const { return m_dir.File(name); }
    const std::string& ConfigPath() const { return m_strConfigPath; }
    // The sample database file of alias "staff".
    std::string StaffPath() const { return m_dir.File("staff.db"); }

private:
    TempDir m_dir;
    TempDir m_deadServerDir;
    std::string m_strConfigPath;
    std::string m_strDefault;
    // Section name and body, in file order.
    std::vector<std::pair<std::string, std::string>> m_sections;
    // MT_ENGINE_CONFIG naming m_strConfigPath, once the file is written.
    std::optional<ScopedEnv> m_configVariable;
};

// The two engine drivers, for tests that run against both.
enum class Driver { kSqlite, kPostgres };

// "sqlite" or "postgres" (for test names).
const char* DriverName(Driver driver);

// Lets GoogleTest print a Driver parameter by name.
inline void PrintTo(Driver driver, std::ostream* os) {
    *os << DriverName(driver);
}

// A database of its own on `driver`, built from `sql`, made alias `alias` of
// `environment` (which is rewritten), read as the reader. Password() is what
// opening it needs: the reader's password, or null for SQLite.
class TestDatabase {
public:
    TestDatabase(EngineEnvironment& environment, Driver driver, const std::string& alias,
                 const std::string& sql);
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    Driver GetDriver() const { return m_driver; }
    const char* Password() const;

    // Adds alias `alias` for the same database logging in as its owner, for
    // tests that write through the engine; OwnerPassword() opens it.
    void AddOwnerAlias(const std::string& alias);
    const char* OwnerPassword() const;

    // The PostgreSQL database's name ("" for SQLite).
    std::string PostgresName() const;

private:
    EngineEnvironment* m_pEnvironment;
    Driver m_driver;
    std::string m_strSqlitePath;
    std::unique_ptr<PostgresDatabase> m_pPostgres;
    std::string m_strPassword;
    std::string m_strOwnerPassword;
};

}  // namespace testsupport

#endif  // TESTSUPPORT_TESTSUPPORT_H_
