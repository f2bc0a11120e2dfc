// CQueryAccess on a real database: construction states, queries, rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QueryAccessFixture.h"

namespace profile_test {
namespace {

using Rows = std::vector<std::string>;

// Construction alone reads the profile, opens the database and runs the root query, so rows can be
// fetched without a call to PerformQuery.
TEST_P(QueryAccessEndToEnd, OpensOnTheRootQuery) {
    CQueryAccess query(StaffProfile("staff.mtp").c_str(), Password(), "");
    ASSERT_TRUE(query.IsOpen()) << query.m_strError;
    EXPECT_EQ(query.m_strError, "");
    EXPECT_EQ(query.m_strDataSource, "profiledb");
    EXPECT_EQ(query.m_ContainerIds, (std::vector<std::uint32_t>{0, 0x1, 0x2, 0x101}));
    ASSERT_NE(query.m_pQuery, nullptr);
    EXPECT_TRUE(query.m_pQuery->IsOpen());
    // Three mappings give three result columns, numbered 0 to 2; cases that add a mapping find it
    // at column 3.
    EXPECT_EQ(query.GetPropsNumber(), 3u);

    // The root lists everybody with a department (all but person 23).
    Rows rows = RemainingRows(query, 0);
    // Novak comes last although names such as Underwood and Young are in the data, so the root's
    // order is not by surname alone. The fixture's order and these two names belong together.
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows.front(), "Ashdown");
    EXPECT_EQ(rows.back(), "Novak");
}

// One object serves all the ids in turn, so each call also has to replace the rows left by the one
// before.
TEST_P(QueryAccessEndToEnd, PerformQueryGivesEachContainersRows) {
    CQueryAccess query(StaffProfile("staff.mtp").c_str(), Password(), "");
    ASSERT_TRUE(query.IsOpen()) << query.m_strError;
    struct Case {
        std::uint32_t id;
        Rows surnames;
    };
    const Case cases[] = {
        {0x1, {"Calloway", "Delacroix", "Müller", "Okafor", "Rossi", "Underwood"}},
        {0x2, {"Calloway", "Delacroix", "Müller"}},  // inherits Sales
        {0x101,
         {"Fairweather", "Haraldsen", "Ishikawa", "Jaworski", "Kowalczyk", "Sørensen", "Vasquez",
          "Young"}},
        {0x7, {}},  // no such item: the root's rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(query.PerformQuery(c.id), 0);
        Rows rows = RemainingRows(query, 0);
        // For the unknown id only the number of rows is checked, against the root's 24. The empty
        // list in its case is never compared.
        if (c.id == 0x7) {
            EXPECT_EQ(rows.size(), 24u);
        } else {
            EXPECT_EQ(rows, c.surnames);
        }
    }
}

TEST_P(QueryAccessEndToEnd, AbsoluteRecordOneIsTheFirstRow) {
    CQueryAccess query(StaffProfile("staff.mtp").c_str(), Password(), "");
    ASSERT_TRUE(query.IsOpen()) << query.m_strError;
    ASSERT_EQ(query.PerformQuery(0x101), 0);
    // Moving to the second row first means that GetAbsoluteRecord(1) has to go back; from a fresh
    // cursor, a plain step forward would pass too.
    ASSERT_EQ(query.GetNextRecord(), 0);
    ASSERT_EQ(query.GetNextRecord(), 0);
    ASSERT_EQ(query.GetAbsoluteRecord(1), 0);
    Rows absolute = {ColumnText(query, 0), ColumnText(query, 1), ColumnText(query, 2)};
    // SetToBegin stops before the first row, so a GetNextRecord must follow before columns are
    // read. Absolute records, in contrast, count from 1 and land on the row itself.
    ASSERT_EQ(query.SetToBegin(), 0);
    ASSERT_EQ(query.GetNextRecord(), 0);
    Rows first = {ColumnText(query, 0), ColumnText(query, 1), ColumnText(query, 2)};
    EXPECT_EQ(absolute, first);
    EXPECT_EQ(first, (Rows{"Fairweather", "Gillian", "gillian.fairweather@marrowby.example"}));
}

// The profile already maps 0x3001001E to column 0, the surname. The extra mapping is appended as
// column 3, and the lookup by tag must still answer 0.
TEST_P(QueryAccessEndToEnd, PropTagMappedTwiceReadsTheFirstMapping) {
    std::string path = StaffProfile("twice.mtp", [](CDataManager& model) {
        model.AddPropToMap(new CPropExp(104, 0x3001001E, "people.title"));
    });
    CQueryAccess query(path.c_str(), Password(), "");
    ASSERT_TRUE(query.IsOpen()) << query.m_strError;
    int column = query.PropTag2Column(0x3001001E);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(query.PropTag2Column(0x3A06001E), 1);
    ASSERT_EQ(query.GetNextRecord(), 0);
    EXPECT_EQ(ColumnText(query, column), "Ashdown");
    // The second mapping is not dropped: its expression is still selected and can be read by
    // column number.
    EXPECT_EQ(ColumnText(query, 3), "Managing Director");
}

TEST_P(QueryAccessEndToEnd, WrongAliasGivesTheEnginesText) {
    std::string path = StaffProfile(
        "wrong.mtp", [](CDataManager& model) { model.m_strDataSource = "no_such_alias"; });
    CQueryAccess query(path.c_str(), Password(), "");
    EXPECT_FALSE(query.IsOpen());
    // The expected text comes from the engine for the same alias, so the test holds for each
    // driver's wording.
    EXPECT_EQ(query.m_strError, OpenErrorText("no_such_alias"));
    EXPECT_NE(query.m_strError, "");
    // The cursor is not created when the database fails to open, so callers must check for null
    // before using m_pQuery.
    EXPECT_EQ(query.m_pQuery, nullptr);
    // The profile was read and ordered before the database failed.
    EXPECT_EQ(query.m_ContainerIds.size(), 4u);
    EXPECT_EQ(query.m_PropsMap.size(), 3u);
    // Without a database, PerformQuery returns an error code and does not reach for the null
    // cursor.
    EXPECT_EQ(query.PerformQuery(0), DBIERR_DBNOTOPEN);

    // A non-empty alias argument overrides the profile's.
    CQueryAccess overridden(path.c_str(), Password(), "profiledb");
    EXPECT_TRUE(overridden.IsOpen()) << overridden.m_strError;
    EXPECT_EQ(overridden.m_strDataSource, "profiledb");
}

// Here the database opens and only the root statement fails, so m_pQuery is set but closed, unlike
// the null pointer after a wrong alias.
TEST_P(QueryAccessEndToEnd, RefusedRootStatementLeavesAClosedCursor) {
    std::string path = StaffProfile("bad-root.mtp", [](CDataManager& model) {
        model.m_PropsMap[0]->m_strExpression = "people.no_such_column";
    });
    CQueryAccess query(path.c_str(), Password(), "");
    EXPECT_FALSE(query.IsOpen());
    EXPECT_NE(query.m_strError, "");
    ASSERT_NE(query.m_pQuery, nullptr);
    EXPECT_FALSE(query.m_pQuery->IsOpen());

    // The engine gives the same text for the same statement.
    CBdeSQLQuery probe(&query.m_Database);
    // The probe uses the connection that is still open and regenerates the root's SQL, id 0, so
    // both failures stem from the same statement.
    unsigned short result = probe.Open(query.GenerateSQLStatement(0).c_str());
    EXPECT_NE(result, 0);
    EXPECT_EQ(query.m_strError, probe.GetErrorString(result));
}

// The bad condition belongs to item 0x201 alone. The root's statement doesn't contain it, so
// construction succeeds and the error appears only when that item is queried.
TEST_P(QueryAccessEndToEnd, FailedQueryLeavesTheObjectUsable) {
    std::string path = StaffProfile("bad-item.mtp", [](CDataManager& model) {
        model.AddContainer(new CContExp(0x201, kContainerType, "Broken", "no_such_column = 1"));
    });
    CQueryAccess query(path.c_str(), Password(), "");
    ASSERT_TRUE(query.IsOpen()) << query.m_strError;
    EXPECT_NE(query.PerformQuery(0x201), 0);
    // A failed query doesn't keep the previous rows: the cursor is closed until a later
    // PerformQuery succeeds.
    EXPECT_FALSE(query.m_pQuery->IsOpen());
    ASSERT_EQ(query.PerformQuery(0x2), 0);
    EXPECT_EQ(RemainingRows(query, 0).size(), 3u);
}

}  // namespace
}  // namespace profile_test
