// The alias list and the table list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace mtdb32test {
namespace {

// Reads the engine's alias list and a database's table list through list cursors, stepping with
// GetNextRecord until it returns a non-zero result. An open list counts as an engine user like a
// database does, so the tests also check that closing a list, or failing to open one, gives its
// user back. The alias tests need only the engine configuration, while the table tests run once
// per driver against a copy of the sample staff database.
class AliasListTest : public ::testing::Test {
protected:
    testsupport::EngineEnvironment m_env;
};

TEST_F(AliasListTest, ListsAliasesInFileOrder) {
    m_env.AddSqliteAlias("Zeta", "zeta.db");
    m_env.AddSqliteAlias("alpha", "alpha.db");
    // The configuration is read at each open, so the added aliases have to be written out before
    // the list is opened. Zeta stays ahead of alpha because the list is not sorted.
    m_env.Write();
    CBdeDbListTable aliases;
    ASSERT_EQ(aliases.Open(), 0);
    std::vector<std::string> names;
    while (aliases.GetNextRecord() == 0) {
        names.push_back(aliases.GetName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"staff", "pgstaff", "pgdown", "Zeta", "alpha"}));
    EXPECT_EQ(aliases.GetNextRecord(), DBIERR_EOF);
    // The list is the one user here, although no database is open, and reaching its end does not
    // release it.
    EXPECT_EQ(g_nEngineUsers.load(), 1);
    EXPECT_EQ(aliases.Close(0), 0);
    EXPECT_EQ(g_nEngineUsers.load(), 0);
}

TEST_F(AliasListTest, MalformedConfigurationFailsTheList) {
    // The first alias is well formed, yet the whole list fails rather than returning the part that
    // could be read. The password stands on the sixth line of this text, which is the line the
    // message names.
    testsupport::WriteFile(m_env.ConfigPath(),
                           "[alias staff]\ndriver = sqlite\npath = staff.db\n"
                           "[alias pg]\ndriver = postgres\npassword = secret\n");
    CBdeDbListTable aliases;
    unsigned short result = aliases.Open();
    EXPECT_EQ(result, DBIERR_BADCONFIG);
    EXPECT_FALSE(aliases.IsOpen());
    EXPECT_EQ(std::string(aliases.GetErrorString(result)),
              "Engine configuration is invalid: line 6: alias 'pg' stores a password; "
              "passwords are given when opening, never stored");
    EXPECT_EQ(g_nEngineUsers.load(), 0);
}

using TableListTest = DriverTest;

TEST_P(TableListTest, ListsTablesAndViewsWithTheViewFlag) {
    testsupport::TestDatabase staff(m_env, GetParam(), "staffcopy", testsupport::StaffScript());
    CBdeDatabase database;
    ASSERT_EQ(database.Open("staffcopy", nullptr, dbiREADONLY, dbiOPENSHARED, staff.Password(), 0,
                            nullptr, nullptr),
              0);
    CBdeTblListTable tables(&database);
    ASSERT_EQ(tables.Open(0, 0, "*"), 0);
    std::vector<std::string> names;
    std::vector<int> views;
    while (tables.GetNextRecord() == 0) {
        names.push_back(tables.GetName());
        views.push_back(tables.m_TblDesc.bView);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"departments", "people", "staff_directory"}));
    EXPECT_EQ(views, (std::vector<int>{0, 0, 1}));
    // The database is one user and the open table list the other.
    EXPECT_EQ(g_nEngineUsers.load(), 2);

    // Opening the same object again closes the earlier list first, so the count stays at 2. The
    // extended flag fills iFields, and of the three names only people matches the pattern.
    ASSERT_EQ(tables.Open(1, 0, "p*"), 0);
    EXPECT_EQ(tables.m_bExtended, 1);
    ASSERT_EQ(tables.GetNextRecord(), 0);
    EXPECT_STREQ(tables.GetName(), "people");
    EXPECT_EQ(tables.m_TblDesc.iFields, 20);
    EXPECT_EQ(tables.GetNextRecord(), DBIERR_EOF);
    EXPECT_EQ(g_nEngineUsers.load(), 2);

    // The system flag adds the driver's catalog tables.
    ASSERT_EQ(tables.Open(0, 1, IsPostgres() ? "pg_class" : "sqlite_schema"), 0);
    ASSERT_EQ(tables.GetNextRecord(), 0);
    EXPECT_EQ(tables.m_TblDesc.bSystem, 1);
}

TEST_P(TableListTest, UnopenedDatabaseAnswers3101) {
    CBdeDatabase closed;
    CBdeTblListTable tables(&closed);
    // The list cannot open on a closed database, and the attempt must leave neither a user nor a
    // running engine behind.
    EXPECT_EQ(tables.Open(0, 0, "*"), 0x3101);
    EXPECT_FALSE(tables.IsOpen());
    EXPECT_EQ(g_nEngineUsers.load(), 0);
    EXPECT_FALSE(g_bEngineUp.load());
}

MTDB32_DRIVERS(TableListTest);

}  // namespace
}  // namespace mtdb32test
