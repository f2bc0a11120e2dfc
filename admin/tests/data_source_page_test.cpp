// The data-source page: New, Open and Save As with their file dialogs, the
// Login dialog over the engine's aliases, and the rule that the page
// cannot be left without a profile and an alias.
#include <filesystem>

#include "AdminApp.h"
#include "AdminTestSupport.h"
#include "AliasLoginDlg.h"
#include "DataSrcPage.h"
#include "MainSheet.h"
#include "ProfileFile.h"
#include "mtprof32/DataManager.h"
#include "resource.h"
#include "testsupport/testsupport.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

namespace admintest {
namespace {

namespace fs = std::filesystem;

// Checks how a profile file and a database alias come together on the data-source page, by running
// the program and clicking as a user would. WriteProfile makes the files to open, and replies to
// file dialogs, logins and message boxes are queued in order before the click that needs them. The
// cases then read the model in theApp, the texts on the sheet and its modified mark, and look at
// the recorded messages after the program has ended. Two cases need no program: one runs the Login
// dialog alone, the other calls OfferedProfileName directly.
const char* const kSpecifyFirst = "You need to specify Profile and Database first.";

class DataSrcPageTest : public AdminTest {
protected:
    // A profile file over alias `alias`, written as the program writes one.
    std::string WriteProfile(const std::string& name, const std::string& alias) {
        // A local model, apart from the one in theApp, so preparing a file leaves the program's
        // own state untouched.
        CDataManager model;
        FillSampleProfile(model, alias);
        const std::string path = m_Dir.File(name);
        std::string error;
        EXPECT_TRUE(SaveProfileFile(path, model, error)) << error;
        return path;
    }
};

TEST_F(DataSrcPageTest, PageCannotBeLeftWithoutProfileAndAlias) {
    // Open with the login cancelled: the profile's alias is in the model,
    // but the path box stays empty, so OK is refused with string 168.
    const std::string path = WriteProfile("unreachable.mtp", "gone");
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        ui::testing::AnswerMessageBox(IDOK);
        // Asks the page directly whether it may be left. The click on OK further down meets the
        // same refusal by way of the sheet, which accounts for the two equal messages.
        EXPECT_FALSE(mainSheet.m_DataSrcPage.OnKillActive()) << "nothing chosen yet";

        // "gone" is no alias of the engine: the login comes at once.
        ui::testing::AcceptFileDialog(path);
        ExpectLoginCancelled();
        sheet.Click(IDC_OPEN_PROFILE);
        EXPECT_EQ(sheet.Text(IDC_PROFILE_PATH), "");
        EXPECT_EQ(theApp.m_DataManager.m_strDataSource, "gone");

        ui::testing::AnswerMessageBox(IDOK);
        sheet.Click(IDOK);
        // The refusal keeps the sheet open. Cancel is not held back by the rule and still closes
        // it.
        EXPECT_TRUE(sheet.IsOpen());
        sheet.Click(IDCANCEL);
    });
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{kSpecifyFirst, kSpecifyFirst}));
    EXPECT_EQ(ui::testing::MessageBoxes()[0].nType & MB_ICONMASK, MB_ICONINFORMATION);
}

// The file name has already been chosen when the login is cancelled, yet nothing of the new
// profile may remain: no path in the box and no root record in the model. The page then refuses to
// be left just as if New had not been clicked.
TEST_F(DataSrcPageTest, NewWithLoginCancelledLeavesNoRootAndNoWayOut) {
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        ui::testing::AcceptFileDialog(m_Dir.File("never.mtp"));
        ExpectLoginCancelled();
        sheet.Click(IDC_NEW_PROFILE);
        EXPECT_EQ(sheet.Text(IDC_PROFILE_PATH), "");
        EXPECT_TRUE(theApp.m_DataManager.m_Containers.empty());
        ui::testing::AnswerMessageBox(IDOK);
        EXPECT_FALSE(mainSheet.m_DataSrcPage.OnKillActive());
        sheet.Click(IDCANCEL);
    });
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kSpecifyFirst});
}

// The engine knows Sales and the profile says sales. The exact comparison finds no such alias and
// so calls for the login, while the list in the login ignores case and already offers Sales, which
// makes OK available at once.
TEST_F(DataSrcPageTest, LoginPreselectsIgnoringCaseWhileAliasExistsComparesExactly) {
    m_Env.AddSqliteAlias("Sales", m_Env.StaffPath());
    // The alias has to be written to the engine's configuration before the program runs and looks
    // for it.
    m_Env.Write();
    const std::string path = WriteProfile("sales.mtp", "sales");
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        ui::testing::AcceptFileDialog(path);
        std::string preselected;
        bool okEnabled = false;
        ui::testing::ExpectModal([&](Modal& login) {
            EXPECT_EQ(login.Title(), "Login");
            preselected = login.Text(IDC_ALIAS_LIST);
            okEnabled = login.IsEnabled(IDC_OK);
            login.SaveScreenshot(ScreenshotPath("dialog137_login"));
            login.Click(IDC_OK);
        });
        sheet.Click(IDC_OPEN_PROFILE);
        EXPECT_EQ(preselected, "Sales");
        EXPECT_TRUE(okEnabled);
        // The engine's spelling differs, so the login came and the chosen
        // alias replaced the profile's, marking the page modified.
        EXPECT_EQ(theApp.m_DataManager.m_strDataSource, "Sales");
        EXPECT_TRUE(mainSheet.IsProfileModified());
        EXPECT_TRUE(mainSheet.IsApplyEnabled());
        EXPECT_EQ(sheet.Text(IDC_PROFILE_PATH), path);
        EXPECT_EQ(sheet.Text(IDC_ALIAS_NAME), "Sales");
        EXPECT_TRUE(mainSheet.m_DataSrcPage.AliasExists());
        // Puts another spelling straight into the model to show that AliasExists tells SALES from
        // Sales, then restores the right one.
        theApp.m_DataManager.m_strDataSource = "SALES";
        EXPECT_FALSE(mainSheet.m_DataSrcPage.AliasExists());
        theApp.m_DataManager.m_strDataSource = "Sales";
        // Without this, Cancel would ask whether to abandon the changes, and no reply is queued
        // for that.
        mainSheet.ClearModified();
        sheet.Click(IDCANCEL);
    });
}

// The alias matches exactly, so the database opens with no login, and none is queued here. Nothing
// differs from the file, so the page is unmodified and OK closes the sheet without a message.
TEST_F(DataSrcPageTest, OpenOfAKnownAliasOpensWithoutLogin) {
    const std::string path = WriteProfile("staff.mtp", "staff");
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        OpenProfile(sheet, path);
        EXPECT_EQ(sheet.Text(IDC_PROFILE_PATH), path);
        EXPECT_EQ(sheet.Text(IDC_ALIAS_NAME), "staff");
        EXPECT_TRUE(theApp.m_DataManager.m_Database.IsOpen());
        EXPECT_EQ(theApp.m_DataManager.m_PropsMap.GetSize(), 2);
        EXPECT_FALSE(mainSheet.IsProfileModified());
        EXPECT_TRUE(mainSheet.m_DataSrcPage.OnKillActive());
        sheet.Click(IDOK);
        EXPECT_FALSE(sheet.IsOpen());
    });
    EXPECT_TRUE(MessageTexts().empty());
}

// The check is made on the address that CStr() returns, so it concerns the memory holding the
// password text itself. The dialog has closed by then, but its object must still be alive for the
// pointer to be valid.
TEST_F(DataSrcPageTest, LoginKeepsThePasswordOnlyInPagesLeftOutOfCoreDumps) {
    CAliasLoginDlg dialog;
    ui::testing::ExpectModal([](Modal& login) {
        EXPECT_TRUE(login.Select(IDC_ALIAS_LIST, "staff"));
        login.SetText(IDC_LOGIN_PASSWORD, "s3cret");
        EXPECT_TRUE(login.Click(IDC_OK));
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strAlias, "staff");
    EXPECT_STREQ(dialog.m_strPassword.CStr(), "s3cret");
    EXPECT_TRUE(testsupport::IsLeftOutOfCoreDumps(dialog.m_strPassword.CStr()));
}

// Accepting the login with the same alias and a blank password settles nothing, so the login comes
// back. Each ExpectModal serves one dialog: the first accepts, the second cancels, and a count of
// 2 proves the repeat. Cancelling leaves the profile unmodified.
TEST_F(DataSrcPageTest, SameAliasWithEmptyPasswordShowsTheLoginAgain) {
    const std::string path = WriteProfile("again.mtp", "staff");
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        OpenProfile(sheet, path);
        const bool openedBefore = theApp.m_DataManager.m_Database.IsOpen();
        int shown = 0;
        ui::testing::ExpectModal([&](Modal& login) {
            ++shown;
            EXPECT_EQ(login.Text(IDC_ALIAS_LIST), "staff");
            login.Click(IDC_OK);
        });
        ui::testing::ExpectModal([&](Modal& login) {
            ++shown;
            login.Click(IDC_CANCEL);
        });
        sheet.Click(IDC_DATABASE);
        EXPECT_EQ(shown, 2);
        EXPECT_TRUE(openedBefore);
        EXPECT_FALSE(mainSheet.IsProfileModified());
        sheet.Click(IDCANCEL);
    });
}

TEST_F(DataSrcPageTest, DifferentAliasStaysAndMarksModifiedEvenWhenItFailsToOpen) {
    const std::string path = WriteProfile("down.mtp", "staff");
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        OpenProfile(sheet, path);
        // pgdown names a server that does not run: the engine's reason is
        // shown, then the login comes back until Cancel.
        ExpectLogin("pgdown", "secret");
        ui::testing::AnswerMessageBox(IDOK);
        ExpectLoginCancelled();
        sheet.Click(IDC_DATABASE);
        // Cancelling the second login does not bring staff back: pgdown stays in the model and in
        // the box, and the page remains modified.
        EXPECT_EQ(theApp.m_DataManager.m_strDataSource, "pgdown");
        EXPECT_EQ(sheet.Text(IDC_ALIAS_NAME), "pgdown");
        EXPECT_TRUE(mainSheet.IsProfileModified());
        EXPECT_TRUE(mainSheet.IsApplyEnabled());
        // Cancelling a modified sheet asks whether to abandon the changes, and Yes lets it close.
        ui::testing::AnswerMessageBox(IDYES);
        sheet.Click(IDCANCEL);
    });
    const auto boxes = ui::testing::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u) << "the reason, then the abandon question";
    // With 0 as its position, rfind can match only at the start, so this tests how the text begins
    // and ignores the rest.
    EXPECT_EQ(boxes[0].strText.rfind("The database pgdown could not be opened:\n", 0), 0u)
        << boxes[0].strText;
    // The fixed first line takes 41 characters with its line break, so a size above 45 means that
    // at least five more follow.
    EXPECT_GT(boxes[0].strText.size(), 45u) << "the engine's text follows";
    EXPECT_EQ(boxes[0].nType, MB_OK | MB_ICONEXCLAMATION);
}

TEST_F(DataSrcPageTest, AnEngineWithoutAliasesSaysWhyBeforeTheEmptyLogin) {
    struct Case {
        const char* name;
        const char* config;  // null: MT_ENGINE_CONFIG names a missing file
        const char* expected;
    };
    const Case cases[] = {
        {"missing", nullptr, "No database can be chosen: the database engine says\n"},
        {"no alias", "[engine]\n",
         "No database can be chosen: the database engine's configuration names no alias."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string config = m_Dir.File(std::string(c.name) + ".ini");
        if (c.config != nullptr) {
            // Written only for a case that has text; for the null case the path is left naming a
            // file that does not exist.
            testsupport::WriteFile(config, c.config);
        }
        // The variable belongs to the whole process, so the usual path is set again after the
        // loop. Otherwise later tests would run against the last file made here.
        setenv("MT_ENGINE_CONFIG", config.c_str(), 1);
        // Clears what the previous case recorded, so that the count of one and the box at index 0
        // belong to this run.
        ui::testing::ClearMessageBoxes();
        RunProgram([&](Modal& sheet, CMainSheet&) {
            ui::testing::AcceptFileDialog(m_Dir.File("new.mtp"));
            ui::testing::AnswerMessageBox(IDOK);
            ui::testing::ExpectModal([](Modal& login) {
                // With no alias to choose, Cancel is the only way out of the login.
                EXPECT_FALSE(login.IsEnabled(IDC_OK));
                login.Click(IDC_CANCEL);
            });
            sheet.Click(IDC_NEW_PROFILE);
            sheet.Click(IDCANCEL);
        });
        const auto boxes = ui::testing::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].strText.rfind(c.expected, 0), 0u) << boxes[0].strText;
    }
    setenv("MT_ENGINE_CONFIG", m_Env.ConfigPath().c_str(), 1);
}

// The folder does not exist, so there is no earlier file at that path and a message about kept
// contents would be untrue.
TEST_F(DataSrcPageTest, SaveAsIntoAFolderThatCannotHoldItDoesNotSpeakOfOldContents) {
    const std::string path = WriteProfile("saved.mtp", "staff");
    const std::string unwritable = m_Dir.File("no/such/folder/new.mtp");
    RunProgram([&](Modal& sheet, CMainSheet&) {
        OpenProfile(sheet, path);
        ui::testing::AcceptFileDialog(unwritable);
        ui::testing::AnswerMessageBox(IDOK);
        sheet.Click(IDC_SAVE_PROFILE_AS);
        // After the failed save the page stays on the profile it had open.
        EXPECT_EQ(sheet.Text(IDC_PROFILE_PATH), path);
        sheet.Click(IDCANCEL);
    });
    const auto boxes = ui::testing::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].strText.rfind("The profile could not be saved to ", 0), 0u)
        << boxes[0].strText;
    EXPECT_EQ(boxes[0].strText.find("keeps its previous contents"), std::string::npos)
        << boxes[0].strText;
}

TEST_F(DataSrcPageTest, InvalidProfileIsReportedAndLeavesTheModelEmpty) {
    const std::string good = WriteProfile("good.mtp", "staff");
    const std::string bad = m_Dir.File("bad.mtp");
    const std::string bytes = testsupport::ReadFile(good);
    // Dropping the last three bytes makes a file that begins like a good profile but breaks off
    // early.
    testsupport::WriteFile(bad, bytes.substr(0, bytes.size() - 3));
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        // A good profile is opened first so that the model has something to lose; otherwise the
        // empty maps below would prove nothing.
        OpenProfile(sheet, good);
        ui::testing::AcceptFileDialog(bad);
        ui::testing::AnswerMessageBox(IDOK);
        sheet.Click(IDC_OPEN_PROFILE);
        const CDataManager& model = theApp.m_DataManager;
        EXPECT_TRUE(model.m_PropsMap.empty());
        EXPECT_TRUE(model.m_Containers.empty());
        EXPECT_TRUE(model.m_Tables.empty());
        EXPECT_EQ(model.m_strDataSource, "");
        EXPECT_EQ(sheet.Text(IDC_PROFILE_PATH), "");
        EXPECT_FALSE(sheet.IsEnabled(IDC_SAVE_PROFILE_AS));
        // Nothing is left to save, so Cancel closes without a question and the error remains the
        // only box.
        EXPECT_FALSE(mainSheet.IsProfileModified());
        sheet.Click(IDCANCEL);
    });
    ASSERT_EQ(ui::testing::MessageBoxes().size(), 1u);
    const auto box = ui::testing::MessageBoxes()[0];
    EXPECT_NE(box.strText.find(bad), std::string::npos) << box.strText;
    EXPECT_NE(box.strText.find("not a valid profile"), std::string::npos) << box.strText;
}

// Both dialogs are closed without a choice, which ends New and Open there, so no login is queued.
// New may name an existing file and has to ask before overwriting it, while Open accepts only a
// file that exists.
TEST_F(DataSrcPageTest, FileDialogsCarryTitlesFilterAndExtension) {
    RunProgram([&](Modal& sheet, CMainSheet&) {
        ui::testing::ExpectModal([](Modal& dialog) {
            CFileDialog* file = dialog.FileDialog();
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(dialog.Title(), "Create New Profile");
            EXPECT_FALSE(file->IsOpenDialog());
            EXPECT_EQ(file->GetDefaultExtension(), "mtp");
            ASSERT_EQ(file->GetFilters().size(), 2u);
            EXPECT_EQ(file->GetFilters()[0].strDescription, "Marrowby Tessaline Profiles (*.mtp)");
            EXPECT_TRUE(file->m_ofn.Flags & OFN_OVERWRITEPROMPT);
            dialog.Close();
        });
        ui::testing::ExpectModal([](Modal& dialog) {
            CFileDialog* file = dialog.FileDialog();
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(dialog.Title(), "Open Profile");
            EXPECT_TRUE(file->IsOpenDialog());
            EXPECT_TRUE(file->m_ofn.Flags & OFN_FILEMUSTEXIST);
            dialog.Close();
        });
        sheet.Click(IDC_NEW_PROFILE);
        sheet.Click(IDC_OPEN_PROFILE);
        sheet.Click(IDCANCEL);
    });
}

// Both kinds of slash count as separators. A name is offered only with something on each side of
// the last one: "sales.mtp" has no separator, "\sales.mtp" has nothing before it, and a path
// ending in a backslash has nothing behind it, so all three give an empty name.
TEST(OfferedProfileNameTest, TakesThePartBehindTheLastSeparator) {
    struct Case {
        const char* path;
        const char* offered;
    };
    const Case cases[] = {
        {"C:\\profiles\\sales.mtp", "sales.mtp"},
        {"/home/admin/profiles/sales.mtp", "sales.mtp"},
        {"sales.mtp", ""},
        {"\\sales.mtp", ""},
        {"", ""},
        {"C:\\profiles\\", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OfferedProfileName(c.path), c.offered) << c.path;
    }
}

}  // namespace
}  // namespace admintest
