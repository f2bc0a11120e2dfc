// Tree order: the root, then depth-first pre-order, children by number.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mtprof32/QueryAccess.h"

namespace {

using Ids = std::vector<std::uint32_t>;

// A query object whose profile could not be read: an empty model to fill.
class TreeOrder : public testing::Test {
protected:
    TreeOrder() : m_Query("/nonexistent/profile.mtp", nullptr, nullptr) {}

    Ids Order(const Ids& items) {
        for (std::uint32_t id : items) {
            m_Query.AddContainer(new CContExp(id, kContainerType, "item", ""));
        }
        m_Query.m_ContainerIds.clear();
        m_Query.SortContainers();
        return m_Query.m_ContainerIds;
    }

    CQueryAccess m_Query;
};

TEST_F(TreeOrder, EdgeCaseTrees) {
    struct Case {
        const char* name;
        Ids items;  // in array order
        Ids expected;
    };
    const Case cases[] = {
        {"two parents sharing level numbers",
         {0, 0x101, 0x1, 0x10102, 0x2},
         {0, 0x1, 0x2, 0x101, 0x10102}},
        {"first child removed", {0, 0x101, 0x10102}, {0, 0x101, 0x10102}},
        {"gaps in numbers, each child followed by its subtree",
         {0, 0x501, 0x201, 0x050002, 0x020102, 0x010203},
         {0, 0x201, 0x020102, 0x010203, 0x501, 0x050002}},
        {"orphan below a missing parent", {0, 0x1, 0x010102, 0x2}, {0, 0x1, 0x2}},
        {"no root record still lists from ID 0", {0x1, 0x2}, {0, 0x1, 0x2}},
        {"only the root", {0}, {0}},
        {"ID with a non-zero top byte is never a child", {0, 0x01000001, 0x101}, {0, 0x101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Query.CleanContainers();
        EXPECT_EQ(Order(c.items), c.expected);
    }
}

// A chain down to level 255: the item there has no children, so the walk
// ends instead of finding the root again below it.
TEST_F(TreeOrder, ChainToLevel255Ends) {
    Ids chain = {0};
    for (std::uint32_t level = 1; level <= 255; ++level) {
        chain.push_back(level);  // number 0 under number 0 at every level
    }
    EXPECT_EQ(Order(chain), chain);
}

// Duplicate numbers at one level (never written by the administrator) let a
// subtree be reached through several parents. With three items per level,
// two of them numbered 0, the number of paths grows like the Fibonacci
// numbers with depth; each item is still listed once.
TEST_F(TreeOrder, DuplicateNumbersListEachItemOnce) {
    Ids items = {0};
    for (std::uint32_t level = 1; level <= 40; ++level) {
        items.push_back(level);             // number 0 under number 0
        items.push_back(0x010000 | level);  // number 0 under number 1
        items.push_back(0x000100 | level);  // number 1 under number 0
    }
    Ids order = Order(items);
    // All but 0x010001, whose parent (number 1 at level 0) does not exist.
    EXPECT_EQ(order.size(), items.size() - 1);
    EXPECT_EQ(Ids(order.begin(), order.begin() + 4), (Ids{0, 0x1, 0x2, 0x3}));
}

TEST(QueryAccessProfile, MissingFileLeavesTheUnreadableState) {
    CQueryAccess query("/nonexistent/profile.mtp", "secret", "staff");
    EXPECT_FALSE(query.IsOpen());
    EXPECT_EQ(query.m_strError, "Invalid Quorvex profile.");
    EXPECT_TRUE(query.m_ContainerIds.empty());
    EXPECT_EQ(query.m_pQuery, nullptr);
    EXPECT_EQ(query.GetProfileError(), ArchiveError::kReadFailed);
    EXPECT_EQ(query.m_strDataSource, "");
    // Without a cursor every cursor operation is refused the same way.
    CBdeFieldValue value;
    EXPECT_EQ(query.PerformQuery(0), DBIERR_DBNOTOPEN);
    EXPECT_EQ(query.SetToBegin(), DBIERR_DBNOTOPEN);
    EXPECT_EQ(query.GetNextRecord(), DBIERR_DBNOTOPEN);
    EXPECT_EQ(query.GetAbsoluteRecord(1), DBIERR_DBNOTOPEN);
    EXPECT_EQ(query.GetFieldValue(0, &value), DBIERR_DBNOTOPEN);
}

TEST(QueryAccessProfile, PropTagToColumnTakesTheFirstMapping) {
    CQueryAccess query("/nonexistent/profile.mtp", nullptr, nullptr);
    query.AddPropToMap(new CPropExp(101, 0x3001001E, "name"));
    query.AddPropToMap(new CPropExp(102, 0x3003001E, "mail"));
    query.AddPropToMap(new CPropExp(103, 0x3001001E, "other"));
    EXPECT_EQ(query.GetPropsNumber(), 3u);
    EXPECT_EQ(query.PropTag2Column(0x3001001E), 0);
    EXPECT_EQ(query.PropTag2Column(0x3003001E), 1);
    EXPECT_EQ(query.PropTag2Column(0x3A08001E), -1);
}

}  // namespace
