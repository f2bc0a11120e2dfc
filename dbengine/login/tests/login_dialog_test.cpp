// The database login dialog driven as a user would: the database line, the
// hidden password, OK storing both edits and Cancel storing nothing.
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "mtdb32/BdeLoginDlg.h"
#include "testsupport/testsupport.h"
#include "ui/application.h"
#include "ui/testing.h"

namespace {

using ui::testing::Modal;

class BdeLoginDlgTest : public testing::Test {
protected:
    void SetUp() override { ui::testing::SetStrict(true); }
    // The checks run after each test: a dialog nobody expected or a handler still pending fails
    // it. Clearing comes last, so that the checks see the leftovers and the next test does not.
    void TearDown() override {
        EXPECT_TRUE(ui::testing::TakeUnexpected().empty());
        EXPECT_EQ(ui::testing::PendingHandlers(), 0);
        ui::testing::ClearHandlers();
    }
};

TEST_F(BdeLoginDlgTest, OkStoresBothEditsAndHidesThePassword) {
    CBdeLoginDlg dialog;
    dialog.m_strDatabase = "staff";
    std::string shownDatabase;
    bool passwordHidden = false;
    // Registered before DoModal, which returns only when the dialog has ended. The handler copies
    // what it sees into locals, because the controls can be read only while the dialog is up.
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(modal.Title(), "Database Login");
        shownDatabase = modal.Text(1001);
        auto* password = qobject_cast<QLineEdit*>(modal.Control(1007));
        // A control that is missing or no QLineEdit gives a null cast and leaves the flag false,
        // so the test fails without a crash.
        passwordHidden = password != nullptr && password->echoMode() != QLineEdit::Normal;
        modal.SetText(1000, "mt");
        modal.SetText(1007, "s3cret");
        modal.SaveScreenshot(MT_SCREENSHOT_DIR "/dialog129_database_login.png");
        modal.Click(1);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shownDatabase, "staff");
    EXPECT_TRUE(passwordHidden);
    EXPECT_EQ(dialog.m_strUserName, "mt");
    EXPECT_STREQ(dialog.m_strPassword.CStr(), "s3cret");
    EXPECT_TRUE(testsupport::IsLeftOutOfCoreDumps(dialog.m_strPassword.CStr()));
}

TEST_F(BdeLoginDlgTest, UnsetDatabaseShowsEmptyLineAndEmptyEditsGiveEmptyStrings) {
    CBdeLoginDlg dialog;
    dialog.m_strUserName = "left over";
    // Starts as a text the dialog would not show, so the check for an empty line also fails when
    // the handler has not run.
    std::string shownDatabase = "not read";
    ui::testing::ExpectModal([&](Modal& modal) {
        shownDatabase = modal.Text(1001);
        // Only the user name is cleared; the password edit stays as the dialog filled it, from a
        // member that was never assigned.
        modal.SetText(1000, "");
        modal.Click(1);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shownDatabase, "");
    EXPECT_EQ(dialog.m_strUserName, "");
    EXPECT_STREQ(dialog.m_strPassword.CStr(), "");
}

TEST_F(BdeLoginDlgTest, CancelAndEscapeLeaveTheMembers) {
    // Both ways of leaving must behave alike; each round gets a fresh dialog, and the trace names
    // the round that failed.
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        CBdeLoginDlg dialog;
        dialog.m_strUserName = "before";
        ASSERT_TRUE(dialog.m_strPassword.Assign("kept"));
        ui::testing::ExpectModal([&](Modal& modal) {
            // The typed texts differ from the members' values, so a store on cancel would show.
            modal.SetText(1000, "typed");
            modal.SetText(1007, "typed");
            if (byEscape) {
                modal.PressKey(1000, Qt::Key_Escape);
            } else {
                modal.Click(2);
            }
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.m_strUserName, "before");
        EXPECT_STREQ(dialog.m_strPassword.CStr(), "kept");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Test discovery runs the binary without the test environment; the
    // tests always run offscreen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Set before QApplication is constructed, since Qt picks its platform plugin there. A
        // value already in the environment is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
