// The property sheet: page creation, Apply, and the order of the standard
// OK and Cancel processing.
#include <QTabBar>

#include "ui_test_support.h"

namespace {

using ui::testing::Modal;
using uitest::UiTest;

// A page that logs every notification the sheet gives it and answers from
// its settings.
class LoggingPage : public CPropertyPage {
public:
    // The log is borrowed, not owned, and must outlive the page. Several pages can share one,
    // which puts their notifications into a single sequence.
    LoggingPage(int nTemplate, std::string name, std::vector<std::string>* log)
        : CPropertyPage(static_cast<UINT>(nTemplate)), m_strName(std::move(name)), m_pLog(log) {}
    // The answers the page gives: false in bLeave, bCancel or bApply makes it refuse to be left,
    // to be cancelled or to be applied. Tests may change them while the sheet is open.
    bool bLeave = true;
    bool bCancel = true;
    bool bApply = true;
    std::string m_strProfile;

    bool OnInitDialog() override {
        Log("init");
        return CPropertyPage::OnInitDialog();
    }
    bool OnSetActive() override {
        Log("setactive");
        return true;
    }
    bool OnKillActive() override {
        Log("killactive");
        // The base runs first, so its own processing happens even while bLeave is false, and a
        // refusal from either side counts.
        return CPropertyPage::OnKillActive() && bLeave;
    }
    bool OnApply() override {
        Log("apply");
        return bApply;
    }
    void OnReset() override { Log("reset"); }
    bool OnQueryCancel() override {
        Log("querycancel");
        return bCancel;
    }
    bool OnCommand(UINT nID, UINT nCode) override {
        Log("command " + std::to_string(nID));
        // The base gets the command first; after that, ids from 32000 up are reported as handled.
        // Menu commands such as 32775 therefore stop here, while Help, with id 9, is not claimed
        // by this test and can travel on.
        return CPropertyPage::OnCommand(nID, nCode) || nID >= 32000;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 1001, m_strProfile); }

private:
    // Entries have the form "one apply", page name first, and the tests compare them literally.
    void Log(const std::string& what) { m_pLog->push_back(m_strName + " " + what); }
    std::string m_strName;
    std::vector<std::string>* m_pLog;
};

class SheetTest : public UiTest {
protected:
    // The order of these members matters. The log must exist before the pages that point to it,
    // and the sheet comes last, so it is destroyed before the pages it was given.
    std::vector<std::string> log;
    LoggingPage one{uitest::kPageOne, "one", &log};
    LoggingPage two{uitest::kPageTwo, "two", &log};
    CPropertySheet sheet{"Marrowby Tessaline Administrator"};

    void SetUp() override {
        UiTest::SetUp();
        sheet.AddPage(&one);
        sheet.AddPage(&two);
    }
};

TEST_F(SheetTest, PagesGetWindowsWhenFirstShownAndTabsFollowTheOrderAdded) {
    std::vector<std::string> tabs;
    // Starts as true so that the later check for false passes only if the handler really ran and
    // looked.
    bool twoHadWindow = true;
    ui::testing::ExpectModal([&](Modal& m) {
        auto* bar = m.Widget()->findChild<QTabBar*>();
        for (int i = 0; i < bar->count(); ++i) {
            tabs.push_back(bar->tabText(i).toStdString());
        }
        // Has to be read before the tab is selected, since selecting it is what creates the window
        // of page two.
        twoHadWindow = two.GetSafeHwnd() != nullptr;
        EXPECT_TRUE(m.SelectTab(1));
        EXPECT_NE(two.GetSafeHwnd(), nullptr);
        EXPECT_TRUE(m.SaveScreenshot(uitest::ScreenshotDir() + "/property_sheet.png"));
        m.Click(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(tabs,
              (std::vector<std::string>{"Database Aliases", "Containers and Distribution Lists"}));
    EXPECT_FALSE(twoHadWindow);
    EXPECT_EQ(one.GetSafeHwnd(), nullptr) << "page windows close with the sheet";
    // Leaving page one comes before page two is created and activated. OK then asks the active
    // page two to be left, and only after that are both pages applied, in the order they were
    // added.
    EXPECT_EQ(log, (std::vector<std::string>{"one init", "one setactive", "one killactive",
                                             "two init", "two setactive", "two killactive",
                                             "one apply", "two apply"}));
}

TEST_F(SheetTest, ApplyIsEnabledExactlyWhileSomePageIsMarkedChanged) {
    std::vector<bool> states;
    ui::testing::ExpectModal([&](Modal& m) {
        states.push_back(sheet.IsApplyEnabled());
        one.SetModified(true);
        two.SetModified(true);  // a page without a window counts too
        states.push_back(m.IsEnabled(ID_APPLY_NOW));
        // Page two is still marked, so Apply must stay enabled; it goes off only when the last
        // mark is cleared.
        one.SetModified(false);
        states.push_back(m.IsEnabled(ID_APPLY_NOW));
        two.SetModified(false);
        states.push_back(m.IsEnabled(ID_APPLY_NOW));
        one.SetModified(true);
        m.Click(ID_APPLY_NOW);  // the standard Apply clears every mark
        states.push_back(m.IsEnabled(ID_APPLY_NOW));
        states.push_back(one.IsModified());
        m.Click(IDCANCEL);
    });
    sheet.DoModal();
    // In order: nothing marked, both marked, only two marked, none marked, and then the button and
    // the mark of page one after Apply was clicked.
    EXPECT_EQ(states, (std::vector<bool>{false, true, true, false, false, false}));
}

TEST_F(SheetTest, OkRunsKillActiveFirstAndARefusalKeepsTheSheetOpen) {
    one.bLeave = false;
    ui::testing::ExpectModal([&](Modal& m) {
        m.Click(IDOK);
        EXPECT_TRUE(m.IsOpen());
        EXPECT_FALSE(m.SelectTab(1)) << "the page cannot be left either";
        one.bLeave = true;
        m.Click(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // The three killactive entries come from the refused OK, the refused tab change and the
    // accepted OK. Nothing is applied until the last one, and page two, which was never shown,
    // gets no apply at all.
    EXPECT_EQ(log, (std::vector<std::string>{"one init", "one setactive", "one killactive",
                                             "one killactive", "one killactive", "one apply"}));
}

TEST_F(SheetTest, CancelEscapeAndCloseBoxAskTheActivePageFirst) {
    for (int way = 0; way < 3; ++way) {
        // The same sheet and pages run three times, so the log and the refusal are set anew each
        // round. Every round logs "one init" again because the page window is created afresh.
        log.clear();
        one.bCancel = false;
        ui::testing::ExpectModal([&, way](Modal& m) {
            auto press = [&] {
                if (way == 0) {
                    m.Click(IDCANCEL);
                } else if (way == 1) {
                    m.PressKey(1001, Qt::Key_Escape);
                } else {
                    m.Widget()->close();
                }
            };
            // The first press is refused and must leave the sheet open; the second is allowed.
            // That gives two querycancel entries but a single reset, which is sent only once the
            // cancel goes through.
            press();
            EXPECT_TRUE(m.IsOpen()) << "way " << way;
            one.bCancel = true;
            press();
        });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL) << "way " << way;
        EXPECT_EQ(log, (std::vector<std::string>{"one init", "one setactive", "one querycancel",
                                                 "one querycancel", "one reset"}))
            << "way " << way;
    }
}

// A sheet that takes OK and Apply over, as a program's main sheet does.
class OwnSheet : public CPropertySheet {
public:
    OwnSheet() : CPropertySheet("Own") {}
    std::vector<std::string> calls;
    bool bRedirectToCancel = false;
    // Returning true marks the command as handled and keeps the standard processing from running
    // as well. For OK that processing is started explicitly through PressButton; everything else
    // goes to the base.
    bool OnCommand(UINT nID, UINT nCode) override {
        if (nID == static_cast<UINT>(IDOK) && nCode == BN_CLICKED) {
            calls.push_back("ok");
            PressButton(bRedirectToCancel ? PSBTN_CANCEL : PSBTN_OK);
            return true;
        }
        if (nID == ID_APPLY_NOW) {
            calls.push_back("apply");
            return true;
        }
        return CPropertySheet::OnCommand(nID, nCode);
    }
};

TEST_F(SheetTest, PressButtonRunsTheStandardProcessingWithoutReenteringOnCommand) {
    OwnSheet own;
    own.AddPage(&one);
    own.bRedirectToCancel = true;
    ui::testing::ExpectModal([&](Modal& m) {
        one.SetModified(true);
        m.Click(ID_APPLY_NOW);
        // The standard Apply would have cleared the mark and disabled the button. Here the sheet's
        // handler only records the call, so the mark stays and the page logs no apply.
        EXPECT_TRUE(m.IsEnabled(ID_APPLY_NOW)) << "the sheet's own Apply handler ran instead";
        m.Click(IDOK);
    });
    EXPECT_EQ(own.DoModal(), IDCANCEL);
    // A single "ok" shows that PressButton did not come back through OnCommand, and the result
    // IDCANCEL shows that it can run a different button from the one clicked.
    EXPECT_EQ(own.calls, (std::vector<std::string>{"apply", "ok"}));
    EXPECT_EQ(log, (std::vector<std::string>{"one init", "one setactive", "one querycancel",
                                             "one reset"}));
}

TEST_F(SheetTest, CommandsTheSheetDoesNotHandleGoToTheActivePageAndHelpOnToTheApplication) {
    struct App : CWinApp {
        int helps = 0;
        void OnHelp() override { ++helps; }
    } app;
    ui::testing::ExpectModal([&](Modal& m) {
        // The sheet has no handler for this id, so a true result means that the active page took
        // it. After the tab change the same route leads to page two.
        EXPECT_TRUE(sheet.SendCommand(32775));
        m.SelectTab(1);
        EXPECT_TRUE(sheet.SendCommand(32776));
        m.Click(IDHELP);
        m.Click(IDCANCEL);
    });
    sheet.DoModal();
    EXPECT_NE(std::find(log.begin(), log.end(), "one command 32775"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "two command 32776"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "one command 32776"), log.end());
    // Id 9 is IDHELP. The page sees it and does not claim it, so it goes on to the application,
    // whose counter must then be exactly 1.
    EXPECT_NE(std::find(log.begin(), log.end(), "two command 9"), log.end())
        << "Help asks the active page first";
    EXPECT_EQ(app.helps, 1);
}

TEST_F(SheetTest, TheSheetIsUpWhenOnShowWindowRunsAndModalsInsideItAreDrivenFirst) {
    struct ShowSheet : CPropertySheet {
        ShowSheet() : CPropertySheet("Show") {}
        bool visibleAtShow = false;
        int answer = 0;
        void OnShowWindow(bool bShow, UINT) override {
            if (bShow) {
                visibleAtShow = GetSafeHwnd()->isVisible();
                // Opens a nested modal box while the sheet is still being shown, so the sheet's
                // own handler has to wait until this call returns.
                answer = AfxMessageBox("Welcome", MB_OKCANCEL);
            }
        }
    } show;
    show.AddPage(&one);
    ui::testing::ExpectModal([](Modal& m) { m.Click(IDOK); });
    ui::testing::AnswerMessageBox(IDCANCEL);
    // The box shown from OnShowWindow takes the second handler although the
    // sheet's handler was queued first and runs only when the box is gone.
    EXPECT_EQ(show.DoModal(), IDOK);
    EXPECT_TRUE(show.visibleAtShow);
    EXPECT_EQ(show.answer, IDCANCEL);
}

}  // namespace
