// CQueryAccess on the PostgreSQL fixture server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QueryAccessFixture.h"

namespace profile_test {
namespace {

// Runs the shared QueryAccessEndToEnd cases with the PostgreSQL driver. The lambda puts the
// driver's name in the test names in place of an index.
INSTANTIATE_TEST_SUITE_P(Postgres, QueryAccessEndToEnd,
                         testing::Values(testsupport::Driver::kPostgres),
                         [](const auto& info) { return testsupport::DriverName(info.param); });

// The profile itself is sound and only its alias, "pgdown", cannot be opened, so the failure comes
// from the connection and m_strError must carry the engine's message.
TEST(QueryAccessPostgres, UnreachableServerGivesTheEnginesText) {
    testsupport::EngineEnvironment environment;
    CDataManager model;
    FillStaffProfile(model, "pgdown");
    std::string path = environment.File("down.mtp");
    WriteProfile(model, path);
    std::string password = testsupport::PostgresPassword();
    CQueryAccess query(path.c_str(), password.c_str(), "");
    EXPECT_FALSE(query.IsOpen());
    EXPECT_EQ(query.m_pQuery, nullptr);

    // A second, direct open of the same alias with the same password supplies the expected text,
    // so the test doesn't depend on the wording of the server or client library.
    CBdeDatabase database;
    unsigned short result = database.Open("pgdown", nullptr, dbiREADONLY, dbiOPENSHARED,
                                          password.c_str(), 0, nullptr, nullptr);
    EXPECT_NE(result, 0);
    EXPECT_EQ(query.m_strError, database.GetErrorString(result));
}

// PostgreSQL only: set_config in the root's expression.
class QueryAccessPostgresGuard : public QueryAccessEndToEnd {};

// With false as its third argument, set_config changes the setting for the session and not just
// for the transaction. If the change survived the root query, the unqualified table names of the
// next statement would no longer resolve.
TEST_P(QueryAccessPostgresGuard, SettingChangedByTheRootQueryDoesNotReachLaterQueries) {
    std::string path = StaffProfile("search_path.mtp", [](CDataManager& model) {
        model.AddPropToMap(
            new CPropExp(104, 0x3A08001E, "set_config('search_path', 'nowhere', false)"));
    });
    CQueryAccess query(path.c_str(), Password(), "");
    ASSERT_TRUE(query.IsOpen()) << query.m_strError;
    // The added mapping follows the profile's three, so its column is index 3. Reading all 24 rows
    // makes sure the expression has been evaluated before the next query.
    EXPECT_EQ(RemainingRows(query, 3).size(), 24u);
    unsigned short result = query.PerformQuery(0x101);
    ASSERT_EQ(result, 0) << query.m_pQuery->GetErrorString(result);
    std::vector<std::string> rows = RemainingRows(query, 0);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.front(), "Fairweather");
}

// Large objects are written outside the READ ONLY transaction on some
// server versions; the reader role has no right to them either way here.
TEST_P(QueryAccessPostgresGuard, ProfileExpressionCannotCreateLargeObjects) {
    // The first argument 0 asks the server to pick a free object id, so a clash with an existing
    // object cannot be the cause of the refusal.
    std::string path = StaffProfile("lo.mtp", [](CDataManager& model) {
        model.AddPropToMap(new CPropExp(104, 0x3A08001E, "lo_from_bytea(0, 'x'::bytea)::text"));
    });
    // The constructor runs the root query, so a refused expression already shows as a failed
    // construction.
    CQueryAccess query(path.c_str(), Password(), "");
    EXPECT_FALSE(query.IsOpen());
    EXPECT_FALSE(query.m_strError.empty());
}

// The derived suite has its own instantiation, which keeps these cases to PostgreSQL while the
// shared ones run on each driver.
INSTANTIATE_TEST_SUITE_P(Postgres, QueryAccessPostgresGuard,
                         testing::Values(testsupport::Driver::kPostgres),
                         [](const auto& info) { return testsupport::DriverName(info.param); });

}  // namespace
}  // namespace profile_test
