// HrQueryAllRows over the view interface alone, and the row-set helpers.
#include <gtest/gtest.h>

#include "restrictionbuilder.h"
#include "tablefixture.h"

namespace {

using namespace mapitest;

// Forwards every IMAPITable call to a real view and counts them: proves
// that HrQueryAllRows drives a table only through the interface it is
// given, as a provider's wrapper around a view requires.
class ForwardingTable final : public IMAPITable {
public:
    // Takes a reference of its own, so the view stays alive as long as the wrapper does.
    explicit ForwardingTable(IMAPITable* inner)
        : m_inner(mapi::ComPtr<IMAPITable>::AddRefOf(inner)) {}
    // Raised only by the methods that FORWARD generates; QueryInterface, AddRef and Release leave
    // it alone.
    int m_nCalls = 0;

    // Hands out the inner view's pointer, so calls made through the result go past the wrapper and
    // are not counted.
    HRESULT QueryInterface(REFIID riid, void** p) override {
        return m_inner->QueryInterface(riid, p);
    }
    // Fixed numbers, because the wrapper lives on the stack of the test: no release may ever
    // delete it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
// params and args each arrive in their own parentheses, which keeps their commas from splitting
// the macro arguments. The first set becomes the signature, the second the call on the inner view.
#define FORWARD(name, params, args) \
    HRESULT name params override {  \
        ++m_nCalls;                 \
        return m_inner->name args;  \
    }
    FORWARD(GetLastError, (HRESULT h, ULONG f, LPMAPIERROR* e), (h, f, e))
    FORWARD(Advise, (ULONG m, LPMAPIADVISESINK s, ULONG_PTR* c), (m, s, c))
    FORWARD(Unadvise, (ULONG_PTR c), (c))
    FORWARD(GetStatus, (ULONG * s, ULONG* t), (s, t))
    FORWARD(SetColumns, (LPSPropTagArray t, ULONG f), (t, f))
    FORWARD(QueryColumns, (ULONG f, LPSPropTagArray* t), (f, t))
    FORWARD(GetRowCount, (ULONG f, ULONG* c), (f, c))
    FORWARD(SeekRow, (BOOKMARK b, LONG n, LONG* s), (b, n, s))
    FORWARD(SeekRowApprox, (ULONG n, ULONG d), (n, d))
    FORWARD(QueryPosition, (ULONG * r, ULONG* n, ULONG* d), (r, n, d))
    FORWARD(FindRow, (LPSRestriction r, BOOKMARK b, ULONG f), (r, b, f))
    FORWARD(Restrict, (LPSRestriction r, ULONG f), (r, f))
    FORWARD(CreateBookmark, (BOOKMARK * b), (b))
    FORWARD(FreeBookmark, (BOOKMARK b), (b))
    FORWARD(SortTable, (LPSSortOrderSet s, ULONG f), (s, f))
    FORWARD(QuerySortOrder, (LPSSortOrderSet * s), (s))
    FORWARD(QueryRows, (LONG n, ULONG f, LPSRowSet* r), (n, f, r))
    FORWARD(Abort, (), ())
    FORWARD(ExpandRow, (ULONG a, LPBYTE b, ULONG c, ULONG d, LPSRowSet* e, ULONG* f),
            (a, b, c, d, e, f))
    FORWARD(CollapseRow, (ULONG a, LPBYTE b, ULONG c, ULONG* d), (a, b, c, d))
    FORWARD(WaitForCompletion, (ULONG a, ULONG b, ULONG* c), (a, b, c))
    FORWARD(GetCollapseState, (ULONG a, ULONG b, LPBYTE c, ULONG* d, LPBYTE* e), (a, b, c, d, e))
    FORWARD(SetCollapseState, (ULONG a, ULONG b, LPBYTE c, BOOKMARK* d), (a, b, c, d))
#undef FORWARD

private:
    mapi::ComPtr<IMAPITable> m_inner;
};

using QueryAllRows = TableFixture;

TEST_F(QueryAllRows, ReadsEveryPassingRowInOrderThroughTheGivenInterface) {
    auto view = View();
    ForwardingTable wrapper(view.get());
    // The wrapper and the view share one position, so a helper that read from the current row
    // would find nothing here.
    ASSERT_EQ(view->SeekRow(BOOKMARK_END, 0, nullptr), S_OK);  // starts from the top anyway
    RestrictionBuilder b;
    SRestriction res = b.Exist(PR_EMAIL_ADDRESS);
    auto cols = Tags({PR_DISPLAY_NAME, PR_EMAIL_ADDRESS});
    auto sort = Sort({{PR_DISPLAY_NAME, TABLE_SORT_DESCEND}});
    LPSRowSet rows = nullptr;
    ASSERT_EQ(HrQueryAllRows(&wrapper, cols.get(), &res, sort.get(), 0, &rows), S_OK);
    Rows owner(rows);
    // The order ignores case. By bytes the lower-case "anton" would be the highest name and come
    // first in a descending sort.
    EXPECT_EQ(Column(rows, PR_DISPLAY_NAME), (std::vector<std::string>{"Carla", "Bert", "anton"}));
    EXPECT_EQ(rows->aRow[0].cValues, 2u);
    EXPECT_GT(wrapper.m_nCalls, 4);
}

TEST_F(QueryAllRows, RowLimitAndBadArguments) {
    auto view = View();
    LPSRowSet rows = nullptr;
    // The fixture table has five rows. A limit of 4 fails the call outright instead of returning
    // the first four, while a limit equal to the row count passes. Other tests here pass 0 and get
    // every row.
    EXPECT_EQ(HrQueryAllRows(view.get(), nullptr, nullptr, nullptr, 4, &rows),
              MAPI_E_TABLE_TOO_BIG);
    EXPECT_EQ(rows, nullptr);
    ASSERT_EQ(HrQueryAllRows(view.get(), nullptr, nullptr, nullptr, 5, &rows), S_OK);
    Rows owner(rows);
    EXPECT_EQ(rows->cRows, 5u);
    // The earlier row set already belongs to owner, so reusing rows for this call loses nothing.
    EXPECT_EQ(HrQueryAllRows(nullptr, nullptr, nullptr, nullptr, 0, &rows),
              MAPI_E_INVALID_PARAMETER);
    // A restriction the view refuses comes back unchanged.
    RestrictionBuilder b;
    // A bit mask test on a string property, which the view turns down.
    SRestriction bad = b.BitMask(BMR_EQZ, PR_DISPLAY_NAME, 1);
    LPSRowSet none = nullptr;
    EXPECT_EQ(HrQueryAllRows(view.get(), nullptr, &bad, nullptr, 0, &none), MAPI_E_TOO_COMPLEX);
}

TEST_F(QueryAllRows, LargeTablesComeBackWhole) {
    for (ULONG i = 0; i < 1500; ++i) {
        ASSERT_EQ(PutPerson(m_data.get(), {1000 + i, "p" + std::to_string(i), 1, ""}), S_OK);
    }
    auto view = View();
    LPSRowSet rows = nullptr;
    ASSERT_EQ(HrQueryAllRows(view.get(), nullptr, nullptr, nullptr, 0, &rows), S_OK);
    Rows owner(rows);
    ASSERT_EQ(rows->cRows, 1505u);
    // The five fixture rows come first, so person i is at index 5 + i, and 5 + 1499 = 1504 is the
    // last row.
    EXPECT_STREQ(Find(rows->aRow[1504], PR_DISPLAY_NAME)->Value.lpszA, "p1499");
}

TEST(RowSets, FreePadrlistFreesEveryEntry) {
    LeakCheck leaks;
    LPVOID p = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(CbNewADRLIST(2), &p), S_OK);
    auto* list = static_cast<LPADRLIST>(p);
    list->cEntries = 2;
    for (ULONG i = 0; i < 2; ++i) {
        SPropValue name = Str(PR_DISPLAY_NAME, "someone");
        LPSPropValue copy = nullptr;
        // Each entry gets a block of its own that is not chained to the list. Freeing the list
        // block alone would leak both, which LeakCheck would notice.
        ASSERT_EQ(ScDupPropset(1, &name, MAPIAllocateBuffer, &copy), S_OK);
        list->aEntries[i] = ADRENTRY{0, 1, copy};
    }
    FreePadrlist(list);
    // Both row-set helpers accept null and do nothing.
    FreePadrlist(nullptr);
    FreeProws(nullptr);
}

}  // namespace
