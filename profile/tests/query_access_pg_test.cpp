// CQueryAccess on the PostgreSQL fixture server.
#include <gtest/gtest.h>

#include "QueryAccessFixture.h"

namespace profile_test {
namespace {

INSTANTIATE_TEST_SUITE_P(Postgres, QueryAccessEndToEnd,
                         testing::Values(testsupport::Driver::kPostgres),
                         [](const auto& info) { return testsupport::DriverName(info.param); });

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

    CBdeDatabase database;
    unsigned short result = database.Open("pgdown", nullptr, dbiREADONLY, dbiOPENSHARED,
                                          password.c_str(), 0, nullptr, nullptr);
    EXPECT_NE(result, 0);
    EXPECT_EQ(query.m_strError, database.GetErrorString(result));
}

}  // namespace
}  // namespace profile_test
