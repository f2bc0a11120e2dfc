/*
 * Sets up and tears down what tests run against: temporary folders, environment variables, SQLite
 * files, PostgreSQL databases and the engine configuration that names them; it also searches
 * process memory through /proc. SQL for the server goes through PostgresFailure, which opens a
 * connection per call, and ExecutePostgres turns its message into an exception. EngineEnvironment
 * gathers alias sections in memory, and they reach the configuration file only through Write,
 * which is why TestDatabase calls it after adding an alias. Cleanup rests on destructors, which do
 * not let a failed removal or drop escape as an exception.
 */
#include "testsupport/testsupport.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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

// Shared by all PostgresDatabase objects of the process; being atomic, it gives two threads
// different numbers.
std::atomic<int> g_nDatabaseSerial{0};

// A connection to `dbname` of the fixture server as `role`.
PGconn* ConnectPostgres(const std::string& dbname, PostgresRole role) {
    // These strings must stay alive until the connection call returns, since the value array holds
    // only pointers into them. Both arrays end in a null pointer, which is how libpq finds their
    // end.
    std::string port = std::to_string(PostgresPort());
    std::string password = PostgresPassword(role);
    std::string socket = PostgresSocketDir();
    std::string user = PostgresUser(role);
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {socket.c_str(), port.c_str(),     dbname.c_str(),
                            user.c_str(),   password.c_str(), nullptr};
    // The final 0 makes libpq take dbname literally instead of expanding it as a connection
    // string.
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it.
        // PQfinish is due even when connecting failed.
        std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        Abort("cannot reach the PostgreSQL fixture (is the CTest fixture running?): " + message);
    }
    return conn;
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both lead to /tmp. mkdtemp overwrites the six X characters in
    // place, so it needs this writable string, which afterwards holds the real path.
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/mttest-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        Abort("cannot create a temporary folder from " + pattern);
    }
    m_strPath = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_strPath, ignored);
}

std::string TempDir::File(const std::string& name) const {
    return m_strPath + "/" + name;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_strName(name) {
    // The old value is copied because the setenv below may invalidate the pointer from getenv. The
    // flag tells a variable that was set but empty from one that was not set, so each is restored
    // as it was.
    if (const char* previous = std::getenv(name)) {
        m_strPrevious = previous;
        m_bHadPrevious = true;
    }
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_bHadPrevious) {
        ::setenv(m_strName.c_str(), m_strPrevious.c_str(), 1);
    } else {
        ::unsetenv(m_strName.c_str());
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Abort("cannot read " + path);
    }
    std::ostringstream text;
    // For an empty file this inserts nothing and sets the fail bit of the string stream, yet str()
    // still returns an empty string, so empty files need no special case.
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

namespace {

// One address range, with end exclusive. leftOut stays false until the flags line of the mapping
// has been read.
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool readable = false;
    bool leftOut = false;
    std::string name;
};

// The mappings of `pid` with their VmFlags, from /proc/PID/smaps.
std::vector<Mapping> ReadMappings(int pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    if (!smaps) {
        Abort("cannot read the mappings of process " + std::to_string(pid));
    }
    std::vector<Mapping> mappings;
    std::string line;
    while (std::getline(smaps, line)) {
        // The flags line follows the header of its mapping, so it applies to the entry added last.
        if (line.rfind("VmFlags:", 0) == 0) {
            if (!mappings.empty()) {
                // The added space lets the flag match at the end of the line too: "VmFlags: rd wr
                // dd" becomes "VmFlags: rd wr dd ", which contains " dd ".
                mappings.back().leftOut = (line + " ").find(" dd ") != std::string::npos;
            }
            continue;
        }
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, name;
        // A header such as "1000-3000 rw-p 0 00:00 0" has five fields, a dash in the first and
        // four permission letters. A counter such as "Rss: 4 kB" has only three fields and is
        // passed over.
        if (!(fields >> range >> perms >> offset >> device >> inode) ||
            range.find('-') == std::string::npos || perms.size() != 4) {
            continue;  // a counter line of the mapping above
        }
        // Anonymous mappings have no name; the read then fails and leaves the string empty.
        fields >> name;
        Mapping mapping;
        // The bounds are hexadecimal without a prefix: "1000-3000" gives 4096 and 12288.
        mapping.start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        mapping.end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        mapping.readable = perms[0] == 'r';
        mapping.name = name;
        mappings.push_back(mapping);
    }
    return mappings;
}

}  // namespace

std::size_t CountInDumpableMemory(int pid, std::string_view needle) {
    // An empty needle would match at every position, and its size less one would wrap around when
    // the overlap is computed.
    if (needle.empty()) {
        Abort("nothing to look for");
    }
    int fd = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    if (fd < 0) {
        Abort("cannot read the memory of process " + std::to_string(pid));
    }
    // The window is left out of dumps itself, and never scanned: it holds
    // what it last read.
    constexpr std::size_t kWindow = 1 << 20;
    // The window gets a mapping of its own because madvise works on whole pages, and marking pages
    // of the heap could hide unrelated data from the count.
    void* window =
        ::mmap(nullptr, kWindow, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (window == MAP_FAILED) {
        ::close(fd);
        Abort("cannot map a reading window");
    }
    ::madvise(window, kWindow, MADV_DONTDUMP);
    char* buffer = static_cast<char*>(window);
    std::size_t found = 0;
    // The mappings must be read after the madvise call. When pid is this process, the window is
    // then listed as left out; otherwise the copies in it would be counted too.
    for (const Mapping& mapping : ReadMappings(pid)) {
        if (!mapping.readable || mapping.leftOut || mapping.name == "[vvar]" ||
            mapping.name == "[vsyscall]") {
            continue;
        }
        // Windows overlap by the needle's length less one, so that no
        // occurrence falls between two; one that starts in the overlap is
        // counted by the next window.
        const std::size_t overlap = needle.size() - 1;
        for (std::uintptr_t at = mapping.start; at < mapping.end;) {
            std::size_t want = std::min<std::uintptr_t>(kWindow, mapping.end - at);
            // The file offset is the virtual address in the other process. A read may return less
            // than asked, so the steps below use the size obtained, not the size wanted.
            ssize_t got = ::pread(fd, buffer, want, static_cast<off_t>(at));
            if (got <= 0) {
                break;  // a hole the kernel will not show
            }
            std::size_t size = static_cast<std::size_t>(got);
            bool last = at + size >= mapping.end;
            // With a needle of 4 bytes the overlap is 3, so a full window of 1048576 bytes
            // advances by 1048573. A read no longer than the overlap cannot hold the needle and is
            // stepped over whole, so the address moves forward on every pass.
            std::size_t limit = last || size <= overlap ? size : size - overlap;
            std::string_view text(buffer, size);
            // Searching on from hit + 1 counts overlapping occurrences: "aa" is found three times
            // in "aaaa".
            for (std::size_t hit = text.find(needle); hit != std::string_view::npos && hit < limit;
                 hit = text.find(needle, hit + 1)) {
                ++found;
            }
            if (last) {
                break;
            }
            at += limit;
        }
    }
    ::munmap(window, kWindow);
    ::close(fd);
    return found;
}

// Reads the mappings afresh on each call, so it reflects the marking at that moment. It judges the
// one byte at the address, not a whole object, and an address in no mapping gives false.
bool IsLeftOutOfCoreDumps(const void* address) {
    auto where = reinterpret_cast<std::uintptr_t>(address);
    for (const Mapping& mapping : ReadMappings(::getpid())) {
        if (where >= mapping.start && where < mapping.end) {
            return mapping.leftOut;
        }
    }
    return false;
}

CSecretBuffer MakeSecret(std::size_t length, unsigned seed) {
    CSecretBuffer secret;
    for (std::size_t i = 0; i < length; ++i) {
        // Unsigned arithmetic wraps, so a seed always gives the same letters. Seed 1 becomes
        // 1103527590; shifted right by 16 that is 16838, whose remainder by 26 is 16, so the first
        // letter is Q.
        seed = seed * 1103515245u + 12345u;
        if (!secret.Append(static_cast<char>('A' + (seed >> 16) % 26))) {
            Abort("no memory for a secret");
        }
    }
    return secret;
}

std::string StaffScript() {
    return ReadFile(MT_SOURCE_DIR "/samples/staff.sql");
}

void CreateSqliteDatabase(const std::string& path, const std::string& sql) {
    // An old file is removed so that the script starts from an empty database; a path that does
    // not exist is no error here.
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        Abort("cannot create " + path);
    }
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The text is copied first because sqlite3_free releases it, and error may be null even on
        // failure.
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
    // The port matters even over a Unix socket: libpq looks for a file named .s.PGSQL.5432 in the
    // socket folder.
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
    // Checked ahead of ReadFile so that a server that was not started is reported with the way to
    // start it, not just as an unreadable file.
    if (::access(path.c_str(), R_OK) != 0) {
        Abort("no " + path +
              ": the PostgreSQL fixture is not running (run the test through "
              "ctest, which starts it, or testsupport/pg-fixture start " +
              PostgresSocketDir() + ")");
    }
    std::string password = ReadFile(path);
    // Only line ends are stripped, so "abc\r\n" gives "abc" while trailing blanks stay part of the
    // password.
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) {
        password.pop_back();
    }
    return password;
}

// Several statements in one PQexec call run as one transaction unless the text controls
// transactions itself, and the status is that of the last result. A failed connection throws from
// ConnectPostgres instead of being returned.
std::string PostgresFailure(const std::string& dbname, const std::string& sql, PostgresRole role) {
    PGconn* conn = ConnectPostgres(dbname, role);
    PGresult* result = PQexec(conn, sql.c_str());
    ExecStatusType status = PQresultStatus(result);
    std::string message = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // The substitute text keeps a failure without a message from looking like success, which
        // is the empty string.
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
    // Process 4321 gets mttest_4321_0, then mttest_4321_1. Lower-case letters, digits and
    // underscores need no quoting in the statements below.
    m_strName = "mttest_" + std::to_string(::getpid()) + "_" +
                std::to_string(g_nDatabaseSerial.fetch_add(1));
    // Process numbers recur, so a database left by a run that ended early may bear this name.
    // Dropping and creating are separate calls because PostgreSQL refuses both inside a
    // transaction block, which a joint call would form.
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
    // An exception leaving a destructor would end the test program, so a failed drop is only
    // printed. The connection goes to another database because PostgreSQL cannot drop the one in
    // use.
    try {
        // As the superuser: only it may end the reader's sessions.
        ExecutePostgres("postgres", "DROP DATABASE IF EXISTS " + m_strName + " WITH (FORCE)",
                        PostgresRole::kSuperuser);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

// Nothing here connects to PostgreSQL or reads a password, so tests that use only SQLite work
// without the server. The variable is set last, when the file it names exists.
EngineEnvironment::EngineEnvironment() {
    m_strConfigPath = m_dir.File("engine.ini");
    CreateSqliteDatabase(StaffPath(), StaffScript());
    AddSqliteAlias("staff", "staff.db");
    AddPostgresAlias("pgstaff", "staff");
    m_sections.emplace_back("alias pgdown", "driver = postgres\nhost = " + m_deadServerDir.Path() +
                                                "\nport = 5432\ndbname = staff\nuser = mt\n");
    m_strDefault = "staff";
    Write();
    m_configVariable.emplace("MT_ENGINE_CONFIG", m_strConfigPath.c_str());
}

// Members are destroyed in reverse order of declaration: the environment variable is restored
// first, and only then do the folders go.
EngineEnvironment::~EngineEnvironment() = default;

// Appends without looking for an existing section of the same alias, so adding one twice writes
// two sections.
void EngineEnvironment::AddSqliteAlias(const std::string& alias, const std::string& path) {
    m_sections.emplace_back("alias " + alias, "driver = sqlite\npath = " + path + "\n");
}

std::string EngineEnvironment::AddSqliteDatabase(const std::string& alias, const std::string& sql) {
    // The alias becomes the file name, so a second call with the same alias replaces the earlier
    // database file.
    std::string path = m_dir.File(alias + ".db");
    CreateSqliteDatabase(path, sql);
    AddSqliteAlias(alias, path);
    return path;
}

void EngineEnvironment::AddPostgresAlias(const std::string& alias, const std::string& dbname,
                                         PostgresRole role, const std::string& extra) {
    // No password goes into the section; the caller supplies it when opening. The extra text comes
    // last, so its lines still belong to this alias.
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
    // The text is written under another name in the same folder and renamed over the
    // configuration, so a reader finds either the old file or the new one, not a half-written one.
    std::string temporary = m_strConfigPath + ".new";
    WriteFile(temporary, text);
    std::filesystem::rename(temporary, m_strConfigPath);
}

const char* DriverName(Driver driver) {
    return driver == Driver::kSqlite ? "sqlite" : "postgres";
}

// Keeps a pointer to the environment, which must therefore outlive this object if AddOwnerAlias is
// called. The database is built before its alias is written, so the configuration does not name it
// too early.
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

// SQLite has no logins, so there the new alias simply names the same file again.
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
    // For PostgreSQL this is an empty string, not null, until AddOwnerAlias has read the password.
    // The pointer refers to a member, so it must not be used after this object is gone.
    return m_driver == Driver::kPostgres ? m_strOwnerPassword.c_str() : nullptr;
}

std::string TestDatabase::PostgresName() const {
    return m_pPostgres != nullptr ? m_pPostgres->Name() : std::string();
}

}  // namespace testsupport
