// Table data: rows keyed by the index column, and the arguments it refuses.
#include <gtest/gtest.h>

#include "tablefixture.h"

namespace {

using namespace mapitest;

// Each call has one bad argument and is otherwise well formed, so the error can be traced to that
// argument: an interface the table data does not offer, a missing allocator, no columns, a
// multi-valued index column and an unknown table type.
TEST(CreateTable, RefusesBadArguments) {
    auto cols = Tags({PR_INSTANCE_KEY});
    // A non-null start value, so that the null check after the first call shows the output is
    // cleared on failure.
    LPTABLEDATA data = reinterpret_cast<LPTABLEDATA>(1);
    EXPECT_EQ(CreateTable(&IID_IMAPIProp, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                          nullptr, TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, cols.get(), &data),
              MAPI_E_INTERFACE_NOT_SUPPORTED);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(CreateTable(nullptr, nullptr, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                          TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, cols.get(), &data),
              MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(CreateTable(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                          TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, nullptr, &data),
              MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(CreateTable(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                          TBLTYPE_DYNAMIC, PROP_TAG(PT_MV_BINARY, 0x0FF6), cols.get(), &data),
              MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(CreateTable(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr, 7,
                          PR_INSTANCE_KEY, cols.get(), &data),
              MAPI_E_INVALID_PARAMETER);
}

// Columns a row brings are not added to open views, but later views show
// them.
TEST(CreateTable, ColumnsAddedByModifyRowAreInLaterViews) {
    // The low half of each tag, 0x0003, is the type PT_LONG, which is why the values are made with
    // Long.
    constexpr ULONG kFirst = 0x66010003, kAdded = 0x66060003;
    auto cols = Tags({PR_INSTANCE_KEY, kFirst});
    mapi::ComPtr<IMAPITableData> data;
    ASSERT_EQ(CreateTable(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                          TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, cols.get(), data.put()),
              S_OK);
    std::string key = Key(1);
    SPropValue first[] = {Bin(PR_INSTANCE_KEY, key), Long(kFirst, 1)};
    SRow row{0, 2, first};
    ASSERT_EQ(data->HrModifyRow(&row), S_OK);
    // Opened between the two changes, so its column set is fixed before the extra column exists.
    mapi::ComPtr<IMAPITable> before;
    ASSERT_EQ(data->HrGetView(nullptr, nullptr, 0, before.put()), S_OK);
    // The same key as before, so this replaces the row and does not add a second one.
    SPropValue changed[] = {Bin(PR_INSTANCE_KEY, key), Long(kFirst, 1), Long(kAdded, 6)};
    row = SRow{0, 3, changed};
    ASSERT_EQ(data->HrModifyRow(&row), S_OK);
    mapi::ComPtr<IMAPITable> after;
    ASSERT_EQ(data->HrGetView(nullptr, nullptr, 0, after.put()), S_OK);

    auto columns = [](IMAPITable* view) {
        LPSPropTagArray tags = nullptr;
        EXPECT_EQ(view->QueryColumns(0, &tags), S_OK);
        // Frees the tag array when the lambda returns, after the tags have been copied into the
        // vector.
        Block<SPropTagArray> owner(tags);
        return std::vector<ULONG>(tags->aulPropTag, tags->aulPropTag + tags->cValues);
    };
    EXPECT_EQ(columns(before.get()), (std::vector<ULONG>{PR_INSTANCE_KEY, kFirst}));
    // The new column comes after the ones given at creation, so its value is the third property of
    // the row below.
    EXPECT_EQ(columns(after.get()), (std::vector<ULONG>{PR_INSTANCE_KEY, kFirst, kAdded}));
    LPSRowSet rows = nullptr;
    ASSERT_EQ(after->QueryRows(1, 0, &rows), S_OK);
    Rows rowsOwner(rows);
    ASSERT_EQ(rows->cRows, 1u);
    ASSERT_EQ(rows->aRow[0].cValues, 3u);
    EXPECT_EQ(rows->aRow[0].lpProps[2].Value.l, 6);
}

using TableData = TableFixture;

// Key 4 belongs to the fourth person, so the changed row is expected at position 3, where it was
// before.
TEST_F(TableData, ModifyRowReplacesByIndexAndKeepsThePlace) {
    ASSERT_EQ(PutPerson(m_data.get(), {4, "Berta", 9, ""}), S_OK);
    LPSRow row = nullptr;
    ASSERT_EQ(m_data->HrEnumRow(3, &row), S_OK);
    Block<SRow> owner(row);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(Find(*row, PR_DISPLAY_NAME)->Value.lpszA, "Berta");
    EXPECT_EQ(Find(*row, PR_DEPTH)->Value.l, 9);
    // The replaced row is the new one whole: its old e-mail is gone.
    EXPECT_EQ(Find(*row, PR_EMAIL_ADDRESS), nullptr);
    LPSRow past = reinterpret_cast<LPSRow>(1);
    // Reading past the last row is not an error: the call succeeds and sets the row to null. The
    // non-null start value makes that visible.
    ASSERT_EQ(m_data->HrEnumRow(5, &past), S_OK);
    EXPECT_EQ(past, nullptr);  // five rows, still
}

TEST_F(TableData, QueryAndDeleteByIndex) {
    std::string key = Key(3);
    SPropValue index = Bin(PR_INSTANCE_KEY, key);
    LPSRow row = nullptr;
    ULONG position = 99;
    ASSERT_EQ(m_data->HrQueryRow(&index, &row, &position), S_OK);
    Block<SRow> owner(row);
    EXPECT_EQ(position, 2u);
    EXPECT_STREQ(Find(*row, PR_DISPLAY_NAME)->Value.lpszA, "Émile");

    ASSERT_EQ(m_data->HrDeleteRow(&index), S_OK);
    // The row is already gone, so a second delete reports that it was not found.
    EXPECT_EQ(m_data->HrDeleteRow(&index), MAPI_E_NOT_FOUND);
    LPSRow gone = nullptr;
    // The position is optional and may be passed as null.
    EXPECT_EQ(m_data->HrQueryRow(&index, &gone, nullptr), MAPI_E_NOT_FOUND);
    std::string later = Key(4);
    SPropValue laterIndex = Bin(PR_INSTANCE_KEY, later);
    // The variable is reused, but the first row still belongs to its own owner; the new one gets a
    // second owner below.
    ASSERT_EQ(m_data->HrQueryRow(&laterIndex, &row, &position), S_OK);
    Block<SRow> owner2(row);
    EXPECT_EQ(position, 2u);  // the rows after it moved up
}

TEST_F(TableData, RowsWithoutTheIndexAreRefused) {
    SPropValue noIndex[] = {Str(PR_DISPLAY_NAME, "x")};
    SRow row{0, 1, noIndex};
    EXPECT_EQ(m_data->HrModifyRow(&row), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(m_data->HrModifyRow(nullptr), MAPI_E_INVALID_PARAMETER);
    // The right property ID with the wrong type, so matching on the ID alone would not be enough
    // to refuse it.
    SPropValue wrongType = Long(CHANGE_PROP_TYPE(PR_INSTANCE_KEY, PT_LONG), 1);
    EXPECT_EQ(m_data->HrDeleteRow(&wrongType), MAPI_E_INVALID_PARAMETER);
    // A bulk change with one bad row changes nothing.
    std::string key = Key(1);
    SPropValue good[] = {Bin(PR_INSTANCE_KEY, key), Str(PR_DISPLAY_NAME, "changed")};
    RowList set(2);
    set->cRows = 2;
    set->aRow[0] = SRow{0, 2, good};
    // The bad row comes second on purpose of the check: if rows were applied one by one, the first
    // would already be changed when the error is found. Position 0 must still read "Carla".
    set->aRow[1] = row;
    EXPECT_EQ(m_data->HrModifyRows(0, set.get()), MAPI_E_INVALID_PARAMETER);
    LPSRow first = nullptr;
    ASSERT_EQ(m_data->HrEnumRow(0, &first), S_OK);
    Block<SRow> owner(first);
    EXPECT_STREQ(Find(*first, PR_DISPLAY_NAME)->Value.lpszA, "Carla");
}

TEST_F(TableData, InsertRowPlacesTheRowAndRefusesAnExistingIndex) {
    std::string key = Key(10);
    SPropValue values[] = {Bin(PR_INSTANCE_KEY, key), Str(PR_DISPLAY_NAME, "Inserted")};
    SRow row{0, 2, values};
    EXPECT_EQ(m_data->HrInsertRow(6, &row), MAPI_E_INVALID_PARAMETER);  // past the end
    ASSERT_EQ(m_data->HrInsertRow(1, &row), S_OK);
    // Position 3 is within the six rows there are now, so only the repeated index can cause the
    // refusal.
    EXPECT_EQ(m_data->HrInsertRow(3, &row), MAPI_E_INVALID_PARAMETER);  // index exists
    auto view = View();
    EXPECT_EQ(Names(view.get(), 10),
              (std::vector<std::string>{"Carla", "Inserted", "anton", "Émile", "Bert", "dora"}));
}

TEST_F(TableData, ManyInsertsAtOnePlaceKeepTheirOrder) {
    // Enough inserts between the same two rows to use up the gap between
    // their order keys.
    for (ULONG i = 0; i < 40; ++i) {
        // Keys 100 to 139 do not collide with the fixture's 1 to 5, so each insert is a new row.
        std::string key = Key(100 + i);
        std::string name = "n" + std::to_string(i);
        SPropValue values[] = {Bin(PR_INSTANCE_KEY, key), Str(PR_DISPLAY_NAME, name.c_str())};
        SRow row{0, 2, values};
        // Inserting at position 1 each time pushes the earlier inserts down, so the last one ends
        // up first.
        ASSERT_EQ(m_data->HrInsertRow(1, &row), S_OK) << i;
    }
    auto view = View();
    auto names = Names(view.get(), 100);
    // Five people plus 40 inserts. The row at position p, from 1 to 40, is named n(40 - p): n39 at
    // 1 and n0 at 40, followed by "anton".
    ASSERT_EQ(names.size(), 45u);
    EXPECT_EQ(names[0], "Carla");
    EXPECT_EQ(names[1], "n39");
    EXPECT_EQ(names[40], "n0");
    EXPECT_EQ(names[41], "anton");
}

TEST_F(TableData, DeleteRowsAllOrListed) {
    // Opened before the deletions, so the checks below also show that changes to the data reach an
    // open view.
    auto view = View();
    std::string k1 = Key(1), k5 = Key(5), k9 = Key(9);
    SPropValue v1 = Bin(PR_INSTANCE_KEY, k1), v5 = Bin(PR_INSTANCE_KEY, k5),
               v9 = Bin(PR_INSTANCE_KEY, k9);
    RowList set(3);
    set->cRows = 3;
    // A row in the list needs only its index value; the other columns are not given.
    set->aRow[0] = SRow{0, 1, &v1};
    set->aRow[1] = SRow{0, 1, &v9};  // not there: skipped
    set->aRow[2] = SRow{0, 1, &v5};
    ULONG deleted = 0;
    ASSERT_EQ(m_data->HrDeleteRows(0, set.get(), &deleted), S_OK);
    // Counts the rows removed, not the rows listed: two of three, since key 9 does not exist.
    EXPECT_EQ(deleted, 2u);
    EXPECT_EQ(Names(view.get(), 10), (std::vector<std::string>{"anton", "Émile", "Bert"}));
    ASSERT_EQ(m_data->HrDeleteRows(TAD_ALL_ROWS, nullptr, &deleted), S_OK);
    // The count is set afresh by each call: 3 for the rows that were left, not 5 for both calls.
    EXPECT_EQ(deleted, 3u);
    ULONG count = 9;
    ASSERT_EQ(view->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(TableData, IndexMayBeAStringOrANumber) {
    for (ULONG indexTag : {PR_EMAIL_ADDRESS, PR_ROWID}) {
        mapi::ComPtr<IMAPITableData> data;
        auto cols = Tags({indexTag});
        ASSERT_EQ(CreateTable(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer,
                              nullptr, TBLTYPE_SNAPSHOT, indexTag, cols.get(), data.put()),
                  S_OK);
        // The strings differ only in case, which shows that index values are matched more strictly
        // than the string comparisons of restrictions.
        SPropValue a = PROP_TYPE(indexTag) == PT_LONG ? Long(indexTag, 7) : Str(indexTag, "k");
        SPropValue b = PROP_TYPE(indexTag) == PT_LONG ? Long(indexTag, 8) : Str(indexTag, "K");
        SRow ra{0, 1, &a}, rb{0, 1, &b};
        ASSERT_EQ(data->HrModifyRow(&ra), S_OK);
        ASSERT_EQ(data->HrModifyRow(&rb), S_OK);  // index values compare exactly
        // The first index again, so this replaces a row. Two rows remain: position 1 holds one and
        // position 2 gives null.
        ASSERT_EQ(data->HrModifyRow(&ra), S_OK);
        LPSRow row = nullptr;
        ASSERT_EQ(data->HrEnumRow(1, &row), S_OK);
        Block<SRow> owner(row);
        ASSERT_NE(row, nullptr);
        LPSRow none = nullptr;
        ASSERT_EQ(data->HrEnumRow(2, &none), S_OK);
        EXPECT_EQ(none, nullptr);
        mapi::ComPtr<IMAPITable> view;
        ASSERT_EQ(data->HrGetView(nullptr, nullptr, 0, view.put()), S_OK);
        ULONG status = 9, type = 9;
        ASSERT_EQ(view->GetStatus(&status, &type), S_OK);
        EXPECT_EQ(status, TBLSTAT_COMPLETE);
        // The type given when the table was created is reported by the view.
        EXPECT_EQ(type, TBLTYPE_SNAPSHOT);
    }
}

TEST_F(TableData, EveryAllocationFailureIsReportedAndLeaksNothing) {
    // Adding a row, reading it back and opening a view, with each
    // allocation in turn failing.
    LeakCheck leaks;
    // In round n the nth allocation fails. The loop has no fixed end: it stops at the first round
    // that finishes before its failure is reached, so it adapts to however many allocations the
    // calls make.
    for (ULONG n = 1;; ++n) {
        MAPIFailAllocation(n);
        HRESULT hr = PutPerson(m_data.get(), {50, "Oom Person", 1, "oom@example.org"});
        LPSRow row = nullptr;
        if (hr == S_OK) {
            // The new row follows the five from the fixture, hence position 5.
            hr = m_data->HrEnumRow(5, &row);
        }
        // Runs on every path; the pointer is still null if adding the row failed.
        MAPIFreeBuffer(row);
        mapi::ComPtr<IMAPITable> view;
        if (hr == S_OK) {
            hr = m_data->HrGetView(nullptr, nullptr, 0, view.put());
        }
        LPSRowSet rows = nullptr;
        if (hr == S_OK) {
            hr = view->QueryRows(10, 0, &rows);
        }
        FreeProws(rows);
        // Has to be read before the next line resets the failure, or it would no longer tell
        // whether this round reached it.
        const bool bReached = !MAPIAllocationFailurePending();
        // Turned off before the clean-up, so that deleting the row cannot be the call that fails.
        MAPIFailAllocation(0);
        std::string key = Key(50);
        SPropValue index = Bin(PR_INSTANCE_KEY, key);
        // Brings the table back to five rows for the next round. The result is ignored because the
        // row is not there when adding it failed.
        m_data->HrDeleteRow(&index);
        if (!bReached) {
            EXPECT_EQ(hr, S_OK);
            // Guards against a loop that ends at once and proves nothing: at least the first three
            // allocations must have failed in turn.
            EXPECT_GT(n, 3u);
            break;
        }
        EXPECT_EQ(hr, MAPI_E_NOT_ENOUGH_MEMORY) << "allocation " << n;
    }
}

}  // namespace
