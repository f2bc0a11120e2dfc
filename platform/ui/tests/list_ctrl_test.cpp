// The report list, the list box, the up-down control and the sort rule.
#include <QHeaderView>
#include <QListWidget>
#include <QTest>
#include <QTreeView>
#include <clocale>

#include "ui_test_support.h"

namespace {

using uitest::HostDialog;
using uitest::UiTest;

// Logs the press before anything else, then passes it on only when it hits an item. A press on
// empty space therefore never reaches the view's own processing, and the selection stays.
class PopupList : public CListCtrl {
public:
    // Must be set before the first right press, which dereferences it unchecked; the fixture's
    // SetUp does so.
    std::vector<std::string>* pLog = nullptr;
    void OnRButtonDown(UINT nFlags, CPoint point) override {
        pLog->push_back("press");
        UINT flags = 0;
        if (HitTest(point, &flags) >= 0 && (flags & LVHT_ONITEM)) {
            CListCtrl::OnRButtonDown(nFlags, point);
        }
    }
};

// A three-row, three-column list inside a host dialog that records what the list reports. The list
// is declared after the host and so destroyed before it, while the control it is attached to still
// exists.
class ListTest : public UiTest {
protected:
    HostDialog host{uitest::kControlsDialog};
    PopupList list;
    std::vector<std::string> log;

    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(host.Create());
        // Binds the PopupList to the control already in the template, so its OnRButtonDown
        // override sees that control's input.
        ASSERT_TRUE(list.SubclassDlgItem(1007, &host));
        list.pLog = &log;
        host.onNotify = [this](NMHDR* h) { log.push_back("notify " + std::to_string(h->code)); };
        ASSERT_EQ(list.InsertColumn(0, "Operand #1", LVCFMT_LEFT, 220), 0);
        ASSERT_EQ(list.InsertColumn(1, "Operator", LVCFMT_CENTER, 57), 1);
        ASSERT_EQ(list.InsertColumn(2, "Operand #2", LVCFMT_LEFT, 220), 2);
        const char* rows[][3] = {{"people.dept", "=", "departments.id"},
                                 {"Zeta.a", "<>", "b.c"},
                                 {"alpha.x", ">", "beta.y"}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list.InsertItem(i, rows[i][0]), i);
            list.SetItemText(i, 1, rows[i][1]);
            list.SetItemText(i, 2, rows[i][2]);
            // The upper half holds the row number plus one and the lower half 7, so row 2 stores
            // 0x300000007. CompareColumn recovers the original row from the upper half.
            list.SetItemData(i, 0x100000000ull * (i + 1) + 7);  // needs all 64 bits
        }
        // Filling the list may itself cause notifications; clearing both logs leaves each test
        // with only its own.
        host.seen.clear();
        log.clear();
    }

    QTreeView* View() { return static_cast<QTreeView*>(list.GetSafeHwnd()); }
    // Gives the centre of a cell in viewport coordinates, so clicks must be sent to the viewport
    // and not to the view.
    QPoint RowCenter(int row, int column = 0) {
        return View()->visualRect(View()->model()->index(row, column)).center();
    }
    std::vector<std::string> Column(int c) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            texts.push_back(list.GetItemText(i, c));
        }
        return texts;
    }
};

TEST_F(ListTest, ColumnsHaveWidthsAlignmentsAndTheRowsTheirSubitems) {
    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.GetColumnWidth(1), 57);
    EXPECT_EQ(View()->header()->sectionSize(2), 220);
    EXPECT_EQ(list.GetColumnFormat(1), LVCFMT_CENTER);
    const QVariant align = View()->model()->index(0, 1).data(Qt::TextAlignmentRole);
    EXPECT_TRUE(align.value<Qt::Alignment>() & Qt::AlignHCenter);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"=", "<>", ">"}));
    EXPECT_EQ(list.GetItemData(2), 0x300000007ull);
    // Columns run from 0 to 2 and rows from 0 to 2 here. Writing outside them reports false, and
    // reading gives an empty string.
    EXPECT_FALSE(list.SetItemText(0, 3, "no such column"));
    EXPECT_FALSE(list.SetItemText(9, 0, "no such row"));
    EXPECT_EQ(list.GetItemText(9, 0), "");
    // A position past the end appends, so the result is the real index 3 and not 99.
    EXPECT_EQ(list.InsertItem(99, "appended"), 3);
    EXPECT_EQ(list.GetItemText(3, 2), "");
    EXPECT_TRUE(list.DeleteItem(3));
    EXPECT_EQ(list.GetItemCount(), 3);
}

struct SortContext {
    CListCtrl* list;
    int calls = 0;
};

// The list hands over the data of two items, not their row numbers. Its sign decides their order.
int CompareColumn(LPARAM a, LPARAM b, LPARAM param) {
    // param carries the column in its low byte and a pointer-sized context
    // would not fit a 32-bit parameter.
    const int column = static_cast<int>(param & 0xFF);
    // Undoes the packing done by the test, where the address sits above the column byte. Shifting
    // left by 8 loses the top byte, so this needs an address whose top byte merely repeats its
    // sign.
    auto* context = reinterpret_cast<SortContext*>(param >> 8);
    ++context->calls;
    auto text = [&](LPARAM data) {
        // For 0x300000007 the shift gives 3, so the row is 2. It is the row from before the sort,
        // which keeps the lookup right while items move. The table must match the one in SetUp.
        const int row = static_cast<int>((static_cast<DWORD_PTR>(data) >> 32) - 1);
        static const char* rows[][3] = {{"people.dept", "=", "departments.id"},
                                        {"Zeta.a", "<>", "b.c"},
                                        {"alpha.x", ">", "beta.y"}};
        return std::string(rows[row][column]);
    };
    // A plain byte comparison, unlike the case-insensitive rule for list text: "Zeta.a" sorts
    // before "alpha.x" because 'Z' has the smaller code. The expected order thus proves that the
    // callback decided.
    return text(a).compare(text(b));
}

TEST_F(ListTest, HeaderClickReportsTheColumnAndSortingUsesTheCallbackWithItsParameter) {
    // Ten pixels past the section's left edge keeps the click off the border, where a header would
    // start resizing.
    QTest::mouseClick(View()->header()->viewport(), Qt::LeftButton, {},
                      QPoint(View()->header()->sectionViewportPosition(2) + 10, 5));
    ASSERT_EQ(host.Codes(), std::vector<int>{LVN_COLUMNCLICK});
    EXPECT_EQ(host.seen[0].item, 2);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"people.dept", "Zeta.a", "alpha.x"}))
        << "no sort of its own";

    // Marks "alpha.x" in row 2 so that the checks below can follow it to row 1.
    list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SortContext context{&list};
    // The low byte 0 selects column 0, and the address of the context fills the bits above it.
    const LPARAM param = (reinterpret_cast<LPARAM>(&context) << 8) | 0;
    ASSERT_TRUE(list.SortItems(CompareColumn, static_cast<DWORD_PTR>(param)));
    EXPECT_GT(context.calls, 0);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Zeta.a", "alpha.x", "people.dept"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"b.c", "beta.y", "departments.id"}))
        << "subitems move along";
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1) << "the selection moved with its row";
    EXPECT_EQ(list.GetItemData(1), 0x300000007ull);
}

TEST_F(ListTest, DoubleClickAndDeleteKeyAreReported) {
    // Aimed at the third column to show that the report names the row, whichever cell is hit.
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, RowCenter(1, 2));
    // Searched for, not taken by position, because the clicks may cause other notifications as
    // well.
    const auto dbl = std::find_if(host.seen.begin(), host.seen.end(),
                                  [](auto& s) { return s.code == NM_DBLCLK; });
    ASSERT_NE(dbl, host.seen.end());
    EXPECT_EQ(dbl->item, 1);
    host.seen.clear();
    QTest::keyClick(View(), Qt::Key_Delete);
    ASSERT_EQ(host.Codes(), std::vector<int>{LVN_KEYDOWN});
    // For a key notification the recorded item holds the key code.
    EXPECT_EQ(host.seen[0].item, VK_DELETE);
}

TEST_F(ListTest, RightPressSelectsTheItemThenReportsTheRightClick) {
    QTest::mouseClick(View()->viewport(), Qt::RightButton, {}, RowCenter(2, 1));
    // The order is the point: the override runs first, its call to the base lets the view select
    // the row, and the right click is reported last, when a handler can already rely on the
    // selection.
    EXPECT_EQ(log, (std::vector<std::string>{"press", "notify " + std::to_string(LVN_ITEMCHANGED),
                                             "notify " + std::to_string(NM_RCLICK)}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);

    log.clear();
    // Just above the bottom edge, below the last row. HitTest finds no item, so only the press is
    // logged and row 2 stays selected.
    QTest::mouseClick(View()->viewport(), Qt::RightButton, {},
                      QPoint(5, View()->viewport()->height() - 3));
    EXPECT_EQ(log, std::vector<std::string>{"press"});
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
}

// The click has to take the selection from row 0, leaving one selected row and not two. Removing
// all rows must leave none.
TEST_F(ListTest, SingleSelectionReplacesTheSelectedRow) {
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, RowCenter(1));
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
}

TEST_F(ListTest, ListBoxKeepsTheSortOrderAndReportsOnlyTheUsersActions) {
    auto* box = static_cast<CListBox*>(host.GetDlgItem(1059));
    for (const char* name : {"people", "Departments", "staff_directory", "departments", "Zed"}) {
        box->AddString(name);
    }
    std::vector<std::string> order;
    for (int i = 0; i < box->GetCount(); ++i) {
        order.push_back(box->GetText(i));
    }
    // Case is ignored first, so "Zed" comes last. "Departments" and "departments" tie, and the
    // capital wins by its lower byte value.
    EXPECT_EQ(order, (std::vector<std::string>{"Departments", "departments", "people",
                                               "staff_directory", "Zed"}));
    host.seen.clear();
    box->SetCurSel(2);
    EXPECT_EQ(box->GetCurSel(), 2);
    EXPECT_TRUE(host.seen.empty()) << "the program's selection is silent";
    auto* widget = static_cast<QListWidget*>(box->GetSafeHwnd());
    const QPoint p = widget->visualItemRect(widget->item(4)).center();
    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, p);
    std::vector<UINT> codes;
    for (const auto& s : host.seen) {
        // Keeps only commands from this list box, so reports from other controls cannot disturb
        // the comparison.
        if (s.command && s.id == 1059u) {
            codes.push_back(static_cast<UINT>(s.code));
        }
    }
    // The double click on an unselected row first changes the selection and then reports itself.
    EXPECT_EQ(codes, (std::vector<UINT>{LBN_SELCHANGE, LBN_DBLCLK}));
    EXPECT_EQ(box->GetCurSel(), 4);
    // The result is the number of strings left, 4 of 5, and only by chance equals the index. The
    // deleted row was the selected one, so no selection remains.
    EXPECT_EQ(box->DeleteString(4), 4);
    EXPECT_EQ(box->GetCurSel(), LB_ERR);
}

// Ties are broken so that two different strings never compare equal, which gives a sort a single
// possible result.
TEST(SortRuleTest, CaseInsensitiveWithTiesInByteOrder) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"alpha", "Beta", -1}, {"Beta", "alpha", 1}, {"A", "a", -1},      {"a", "A", 1},
        {"abc", "abc", 0},     {"ab", "abc", -1},    {"Zed", "alpha", 1}, {"people", "PEOPLE", 1},
        {"", "a", -1},         {"a_b", "a_b", 0},
    };
    for (const Case& c : cases) {
        const int r = ui::CompareListText(c.a, c.b);
        // Only the sign of the result matters, so any positive value becomes 1 and any negative
        // one -1 before the comparison.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    std::vector<std::string> names = {"b", "B", "a", "A", "c"};
    std::sort(names.begin(), names.end(), ui::ListTextLess());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "B", "b", "c"}));
}

// Records each announced step as the position before it and the change, and can refuse it by
// setting a non-zero result.
class SpinHost : public HostDialog {
public:
    SpinHost() : HostDialog(uitest::kSettingsDialog) {}
    CSpinButtonCtrl spin;
    std::vector<std::pair<int, int>> deltas;
    bool bRefuse = false;
    bool OnNotify(NMHDR* pNMHDR, LRESULT* pResult) override {
        if (pNMHDR->code == UDN_DELTAPOS) {
            auto* nm = reinterpret_cast<NMUPDOWN*>(pNMHDR);
            deltas.emplace_back(nm->iPos, nm->iDelta);
            *pResult = bRefuse ? 1 : 0;
            return true;
        }
        // Other notifications still reach the host, so its recording keeps working.
        return HostDialog::OnNotify(pNMHDR, pResult);
    }
};

TEST_F(ListTest, UpDownReportsEachStepFirstAndSetsItsBuddy) {
    SpinHost dlg;
    ASSERT_TRUE(dlg.Create());
    CWnd* buddy = dlg.GetDlgItem(1066);
    const int buddyWidth = buddy->GetSafeHwnd()->width();
    // UDS_SETBUDDYINT makes the control write its position into the buddy as text, and
    // UDS_ARROWKEYS lets the Up key pressed in the buddy count as a step.
    ASSERT_TRUE(dlg.spin.Create(UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS, CRect(), &dlg,
                                1067, buddy));
    EXPECT_LT(buddy->GetSafeHwnd()->width(), buddyWidth) << "the buddy makes room";
    dlg.spin.SetRange(1, 999);
    dlg.spin.SetPos(10);
    EXPECT_EQ(buddy->GetWindowText(), "10");
    QTest::keyClick(buddy->GetSafeHwnd(), Qt::Key_Up);
    dlg.spin.Step(-1);
    dlg.spin.Step(-1);
    // Each pair holds the position before the step: 10 goes up to 11, then down to 10, then to 9.
    // The key press and the Step calls are announced alike.
    EXPECT_EQ(dlg.deltas, (std::vector<std::pair<int, int>>{{10, 1}, {11, -1}, {10, -1}}));
    EXPECT_EQ(buddy->GetWindowText(), "9");
    dlg.bRefuse = true;
    dlg.spin.Step(1);
    EXPECT_EQ(buddy->GetWindowText(), "9") << "a non-zero result cancels the step";
    dlg.bRefuse = false;
    // Only the buddy's text is changed, while the last step left 9. Ending at 999 and not 10 shows
    // that the next step starts from the text.
    buddy->SetWindowText("999");
    dlg.spin.Step(1);
    EXPECT_EQ(dlg.spin.GetPos(), 999) << "clamped at the top of the range";
}

}  // namespace
