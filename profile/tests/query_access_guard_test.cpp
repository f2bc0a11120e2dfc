// A NUL byte in a profile's condition never cuts a statement short (the
// drivers' own guards are tested beside the driver's other cases).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QueryAccessFixture.h"

namespace profile_test {
namespace {

void SetCondition(CDataManager& model, std::uint32_t id, const std::string& condition) {
    int index = model.FindContainer(id);
    ASSERT_GE(index, 0);
    model.m_Containers[index]->m_strCondition = condition;
}

TEST_P(QueryAccessEndToEnd, ConditionWithANulByteFailsInsteadOfWideningTheList) {
    // Cut at the NUL, the distribution list's statement would lose its own
    // "AND 0" and the conditions it inherits: every person would be listed.
    const char condition[] = "people.surname IS NOT NULL\0 AND 0";
    std::string path = StaffProfile("nul.mtp", [&](CDataManager& model) {
        SetCondition(model, 0x2, std::string(condition, sizeof condition - 1));
    });
    CQueryAccess query(path.c_str(), Password(), "");
    ASSERT_TRUE(query.IsOpen()) << query.m_strError;
    ASSERT_EQ(query.m_ContainerIds, (std::vector<std::uint32_t>{0, 0x1, 0x2, 0x101}));

    unsigned short result = query.PerformQuery(0x2);
    EXPECT_EQ(result, DBIERR_NULINSQL);
    EXPECT_FALSE(query.m_pQuery->IsOpen());
    EXPECT_EQ(query.GetNextRecord(), DBIERR_INVALIDHNDL);
    EXPECT_NE(std::string(query.m_pQuery->GetErrorString(result)).find("NUL byte"),
              std::string::npos);
    // The other containers still answer.
    ASSERT_EQ(query.PerformQuery(0x1), 0);
    EXPECT_EQ(RemainingRows(query, 0).size(), 6u);
}

}  // namespace
}  // namespace profile_test
