// Opening databases on both drivers, and the texts of failed opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fixture.h"

namespace mtdb32test {
namespace {

// The message a user sees for a failed open.
std::string OpenMessage(CBdeDatabase& database, const char* alias, unsigned short result) {
    char message[256];
    // GetErrorString returns a per-thread buffer that its next call overwrites, so the text is
    // copied into the message at once. snprintf cuts the message at 255 characters.
    std::snprintf(message, sizeof message, "BDE can't open database '%s' - %s", alias,
                  database.GetErrorString(result));
    return message;
}

using DatabaseTest = DriverTest;

TEST_P(DatabaseTest, OpensAliasAndCloses) {
    CBdeDatabase database;
    // The streamed text is evaluated only when the check fails; it then opens the database once
    // more to get a code to describe.
    ASSERT_EQ(OpenDb(database), 0) << database.GetErrorString(OpenDb(database));
    EXPECT_TRUE(database.IsOpen());
    // An open database counts as one engine user. Close gives that use back, and at 0 PostClose
    // shuts the engine down.
    EXPECT_EQ(g_nEngineUsers.load(), 1);
    EXPECT_EQ(database.Close(), 0);
    EXPECT_FALSE(database.IsOpen());
    EXPECT_EQ(g_nEngineUsers.load(), 0);
}

TEST_P(DatabaseTest, ReadOnlyOpenRefusesWrites) {
    CBdeDatabase database;
    ASSERT_EQ(OpenDb(database, dbiREADONLY), 0);
    // Declared after the database and so destroyed before it: the cursor closes while its database
    // is still open.
    CBdeSQLQuery query(&database);
    EXPECT_EQ(query.Open("UPDATE kinds SET label = 'changed'"), DBIERR_READONLYDB);
    EXPECT_EQ(query.Open("INSERT INTO kinds (id) VALUES (3)"), DBIERR_READONLYDB);
    // A refused statement leaves no cursor, and the same query object can go on to read through
    // the same database.
    EXPECT_FALSE(query.IsOpen());
    ASSERT_EQ(query.Open("SELECT label FROM kinds WHERE id = 1"), 0);
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    CBdeFieldValue value;
    // Columns count from 0 here; GetFieldValue adds 1 for the engine's field numbers.
    EXPECT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_STREQ(value.m_pData, "short");
}

TEST_P(DatabaseTest, ReadWriteOpenWrites) {
    CBdeDatabase database;
    ASSERT_EQ(OpenDb(database, dbiREADWRITE), 0);
    CBdeSQLQuery query(&database);
    ASSERT_EQ(query.Open("UPDATE kinds SET label = 'changed' WHERE id = 1"), 0);
    // An UPDATE returns no rows and so no cursor. For such statements the result of Open tells
    // success, while IsOpen stays false either way.
    EXPECT_FALSE(query.IsOpen());
    ASSERT_EQ(query.Open("SELECT label FROM kinds WHERE id = 1"), 0);
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    CBdeFieldValue value;
    EXPECT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_STREQ(value.m_pData, "changed");
}

TEST_P(DatabaseTest, SetDirectoryNeedsAnExistingFolder) {
    CBdeDatabase database;
    ASSERT_EQ(OpenDb(database), 0);
    EXPECT_EQ(database.SetDirectory(m_env.Folder().c_str()), 0);
    char directory[DBIMAXPATHLEN + 1];
    ASSERT_EQ(DbiGetDirectory(database.m_hDb, directory), 0);
    EXPECT_EQ(std::string(directory), m_env.Folder());
    // A refused folder must leave the earlier one in force, which the second read confirms.
    EXPECT_EQ(database.SetDirectory("/no/such/folder"), DBIERR_INVALIDPARAM);
    ASSERT_EQ(DbiGetDirectory(database.m_hDb, directory), 0);
    EXPECT_EQ(std::string(directory), m_env.Folder());
}

MTDB32_DRIVERS(DatabaseTest);

// Failed opens: the text tells the user what is wrong.
class OpenFailureTest : public ::testing::Test {
protected:
    testsupport::EngineEnvironment m_env;
};

TEST_F(OpenFailureTest, TextsNameTheCause) {
    // The two aliases fail for different reasons: the file of the first is never created, while
    // that of the second exists but holds plain text.
    m_env.AddSqliteAlias("gone", m_env.File("missing.db"));
    testsupport::WriteFile(m_env.File("junk.db"), "this is not a database, just text\n");
    m_env.AddSqliteAlias("junk", m_env.File("junk.db"));
    m_env.Write();
    // Kept in a named string because the table below stores only its c_str() pointer, which must
    // stay valid through the loop.
    const std::string password = testsupport::PostgresPassword();
    struct Case {
        const char* alias;
        const char* password;
        unsigned short result;
        const char* expected;
    } cases[] = {
        {"nowhere", nullptr, DBIERR_UNKNOWNDB,
         "BDE can't open database 'nowhere' - Unknown database alias: 'nowhere' is not in "},
        {"gone", nullptr, DBIERR_CANTOPENDB,
         "BDE can't open database 'gone' - Cannot open database: no such file: "},
        {"junk", nullptr, DBIERR_CANTOPENDB,
         "BDE can't open database 'junk' - Cannot open database: file is not a database"},
        {"pgdown", password.c_str(), DBIERR_SERVERUNAVAILABLE,
         "BDE can't open database 'pgdown' - Database server unavailable: No such file or "
         "directory"},
        {"pgstaff", "wrong password", DBIERR_INVALIDPASSWORD,
         "BDE can't open database 'pgstaff' - Login failed: password authentication failed "
         "for user \"mt\""},
    };
    for (const Case& c : cases) {
        CBdeDatabase database;
        unsigned short result = database.Open(c.alias, nullptr, dbiREADONLY, dbiOPENSHARED,
                                              c.password, 0, nullptr, nullptr);
        EXPECT_EQ(result, c.result) << c.alias;
        EXPECT_FALSE(database.IsOpen()) << c.alias;
        // The failed open has already called PostClose, and as the last user it has stopped the
        // engine. The error text must still be available after that.
        std::string message = OpenMessage(database, c.alias, result);
        // Searching backwards from position 0 can match only at the start, so 0 means that the
        // message begins with the expected text. What follows it, such as a file path, is left
        // open.
        EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
        // PreOpen counted this open as a user, 0 to 1; as no handle came back, Open itself took it
        // back to 0. The destructor will not do so, since it closes only an open database.
        EXPECT_EQ(g_nEngineUsers.load(), 0) << c.alias;
    }
}

TEST_F(OpenFailureTest, MissingConfigurationIsReported) {
    ::setenv("MT_ENGINE_CONFIG", m_env.File("absent.ini").c_str(), 1);
    CBdeDatabase database;
    unsigned short result =
        database.Open("staff", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr, nullptr);
    // Open gives DBIERR_NOTINITIALIZED when the engine does not start, so this code shows that the
    // engine came up and that the missing file was reported by the database open.
    EXPECT_EQ(result, DBIERR_NOCONFIG);
    EXPECT_NE(std::string(database.GetErrorString(result)).find("absent.ini"), std::string::npos);
    EXPECT_EQ(g_nEngineUsers.load(), 0);
}

TEST_F(OpenFailureTest, NullNameOpensTheDefaultAlias) {
    CBdeDatabase database;
    ASSERT_EQ(
        database.Open(nullptr, nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr, nullptr),
        0);
    // The query works on the handle that the null name produced, so a right count shows that a
    // usable database was opened.
    CBdeSQLQuery query(&database);
    ASSERT_EQ(query.Open("SELECT count(*) FROM people"), 0);
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    CBdeFieldValue value;
    EXPECT_EQ(query.GetFieldValue(0, &value), 0);
    // An SQLite expression column is text.
    EXPECT_EQ(value.m_nType, fldZSTRING);
    // The count arrives as characters in m_pData; m_lValue is filled only for the integer types.
    EXPECT_STREQ(value.m_pData, "25");
}

}  // namespace
}  // namespace mtdb32test
