// PostgreSQL handles: what a read-only open runs, which logins it refuses,
// and session settings that never outlive the statement that made them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using testsupport::PostgresRole;

// Runs the engine against a real PostgreSQL database to check three guards: the statements a
// read-only handle accepts, the login roles it refuses, and the undoing of settings a statement
// changes. The fixture starts the engine, builds the staff database and adds a second alias for
// its owner, so a test can open it read-only or read-write. Statements mostly go through
// RunStatement, which opens and closes its own cursor. PrivilegedLoginTest adds roles that belong
// to the whole server and so must be dropped separately.
class PostgresGuardTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_pDatabase = std::make_unique<testsupport::TestDatabase>(m_env, Driver::kPostgres, "db",
                                                                  testsupport::StaffScript());
        m_pDatabase->AddOwnerAlias("db_owner");
    }

    void TearDown() override {
        // Closed before the base class exits the engine, because DbiCloseDatabase fails once it is
        // down.
        for (hDBIDb* db : {&m_hReadOnly, &m_hReadWrite}) {
            if (*db != nullptr) {
                DbiCloseDatabase(db);
            }
        }
        EngineTest::TearDown();
    }

    hDBIDb OpenReadOnly() { return Open("db", dbiREADONLY, m_pDatabase->Password(), &m_hReadOnly); }
    hDBIDb OpenReadWrite() {
        return Open("db_owner", dbiREADWRITE, m_pDatabase->OwnerPassword(), &m_hReadWrite);
    }

    // The handle goes straight into a member, so TearDown closes it even if the test stops early.
    // The check is an EXPECT because ASSERT macros cannot be used in a function that returns a
    // value; after a failed open, the caller goes on with whatever *db holds.
    hDBIDb Open(const char* alias, DBIOpenMode mode, const char* password, hDBIDb* db) {
        DBIResult result =
            DbiOpenDatabase(alias, nullptr, mode, dbiOPENSHARED, password, 0, nullptr, nullptr, db);
        EXPECT_EQ(result, 0) << Text(result);
        return *db;
    }

    // Declared in the derived class, so it is destroyed before the m_env it was built with.
    std::unique_ptr<testsupport::TestDatabase> m_pDatabase;
    hDBIDb m_hReadOnly = nullptr;
    hDBIDb m_hReadWrite = nullptr;
};

TEST_F(PostgresGuardTest, ReadOnlyHandleRunsOnlyQueries) {
    testsupport::TempDir outside;
    const std::string target = outside.File("out");
    // Some of these only read, such as SHOW and the parenthesised SELECT, yet are refused too: a
    // statement has to open with one of the accepted query keywords. The commented ones check that
    // a SELECT inside a comment does not count as that keyword.
    const std::string refused[] = {
        "COPY (SELECT 1) TO PROGRAM 'touch " + target + "'",
        "COPY people TO '" + target + "'",
        "COPY people TO STDOUT",
        "SET search_path = nowhere",
        "SHOW search_path",
        "DO $$BEGIN PERFORM 1; END$$",
        "CALL nothing()",
        "EXPLAIN ANALYZE SELECT 1",
        "LOCK people",
        "NOTIFY anyone",
        "CREATE TEMP TABLE scratch (x int)",
        "UPDATE people SET surname = 'x'",
        "(SELECT 1)",
        "-- SELECT\nCOPY people TO STDOUT",
        // PostgreSQL nests block comments: the COPY is what it would run.
        "/* /* */ SELECT */ COPY (SELECT 1) TO PROGRAM 'touch " + target + "'",
    };
    hDBIDb db = OpenReadOnly();
    for (const std::string& sql : refused) {
        SCOPED_TRACE(sql);
        DBIResult result = RunStatement(db, sql);
        EXPECT_EQ(result, DBIERR_READONLYDB) << Text(result);
    }
    // Checks the effect as well as the code: any refused statement that ran and wrote the target
    // would have left the file behind. It looks on the machine running the test, so it needs a
    // server that shares its files.
    EXPECT_NE(::access(target.c_str(), F_OK), 0) << "a server-side command or copy ran";

    const char* allowed[] = {
        "SELECT count(*) FROM people",
        "  /* a /* nested */ comment */ -- and a line\n  select count(*) FROM people",
        "WITH d AS (SELECT name FROM departments) SELECT count(*) FROM d",
        "VALUES (1)",
        "TABLE departments",
    };
    for (const char* sql : allowed) {
        std::string cell;
        DBIResult result = RunStatement(db, sql, &cell);
        EXPECT_EQ(result, 0) << sql << ": " << Text(result);
        // A non-empty cell shows that the query really ran and returned a row, not just that it
        // was accepted.
        EXPECT_FALSE(cell.empty()) << sql;
    }
}

// Roles that a READ ONLY transaction cannot restrain: each made for the test
// and dropped afterwards.
class PrivilegedLoginTest : public PostgresGuardTest {
protected:
    // The order matters: handles first, then the database, then the roles, since PostgreSQL will
    // not drop a role that still has privileges on some object.
    void TearDown() override {
        PostgresGuardTest::TearDown();
        m_pDatabase.reset();  // holds the roles' grants
        for (const std::string& role : m_roles) {
            testsupport::ExecutePostgres("postgres", "DROP ROLE IF EXISTS " + role,
                                         PostgresRole::kSuperuser);
        }
    }

    // A login role named after `suffix` that is a member of `group` (or a
    // superuser when `group` is empty), with the reader's password, and an
    // alias `alias` of the database (with `extra` alias lines) that OpenAs
    // opens as that role.
    std::string AddLogin(const std::string& suffix, const std::string& group,
                         const std::string& alias, const std::string& extra = "") {
        // Roles are shared by all databases of a server, so the process id keeps test runs going
        // on at the same time apart.
        std::string role = "mtt_" + std::to_string(::getpid()) + "_" + suffix;
        // Recorded before the role is created, so TearDown covers a failure halfway; IF EXISTS
        // there accepts a role that was never made.
        m_roles.push_back(role);
        // For suffix "exec" in process 7 this gives CREATE ROLE mtt_7_exec LOGIN IN ROLE
        // pg_execute_server_program PASSWORD and the password.
        std::string sql = "CREATE ROLE " + role + " LOGIN " +
                          (group.empty() ? "SUPERUSER " : "IN ROLE " + group + " ") + "PASSWORD '" +
                          testsupport::PostgresPassword() + "'";
        testsupport::ExecutePostgres("postgres", sql, PostgresRole::kSuperuser);
        // Table privileges live in one database, so this runs in the test's own database and not
        // in "postgres", where the role was created.
        testsupport::ExecutePostgres(m_pDatabase->PostgresName(),
                                     "GRANT SELECT ON people TO " + role);
        m_env.AddPostgresAlias(alias, m_pDatabase->PostgresName(), PostgresRole::kReader, extra);
        m_env.Write();
        return role;
    }

    // Opens `alias` logging in as `role` (the "USER NAME" option, given after
    // the alias's own user, is the one libpq takes) with `more` options.
    DBIResult OpenAs(const std::string& role, const std::string& alias, DBIOpenMode mode,
                     hDBIDb* db,
                     const std::vector<std::pair<std::string, std::string>>& more = {}) {
        std::vector<std::pair<std::string, std::string>> options = {{"USER NAME", role}};
        options.insert(options.end(), more.begin(), more.end());
        std::vector<FLDDesc> descs(options.size());
        std::string values;
        // Names go into the descriptors and values into one buffer, each ended by a NUL, with
        // iOffset marking where a value starts. The offset is taken before the value is appended:
        // after the 9 characters of "mtt_7_dev" at 0, the next value starts at 10.
        for (std::size_t i = 0; i < options.size(); ++i) {
            std::snprintf(descs[i].szName, sizeof descs[i].szName, "%s", options[i].first.c_str());
            descs[i].iOffset = static_cast<std::uint32_t>(values.size());
            values += options[i].second + '\0';
        }
        // The value pointer is taken only after the loop, since appending can move the string's
        // storage.
        return DbiOpenDatabase(alias.c_str(), nullptr, mode, dbiOPENSHARED,
                               testsupport::PostgresPassword().c_str(),
                               static_cast<std::uint16_t>(options.size()), descs.data(),
                               reinterpret_cast<const unsigned char*>(values.data()), db);
    }

    std::vector<std::string> m_roles;
};

TEST_F(PrivilegedLoginTest, ReadOnlyOpenRefusesRolesThatReachTheServer) {
    struct Case {
        const char* suffix;
        // Empty makes AddLogin create a superuser. The mt_admin case is no superuser itself but
        // expects the same reason, because membership lets it switch to that role.
        const char* group;
        const char* why;
    } cases[] = {
        {"super", "", "is or can become a superuser"},
        {"insuper", "mt_admin", "is or can become a superuser"},
        {"exec", "pg_execute_server_program", "holds pg_execute_server_program"},
        {"readf", "pg_read_server_files", "holds pg_read_server_files"},
        {"writef", "pg_write_server_files", "holds pg_write_server_files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        std::string role = AddLogin(c.suffix, c.group, std::string("p_") + c.suffix);
        hDBIDb db = nullptr;
        DBIResult result = OpenAs(role, std::string("p_") + c.suffix, dbiREADONLY, &db);
        EXPECT_EQ(result, DBIERR_CANTOPENDB);
        EXPECT_EQ(db, nullptr);
        // Read before the next open, since the detail belongs to this thread's latest failure.
        EXPECT_NE(Text(result).find("role \"" + role + "\" " + c.why), std::string::npos)
            << Text(result);
        // Read-write promises nothing to keep: the same login opens.
        result = OpenAs(role, std::string("p_") + c.suffix, dbiREADWRITE, &db);
        EXPECT_EQ(result, 0) << Text(result);
        DbiCloseDatabase(&db);
    }
}

TEST_F(PrivilegedLoginTest, AliasMayAllowAPrivilegedLoginExplicitly) {
    std::string role = AddLogin("dev", "", "devdb", "allow_privileged_role = yes\n");
    hDBIDb db = nullptr;
    DBIResult result = OpenAs(role, "devdb", dbiREADONLY, &db);
    ASSERT_EQ(result, 0) << Text(result);
    // Still read-only in every other way.
    EXPECT_EQ(RunStatement(db, "COPY (SELECT 1) TO STDOUT"), DBIERR_READONLYDB);
    std::string cell;
    // Shows that the handle works, so the refusal above came from the statement and not from a
    // broken login.
    EXPECT_EQ(RunStatement(db, "SELECT count(*) FROM people", &cell), 0);
    DbiCloseDatabase(&db);

    // A caller's option cannot allow it: only the alias can.
    result = OpenAs(role, "db", dbiREADONLY, &db, {{"allow_privileged_role", "yes"}});
    EXPECT_EQ(result, DBIERR_CANTOPENDB) << Text(result);
    EXPECT_EQ(db, nullptr);
}

TEST_F(PostgresGuardTest, SettingsChangedByAStatementDoNotOutliveIt) {
    struct Case {
        // set_config is called through a SELECT, so a read-only handle lets it pass. Its last
        // argument, false, asks for the whole session rather than the current transaction, so the
        // change would stay if nothing undid it.
        const char* change;
        // The first case looks up people without a schema, which fails if search_path still points
        // to "nowhere".
        const char* read;
        const char* expected;
    } cases[] = {
        {"SELECT set_config('search_path', 'nowhere', false)", "SELECT 'found' FROM people LIMIT 1",
         "found"},
        {"SELECT set_config('enable_seqscan', 'off', false)",
         "SELECT current_setting('enable_seqscan')", "on"},
        // One of the engine's own connection settings.
        {"SELECT set_config('DateStyle', 'SQL, DMY', false)", "SELECT current_setting('DateStyle')",
         "ISO, YMD"},
    };
    hDBIDb readOnly = OpenReadOnly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        std::string cell;
        ASSERT_EQ(RunStatement(readOnly, c.change, &cell), 0);
        DBIResult result = RunStatement(readOnly, c.read, &cell);
        EXPECT_EQ(result, 0) << Text(result);
        EXPECT_EQ(cell, c.expected);
    }
    // A SET statement on a read-write handle lasts as long as itself too.
    hDBIDb readWrite = OpenReadWrite();
    // Needs the read-write handle, because a read-only one refuses SET outright.
    ASSERT_EQ(RunStatement(readWrite, "SET search_path = nowhere"), 0);
    std::string cell;
    EXPECT_EQ(RunStatement(readWrite, "SELECT 'found' FROM people LIMIT 1", &cell), 0);
    EXPECT_EQ(cell, "found");
}

// A change made while another cursor is open does not reach the rows that
// cursor reads later (its later batches are fetched after the change).
TEST_F(PostgresGuardTest, SettingsChangedMeanwhileDoNotReachAnOpenCursor) {
    hDBIDb db = OpenReadOnly();
    hDBICur cursor = nullptr;
    // The setting is evaluated as each row is produced, so every row carries the search_path in
    // force at that moment. With 30000 rows, many are still to be fetched when the change happens.
    ASSERT_EQ(DbiQExecDirect(db, qrylangSQL,
                             "SELECT current_setting('search_path') FROM generate_series(1, 30000)",
                             &cursor),
              0);
    CURProps props{};
    ASSERT_EQ(DbiGetCursorProps(cursor, &props), 0);
    std::vector<unsigned char> record(props.iRecBufSize);
    // Reads the row now in `record` and copies it out, so `original` stays intact when later rows
    // overwrite the buffer.
    auto value = [&] {
        const unsigned char* data = nullptr;
        std::uint32_t length = 0;
        int blank = 0;
        EXPECT_EQ(DbiGetFieldData(cursor, 1, record.data(), &data, &length, &blank), 0);
        return std::string(reinterpret_cast<const char*>(data), length);
    };
    ASSERT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    const std::string original = value();
    std::string cell;
    // Runs on the same handle while the first cursor is partly read, which is the overlap under
    // test.
    ASSERT_EQ(RunStatement(db, "SELECT set_config('search_path', 'nowhere', false)", &cell), 0);
    // Starts at 1 for the row already read. The loop ends on any non-zero code, so the total below
    // tells a normal end from an error partway through.
    int rows = 1;
    while (DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr) == 0) {
        ++rows;
        if (value() != original) {
            ADD_FAILURE() << "row " << rows << " saw search_path " << value();
            break;
        }
    }
    EXPECT_EQ(rows, 30000);
    EXPECT_EQ(DbiCloseCursor(&cursor), 0);
}

}  // namespace
}  // namespace enginetest
