// CQueryAccess on SQLite, and the profile files it refuses.
#include <gtest/gtest.h>

#include <string>

#include "ProfileFixtures.h"
#include "QueryAccessFixture.h"

namespace profile_test {
namespace {

// Runs the shared QueryAccessEndToEnd cases with the SQLite driver.
INSTANTIATE_TEST_SUITE_P(Sqlite, QueryAccessEndToEnd, testing::Values(testsupport::Driver::kSqlite),
                         [](const auto& info) { return testsupport::DriverName(info.param); });

// After a file that cannot be read, nothing may be half built: no container ids, no cursor, no
// records in the model and no open database. The message is the same for each cause; the cause
// itself is in GetProfileError().
void ExpectUnreadableState(const CQueryAccess& query) {
    EXPECT_FALSE(query.IsOpen());
    EXPECT_EQ(query.m_strError, "Invalid Quorvex profile.");
    EXPECT_TRUE(query.m_ContainerIds.empty());
    EXPECT_EQ(query.m_pQuery, nullptr);
    EXPECT_TRUE(IsEmptyModel(query));
    EXPECT_FALSE(query.m_Database.IsOpen());
}

TEST(QueryAccessProfileFile, UnreadableAndMalformedFilesAreInvalidProfiles) {
    testsupport::EngineEnvironment environment;
    struct Case {
        const char* name;
        std::string path;
        ArchiveError error;
    };
    std::string truncated = environment.File("truncated.mtp");
    const Bytes& worked = WorkedFileBytes();
    // The first 45 bytes are a valid beginning, so the reader gets through the early records and
    // then runs out of data.
    testsupport::WriteFile(truncated, std::string(worked.begin(), worked.begin() + 45));
    std::string foreign = environment.File("foreign.mtp");
    // The reader takes the first byte as a string length. Here it is '[', which is 91, while only
    // 23 of the 24 bytes remain, hence kLengthTooLarge in the table below.
    testsupport::WriteFile(foreign, "[staff]\ndriver = sqlite\n");
    const Case cases[] = {
        {"missing file", environment.File("missing.mtp"), ArchiveError::kReadFailed},
        {"a directory", environment.Folder(), ArchiveError::kReadFailed},
        {"truncated profile", truncated, ArchiveError::kEndOfData},
        {"another kind of file", foreign, ArchiveError::kLengthTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The alias argument is filled in, yet it has no effect on the outcome, because the
        // profile has to be read first.
        CQueryAccess query(c.path.c_str(), nullptr, "staff");
        ExpectUnreadableState(query);
        EXPECT_EQ(query.GetProfileError(), c.error) << query.GetProfileErrorText();
        EXPECT_NE(query.GetProfileErrorText(), "");
    }
}

TEST(QueryAccessProfileFile, WorkedFileLoadsThroughTheFileReader) {
    testsupport::EngineEnvironment environment;
    std::string path = environment.File("worked.mtp");
    const Bytes& worked = WorkedFileBytes();
    testsupport::WriteFile(path, std::string(worked.begin(), worked.end()));
    // Alias "Staff" is not configured: the profile is read, the open fails.
    CQueryAccess query(path.c_str(), nullptr, "");
    EXPECT_FALSE(query.IsOpen());
    // A profile that reads well and a database that fails to open are reported apart: the archive
    // error stays kNone while IsOpen() is false.
    EXPECT_EQ(query.GetProfileError(), ArchiveError::kNone);
    CDataManager expected;
    FillWorkedModel(expected);
    // The loaded model is compared with one built in code, so the bytes on disk and
    // FillWorkedModel have to be changed together.
    ExpectSameModel(query, expected);
    EXPECT_EQ(query.m_ContainerIds, (std::vector<std::uint32_t>{0, 0x1}));
    EXPECT_NE(query.m_strError, "");
    // The text has to come from the failed open and not from the profile reader.
    EXPECT_NE(query.m_strError, "Invalid Quorvex profile.");
}

// SQLite only: the published road through the FTS3 tokenizer interface.
class QueryAccessSqliteGuard : public QueryAccessEndToEnd {};

// The one-argument form of fts3_tokenizer looks a tokenizer up, the two-argument form registers
// one, and load_extension loads a library. Each goes into the root query as a fourth column, so
// the refusal appears at construction.
TEST_P(QueryAccessSqliteGuard, TokenizerFunctionInAnExpressionIsRefused) {
    const char* expressions[] = {
        "fts3_tokenizer('simple')",
        "fts3_tokenizer('simple', x'4141414141414141')",
        "load_extension('/nonexistent/evil.so')",
    };
    for (const char* expression : expressions) {
        SCOPED_TRACE(expression);
        std::string path = StaffProfile("fts.mtp", [&](CDataManager& model) {
            model.AddPropToMap(new CPropExp(104, 0x3A08001E, expression));
        });
        CQueryAccess query(path.c_str(), Password(), "");
        EXPECT_FALSE(query.IsOpen());
        // Checking the wording matters, because an SQLite build without FTS3 would also fail, but
        // with "no such function", and that would say nothing about the refusal tested here.
        EXPECT_NE(query.m_strError.find("not authorized"), std::string::npos) << query.m_strError;
        // The database did open and only the statement was refused, so the cursor object exists
        // but is closed. A failed database open leaves a null pointer instead.
        ASSERT_NE(query.m_pQuery, nullptr);
        EXPECT_FALSE(query.m_pQuery->IsOpen());
    }
}

// A separate instantiation keeps these cases to SQLite, whose functions they name.
INSTANTIATE_TEST_SUITE_P(Sqlite, QueryAccessSqliteGuard,
                         testing::Values(testsupport::Driver::kSqlite),
                         [](const auto& info) { return testsupport::DriverName(info.param); });

}  // namespace
}  // namespace profile_test
