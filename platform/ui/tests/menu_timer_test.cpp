// Menus, context menus and their command routing, window timers, and the
// input a modal dialog sees before its controls.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>

#include "ui_test_support.h"

namespace {

using ui::testing::Modal;
using uitest::UiTest;

using MenuTest = UiTest;

// Loads the item menu once and checks it first by position and then by command id. LoadMenu
// refuses a menu object that is already loaded, and also an id with no resource such as 4242.
TEST_F(MenuTest, MenuResourcesKeepIdsGrayedStatesAndAcceleratorTexts) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(uitest::kItemMenu));
    EXPECT_FALSE(menu.LoadMenu(uitest::kItemMenu));
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(menu.GetSubMenu(1), nullptr);
    // Listed in resource order, because the lookup below is by position. A separator reports id 0,
    // so positions 2 and 5 must stay in the list or the later ids would shift.
    const std::vector<UINT> ids = {32771, 32772, 0, 32775, 32776, 0, 32782, 32783};
    ASSERT_EQ(popup->GetMenuItemCount(), static_cast<int>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(popup->GetMenuItemID(static_cast<int>(i)), ids[i]) << i;
    }
    EXPECT_EQ(popup->GetMenuString(32775, MF_BYCOMMAND), "&Modify\tF2");
    EXPECT_EQ(popup->GetMenuState(32776, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // EnableMenuItem returns the state the item had before the call. The first call therefore
    // reports enabled and the second reports grayed, and the item ends up enabled again.
    EXPECT_EQ(popup->EnableMenuItem(32771, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(popup->EnableMenuItem(32771, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(menu.GetMenuState(32776, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED)
        << "found through the popup";
    // An id that is not in the menu gives -1 cast to UINT, which cannot be confused with
    // MF_ENABLED or MF_GRAYED.
    EXPECT_EQ(popup->EnableMenuItem(1, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(-1));
    EXPECT_FALSE(CMenu().LoadMenu(4242));
}

TEST_F(MenuTest, TrackedMenuShowsTheItemsAndPostsTheChosenCommandToTheWindow) {
    CMenu menu;
    menu.LoadMenu(uitest::kItemMenu);
    CMenu* popup = menu.GetSubMenu(0);
    // Grayed before tracking so that the handler has an existing item it must fail to choose.
    popup->EnableMenuItem(32771, MF_BYCOMMAND | MF_GRAYED);
    uitest::HostDialog host(uitest::kControlsDialog);
    ASSERT_TRUE(host.Create());
    std::vector<ui::testing::MenuEntry> entries;
    QString shortcutText;
    // The handler has to be queued before TrackPopupMenu, which does not return until the menu is
    // done. It copies the entries out because they are checked after the menu has closed.
    ui::testing::ExpectModal([&](Modal& m) {
        entries = m.MenuEntries();
        EXPECT_FALSE(m.Choose(32771)) << "a grayed item cannot be chosen";
        EXPECT_FALSE(m.Choose(1)) << "nor one that does not exist";
        EXPECT_TRUE(m.Choose(32775));
    });
    // Without TPM_RETURNCMD the result only reports success as 1; the chosen id travels in the
    // posted command.
    EXPECT_EQ(popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 100, 100, &host), 1);
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_TRUE(entries[0].bGrayed);
    EXPECT_TRUE(entries[2].bSeparator);
    EXPECT_EQ(entries[3].strText, "&Modify\tF2");
    EXPECT_TRUE(host.seen.empty()) << "the command arrives after TrackPopupMenu returns";
    ui::testing::ProcessEvents();
    ASSERT_EQ(host.seen.size(), 1u);
    EXPECT_TRUE(host.seen[0].command);
    EXPECT_EQ(host.seen[0].id, 32775u);
    EXPECT_EQ(host.seen[0].code, 0);

    ui::testing::DismissMenu();
    EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 10, 10, &host), 0);
    // With TPM_RETURNCMD the id itself is the result, and a dismissed menu gives 0. The command
    // count checked below stays at the 1 left by the first part.
    ui::testing::ChooseMenuCommand(32783);
    EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 10, 10, &host), 32783);
    ui::testing::ProcessEvents();
    EXPECT_EQ(host.seen.size(), 1u) << "TPM_RETURNCMD posts nothing";
}

TEST_F(MenuTest, AContextMenuOverASheetReachesTheActivePage) {
    struct Page : CPropertyPage {
        Page() : CPropertyPage(uitest::kPageOne) {}
        std::vector<UINT> commands;
        // Records the command first and then passes it to the base, so the recording does not
        // change the routing.
        bool OnCommand(UINT nID, UINT nCode) override {
            commands.push_back(nID);
            return CPropertyPage::OnCommand(nID, nCode);
        }
    } page;
    CPropertySheet sheet("Sheet");
    sheet.AddPage(&page);
    CMenu menu;
    menu.LoadMenu(uitest::kItemMenu);
    ui::testing::ExpectModal([&](Modal& m) {
        // The choice is queued inside the sheet's own handler because the menu needs the open
        // sheet as its owner. The command is posted, so events are processed before Cancel closes
        // the page that should receive it.
        ui::testing::ChooseMenuCommand(32782);
        menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN, 0, 0, m.Sheet());
        ui::testing::ProcessEvents();
        m.Click(IDCANCEL);
    });
    sheet.DoModal();
    EXPECT_EQ(page.commands, std::vector<UINT>{32782});
}

class TimerHost : public uitest::HostDialog {
public:
    TimerHost() : HostDialog(uitest::kControlsDialog) {}
    std::vector<UINT_PTR> ticks;
    // Kills its timer from inside the callback at the third tick. Ticks are stored before the
    // count is tested, so a fourth one would still be recorded and fail the test.
    void OnTimer(UINT_PTR nIDEvent) override {
        ticks.push_back(nIDEvent);
        if (ticks.size() == 3) {
            KillTimer(nIDEvent);
        }
    }
};

using TimerTest = UiTest;

TEST_F(TimerTest, TimersTickUntilKilledAndNeedAWindow) {
    TimerHost host;
    // SetTimer returns the timer id on success and 0 on failure. It fails here for lack of a
    // window and below for the id 0, which could not be told apart from failure.
    EXPECT_EQ(host.SetTimer(1, 10), 0u) << "no window yet";
    ASSERT_TRUE(host.Create());
    EXPECT_EQ(host.SetTimer(0, 10), 0u);
    EXPECT_EQ(host.SetTimer(7, 5), 7u);
    QElapsedTimer clock;
    clock.start();
    // Three ticks of 5 ms need about 15 ms; the 5000 ms limit only keeps a timer that never fires
    // from hanging the test.
    while (host.ticks.size() < 3 && clock.elapsed() < 5000) {
        QTest::qWait(10);
    }
    // Waits about ten more timer periods, long enough for a timer that survived KillTimer to add a
    // tick.
    QTest::qWait(50);
    EXPECT_EQ(host.ticks, (std::vector<UINT_PTR>{7, 7, 7})) << "killed inside its third tick";
    EXPECT_FALSE(host.KillTimer(7));
}

// A splash-like dialog: any key or button press ends it and is consumed.
class Splash : public CDialog {
public:
    Splash() : CDialog(uitest::kLoginDialog) {}
    std::vector<UINT> messages;
    // Returning true consumes the message, so the control under the input gets nothing. Other
    // messages return false and go on as usual.
    bool PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_LBUTTONDOWN ||
            pMsg->message == WM_RBUTTONDOWN) {
            messages.push_back(pMsg->message);
            EndDialog(IDOK);
            return true;
        }
        return false;
    }
};

TEST_F(TimerTest, PreTranslateMessageSeesInputBeforeTheControls) {
    // Round 0 types a key into the edit and round 1 clicks Cancel. Had the click reached the
    // button, the result would be IDCANCEL rather than the IDOK given by PreTranslateMessage.
    for (int way = 0; way < 2; ++way) {
        Splash splash;
        ui::testing::ExpectModal([way](Modal& m) {
            auto* edit = m.Control(1000);
            if (way == 0) {
                QTest::keyClick(edit, Qt::Key_A);
            } else {
                QTest::mouseClick(m.Control(IDCANCEL), Qt::LeftButton);
            }
            EXPECT_EQ(m.Text(1000), "") << "the key never reached the edit";
        });
        EXPECT_EQ(splash.DoModal(), IDOK) << "the cancel button's click was consumed too";
        EXPECT_EQ(splash.messages.size(), 1u) << "seen once, not once per parent";
    }
}

TEST_F(TimerTest, OnPaintDrawsABitmapThroughAMemoryContext) {
    struct Painter : uitest::HostDialog {
        Painter() : HostDialog(uitest::kLoginDialog) {}
        CBitmap bitmap;
        void OnPaint() override {
            CPaintDC dc(this);
            CDC memory;
            memory.CreateCompatibleDC(&dc);
            // The previous bitmap is kept and selected back at the end, so the memory context does
            // not go away with the member bitmap still selected.
            CBitmap* old = memory.SelectObject(&bitmap);
            BITMAP bm;
            bitmap.GetBitmap(&bm);
            dc.BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &memory, 0, 0, SRCCOPY);
            memory.SelectObject(old);
        }
    } host;
    ASSERT_TRUE(host.bitmap.LoadBitmap(uitest::kBitmapRoot));
    BITMAP bm;
    ASSERT_NE(host.bitmap.GetBitmap(&bm), 0);
    EXPECT_EQ(bm.bmWidth, 19);
    EXPECT_EQ(bm.bmHeight, 16);
    ASSERT_TRUE(host.Create());
    // Grabbing the widget renders it, which runs OnPaint without waiting for a screen update. Both
    // sampled points lie inside the 19 by 16 bitmap drawn at the origin.
    const QImage shot = host.GetSafeHwnd()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(200, 0, 0));
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(0, 255, 0));
    EXPECT_FALSE(CBitmap().LoadBitmap(4242));
}

}  // namespace
