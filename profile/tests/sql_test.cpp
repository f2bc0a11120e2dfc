// Statement generation: every clause rule, with the exact text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProfileFixtures.h"
#include "mtprof32/DataManager.h"

namespace {

TEST(Statement, WorkedStatements) {
    CDataManager model;
    profile_test::FillWorkedModel(model);
    EXPECT_EQ(model.GenerateSQLStatement(0x1),
              "SELECT Code, Kind\r\n"
              "   FROM Staff, Dept\r\n"
              "   WHERE Staff.Dept = Dept.Id\r\n"
              "      AND Dept.Name = 'Sales'\r\n"
              "   ORDER BY Name");
    EXPECT_EQ(model.GenerateSQLStatement(0),
              "SELECT Code, Kind\r\n"
              "   FROM Staff, Dept\r\n"
              "   WHERE Staff.Dept = Dept.Id\r\n"
              "   ORDER BY Name");

    CDataManager nested;
    nested.m_strOrderBy = "Name";
    nested.AddPropToMap(new CPropExp(101, 0x3001001E, "Code"));
    nested.AddPropToMap(new CPropExp(102, 0x3002001E, "Kind"));
    nested.AddTable("Staff");
    // The IDs form a chain through their low byte, the level: 0x2 lies under 0x1, which lies under
    // 0. With no join in this model, the first condition has to open WHERE.
    nested.AddContainer(new CContExp(0, kContainerType, "All", "Staff.Active = 1"));
    nested.AddContainer(new CContExp(0x1, kContainerType, "Dept 3", "Staff.Dept = 3"));
    nested.AddContainer(
        new CContExp(0x2, kContainerType, "Seniors", "Staff.Grade > 5 OR Staff.Boss = 1"));
    // The walk goes from the item up to the root: the Grade line of 0x2, then Dept of 0x1, then
    // Active of 0, the reverse of the order in which they were added.
    EXPECT_EQ(nested.GenerateSQLStatement(0x2),
              "SELECT Code, Kind\r\n"
              "   FROM Staff\r\n"
              "   WHERE Staff.Grade > 5 OR Staff.Boss = 1\r\n"
              "      AND Staff.Dept = 3\r\n"
              "      AND Staff.Active = 1\r\n"
              "   ORDER BY Name");
}

// One container of a case's tree. In id the low byte is the level, the next byte the number within
// it and the third byte the parent's number: 0x030202 is number 2 on level 2, below number 3 of
// level 1. An empty condition adds nothing to the statement.
struct Item {
    std::uint32_t id;
    const char* condition;
};

// One row of the table below: the model's contents, the container to ask for and the full text
// expected. Empty lists and strings stand for clauses that must be absent, except that SELECT is
// written even without expressions.
struct StatementCase {
    // Also becomes the test's name suffix, so it must be unique within the list and use letters,
    // digits or underscores.
    const char* name;
    std::vector<const char*> expressions;
    std::vector<const char*> tables;
    // Each inner list needs three strings, because the test body reads indexes 0 to 2 without
    // checking the size.
    std::vector<std::vector<const char*>> joins;  // left, right, operator
    std::vector<Item> tree;
    const char* orderBy;
    std::uint32_t containerId;
    const char* expected;
};

class StatementRules : public testing::TestWithParam<StatementCase> {};

TEST_P(StatementRules, GivesTheExactText) {
    const StatementCase& c = GetParam();
    CDataManager model;
    for (const char* expression : c.expressions) {
        // The mappings share one tag and differ in the expression alone; the case with a and b
        // still expects both in SELECT, so equal tags are not merged.
        model.AddPropToMap(new CPropExp(101, 0x3001001E, expression));
    }
    for (const char* table : c.tables) {
        model.AddTable(table);
    }
    for (const auto& join : c.joins) {
        model.AddJoin(new CJoinExp(join[0], join[1], join[2]));
    }
    for (const Item& item : c.tree) {
        model.AddContainer(new CContExp(item.id, kContainerType, "item", item.condition));
    }
    model.m_strOrderBy = c.orderBy;
    EXPECT_EQ(model.GenerateSQLStatement(c.containerId), c.expected);
}

// A three-level chain under a root: 0 -> 0x1 -> 0x2 -> 0x3.
const std::vector<Item> kChain = {{0, "r = 0"}, {0x1, "a = 1"}, {0x2, "b = 2"}, {0x3, "c = 3"}};

// Clauses are separated by CRLF, with none at the end. Whichever comes first, join or condition,
// opens WHERE, and the rest follow with AND. Parent lookup compares the low 16 bits: the parent of
// 0x030202 has number 3 on level 1, low word 0x0301, so 0x050301 matches despite its own parent
// byte 5. That item's parent would need low word 0x0500, which root 0 does not have, so r = 0 is
// left out.
INSTANTIATE_TEST_SUITE_P(
    Clauses, StatementRules,
    testing::Values(
        StatementCase{"NoTablesNoFrom", {"x"}, {}, {}, {}, "", 0, "SELECT x"},
        StatementCase{"NoMappings", {}, {"t"}, {}, {}, "", 0, "SELECT \r\n   FROM t"},
        StatementCase{"NoJoinsNoConditionsNoWhere",
                      {"a", "b"},
                      {"t"},
                      {},
                      {{0, ""}, {0x1, ""}},
                      "",
                      0x1,
                      "SELECT a, b\r\n   FROM t"},
        StatementCase{"ConditionWithoutJoinsOpensWhere",
                      {"a"},
                      {"t"},
                      {},
                      {{0, ""}, {0x1, "t.k = 1"}},
                      "",
                      0x1,
                      "SELECT a\r\n   FROM t\r\n   WHERE t.k = 1"},
        StatementCase{"JoinsThenConditions",
                      {"a"},
                      {"t", "u"},
                      {{"t.k", "u.k", "="}, {"t.j", "u.j", ">="}},
                      {{0, "t.z = 0"}},
                      "",
                      0,
                      "SELECT a\r\n   FROM t, u\r\n   WHERE t.k = u.k\r\n      AND t.j >= u.j\r\n"
                      "      AND t.z = 0"},
        StatementCase{"NotEqualJoinHasOneBlankEachSide",
                      {"a"},
                      {"t", "u"},
                      {{"t.k", "u.k", "<>"}},
                      {},
                      "",
                      0,
                      "SELECT a\r\n   FROM t, u\r\n   WHERE t.k <> u.k"},
        StatementCase{"ConditionsInheritedThroughThreeLevels",
                      {"a"},
                      {"t"},
                      {},
                      kChain,
                      "",
                      0x3,
                      "SELECT a\r\n   FROM t\r\n   WHERE c = 3\r\n      AND b = 2\r\n"
                      "      AND a = 1\r\n      AND r = 0"},
        StatementCase{"EmptyOwnConditionTakesOnlyTheParents",
                      {"a"},
                      {"t"},
                      {},
                      {{0, ""}, {0x1, "p = 1"}, {0x2, ""}},
                      "",
                      0x2,
                      "SELECT a\r\n   FROM t\r\n   WHERE p = 1"},
        StatementCase{"EmptyMiddleConditionLeavesNoEmptyAnd",
                      {"a"},
                      {"t"},
                      {{"t.k", "u.k", "="}},
                      {{0, "r = 0"}, {0x1, ""}, {0x2, "c = 2"}},
                      "",
                      0x2,
                      "SELECT a\r\n   FROM t\r\n   WHERE t.k = u.k\r\n      AND c = 2\r\n"
                      "      AND r = 0"},
        StatementCase{
            "MissingIdHasNoConditions", {"a"}, {"t"}, {}, kChain, "", 0x7, "SELECT a\r\n   FROM t"},
        StatementCase{"MissingParentEndsTheWalk",
                      {"a"},
                      {"t"},
                      {},
                      {{0, "r = 0"}, {0x2, "orphan = 1"}},
                      "",
                      0x2,
                      "SELECT a\r\n   FROM t\r\n   WHERE orphan = 1"},
        StatementCase{"ParentFoundByLowordWhateverItsParentByte",
                      {"a"},
                      {"t"},
                      {},
                      {{0, "r = 0"}, {0x050301, "p = 3"}, {0x030202, "c = 2"}},
                      "",
                      0x030202,
                      "SELECT a\r\n   FROM t\r\n   WHERE c = 2\r\n      AND p = 3"},
        StatementCase{"OrConditionKeptAsWritten",
                      {"a"},
                      {"t"},
                      {},
                      {{0, ""}, {0x1, "x = 1 OR y = 2"}},
                      "",
                      0x1,
                      "SELECT a\r\n   FROM t\r\n   WHERE x = 1 OR y = 2"},
        StatementCase{"OrderByAppendedAsWritten",
                      {"a"},
                      {"t"},
                      {},
                      {},
                      "last_name, first_name DESC",
                      0,
                      "SELECT a\r\n   FROM t\r\n   ORDER BY last_name, first_name DESC"},
        StatementCase{"RootConditionAppliesToTheRoot",
                      {"a"},
                      {},
                      {},
                      {{0, "r = 0"}},
                      "o",
                      0,
                      "SELECT a\r\n   WHERE r = 0\r\n   ORDER BY o"}),
    [](const testing::TestParamInfo<StatementCase>& info) { return info.param.name; });

// Calls the condition step on its own. The third argument tells it whether the text already has a
// WHERE; it does not look for one in the string, as the first call shows by adding AND to a text
// without WHERE.
TEST(Statement, AddContainerExpressionHonoursHasWhere) {
    CDataManager model;
    model.AddContainer(new CContExp(0, kContainerType, "root", "r = 0"));
    model.AddContainer(new CContExp(0x1, kContainerType, "one", "a = 1"));
    std::string sql = "SELECT x";
    model.AddContainerExpression(sql, 0x1, true);
    EXPECT_EQ(sql, "SELECT x\r\n      AND a = 1\r\n      AND r = 0");
    sql = "SELECT x";
    // With false the first condition opens WHERE; the parent's r = 0 is joined with AND either
    // way.
    model.AddContainerExpression(sql, 0x1, false);
    EXPECT_EQ(sql, "SELECT x\r\n   WHERE a = 1\r\n      AND r = 0");
    sql = "unchanged";
    // No container has ID 0x9, so there is no condition to add and not even a bare WHERE may
    // appear.
    model.AddContainerExpression(sql, 0x9, false);
    EXPECT_EQ(sql, "unchanged");
}

}  // namespace
