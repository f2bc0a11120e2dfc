// The shell: the main sheet's OK, Cancel and Apply rules, the abandon
// question, saving beside the old file, and the splash.
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QTest>

#include <csignal>
#include <filesystem>

#include "AdminApp.h"
#include "AdminTestSupport.h"
#include "MainSheet.h"
#include "ProfileFile.h"
#include "SplashDlg.h"
#include "resource.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/property_sheet.h"

namespace admintest {
namespace {

namespace fs = std::filesystem;

// Compared as a whole with the text of the box, line break included.
const char* const kAbandonQuestion =
    "Current profile has been modufied but not saved.\nAbandon all data?";

using MainSheetTest = AdminTest;

// A new profile counts as unchanged, so OK closes the sheet without creating the file whose path
// was chosen at New.
TEST_F(MainSheetTest, NewThenOkEndsWithoutWritingOrAsking) {
    const std::string path = m_Dir.File("new.mtp");
    const bool result = RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        NewProfile(sheet, path, "staff");
        EXPECT_EQ(sheet.Text(IDC_PROFILE_PATH), path);
        EXPECT_EQ(sheet.Text(IDC_ALIAS_NAME), "staff");
        EXPECT_TRUE(sheet.IsEnabled(IDC_SAVE_PROFILE_AS));
        EXPECT_TRUE(sheet.IsEnabled(IDC_DATABASE));
        EXPECT_FALSE(mainSheet.IsProfileModified()) << "New clears the flags after the login";
        EXPECT_TRUE(sheet.Click(IDOK));
        EXPECT_FALSE(sheet.IsOpen());
    });
    // The result is read after the sheet has gone, and the model in theApp still holds the new
    // profile for the checks below.
    EXPECT_FALSE(result) << "the program ends when the sheet closes";
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(MessageTexts().empty());
    // The new profile got its root container and the chosen alias.
    EXPECT_EQ(theApp.m_DataManager.m_strDataSource, "staff");
    EXPECT_EQ(theApp.m_DataManager.FindContainer(0), 0);
}

TEST_F(MainSheetTest, NewThenSaveAsWritesTheFileAtOnce) {
    // Two paths tell apart what New was given and what Save As was given: only the second may
    // exist at the end.
    const std::string offered = m_Dir.File("new.mtp");
    const std::string saved = m_Dir.File("saved.mtp");
    RunProgram([&](Modal& sheet, CMainSheet&) {
        NewProfile(sheet, offered, "staff");
        // Handled step by step, not with AcceptFileDialog, so that the title can be checked before
        // the file is accepted.
        ui::testing::ExpectModal([&](Modal& dialog) {
            EXPECT_EQ(dialog.Title(), "Save Profile As");
            dialog.AcceptFile(saved);
        });
        EXPECT_TRUE(sheet.Click(IDC_SAVE_PROFILE_AS));
        EXPECT_TRUE(fs::exists(saved));
        EXPECT_EQ(sheet.Text(IDC_PROFILE_PATH), saved);
        sheet.Click(IDOK);
    });
    EXPECT_FALSE(fs::exists(offered));
    EXPECT_EQ(testsupport::ReadFile(saved), StoredBytes(theApp.m_DataManager));
}

TEST_F(MainSheetTest, ApplyWritesClearsTheFlagsAndCancelThenClosesWithoutAsking) {
    const std::string path = m_Dir.File("applied.mtp");
    const std::string typed = m_Dir.File("typed.mtp");
    // A second alias for the same staff database. Switching to it changes the stored alias and
    // nothing about the data behind it.
    m_Env.AddSqliteAlias("second", m_Env.StaffPath());
    m_Env.Write();
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        NewProfile(sheet, path, "staff");
        // Apply starts off after New, so that its being on later must come from the change of
        // alias.
        EXPECT_FALSE(mainSheet.IsApplyEnabled());
        // Another alias through the Database button marks the page modified.
        ExpectLogin("second");
        sheet.Click(IDC_DATABASE);
        EXPECT_TRUE(mainSheet.IsProfileModified());
        EXPECT_TRUE(mainSheet.IsApplyEnabled());

        // A path typed into the box is the one Apply writes to.
        sheet.SetText(IDC_PROFILE_PATH, typed);
        EXPECT_TRUE(sheet.Click(ID_APPLY_NOW));
        EXPECT_FALSE(mainSheet.IsProfileModified());
        EXPECT_FALSE(mainSheet.IsApplyEnabled());
        EXPECT_TRUE(fs::exists(typed));
        EXPECT_FALSE(fs::exists(path));
        // Apply has cleared the flags, so Cancel closes at once. No answer is set up for the
        // abandon question, and the message list is checked to be empty below.
        sheet.Click(IDCANCEL);
        EXPECT_FALSE(sheet.IsOpen());
    });
    EXPECT_TRUE(MessageTexts().empty());
    // Loads into a model of its own, so the alias is known to come from the file and not from what
    // theApp still holds.
    CDataManager written;
    std::string error;
    ASSERT_EQ(LoadProfileFile(typed, written, error), ProfileReadResult::kRead);
    EXPECT_EQ(written.m_strDataSource, "second");
}

TEST_F(MainSheetTest, CancelWithChangesAsksAndNoKeepsEverything) {
    const std::string path = m_Dir.File("asked.mtp");
    m_Env.AddSqliteAlias("second", m_Env.StaffPath());
    m_Env.Write();
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        NewProfile(sheet, path, "staff");
        ExpectLogin("second");
        sheet.Click(IDC_DATABASE);

        // No is tried first because it leaves the sheet open, with its changes and its Apply
        // button as they were. Yes can then follow in the same run.
        ui::testing::AnswerMessageBox(IDNO);
        sheet.Click(IDCANCEL);
        EXPECT_TRUE(sheet.IsOpen());
        EXPECT_TRUE(mainSheet.IsProfileModified());
        EXPECT_TRUE(mainSheet.IsApplyEnabled());

        // Escape runs Cancel too; Yes ends the program without writing.
        ui::testing::AnswerMessageBox(IDYES);
        sheet.PressKey(0, Qt::Key_Escape);
        EXPECT_FALSE(sheet.IsOpen());
    });
    ASSERT_EQ(ui::testing::MessageBoxes().size(), 2u);
    const auto box = ui::testing::MessageBoxes()[0];
    EXPECT_EQ(box.strTitle, kApplicationName);
    EXPECT_EQ(box.strText, kAbandonQuestion);
    // Button set and icon share one number, so each is masked out and compared alone.
    EXPECT_EQ(box.nType & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(box.nType & MB_ICONMASK, MB_ICONQUESTION);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(MainSheetTest, OkWithoutAliasBehavesAsCancel) {
    // Without changes the sheet closes at once; with changes the abandon
    // question comes first, and No keeps the sheet open.
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        // No profile has been made, so there is no alias. The page is marked by hand to get a
        // modified sheet in that state.
        mainSheet.m_DataSrcPage.MarkModified();
        ui::testing::AnswerMessageBox(IDNO);
        sheet.Click(IDOK);
        EXPECT_TRUE(sheet.IsOpen());
        // With the flags cleared, the second OK closes without a question, which is why the list
        // below holds one message and not two.
        mainSheet.ClearModified();
        sheet.Click(IDOK);
        EXPECT_FALSE(sheet.IsOpen());
    });
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kAbandonQuestion});
}

TEST_F(MainSheetTest, OkWithChangesWritesBeforeClosing) {
    const std::string path = m_Dir.File("ok.mtp");
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        NewProfile(sheet, path, "staff");
        // The model is changed behind the pages, which therefore know nothing of it. Without
        // marking the page, OK would close without writing, as it does for an untouched new
        // profile.
        theApp.m_DataManager.m_strOrderBy = "people.surname";
        mainSheet.m_DataSrcPage.MarkModified();
        sheet.Click(IDOK);
        EXPECT_FALSE(sheet.IsOpen());
    });
    ASSERT_TRUE(fs::exists(path));
    CDataManager written;
    std::string error;
    ASSERT_EQ(LoadProfileFile(path, written, error), ProfileReadResult::kRead);
    EXPECT_EQ(written.m_strOrderBy, "people.surname");
}

// A write that fails part-way (the file-size limit stands in for a full
// disk) keeps the saved profile and the modified flags, and says why.
TEST_F(MainSheetTest, FailedSaveKeepsTheOldFileAndTheFlags) {
    const std::string path = m_Dir.File("kept.mtp");
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        NewProfile(sheet, path, "staff");
        // A first successful save gives the test an old file whose contents must survive the
        // failed one.
        ui::testing::AcceptFileDialog(path);
        sheet.Click(IDC_SAVE_PROFILE_AS);
        const std::string saved = testsupport::ReadFile(path);

        // Makes the profile far larger than the limit of 4096 bytes set below, so the write starts
        // and then fails.
        theApp.m_DataManager.m_strOrderBy = std::string(200000, 'x');
        mainSheet.m_DataSrcPage.MarkModified();
        struct rlimit previous {};
        getrlimit(RLIMIT_FSIZE, &previous);
        // Lowers the soft limit and leaves the hard one alone, because a process without
        // privileges could not raise a hard limit again.
        struct rlimit small = previous;
        small.rlim_cur = 4096;
        // Going over the file-size limit raises SIGXFSZ, which by default ends the process.
        // Ignored, it lets the write return an error that the program can report.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        ui::testing::AnswerMessageBox(IDOK);
        sheet.Click(IDOK);
        // The limit holds for the whole process, so it is lifted right after the click, before
        // later checks or tests write anything. The signal handler goes back after it, so the two
        // are never out of step.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, handler);

        EXPECT_TRUE(sheet.IsOpen()) << "OK stays open when the save failed";
        EXPECT_TRUE(mainSheet.IsProfileModified());
        EXPECT_TRUE(mainSheet.IsApplyEnabled());
        EXPECT_EQ(testsupport::ReadFile(path), saved);
        int files = 0;
        // The directory holds the profile and nothing else, so a count of 1 means no partly
        // written file stayed beside it.
        for (const auto& entry : fs::directory_iterator(m_Dir.Path())) {
            files += entry.exists();
        }
        EXPECT_EQ(files, 1) << "no temporary file is left behind";
        // Lets Cancel close the sheet without the abandon question, for which no answer is
        // waiting.
        mainSheet.ClearModified();
        sheet.Click(IDCANCEL);
    });
    ASSERT_EQ(ui::testing::MessageBoxes().size(), 1u);
    const std::string text = ui::testing::MessageBoxes()[0].strText;
    // The message has to name the file, say that it was not saved and say that the old contents
    // remain; the wording in between is left open.
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find("could not be saved"), std::string::npos) << text;
    EXPECT_NE(text.find("The file keeps its previous contents."), std::string::npos) << text;
}

TEST_F(MainSheetTest, SheetCarriesTheApplicationNameAndFirstPage) {
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        EXPECT_EQ(sheet.Title(), kApplicationName);
        EXPECT_EQ(mainSheet.GetActivePage(), &mainSheet.m_DataSrcPage);
        EXPECT_EQ(mainSheet.m_DataSrcPage.GetCaption(), "Database Aliases");
        EXPECT_NE(mainSheet.GetIcon(true), nullptr);
        EXPECT_NE(mainSheet.GetIcon(false), nullptr);
        // Neither button has a profile to work on until New has run.
        EXPECT_FALSE(sheet.IsEnabled(IDC_SAVE_PROFILE_AS));
        EXPECT_FALSE(sheet.IsEnabled(IDC_DATABASE));
        // Click returns false when it cannot press the button.
        EXPECT_FALSE(sheet.Click(IDHELP)) << "no Help button that does nothing";
        sheet.SaveScreenshot(ScreenshotPath("page162_database_aliases_empty"));
        NewProfile(sheet, m_Dir.File("shown.mtp"), "staff");
        sheet.SaveScreenshot(ScreenshotPath("page162_database_aliases"));
        sheet.Click(IDCANCEL);
    });
}

TEST_F(MainSheetTest, ReportInternalErrorShowsOnlyOk) {
    ui::testing::AnswerMessageBox(IDOK);
    theApp.ReportInternalError();
    ASSERT_EQ(ui::testing::MessageBoxes().size(), 1u);
    const auto box = ui::testing::MessageBoxes()[0];
    EXPECT_EQ(box.strText, "Internal error detected.");
    EXPECT_EQ(box.strTitle, kApplicationName);
    // Type and icon are masked together. MB_OK is zero, so equality means a lone OK button and no
    // icon.
    EXPECT_EQ(box.nType & (MB_TYPEMASK | MB_ICONMASK), MB_OK);
}

TEST_F(MainSheetTest, ContextMenuWithoutPointShowsNearTheWindowsTopLeft) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_MAPPING_MENU));
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        CWnd& page = mainSheet.m_DataSrcPage;
        // No handler is set up for this call, so a menu that did show would have nothing to serve
        // it.
        theApp.TrackContextMenu(&page, nullptr, -1, -1);  // no menu: nothing shows

        CRect client;
        page.GetClientRect(&client);
        // The client area is turned into screen coordinates, as a popup's position is given in
        // those.
        page.ClientToScreen(&client);
        QPoint shownAt;
        std::vector<ui::testing::MenuEntry> entries;
        ui::testing::ExpectModal([&](Modal& shown) {
            EXPECT_EQ(shown.Kind(), ui::testing::ModalKind::Menu);
            // Position and entries are copied out while the menu is open, for checking after it
            // has closed.
            shownAt = shown.Widget()->pos();
            entries = shown.MenuEntries();
            shown.Close();
        });
        theApp.TrackContextMenu(&page, menu.GetSubMenu(0), -1, -1);
        // A point of -1, -1 stands for no point at all, and the menu goes five pixels in from the
        // page's corner: a client area starting at 100, 60 would put it at 105, 65.
        EXPECT_EQ(shownAt, QPoint(client.left + 5, client.top + 5));
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].nID, 32780u);
        EXPECT_EQ(entries[1].strText, "&Remove");
        sheet.Click(IDCANCEL);
    });
}

// The splash closes by itself after its timer, or at once on a key or a
// mouse press, which does not reach the sheet below it.
TEST_F(MainSheetTest, SplashClosesByTimerOrByAPressThatGoesNoFurther) {
    CSplashDlg splash;
    bool closedByItself = false;
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(modal.Widget()->width(), 363);
        EXPECT_EQ(modal.Widget()->height(), 234);
        modal.SaveScreenshot(ScreenshotPath("dialog161_splash"));
        EXPECT_NE(splash.m_nTimer, 0u);
        QElapsedTimer clock;
        clock.start();
        // Waits in steps of 50 ms so that the timer can fire, and gives up after ten seconds so
        // that a splash that never closes fails the test and does not hang it.
        while (modal.IsOpen() && clock.elapsed() < 10000) {
            QTest::qWait(50);
        }
        closedByItself = !modal.IsOpen();
        // The clock starts a little after the splash's own timer, so the bound is 2500 ms and not
        // the full 3000.
        EXPECT_GE(clock.elapsed(), 2500) << "the timer runs three seconds";
    });
    EXPECT_EQ(splash.DoModal(), IDOK);
    EXPECT_TRUE(closedByItself);

    // Escape on the splash would cancel the sheet if it went on.
    bool splashDone = false;
    // Handlers serve dialogs in the order they open: the sheet first, then the splash above it.
    // This one waits up to about ten seconds (2000 times 5 ms) for the splash to finish, then
    // looks whether the sheet is still there.
    ui::testing::ExpectModal([&](Modal& sheet) {
        for (int i = 0; !splashDone && i < 2000; ++i) {
            QTest::qWait(5);
        }
        EXPECT_TRUE(sheet.IsOpen());
        sheet.Click(IDCANCEL);
    });
    ui::testing::ExpectModal([&](Modal& modal) {
        QTest::keyClick(modal.Widget(), Qt::Key_Escape);
        EXPECT_FALSE(modal.IsOpen());
        // Set last, so the sheet's handler goes on only after Escape has been dealt with.
        splashDone = true;
    });
    EXPECT_FALSE(theApp.InitInstance());

    // A mouse press is tried on a splash of its own, with the right button, to show that closing
    // does not depend on the left one.
    CSplashDlg clicked;
    ui::testing::ExpectModal([](Modal& modal) {
        QTest::mouseClick(modal.Widget(), Qt::RightButton, {}, QPoint(10, 10));
        EXPECT_FALSE(modal.IsOpen());
    });
    EXPECT_EQ(clicked.DoModal(), IDOK);
}

}  // namespace
}  // namespace admintest
