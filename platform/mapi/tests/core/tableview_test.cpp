// Views: columns, windows of rows, seeking and bookmarks, sorting,
// restricting, finding, and what open views see of changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "restrictionbuilder.h"
#include "tablefixture.h"

namespace {

using namespace mapitest;
using NameList = std::vector<std::string>;
using TableView = TableFixture;

TEST_F(TableView, ColumnsComeInTheOrderSetWithErrorsForMissingValues) {
    auto view = View();
    // The four columns are four cases: a value that a row may lack, the PR_NULL placeholder, an
    // ordinary string, and a tag whose type is left for the table to fill in.
    auto cols = Tags(
        {PR_EMAIL_ADDRESS, PR_NULL, PR_DISPLAY_NAME, CHANGE_PROP_TYPE(PR_DEPTH, PT_UNSPECIFIED)});
    ASSERT_EQ(view->SetColumns(cols.get(), TBL_BATCH), S_OK);
    LPSRowSet rows = nullptr;
    ASSERT_EQ(view->QueryRows(3, 0, &rows), S_OK);
    Rows owner(rows);
    ASSERT_EQ(rows->cRows, 3u);
    const SRow& emile = rows->aRow[2];
    ASSERT_EQ(emile.cValues, 4u);
    // A missing value keeps its column's place. The tag keeps the property's id but takes the type
    // PT_ERROR, and the value holds the reason, so callers can still address columns by index.
    EXPECT_EQ(emile.lpProps[0].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_EMAIL_ADDRESS)));
    EXPECT_EQ(emile.lpProps[0].Value.err, MAPI_E_NOT_FOUND);
    EXPECT_EQ(emile.lpProps[1].ulPropTag, PR_NULL);
    EXPECT_STREQ(emile.lpProps[2].Value.lpszA, "Émile");
    EXPECT_EQ(emile.lpProps[3].ulPropTag, PR_DEPTH);  // the real type comes back
    EXPECT_EQ(emile.lpProps[3].Value.l, 3);

    LPSPropTagArray current = nullptr;
    ASSERT_EQ(view->QueryColumns(0, &current), S_OK);
    Block<SPropTagArray> currentOwner(current);
    EXPECT_EQ(current->cValues, 4u);
    LPSPropTagArray all = nullptr;
    // Both lists have four entries, but they are different lists: the first is the set chosen
    // above, this one is what the view could offer.
    ASSERT_EQ(view->QueryColumns(TBL_ALL_COLUMNS, &all), S_OK);
    Block<SPropTagArray> allOwner(all);
    // The table's columns, then what the rows brought.
    ASSERT_EQ(all->cValues, 4u);
    EXPECT_EQ(all->aulPropTag[3], PR_EMAIL_ADDRESS);
    EXPECT_EQ(view->SetColumns(nullptr, 0), MAPI_E_INVALID_PARAMETER);
}

TEST_F(TableView, QueryRowsWindowsForwardBackwardAndWithoutAdvancing) {
    auto view = View();
    struct Step {
        LONG n;
        ULONG flags;
        NameList rows;
        ULONG position;
    };
    // The steps build on each other, as each starts where the last one left the cursor. A negative
    // count reads the rows before the cursor, returns them in table order and leaves the cursor on
    // the first of them: from 5, -3 gives rows 2 to 4 and ends at 2.
    const Step steps[] = {
        {2, 0, {"Carla", "anton"}, 2},
        {2, TBL_NOADVANCE, {"Émile", "Bert"}, 2},
        {-1, 0, {"anton"}, 1},
        {10, 0, {"anton", "Émile", "Bert", "dora"}, 5},
        {1, 0, {}, 5},  // at the end: no rows
        {-3, 0, {"Émile", "Bert", "dora"}, 2},
        {-5, 0, {"Carla", "anton"}, 0},  // stops at the beginning
        {-1, 0, {}, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(TableFixture::Names(view.get(), s.n, s.flags), s.rows) << s.n;
        EXPECT_EQ(Position(view.get()), s.position) << s.n;
    }
    LPSRowSet rows = nullptr;
    // Asking for no rows is an error, unlike asking for rows at either end, which gives an empty
    // set.
    EXPECT_EQ(view->QueryRows(0, 0, &rows), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(view->QueryRows(1, 0x100, &rows), MAPI_E_UNKNOWN_FLAGS);
}

TEST_F(TableView, SeekingFromEachBookmark) {
    auto view = View();
    ASSERT_EQ(view->SeekRow(BOOKMARK_BEGINNING, 3, nullptr), S_OK);
    BOOKMARK mark = 0;
    ASSERT_EQ(view->CreateBookmark(&mark), S_OK);
    // The predefined bookmarks take the lowest values, with BOOKMARK_END the highest of them, so a
    // new bookmark must lie above it.
    EXPECT_GT(mark, BOOKMARK_END);
    struct Seek {
        BOOKMARK origin;
        LONG rows;
        LONG sought;
        ULONG position;
    };
    // Rows is the distance asked for and sought the distance really moved, with its sign. From
    // position 3, -10 is cut to -3. BOOKMARK_END stands behind the last row, at 5, so -2 from
    // there gives 3. The entries that use BOOKMARK_CURRENT depend on the entry before them.
    const Seek seeks[] = {
        {BOOKMARK_BEGINNING, 2, 2, 2},
        {BOOKMARK_CURRENT, 1, 1, 3},
        {BOOKMARK_CURRENT, -10, -3, 0},
        {BOOKMARK_END, -2, -2, 3},
        {BOOKMARK_END, 4, 0, 5},
        {mark, -1, -1, 2},
        {mark, 0, 0, 3},
        {BOOKMARK_BEGINNING, 99, 5, 5},
    };
    for (const Seek& s : seeks) {
        // The odd starting value shows that the call writes the distance even when it is zero.
        LONG sought = 1234;
        ASSERT_EQ(view->SeekRow(s.origin, s.rows, &sought), S_OK);
        EXPECT_EQ(sought, s.sought) << s.origin << " " << s.rows;
        EXPECT_EQ(Position(view.get()), s.position) << s.origin << " " << s.rows;
    }
    // The distance is optional, and null is passed when it isn't wanted. The mark still stands on
    // Bert after all the cursor moves above.
    ASSERT_EQ(view->SeekRow(mark, 0, nullptr), S_OK);
    EXPECT_EQ(TableFixture::Names(view.get(), 1), NameList{"Bert"});
    ASSERT_EQ(view->FreeBookmark(mark), S_OK);
    EXPECT_EQ(view->SeekRow(mark, 0, nullptr), MAPI_E_INVALID_BOOKMARK);
    EXPECT_EQ(view->FreeBookmark(mark), MAPI_E_INVALID_BOOKMARK);
    // Freeing a predefined bookmark succeeds, where freeing a created one twice does not.
    EXPECT_EQ(view->FreeBookmark(BOOKMARK_CURRENT), S_OK);

    // The target is a fraction of the row count, rounded down: 1/2 of 5 rows is row 2, and 3/3 is
    // the end, 5. A zero denominator is refused.
    ASSERT_EQ(view->SeekRowApprox(1, 2), S_OK);
    EXPECT_EQ(Position(view.get()), 2u);
    ASSERT_EQ(view->SeekRowApprox(3, 3), S_OK);
    EXPECT_EQ(Position(view.get()), 5u);
    EXPECT_EQ(view->SeekRowApprox(1, 0), MAPI_E_INVALID_PARAMETER);
    ULONG row, num, den;
    ASSERT_EQ(view->QueryPosition(&row, &num, &den), S_OK);
    // The position comes back as a fraction too. At the end of five rows it is 5/5.
    EXPECT_EQ(num, 5u);
    EXPECT_EQ(den, 5u);
}

TEST_F(TableView, BookmarkOnADeletedRowMovesToTheNextAndSaysSo) {
    auto view = View();
    ASSERT_EQ(view->SeekRow(BOOKMARK_BEGINNING, 1, nullptr), S_OK);  // anton
    BOOKMARK mark = 0;
    ASSERT_EQ(view->CreateBookmark(&mark), S_OK);
    std::string key = Key(2);
    SPropValue index = Bin(PR_INSTANCE_KEY, key);
    ASSERT_EQ(m_data->HrDeleteRow(&index), S_OK);
    // This is a warning and not a failure: the seek has been done, and the cursor stands on the
    // row that followed the deleted one.
    EXPECT_EQ(view->SeekRow(mark, 0, nullptr), MAPI_W_POSITION_CHANGED);
    EXPECT_EQ(TableFixture::Names(view.get(), 1), NameList{"Émile"});
}

TEST_F(TableView, RestrictAndSortTableDiscardEveryBookmark) {
    RestrictionBuilder b;
    // Three of the five rows (anton, Émile, dora) have a depth other than 2. The same condition
    // serves the Restrict case and the FindRow call below.
    SRestriction depth = b.PropertyLong(RELOP_NE, PR_DEPTH, 2);
    auto sort = Sort({{PR_DISPLAY_NAME, TABLE_SORT_ASCEND}});
    struct Case {
        const char* name;
        std::function<HRESULT(IMAPITable*)> reorder;
    };
    // Lifting a restriction that was never set counts as a reordering as well, so its bookmarks go
    // too.
    const Case cases[] = {
        {"Restrict", [&](IMAPITable* v) { return v->Restrict(&depth, 0); }},
        {"Restrict(null)", [&](IMAPITable* v) { return v->Restrict(nullptr, 0); }},
        {"SortTable", [&](IMAPITable* v) { return v->SortTable(sort.get(), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new view, so that no case inherits bookmarks or settings from the one
        // before.
        auto view = View();
        ASSERT_EQ(view->SeekRow(BOOKMARK_BEGINNING, 1, nullptr), S_OK);
        // Two bookmarks are made: one is freed after the reordering, the other is kept to the end
        // to show that creating a new bookmark doesn't bring a discarded one back.
        BOOKMARK mark = 0, other = 0;
        ASSERT_EQ(view->CreateBookmark(&mark), S_OK);
        ASSERT_EQ(view->CreateBookmark(&other), S_OK);
        ASSERT_EQ(c.reorder(view.get()), S_OK);
        EXPECT_EQ(Position(view.get()), 0u);
        // A discarded bookmark is still known to the view but no longer usable: seeking and
        // finding fail, while it can be freed exactly once.
        EXPECT_EQ(view->SeekRow(mark, 0, nullptr), MAPI_E_INVALID_BOOKMARK);
        EXPECT_EQ(view->FindRow(&depth, mark, 0), MAPI_E_INVALID_BOOKMARK);
        EXPECT_EQ(view->FreeBookmark(mark), S_OK);  // freeing a discarded one still works
        EXPECT_EQ(view->FreeBookmark(mark), MAPI_E_INVALID_BOOKMARK);
        // The predefined ones and new ones work as before.
        EXPECT_EQ(view->SeekRow(BOOKMARK_END, -1, nullptr), S_OK);
        BOOKMARK fresh = 0;
        ASSERT_EQ(view->CreateBookmark(&fresh), S_OK);
        EXPECT_EQ(view->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
        EXPECT_EQ(view->SeekRow(fresh, 0, nullptr), S_OK);
        // The count is asked for because it differs by case: 3 rows under the restriction, so the
        // last position is 2, and otherwise 5 rows and position 4.
        ULONG count = 0;
        ASSERT_EQ(view->GetRowCount(0, &count), S_OK);
        EXPECT_EQ(Position(view.get()), count - 1);
        EXPECT_EQ(view->SeekRow(other, 0, nullptr), MAPI_E_INVALID_BOOKMARK);
    }
}

TEST_F(TableView, BookmarksFollowTheirRowsThroughABulkChange) {
    auto view = View();
    ASSERT_EQ(view->SeekRow(BOOKMARK_BEGINNING, 3, nullptr), S_OK);  // Bert
    BOOKMARK mark = 0;
    ASSERT_EQ(view->CreateBookmark(&mark), S_OK);
    // Nine rows in one call: the view is rebuilt and told TABLE_CHANGED.
    std::vector<std::string> names, keys;
    // The strings are all in place before any property value is built. The values point into them,
    // and a vector that still grew would move its strings and leave those pointers dangling.
    for (ULONG i = 0; i < 9; ++i) {
        names.push_back("New " + std::to_string(i));
        keys.push_back(Key(100 + i));
    }
    std::vector<std::array<SPropValue, 2>> values;
    for (ULONG i = 0; i < 9; ++i) {
        values.push_back({Bin(PR_INSTANCE_KEY, keys[i]), Str(PR_DISPLAY_NAME, names[i].c_str())});
    }
    RowList set(9);
    set->cRows = 9;
    // For the same reason the row set is filled last, once the vector of value pairs has stopped
    // growing.
    for (ULONG i = 0; i < 9; ++i) {
        set->aRow[i] = SRow{0, 2, values[i].data()};
    }
    ASSERT_EQ(m_data->HrModifyRows(0, set.get()), S_OK);
    // The answer is S_OK and not MAPI_W_POSITION_CHANGED, because the marked row itself outlived
    // the rebuild.
    ASSERT_EQ(view->SeekRow(mark, 0, nullptr), S_OK);
    EXPECT_EQ(TableFixture::Names(view.get(), 1), NameList{"Bert"});
}

TEST_F(TableView, CursorStaysOnItsRowWhenRowsComeAndGoBeforeIt) {
    auto view = View();
    ASSERT_EQ(view->SeekRow(BOOKMARK_BEGINNING, 2, nullptr), S_OK);  // Émile
    std::string key = Key(1);
    SPropValue index = Bin(PR_INSTANCE_KEY, key);
    // Deleting Carla moves Émile from position 2 to 1, and the insertion at position 0 moves it
    // back to 2. The cursor has to follow both steps, so the name is checked as well as the
    // number.
    ASSERT_EQ(m_data->HrDeleteRow(&index), S_OK);
    std::string newKey = Key(20);
    SPropValue values[] = {Bin(PR_INSTANCE_KEY, newKey), Str(PR_DISPLAY_NAME, "First")};
    SRow row{0, 2, values};
    ASSERT_EQ(m_data->HrInsertRow(0, &row), S_OK);
    EXPECT_EQ(TableFixture::Names(view.get(), 1, TBL_NOADVANCE), NameList{"Émile"});
    EXPECT_EQ(Position(view.get()), 2u);
    // A reader that reached the end sees a row appended afterwards.
    EXPECT_EQ(TableFixture::Names(view.get(), 10).size(), 3u);
    // The cursor stands behind the last row, at 5. The appended row takes just that position, so
    // the next read returns it and nothing else.
    ASSERT_EQ(PutPerson(m_data.get(), {21, "Last", 1, ""}), S_OK);
    EXPECT_EQ(TableFixture::Names(view.get(), 10), NameList{"Last"});
}

// One sort order and the names a view of the fixture's rows must then show.
struct SortCase {
    const char* name;
    std::vector<SSortOrder> sorts;
    NameList expected;
};

TEST_F(TableView, SortOrders) {
    // Equal rows keep the table's order in both directions. Émile and dora have no e-mail address,
    // so Émile comes before dora whether the sort ascends or descends. Likewise Carla stays ahead
    // of Bert when depth descends. Émile follows dora by name because its accented first letter
    // sorts after the plain ones.
    const SortCase cases[] = {
        {"name ascending, ignoring case",
         {{PR_DISPLAY_NAME, TABLE_SORT_ASCEND}},
         {"anton", "Bert", "Carla", "dora", "Émile"}},
        {"name descending",
         {{PR_DISPLAY_NAME, TABLE_SORT_DESCEND}},
         {"Émile", "dora", "Carla", "Bert", "anton"}},
        {"depth then name",
         {{PR_DEPTH, TABLE_SORT_ASCEND}, {PR_DISPLAY_NAME, TABLE_SORT_ASCEND}},
         {"anton", "dora", "Bert", "Carla", "Émile"}},
        {"depth descending, ties in table order",
         {{PR_DEPTH, TABLE_SORT_DESCEND}},
         {"Émile", "Carla", "Bert", "anton", "dora"}},
        {"missing values last when ascending",
         {{PR_EMAIL_ADDRESS, TABLE_SORT_ASCEND}},
         {"anton", "Bert", "Carla", "Émile", "dora"}},
        {"missing values first when descending",
         {{PR_EMAIL_ADDRESS, TABLE_SORT_DESCEND}},
         {"Émile", "dora", "Carla", "Bert", "anton"}},
        {"no sort columns: table order", {}, {"Carla", "anton", "Émile", "Bert", "dora"}},
    };
    for (const SortCase& c : cases) {
        auto view = View();
        LPVOID p = nullptr;
        // The set ends in an array of variable length, so its size depends on the number of
        // columns. For the case without columns that is the header alone.
        ASSERT_EQ(MAPIAllocateBuffer(CbNewSSortOrderSet(static_cast<ULONG>(c.sorts.size())), &p),
                  S_OK);
        Block<SSortOrderSet> sort(static_cast<LPSSortOrderSet>(p));
        sort->cSorts = static_cast<ULONG>(c.sorts.size());
        for (std::size_t i = 0; i < c.sorts.size(); ++i) {
            sort->aSort[i] = c.sorts[i];
        }
        // The cursor is moved away from the start first. Otherwise the position check after
        // sorting would prove nothing.
        ASSERT_EQ(view->SeekRow(BOOKMARK_BEGINNING, 3, nullptr), S_OK);
        ASSERT_EQ(view->SortTable(sort.get(), 0), S_OK) << c.name;
        EXPECT_EQ(Position(view.get()), 0u) << c.name;  // sorting goes back to the start
        EXPECT_EQ(TableFixture::Names(view.get(), 10), c.expected) << c.name;

        LPSSortOrderSet current = nullptr;
        ASSERT_EQ(view->QuerySortOrder(&current), S_OK);
        Block<SSortOrderSet> currentOwner(current);
        // A sort order is returned even when it has no columns, with a count of zero.
        ASSERT_EQ(current->cSorts, c.sorts.size());
        for (std::size_t i = 0; i < c.sorts.size(); ++i) {
            EXPECT_EQ(current->aSort[i].ulPropTag, c.sorts[i].ulPropTag);
        }

        // A view made with the sort order sorts the same way.
        auto sorted = View(sort.get());
        EXPECT_EQ(TableFixture::Names(sorted.get(), 10), c.expected) << c.name;
    }
}

TEST_F(TableView, SortOrdersItCannotKeepAreRefused) {
    auto view = View();
    auto categories = Sort({{PR_DEPTH, TABLE_SORT_ASCEND}, {PR_DISPLAY_NAME, TABLE_SORT_ASCEND}});
    // One category asks for rows grouped under headings, which the view refuses, although the same
    // two columns are fine as a plain sort.
    categories->cCategories = 1;
    EXPECT_EQ(view->SortTable(categories.get(), 0), MAPI_E_TOO_COMPLEX);
    auto multi = Sort({{PROP_TAG(PT_MV_STRING8, 0x6810), TABLE_SORT_ASCEND}});
    EXPECT_EQ(view->SortTable(multi.get(), 0), MAPI_E_TOO_COMPLEX);
    // 7 is not a sort direction the view knows.
    auto badOrder = Sort({{PR_DEPTH, 7}});
    EXPECT_EQ(view->SortTable(badOrder.get(), 0), MAPI_E_TOO_COMPLEX);
    mapi::ComPtr<IMAPITable> refused;
    // The table checks a sort order when it makes a view, too, and hands out no view if it refuses
    // the order.
    EXPECT_EQ(m_data->HrGetView(multi.get(), nullptr, 0, refused.put()), MAPI_E_TOO_COMPLEX);
    EXPECT_EQ(refused.get(), nullptr);
    // Null is an error here, whereas an empty set means table order and a null restriction lifts
    // the filter.
    EXPECT_EQ(view->SortTable(nullptr, 0), MAPI_E_INVALID_PARAMETER);
}

TEST_F(TableView, RestrictFiltersFollowsChangesAndCanBeLifted) {
    auto view = View();
    RestrictionBuilder b;
    // With case ignored, "A" is found in Carla, anton and dora, but not in Émile or Bert.
    SRestriction res = b.Content(PR_DISPLAY_NAME, "A", FL_SUBSTRING | FL_IGNORECASE);
    ASSERT_EQ(view->Restrict(&res, TBL_BATCH), S_OK);
    EXPECT_EQ(TableFixture::Names(view.get(), 10), (NameList{"Carla", "anton", "dora"}));
    // Rows that change into or out of the restriction join or leave.
    ASSERT_EQ(PutPerson(m_data.get(), {4, "Bertha", 2, ""}), S_OK);
    ASSERT_EQ(PutPerson(m_data.get(), {1, "Cora", 2, ""}), S_OK);
    ASSERT_EQ(PutPerson(m_data.get(), {2, "Tony", 2, ""}), S_OK);
    // The first read left the cursor behind the last row, so it has to go back before the rows are
    // read again.
    ASSERT_EQ(view->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
    EXPECT_EQ(TableFixture::Names(view.get(), 10), (NameList{"Cora", "Bertha", "dora"}));
    ULONG count = 0;
    ASSERT_EQ(view->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 3u);

    // Content matching works on text, and PR_DEPTH is a number, so this restriction cannot be
    // evaluated.
    SRestriction bad = b.Content(PR_DEPTH, "x", FL_SUBSTRING);
    bad.res.resContent.ulPropTag = PR_DEPTH;
    EXPECT_EQ(view->Restrict(&bad, 0), MAPI_E_TOO_COMPLEX);
    LPMAPIERROR error = nullptr;
    // The error text is fetched by the result code that the failed call returned, and it names the
    // kind of restriction that was at fault.
    ASSERT_EQ(view->GetLastError(MAPI_E_TOO_COMPLEX, 0, &error), S_OK);
    Block<MAPIERROR> errorOwner(error);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error->lpszError).find("RES_CONTENT"), std::string::npos);
    // The failed restriction left the old one in place.
    ASSERT_EQ(view->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 3u);

    ASSERT_EQ(view->Restrict(nullptr, 0), S_OK);
    ASSERT_EQ(view->GetRowCount(0, &count), S_OK);
    // The three puts changed existing rows and added none, so the full table still has five.
    EXPECT_EQ(count, 5u);
}

TEST_F(TableView, RestrictionAndSortTogether) {
    auto view = View();
    RestrictionBuilder b;
    SRestriction res = b.PropertyLong(RELOP_LE, PR_DEPTH, 2);
    ASSERT_EQ(view->Restrict(&res, 0), S_OK);
    auto sort = Sort({{PR_DISPLAY_NAME, TABLE_SORT_DESCEND}});
    // Sorting leaves the restriction in force: Émile, with depth 3, stays out of the sorted list.
    ASSERT_EQ(view->SortTable(sort.get(), 0), S_OK);
    EXPECT_EQ(TableFixture::Names(view.get(), 10), (NameList{"dora", "Carla", "Bert", "anton"}));
    // A new row goes to its sorted place.
    ASSERT_EQ(PutPerson(m_data.get(), {30, "Chris", 1, ""}), S_OK);
    ASSERT_EQ(view->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
    EXPECT_EQ(TableFixture::Names(view.get(), 10),
              (NameList{"dora", "Chris", "Carla", "Bert", "anton"}));
}

TEST_F(TableView, FindRowForwardBackwardAndNotFound) {
    auto view = View();
    RestrictionBuilder b;
    SRestriction depth2 = b.PropertyLong(RELOP_EQ, PR_DEPTH, 2);
    // A successful find moves the cursor to the row it found, and the later steps rely on that.
    ASSERT_EQ(view->FindRow(&depth2, BOOKMARK_BEGINNING, 0), S_OK);
    EXPECT_EQ(Position(view.get()), 0u);  // Carla, the origin row itself
    // A forward search looks at the origin row as well. Without this step it would find Carla
    // again and never reach Bert.
    ASSERT_EQ(view->SeekRow(BOOKMARK_CURRENT, 1, nullptr), S_OK);
    ASSERT_EQ(view->FindRow(&depth2, BOOKMARK_CURRENT, 0), S_OK);
    EXPECT_EQ(Position(view.get()), 3u);  // Bert
    // The search starts at the last row, dora, whose depth is 1, and goes on to Bert at position
    // 3.
    ASSERT_EQ(view->FindRow(&depth2, BOOKMARK_END, DIR_BACKWARD), S_OK);
    EXPECT_EQ(Position(view.get()), 3u);
    // Backward starts at the row before the origin, even when the origin
    // row matches.
    ASSERT_EQ(view->FindRow(&depth2, BOOKMARK_CURRENT, DIR_BACKWARD), S_OK);
    EXPECT_EQ(Position(view.get()), 0u);
    // Nothing lies before Carla at position 0. A search that fails leaves the cursor where it was.
    EXPECT_EQ(view->FindRow(&depth2, BOOKMARK_CURRENT, DIR_BACKWARD), MAPI_E_NOT_FOUND);
    EXPECT_EQ(Position(view.get()), 0u);
    EXPECT_EQ(view->FindRow(&depth2, BOOKMARK_BEGINNING, DIR_BACKWARD), MAPI_E_NOT_FOUND);
    SRestriction nobody = b.Content(PR_DISPLAY_NAME, "zzz", FL_SUBSTRING);
    EXPECT_EQ(view->FindRow(&nobody, BOOKMARK_BEGINNING, 0), MAPI_E_NOT_FOUND);
    EXPECT_EQ(Position(view.get()), 0u);
    EXPECT_EQ(view->FindRow(nullptr, BOOKMARK_BEGINNING, 0), MAPI_E_INVALID_PARAMETER);
    // 77 was never handed out by CreateBookmark.
    EXPECT_EQ(view->FindRow(&depth2, 77, 0), MAPI_E_INVALID_BOOKMARK);
}

TEST_F(TableView, OpenViewsSeeChangesAndNotifyTheirSinks) {
    auto view = View();
    RestrictionBuilder b;
    SRestriction res = b.PropertyLong(RELOP_LE, PR_DEPTH, 2);
    ASSERT_EQ(view->Restrict(&res, 0), S_OK);
    auto sort = Sort({{PR_DISPLAY_NAME, TABLE_SORT_ASCEND}});
    ASSERT_EQ(view->SortTable(sort.get(), 0), S_OK);
    RecordingSink sink;
    ULONG_PTR connection = 0;
    // The sink is connected after the restriction and the sort, so it records just the changes
    // below. At this point the view shows anton, Bert, Carla, dora.
    ASSERT_EQ(view->Advise(fnevTableModified, sink.get(), &connection), S_OK);

    // Six changes give five events, since events describe what the view shows and not what the
    // table holds. Bert stays in the table with depth 7 but is told as deleted, and Émile, who was
    // there all along, is told as added.
    ASSERT_EQ(PutPerson(m_data.get(), {40, "Bettina", 1, ""}), S_OK);   // added after Bert
    ASSERT_EQ(PutPerson(m_data.get(), {1, "Carla Neu", 2, ""}), S_OK);  // modified in place
    ASSERT_EQ(PutPerson(m_data.get(), {4, "Bert", 7, ""}), S_OK);       // leaves the view
    ASSERT_EQ(PutPerson(m_data.get(), {3, "Émile", 1, ""}), S_OK);      // enters the view
    ASSERT_EQ(PutPerson(m_data.get(), {41, "Xaver", 9, ""}), S_OK);     // never shown: untold
    std::string key = Key(2);
    SPropValue index = Bin(PR_INSTANCE_KEY, key);
    ASSERT_EQ(m_data->HrDeleteRow(&index), S_OK);

    // Take hands over what has been gathered so far and starts afresh, so each later check counts
    // its own events only.
    auto events = sink.Take();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].ulEvent, TABLE_ROW_ADDED);
    EXPECT_EQ(events[0].strName, "Bettina");
    EXPECT_EQ(events[0].strIndex, Key(40));
    // The prior index names the row just before the new one in the view's order, not in the
    // table's.
    EXPECT_EQ(events[0].strPrior, Key(4));  // after Bert
    EXPECT_EQ(events[1].ulEvent, TABLE_ROW_MODIFIED);
    EXPECT_EQ(events[1].strName, "Carla Neu");
    EXPECT_EQ(events[2].ulEvent, TABLE_ROW_DELETED);
    EXPECT_EQ(events[2].strIndex, Key(4));
    EXPECT_EQ(events[3].ulEvent, TABLE_ROW_ADDED);
    EXPECT_EQ(events[3].strName, "Émile");
    EXPECT_EQ(events[3].strPrior, Key(5));  // after dora
    EXPECT_EQ(events[4].ulEvent, TABLE_ROW_DELETED);
    EXPECT_EQ(events[4].strIndex, Key(2));
    EXPECT_EQ(TableFixture::Names(view.get(), 10),
              (NameList{"Bettina", "Carla Neu", "dora", "Émile"}));

    // A bulk change of more than eight rows is told once.
    RowList set(9);
    std::vector<std::string> keys;
    for (ULONG i = 0; i < 9; ++i) {
        keys.push_back(Key(60 + i));
    }
    // The vector has its full size from the start, so the pointers put into the row set stay valid
    // while the loop fills it.
    std::vector<std::array<SPropValue, 2>> values(9);
    set->cRows = 9;
    for (ULONG i = 0; i < 9; ++i) {
        values[i] = {Bin(PR_INSTANCE_KEY, keys[i]), Long(PR_DEPTH, 1)};
        set->aRow[i] = SRow{0, 2, values[i].data()};
    }
    ASSERT_EQ(m_data->HrModifyRows(0, set.get()), S_OK);
    events = sink.Take();
    ASSERT_EQ(events.size(), 1u);
    // This event tells of no single row: a client has to read the view again.
    EXPECT_EQ(events[0].ulEvent, TABLE_CHANGED);
    ULONG count = 0;
    ASSERT_EQ(view->GetRowCount(0, &count), S_OK);
    // The view showed four rows, and all nine new ones pass the restriction with depth 1.
    EXPECT_EQ(count, 13u);

    // HrNotify tells the views of a row without changing it.
    std::string carlaKey = Key(1);
    SPropValue notified[] = {Bin(PR_INSTANCE_KEY, carlaKey), Str(PR_DISPLAY_NAME, "shown")};
    // The row is found by its index value, and the event carries the values passed in: the name
    // told is "shown", while the stored one is still Carla Neu.
    ASSERT_EQ(m_data->HrNotify(0, 2, notified), S_OK);
    events = sink.Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].ulEvent, TABLE_ROW_MODIFIED);
    EXPECT_EQ(events[0].strName, "shown");
    EXPECT_EQ(events[0].strIndex, Key(1));

    ASSERT_EQ(view->Unadvise(connection), S_OK);
    EXPECT_EQ(view->Unadvise(connection), MAPI_E_NOT_FOUND);
    // With depth 1 this row does enter the view, so the silence comes from the ended connection
    // and not from the restriction.
    ASSERT_EQ(PutPerson(m_data.get(), {42, "Quiet", 1, ""}), S_OK);
    EXPECT_TRUE(sink.Take().empty());
    // A table takes advise requests for table events, and a mask for another kind of object is
    // refused.
    EXPECT_EQ(view->Advise(fnevObjectModified, sink.get(), &connection), MAPI_E_INVALID_PARAMETER);
}

TEST_F(TableView, ViewsShareTheRowsButNotTheirSettings) {
    auto first = View();
    auto second = View();
    auto sort = Sort({{PR_DISPLAY_NAME, TABLE_SORT_ASCEND}});
    ASSERT_EQ(first->SortTable(sort.get(), 0), S_OK);
    // The first view is sorted and its cursor moved. The second keeps its own cursor at 0 and
    // still shows table order.
    ASSERT_EQ(first->SeekRow(BOOKMARK_BEGINNING, 4, nullptr), S_OK);
    EXPECT_EQ(Position(second.get()), 0u);
    EXPECT_EQ(TableFixture::Names(second.get(), 1), NameList{"Carla"});
    // One change in the table reaches both views, each in its own order: Ötzi sorts last in the
    // first view, but keeps Carla's old place at the front of the second.
    ASSERT_EQ(PutPerson(m_data.get(), {1, "Ötzi", 2, ""}), S_OK);
    ASSERT_EQ(first->SeekRow(BOOKMARK_END, -1, nullptr), S_OK);
    EXPECT_EQ(TableFixture::Names(first.get(), 1), NameList{"Ötzi"});
    ASSERT_EQ(second->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
    EXPECT_EQ(TableFixture::Names(second.get(), 1), NameList{"Ötzi"});
}

TEST_F(TableView, UnsupportedSlotsAnswerAsDocumented) {
    auto view = View();
    LPSRowSet rows = nullptr;
    // Status starts at 99 so that the check below shows the call has written it.
    ULONG more = 0, count = 0, status = 99, cb = 0;
    LPBYTE state = nullptr;
    BOOKMARK bk = 0;
    // The calls for expanding and collapsing belong to categories, which SortTable refuses as
    // well.
    EXPECT_EQ(view->ExpandRow(0, nullptr, 1, 0, &rows, &more), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(view->CollapseRow(0, nullptr, 0, &count), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(view->GetCollapseState(0, 0, nullptr, &cb, &state), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(view->SetCollapseState(0, 0, nullptr, &bk), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(view->WaitForCompletion(0, 1000, &status), S_OK);
    EXPECT_EQ(status, TBLSTAT_COMPLETE);
    EXPECT_EQ(view->Abort(), S_OK);
    LPMAPIERROR error = reinterpret_cast<LPMAPIERROR>(1);
    // A request for wide error text is refused, as the view offers its text in 8-bit strings.
    EXPECT_EQ(view->GetLastError(MAPI_E_CALL_FAILED, MAPI_UNICODE, &error), MAPI_E_BAD_CHARWIDTH);
    void* unk = nullptr;
    // A view is an object apart from the table data it shows, and it doesn't answer to that
    // interface.
    EXPECT_EQ(view->QueryInterface(IID_IMAPITableData, &unk), MAPI_E_INTERFACE_NOT_SUPPORTED);
    ASSERT_EQ(view->QueryInterface(IID_IMAPITable, &unk), S_OK);
    // A successful QueryInterface adds a reference, which must be given back here.
    static_cast<IMAPITable*>(unk)->Release();
}

// The caller's number is really the address of an int, so that int must live until the view is
// gone.
void ReleaseCallback(ULONG_PTR data, LPTABLEDATA, LPMAPITABLE) {
    ++*reinterpret_cast<int*>(data);
}

TEST_F(TableView, ReleasingAViewCallsItsCallback) {
    int calls = 0;
    // A raw pointer is used because the test counts the references itself. The second reference
    // keeps the view alive through the first Release, and the callback runs once, on the last one.
    LPMAPITABLE view = nullptr;
    ASSERT_EQ(
        m_data->HrGetView(nullptr, ReleaseCallback, reinterpret_cast<ULONG_PTR>(&calls), &view),
        S_OK);
    view->AddRef();
    view->Release();
    EXPECT_EQ(calls, 0);
    view->Release();
    EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

// A long run of changes through open views, checked against the rows the
// views should show: every add, change, move and deletion keeps each
// view's rows in its order and its cursor on its row.
TEST_F(TableView, ManyChangesKeepEveryViewInOrder) {
    // The table is made here and not taken from the fixture, so that it starts empty, just as the
    // model does.
    auto cols = Tags({PR_INSTANCE_KEY, PR_DISPLAY_NAME, PR_DEPTH});
    mapi::ComPtr<IMAPITableData> data;
    ASSERT_EQ(CreateTable(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                          TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, cols.get(), data.put()),
              S_OK);
    auto sorted = Sort({{PR_DEPTH, TABLE_SORT_DESCEND}, {PR_DISPLAY_NAME, TABLE_SORT_ASCEND}});
    // One view is sorted, one is sorted and restricted, and one is plain. They cover the ways a
    // changed row can be placed, hidden or left where it is.
    mapi::ComPtr<IMAPITable> byDepth, restricted, plain;
    ASSERT_EQ(data->HrGetView(sorted.get(), nullptr, 0, byDepth.put()), S_OK);
    ASSERT_EQ(data->HrGetView(sorted.get(), nullptr, 0, restricted.put()), S_OK);
    ASSERT_EQ(data->HrGetView(nullptr, nullptr, 0, plain.put()), S_OK);
    RestrictionBuilder b;
    SRestriction shallow = b.PropertyLong(RELOP_LT, PR_DEPTH, 3);
    ASSERT_EQ(restricted->Restrict(&shallow, 0), S_OK);

    struct Row {
        std::string name;
        LONG depth;
        int added;  // table order
    };
    // The model holds by key what the table should contain. Each change below is made to both.
    std::map<ULONG, Row> model;
    int added = 0;
    // The seed is fixed, so each run makes the same changes and a failing round can be reproduced.
    std::uint32_t random = 12345;
    auto next = [&](std::uint32_t bound) {
        random = random * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short cycle, so they are shifted out
        // before the remainder is taken.
        return (random >> 8) % bound;
    };
    // This works out a view's rows from scratch: filter, then sort by depth descending and name
    // ascending, or for the plain view by order of addition alone. Names are lower-case letters
    // and digits, so the plain string comparison agrees with one that ignores case.
    auto expected = [&](bool bRestricted, bool bSorted) {
        std::vector<const Row*> rows;
        for (const auto& [key, row] : model) {
            if (!bRestricted || row.depth < 3) {
                rows.push_back(&row);
            }
        }
        std::sort(rows.begin(), rows.end(), [&](const Row* x, const Row* y) {
            if (bSorted && x->depth != y->depth) {
                return x->depth > y->depth;
            }
            if (bSorted && x->name != y->name) {
                return x->name < y->name;
            }
            return x->added < y->added;
        });
        NameList names;
        for (const Row* row : rows) {
            names.push_back(row->name);
        }
        return names;
    };
    auto shown = [](IMAPITable* view) {
        EXPECT_EQ(view->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
        // There are at most 400 keys, so this count reads the whole view at once.
        return TableFixture::Names(view, 100000);
    };
    for (int round = 0; round < 40; ++round) {
        // The cursor of the plain view sits on some row and must stay there.
        std::string onRow;
        // In the first round there is no row to watch, and the name stays empty.
        if (!model.empty()) {
            const LONG at = static_cast<LONG>(next(static_cast<std::uint32_t>(model.size())));
            ASSERT_EQ(plain->SeekRow(BOOKMARK_BEGINNING, at, nullptr), S_OK);
            // TBL_NOADVANCE leaves the cursor on the row whose name is noted.
            onRow = TableFixture::Names(plain.get(), 1, TBL_NOADVANCE).at(0);
        }
        for (int change = 0; change < 50; ++change) {
            // With just 400 keys, many draws hit an existing row, which gives changes and
            // deletions as well as additions.
            const ULONG key = next(400);
            const std::uint32_t what = next(10);
            auto found = model.find(key);
            // About three draws in ten delete the row if it exists. The watched row is spared, as
            // the cursor would otherwise have to move on to another one.
            if (what < 3 && found != model.end() && found->second.name != onRow) {
                std::string bytes = Key(key);
                SPropValue index = Bin(PR_INSTANCE_KEY, bytes);
                ASSERT_EQ(data->HrDeleteRow(&index), S_OK);
                model.erase(found);
                continue;
            }
            // A name of a few letters, so that names collide and ties
            // fall back to the table's order.
            std::string name(1, static_cast<char>('a' + next(6)));
            name += static_cast<char>('a' + next(3));
            const LONG depth = static_cast<LONG>(next(5));
            if (found != model.end() && found->second.name == onRow) {
                continue;  // keep the watched row as it is
            }
            if (found == model.end()) {
                // A new key gets the next number and so goes to the end of the table, even if it
                // was there before and was deleted. A changed row keeps its number and its place.
                // The key is part of the name, which lets a name stand for one row.
                model[key] = Row{name + std::to_string(key), depth, added++};
            } else {
                found->second.name = name + std::to_string(key);
                found->second.depth = depth;
            }
            ASSERT_EQ(PutPerson(data.get(), {key, model[key].name, depth, ""}), S_OK);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        // This has to come before the comparisons below, because reading the whole plain view
        // moves its cursor.
        if (!onRow.empty()) {
            EXPECT_EQ(TableFixture::Names(plain.get(), 1, TBL_NOADVANCE), NameList{onRow});
        }
        ASSERT_EQ(shown(byDepth.get()), expected(false, true));
        ASSERT_EQ(shown(restricted.get()), expected(true, true));
        ASSERT_EQ(shown(plain.get()), expected(false, false));
    }
    // A bulk deletion rebuilds every view once.
    RowList set(static_cast<ULONG>(model.size()));
    std::vector<std::string> keys;
    std::vector<SPropValue> values;
    keys.reserve(model.size());
    for (const auto& entry : model) {
        // Taking the even keys spreads the deletions through the table and leaves other rows
        // between them.
        if (entry.first % 2 == 0) {
            keys.push_back(Key(entry.first));
        }
    }
    // The values are built once the keys are complete, and the rows once the values are, since
    // each points into the vector before it.
    for (const std::string& key : keys) {
        values.push_back(Bin(PR_INSTANCE_KEY, key));
    }
    set->cRows = static_cast<ULONG>(values.size());
    for (ULONG i = 0; i < set->cRows; ++i) {
        set->aRow[i] = SRow{0, 1, &values[i]};
    }
    ULONG deleted = 0;
    ASSERT_EQ(data->HrDeleteRows(0, set.get(), &deleted), S_OK);
    // Each key listed was in the table, so the number deleted must match the number asked for.
    EXPECT_EQ(deleted, values.size());
    std::erase_if(model, [](const auto& entry) { return entry.first % 2 == 0; });
    EXPECT_EQ(shown(byDepth.get()), expected(false, true));
    EXPECT_EQ(shown(restricted.get()), expected(true, true));
    EXPECT_EQ(shown(plain.get()), expected(false, false));
    // Positions count live rows only.
    LPSRow row = nullptr;
    ASSERT_EQ(data->HrEnumRow(static_cast<ULONG>(model.size() - 1), &row), S_OK);
    ASSERT_NE(row, nullptr);
    MAPIFreeBuffer(row);
    // One position past the last row is not an error: the call succeeds and returns a null row.
    ASSERT_EQ(data->HrEnumRow(static_cast<ULONG>(model.size()), &row), S_OK);
    EXPECT_EQ(row, nullptr);
}

}  // namespace
