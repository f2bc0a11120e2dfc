// The tree control on its own.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "ui_test_support.h"

namespace {

using uitest::HostDialog;
using uitest::UiTest;

// A tree that handles the right-button press itself: only a press on an
// item's picture, label or state picture selects it and goes on to the
// default processing (which reports the right click).
class PopupTree : public CTreeCtrl {
public:
    // Must point at a live vector before the first right press, because the handler writes through
    // it without a check. SetUp aims it at the fixture's log.
    std::vector<std::string>* pLog = nullptr;
    // Screen position of the last press that landed on an item. A press elsewhere leaves the old
    // value in place.
    CPoint ptRButton;
    // Logs before anything else, so the log shows whether the notifications came after the control
    // saw the press.
    void OnRButtonDown(UINT nFlags, CPoint point) override {
        pLog->push_back("press");
        UINT flags = 0;
        HTREEITEM item = HitTest(point, &flags);
        // Both conditions are needed: HitTest also returns an item for its indent, its button and
        // the space to its right. A press 30 pixels past a label yields the item with
        // TVHT_ONITEMRIGHT, which is outside the TVHT_ONITEM mask, so it ends here.
        if (item && (flags & TVHT_ONITEM)) {
            ptRButton = point;
            // Converts in place, which is why the member gets a copy first: the base call below
            // still needs client coordinates.
            ClientToScreen(&ptRButton);
            // Selecting before the base call puts TVN_SELCHANGED ahead of NM_RCLICK, so whoever
            // handles the click already finds the clicked item selected.
            SelectItem(item);
            CTreeCtrl::OnRButtonDown(nFlags, point);
        }
    }
};

// Gives each test a live tree on the controls template: root holds sales and list, and sales holds
// staff. Notifications reach the test in two ways, as records in host.seen and through
// host.onNotify, which a test may replace with its own callback.
class TreeTest : public UiTest {
protected:
    HostDialog host{uitest::kControlsDialog};
    // Declared after the host and therefore destroyed before it, while the widget it is attached
    // to still exists.
    PopupTree tree;
    CImageList images;
    // Presses and notifications share this one sequence, so a single comparison checks their
    // relative order.
    std::vector<std::string> log;
    HTREEITEM root = nullptr;
    HTREEITEM sales = nullptr;
    HTREEITEM staff = nullptr;
    HTREEITEM list = nullptr;

    void SetUp() override {
        // Has to run first: it installs the resource module from which the dialog template and
        // both bitmaps are then loaded.
        UiTest::SetUp();
        ASSERT_TRUE(host.Create());
        ASSERT_TRUE(tree.SubclassDlgItem(1014, &host));
        tree.pLog = &log;
        host.onNotify = [this](NMHDR* h) { log.push_back("notify " + std::to_string(h->code)); };
        ASSERT_TRUE(images.Create(19, 16, ILC_COLOR4 | ILC_MASK, 5, 0));
        CBitmap a;
        CBitmap b;
        ASSERT_TRUE(a.LoadBitmap(uitest::kBitmapRoot));
        ASSERT_TRUE(b.LoadBitmap(uitest::kBitmapContainer));
        // The returned indexes matter, since the items below name their pictures by number: 0 for
        // the root, 1 for sales and staff.
        ASSERT_EQ(images.Add(&a, RGB(0, 255, 0)), 0);
        ASSERT_EQ(images.Add(&b, RGB(0, 255, 0)), 1);
        tree.SetImageList(&images, TVSIL_NORMAL);
        root = tree.InsertItem("Marrowby Tessaline", 0, 0);
        tree.SetItemData(root, 0);
        // The second argument holds the new bits and the third says which bits to change. The root
        // has no children yet, so the expansion has to be remembered until some arrive.
        tree.SetItemState(root, TVIS_BOLD | TVIS_EXPANDED, TVIS_BOLD | TVIS_EXPANDED);
        sales = tree.InsertItem("Sales", 1, 1, root);
        tree.SetItemData(sales, 0x1);
        tree.SetItemState(sales, TVIS_EXPANDED, TVIS_EXPANDED);
        staff = tree.InsertItem("staff", 1, 1, sales);
        tree.SetItemData(staff, 0x10002);
        // Picture 2 is one past the two images in the list. The number is still expected to be
        // stored and read back as given.
        list = tree.InsertItem("All", 2, 2, root);
        tree.SetItemData(list, 0x101);
        // Drops whatever building the tree reported, so a test sees only what it causes itself.
        host.seen.clear();
        log.clear();
    }

    QTreeWidget* Widget() { return static_cast<QTreeWidget*>(tree.GetSafeHwnd()); }
    // Qt item views take mouse events on the viewport rather than on the outer widget, so clicks
    // and their coordinates must refer to it.
    QWidget* Viewport() { return Widget()->viewport(); }
    // Passing true asks for the rectangle of the text alone, so the centre falls on the label and
    // not on the picture or the free space beside it.
    QPoint LabelCenter(HTREEITEM item) {
        CRect r;
        EXPECT_TRUE(tree.GetItemRect(item, &r, true));
        return QPoint(r.CenterPoint().x, r.CenterPoint().y);
    }
};

TEST_F(TreeTest, ItemsKeepDataStatesAndStructure) {
    EXPECT_EQ(tree.GetCount(), 4);
    EXPECT_EQ(tree.GetRootItem(), root);
    EXPECT_EQ(tree.GetChildItem(root), sales);
    EXPECT_EQ(tree.GetNextSiblingItem(sales), list);
    EXPECT_EQ(tree.GetNextSiblingItem(list), nullptr);
    EXPECT_EQ(tree.GetParentItem(staff), sales);
    EXPECT_EQ(tree.GetItemData(staff), 0x10002u);
    EXPECT_EQ(tree.GetItemState(root, TVIS_BOLD | TVIS_EXPANDED), TVIS_BOLD | TVIS_EXPANDED);
    EXPECT_EQ(tree.GetItemState(sales, TVIS_BOLD), 0u);
    EXPECT_EQ(tree.GetItemState(sales, TVIS_EXPANDED), TVIS_EXPANDED)
        << "marked expanded before it had children, shown expanded once it has";
    // Looks at the Qt widget itself, where child 0 of the first top-level item is sales. The state
    // bits alone could be right while the row is drawn collapsed.
    EXPECT_TRUE(Widget()->isExpanded(Widget()->indexFromItem(
        static_cast<QTreeWidgetItem*>(Widget()->topLevelItem(0)->child(0)))));
    int image = -1;
    int selected = -1;
    EXPECT_TRUE(tree.GetItemImage(list, image, selected));
    EXPECT_EQ(image, 2);
    EXPECT_EQ(tree.GetItemText(staff), "staff");
    // The address of a local int serves as a handle this tree never gave out. A null result shows
    // that a parent is checked before it is used.
    EXPECT_EQ(tree.InsertItem("x", 0, 0, reinterpret_cast<HTREEITEM>(&image)), nullptr)
        << "not an item";

    // Four items less sales and its child staff leave the root and list. The handle in staff is
    // deliberately used again afterwards.
    EXPECT_TRUE(tree.DeleteItem(sales));
    EXPECT_EQ(tree.GetCount(), 2) << "the child went with it";
    EXPECT_EQ(tree.GetItemText(staff), "") << "a stale handle names nothing";
    EXPECT_FALSE(tree.DeleteItem(staff));
}

TEST_F(TreeTest, PicturesComeFromTheImageListWithGreenTransparent) {
    EXPECT_EQ(images.GetImageCount(), 2);
    // The test bitmap has a green border two pixels wide, so (0, 0) lies in the masked colour and
    // (5, 5) in the red fill.
    const QImage picture = images.GetImage(0).toImage();
    EXPECT_EQ(picture.size(), QSize(19, 16));
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "pure green is transparent";
    EXPECT_EQ(QColor(picture.pixel(5, 5)), QColor(200, 0, 0));
    CBitmap wrongHeight;
    wrongHeight.LoadBitmap(uitest::kBitmapRoot);
    CImageList tall;
    tall.Create(19, 32, ILC_MASK, 1, 0);
    // A bitmap 16 pixels high cannot fill a list whose pictures are 32 high, so Add refuses it
    // with -1.
    EXPECT_EQ(tall.Add(&wrongHeight, RGB(0, 255, 0)), -1);
    EXPECT_EQ(Widget()->iconSize(), QSize(19, 16));
}

TEST_F(TreeTest, SelectingByProgramReportsTheChangeBeforeReturning) {
    std::vector<LPARAM> seenDuring;
    // Replaces the fixture's logger. The check inside the callback proves that the tree already
    // names the new item while the notification is being sent.
    host.onNotify = [&](NMHDR* h) {
        if (h->code == TVN_SELCHANGED) {
            seenDuring.push_back(reinterpret_cast<NMTREEVIEW*>(h)->itemNew.lParam);
            EXPECT_EQ(tree.GetSelectedItem(), reinterpret_cast<NMTREEVIEW*>(h)->itemNew.hItem);
        }
    };
    ASSERT_TRUE(tree.SelectItem(staff));
    // No event loop runs between the call and this line, so the entry can only have come from
    // within SelectItem.
    EXPECT_EQ(seenDuring, std::vector<LPARAM>{0x10002});
    EXPECT_EQ(tree.GetSelectedItem(), staff);
    EXPECT_TRUE(tree.SelectItem(staff));
    EXPECT_EQ(seenDuring.size(), 1u) << "no change, no notification";

    // Deleting the selection moves it to a neighbour and says so.
    tree.SelectItem(sales);
    // Forgets the change to sales made just above, leaving only what the deletion reports.
    seenDuring.clear();
    tree.DeleteItem(sales);
    // The child staff goes along with sales, so the selection lands on the next sibling, list,
    // whose data is 0x101.
    EXPECT_EQ(seenDuring, std::vector<LPARAM>{0x101});
    EXPECT_EQ(tree.GetSelectedItem(), list);
}

TEST_F(TreeTest, LabelEditingReportsBeginAndEndWithTheTextOrACancel) {
    struct Case {
        int key;
        std::string typed;
        std::string expected;  // text in TVN_ENDLABELEDIT
    };
    // Return and Enter hand over the typed text, while Escape hands over a null pointer, recorded
    // as "<null>". The last case keeps the two apart: an emptied label is reported as "", not as a
    // cancel.
    const Case cases[] = {{Qt::Key_Return, "Marketing", "Marketing"},
                          {Qt::Key_Escape, "Ignored", "<null>"},
                          {Qt::Key_Enter, "", ""}};
    for (const Case& c : cases) {
        host.seen.clear();
        CEdit* edit = tree.EditLabel(sales);
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(tree.GetEditControl(), edit);
        EXPECT_EQ(edit->GetWindowText(), "Sales");
        auto* line = static_cast<QLineEdit*>(edit->GetSafeHwnd());
        EXPECT_EQ(line->selectedText(), "Sales") << "the whole label is selected";
        line->setText(QString::fromStdString(c.typed));
        // The key ends the edit and the tree then has no edit control, so neither edit nor line
        // may be used after this call.
        QTest::keyClick(line, static_cast<Qt::Key>(c.key));
        EXPECT_EQ(tree.GetEditControl(), nullptr);
        ASSERT_EQ(host.Codes(), (std::vector<int>{TVN_BEGINLABELEDIT, TVN_ENDLABELEDIT}))
            << c.typed;
        EXPECT_EQ(host.seen[0].text, "Sales");
        EXPECT_EQ(host.seen[1].text, c.expected);
        EXPECT_EQ(host.seen[1].lParam, 0x1);
        // With no entry in host.results the end notification goes unanswered and the typed text is
        // dropped. Each pass of the loop relies on that to find "Sales" again.
        EXPECT_EQ(tree.GetItemText(sales), "Sales") << "an unhandled end leaves the label";
        EXPECT_FALSE(std::any_of(host.seen.begin(), host.seen.end(), [](const uitest::Seen& s) {
            return s.command &&
                   (s.id == static_cast<UINT>(IDOK) || s.id == static_cast<UINT>(IDCANCEL));
        })) << "Enter and Escape stay with the editor";
    }

    // A non-zero end result takes the text; a non-zero begin result refuses.
    host.results[TVN_ENDLABELEDIT] = 1;
    CEdit* edit = tree.EditLabel(list);
    static_cast<QLineEdit*>(edit->GetSafeHwnd())->setText("Everyone");
    // False means the edit is not cancelled, so the text set above is offered to the host, whose
    // result of 1 accepts it.
    tree.EndEditLabelNow(false);
    EXPECT_EQ(tree.GetItemText(list), "Everyone");
    host.results[TVN_BEGINLABELEDIT] = 1;
    EXPECT_EQ(tree.EditLabel(list), nullptr);
}

TEST_F(TreeTest, AClickElsewhereEndsTheEditingWithTheText) {
    QWidget* window = host.GetSafeHwnd();
    window->activateWindow();
    // The edit ends because it loses the focus, and focus moves reliably only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    CEdit* edit = tree.EditLabel(sales);
    ASSERT_NE(edit, nullptr);
    static_cast<QLineEdit*>(edit->GetSafeHwnd())->setText("Renamed");
    QTest::mouseClick(host.GetDlgItem(1059)->GetSafeHwnd(), Qt::LeftButton);
    // Lets work queued by the click run, so that a late second report would be caught by the count
    // below.
    QTest::qWait(20);
    EXPECT_EQ(tree.GetEditControl(), nullptr);
    const auto end = std::find_if(host.seen.begin(), host.seen.end(),
                                  [](const uitest::Seen& s) { return s.code == TVN_ENDLABELEDIT; });
    ASSERT_NE(end, host.seen.end());
    EXPECT_EQ(end->text, "Renamed");
    // Losing the focus and closing the editor could each report an end. Exactly one may arrive, or
    // a host would rename twice.
    EXPECT_EQ(std::count_if(host.seen.begin(), host.seen.end(),
                            [](const uitest::Seen& s) { return s.code == TVN_ENDLABELEDIT; }),
              1);
}

TEST_F(TreeTest, EditingInsideAModalKeepsEnterAndEscapeFromTheDialogButtons) {
    struct TreeDialog : CDialog {
        TreeDialog() : CDialog(uitest::kControlsDialog) {}
        std::vector<std::string> ends;
        bool OnInitDialog() override {
            CDialog::OnInitDialog();
            auto* t = static_cast<CTreeCtrl*>(GetDlgItem(1014));
            t->InsertItem("Root");
            // The handler leaves the result alone, so the label stays "Root" for the second edit.
            MapNotify(TVN_ENDLABELEDIT, 1014, [this](NMHDR* h, LRESULT*) {
                const char* text = reinterpret_cast<NMTVDISPINFO*>(h)->item.pszText;
                ends.push_back(text ? text : "<null>");
            });
            return true;
        }
    } dlg;
    // Must be registered before DoModal, which blocks; the steps run while the dialog is open.
    ui::testing::ExpectModal([&](ui::testing::Modal& m) {
        auto* t = static_cast<CTreeCtrl*>(dlg.GetDlgItem(1014));
        t->EditLabel(t->GetRootItem());
        m.PressKey(0, Qt::Key_Escape);
        EXPECT_TRUE(m.IsOpen());
        t->EditLabel(t->GetRootItem());
        m.PressKey(0, Qt::Key_Return);
        EXPECT_TRUE(m.IsOpen());
        m.PressKey(1014, Qt::Key_Escape);  // now the dialog's own Escape
        EXPECT_FALSE(m.IsOpen());
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The Escape gives the null text, and the Return gives the unchanged label, since nothing was
    // typed.
    EXPECT_EQ(dlg.ends, (std::vector<std::string>{"<null>", "Root"}));
}

TEST_F(TreeTest, KeysAreReportedBeforeTheTreeHandlesThem) {
    for (const auto& [key, vk] : {std::pair{Qt::Key_F2, VK_F2}, {Qt::Key_Delete, VK_DELETE}}) {
        host.seen.clear();
        QTest::keyClick(Widget(), key);
        // Exactly one code is allowed. If F2 also started a label edit by itself,
        // TVN_BEGINLABELEDIT would follow and fail the comparison.
        ASSERT_EQ(host.Codes(), std::vector<int>{TVN_KEYDOWN});
        EXPECT_EQ(host.seen[0].item, vk);
    }
}

TEST_F(TreeTest, HitTestTellsPictureLabelAndEmptySpaceApart) {
    CRect label;
    ASSERT_TRUE(tree.GetItemRect(sales, &label, true));
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(CPoint(label.left + 3, label.CenterPoint().y), &flags), sales);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    // Pictures are 19 pixels wide and sit left of the text, so 8 pixels before the label is still
    // on the picture.
    EXPECT_EQ(tree.HitTest(CPoint(label.left - 8, label.CenterPoint().y), &flags), sales);
    EXPECT_EQ(flags, TVHT_ONITEMICON);
    EXPECT_EQ(tree.HitTest(CPoint(label.right + 30, label.CenterPoint().y), &flags), sales);
    EXPECT_EQ(flags, TVHT_ONITEMRIGHT);
    // At x = 2 a child row shows only its indent or its button, depending on the style's metrics,
    // so either flag passes.
    EXPECT_EQ(tree.HitTest(CPoint(2, label.CenterPoint().y), &flags), sales);
    EXPECT_TRUE(flags & (TVHT_ONITEMINDENT | TVHT_ONITEMBUTTON));
    EXPECT_EQ(tree.HitTest(CPoint(10, Viewport()->height() - 3), &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE);
}

TEST_F(TreeTest, RightPressIsHandledByTheControlThenTheRightClickIsReported) {
    // The item staff is not selected yet. Were it already selected, no TVN_SELCHANGED would stand
    // between the press and the click.
    QTest::mouseClick(Viewport(), Qt::RightButton, {}, LabelCenter(staff));
    EXPECT_EQ(log, (std::vector<std::string>{"press", "notify " + std::to_string(TVN_SELCHANGED),
                                             "notify " + std::to_string(NM_RCLICK)}));
    EXPECT_EQ(tree.GetSelectedItem(), staff);
    QPoint screen = Viewport()->mapToGlobal(LabelCenter(staff));
    EXPECT_EQ(tree.ptRButton, CPoint(screen.x(), screen.y()));

    log.clear();
    QTest::mouseClick(Viewport(), Qt::RightButton, {}, QPoint(10, Viewport()->height() - 3));
    EXPECT_EQ(log, std::vector<std::string>{"press"}) << "off an item the press is swallowed";
    EXPECT_EQ(tree.GetSelectedItem(), staff);
}

TEST_F(TreeTest, HandledDoubleClickDoesNotExpandOrCollapse) {
    // Handled comes first: sales stays expanded on that pass, then the unhandled double click must
    // collapse it.
    for (LRESULT handled : {1, 0}) {
        host.results[NM_DBLCLK] = handled;
        host.seen.clear();
        const UINT before = tree.GetItemState(sales, TVIS_EXPANDED);
        QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, LabelCenter(sales));
        const std::vector<int> codes = host.Codes();
        // A double click may bring other notifications too, so only this code is counted.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), NM_DBLCLK), 1);
        EXPECT_EQ(tree.GetItemState(sales, TVIS_EXPANDED) == before, handled == 1)
            << "handled " << handled;
    }
}

// Receives the data of two items, not their handles, and finds their names in the map passed
// through the third argument. The lookup throws for unknown data, so every item being sorted needs
// an entry. Comparison is by byte: "Zed" against "alpha" is negative, as Z is 0x5A and a is 0x61.
int CompareByName(LPARAM a, LPARAM b, LPARAM names) {
    const auto& map = *reinterpret_cast<const std::map<LPARAM, std::string>*>(names);
    return map.at(a).compare(map.at(b));
}

TEST_F(TreeTest, SortChildrenByCallbackSortsOneLevelAndKeepsState) {
    // Children of the root: Sales, All, plus two more, each with data keyed names.
    HTREEITEM zed = tree.InsertItem("Zed", 1, 1, root);
    tree.SetItemData(zed, 0x201);
    HTREEITEM alpha = tree.InsertItem("alpha", 1, 1, root);
    tree.SetItemData(alpha, 0x301);
    // By name this would come before staff, so a sort that went down a level would show up as a
    // changed first child.
    HTREEITEM second = tree.InsertItem("Another", 1, 1, sales);
    tree.SetItemData(second, 0x20102);
    const std::map<LPARAM, std::string> names = {{0x1, "Sales"},     {0x101, "All"},
                                                 {0x201, "Zed"},     {0x301, "alpha"},
                                                 {0x10002, "staff"}, {0x20102, "Another"}};
    // Selects an item below one that gets moved, to show that the selection survives when its
    // parent changes place. The records are cleared next because this call itself notifies.
    tree.SelectItem(staff);
    host.seen.clear();
    TVSORTCB sort;
    sort.hParent = root;
    sort.lpfnCompare = CompareByName;
    sort.lParam = reinterpret_cast<LPARAM>(&names);
    ASSERT_TRUE(tree.SortChildrenCB(&sort));
    std::vector<std::string> order;
    for (HTREEITEM h = tree.GetChildItem(root); h; h = tree.GetNextSiblingItem(h)) {
        order.push_back(tree.GetItemText(h));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"All", "Sales", "Zed", "alpha"}))
        << "byte order: Z before a";
    EXPECT_EQ(tree.GetItemText(tree.GetChildItem(sales)), "staff")
        << "deeper levels keep their order";
    EXPECT_EQ(tree.GetSelectedItem(), staff);
    EXPECT_EQ(tree.GetItemState(sales, TVIS_EXPANDED), TVIS_EXPANDED);
    EXPECT_TRUE(host.Codes().empty()) << "sorting is not a selection change";
}

TEST_F(TreeTest, ScreenshotOfTheTree) {
    tree.SelectItem(staff);
    // Only checks that the picture could be saved; its contents are not compared with anything.
    EXPECT_TRUE(ui::testing::SaveScreenshot(host, uitest::ScreenshotDir() + "/tree_and_list.png"));
}

}  // namespace
