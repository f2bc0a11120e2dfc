// SQLite handles: the FTS3 tokenizer pointer road is closed on every
// handle, and a read-only handle runs reading statements only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Gives each test a database with a full-text table and room for one handle per open mode. The
// handles live in the fixture rather than in the test bodies, so TearDown still closes them when
// an ASSERT leaves a test early.
class SqliteGuardTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The MATCH queries below rely on these two rows: 'beta' finds only the first, 'gamma'
        // only the second.
        m_env.AddSqliteDatabase("docs", testsupport::StaffScript() +
                                            "CREATE VIRTUAL TABLE notes USING fts4(body);"
                                            "INSERT INTO notes VALUES ('alpha beta'), ('gamma');");
        m_env.Write();
    }

    void TearDown() override {
        // A test that opened a single mode leaves the other slot null, which is skipped. The
        // handles go before the base class tears down its part.
        for (hDBIDb* db : {&m_hReadOnly, &m_hReadWrite}) {
            if (*db != nullptr) {
                DbiCloseDatabase(db);
            }
        }
        EngineTest::TearDown();
    }

    // There is one slot per mode, so open a mode at most once per test: a second call would
    // overwrite the first handle and TearDown could no longer close it. A failed open is recorded
    // but does not stop the test.
    hDBIDb Open(DBIOpenMode mode) {
        hDBIDb* db = mode == dbiREADONLY ? &m_hReadOnly : &m_hReadWrite;
        DBIResult result =
            DbiOpenDatabase("docs", nullptr, mode, dbiOPENSHARED, nullptr, 0, nullptr, nullptr, db);
        EXPECT_EQ(result, 0) << Text(result);
        return *db;
    }

    DBIResult Run(hDBIDb db, const std::string& sql, std::string* cell = nullptr) {
        return RunStatement(db, sql, cell);
    }

    hDBIDb m_hReadOnly = nullptr;
    hDBIDb m_hReadWrite = nullptr;
};

// The published road: read the tokenizer's address, install a forged one,
// then let a MATCH call through it.
TEST_F(SqliteGuardTest, TokenizerPointerIsNeitherShownNorTakenOnAnyHandle) {
    const std::string forged = "SELECT fts3_tokenizer('simple', x'4141414141414141')";
    hDBIDb readWrite = Open(dbiREADWRITE);
    // Starting from a value other than "" shows that the statement delivered an empty cell, not
    // that the string was left alone.
    std::string pointer = "unread";
    EXPECT_EQ(Run(readWrite, "SELECT fts3_tokenizer('simple')", &pointer), 0);
    EXPECT_EQ(pointer, "") << "the tokenizer's address came back";
    DBIResult result = Run(readWrite, forged);
    EXPECT_EQ(result, DBIERR_SQLERROR);
    EXPECT_NE(Text(result).find("fts3tokenize disabled"), std::string::npos) << Text(result);

    hDBIDb readOnly = Open(dbiREADONLY);
    // The read-only handle refuses even the one-argument form, which the writable handle runs with
    // an empty answer, and its message must name the function.
    for (const std::string& sql : {std::string("SELECT fts3_tokenizer('simple')"), forged}) {
        result = Run(readOnly, sql);
        EXPECT_EQ(result, DBIERR_READONLYDB) << sql;
        EXPECT_NE(Text(result).find("fts3_tokenizer"), std::string::npos) << Text(result);
    }
    // The full-text table still answers through the real tokenizer.
    std::string found;
    for (hDBIDb db : {readWrite, readOnly}) {
        ASSERT_EQ(Run(db, "SELECT body FROM notes WHERE notes MATCH 'beta'", &found), 0);
        EXPECT_EQ(found, "alpha beta");
    }
}

TEST_F(SqliteGuardTest, ReadOnlyHandleRefusesAllButReading) {
    testsupport::TempDir outside;
    const std::string target = outside.File("copy.db");
    // Two statements in one text get their own error code, even when both only read, as in "SELECT
    // 1; SELECT 2".
    struct Case {
        std::string sql;
        DBIResult expected;
    } cases[] = {
        {"SELECT 1; DELETE FROM people", DBIERR_MULTIPLESTMTS},
        {"SELECT 1; SELECT 2", DBIERR_MULTIPLESTMTS},
        {"SELECT load_extension('" + outside.File("x.so") + "')", DBIERR_READONLYDB},
        {"ATTACH '" + target + "' AS other", DBIERR_READONLYDB},
        {"ATTACH ':memory:' AS other", DBIERR_READONLYDB},
        {"VACUUM INTO '" + target + "'", DBIERR_READONLYDB},
        {"VACUUM", DBIERR_READONLYDB},
        {"PRAGMA user_version = 7", DBIERR_READONLYDB},
        {"PRAGMA journal_mode = DELETE", DBIERR_READONLYDB},
        {"PRAGMA case_sensitive_like = 1", DBIERR_READONLYDB},
        {"PRAGMA writable_schema = 1", DBIERR_READONLYDB},
        {"PRAGMA query_only = 0", DBIERR_READONLYDB},
        {"CREATE TEMP TABLE scratch (x)", DBIERR_READONLYDB},
        {"INSERT INTO people (person_id) VALUES (999)", DBIERR_READONLYDB},
        {"DELETE FROM notes", DBIERR_READONLYDB},
        {"BEGIN", DBIERR_READONLYDB},
    };
    // All cases share one handle, so a setting that slipped through would still be in force for
    // the LIKE check at the end.
    hDBIDb db = Open(dbiREADONLY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        DBIResult result = Run(db, c.sql);
        EXPECT_EQ(result, c.expected) << Text(result);
    }
    // Both the ATTACH and the VACUUM INTO case name this file, so its absence covers the two of
    // them.
    EXPECT_NE(::access(target.c_str(), F_OK), 0) << "a copy of the database was written";
    // Nothing above changed the session: LIKE still ignores case.
    std::string cell;
    // Had case_sensitive_like taken effect, the upper-case pattern would miss a surname stored in
    // mixed case and the count would be 0.
    ASSERT_EQ(Run(db, "SELECT count(*) FROM people WHERE surname LIKE 'ASHDOWN'", &cell), 0);
    EXPECT_NE(cell, "0");
}

TEST_F(SqliteGuardTest, ReadOnlyHandleStillReadsEverythingItMay) {
    const char* reading[] = {
        "SELECT count(*) FROM people",
        "SELECT * FROM staff_directory",
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5) "
        "SELECT sum(x) FROM c",
        "VALUES (upper('a'), length('abc'), coalesce(NULL, 1))",
        "SELECT name FROM pragma_table_info('people')",
        "PRAGMA table_info(people)",
        "SELECT snippet(notes) FROM notes WHERE notes MATCH 'gamma'",
    };
    hDBIDb db = Open(dbiREADONLY);
    for (const char* sql : reading) {
        std::string cell;
        DBIResult result = Run(db, sql, &cell);
        EXPECT_EQ(result, 0) << sql << ": " << Text(result);
        // A result of 0 alone would not show that a row came back.
        EXPECT_FALSE(cell.empty()) << sql;
    }
    hDBICur tables = nullptr;
    // The second argument asks for extended descriptors, so the record buffer must be a
    // TBLExtDesc.
    ASSERT_EQ(DbiOpenTableList(db, 1, 0, "*", &tables), 0);
    TBLExtDesc entry{};
    ASSERT_EQ(
        DbiGetNextRecord(tables, dbiNOLOCK, reinterpret_cast<unsigned char*>(&entry), nullptr), 0);
    EXPECT_GT(entry.iFields, 0);
    EXPECT_EQ(DbiCloseCursor(&tables), 0);
}

}  // namespace
}  // namespace enginetest
