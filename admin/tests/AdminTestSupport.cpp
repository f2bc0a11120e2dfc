/*
 * Drives the real program from inside its modal loops. The helpers first queue what is to happen
 * in a modal, then make the click or the InitInstance call that opens it, because that call does
 * not come back before the modal has been dealt with. SetUp and TearDown empty the model in
 * theApp, which outlives a single test, and turn modals that were unexpected or never came into
 * failures. RunProgram supplies the running sheet that the profile helpers click in.
 */
#include "AdminTestSupport.h"

#include <QElapsedTimer>
#include <QTest>

#include "AdminApp.h"
#include "MainSheet.h"
#include "ProfileFile.h"
#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"
#include "resource.h"
#include "ui/combo_box.h"
#include "ui/list_box.h"
#include "ui/message_box.h"

namespace admintest {

// Nothing is cleared first, so the caller passes an empty model to get exactly this profile.
void FillSampleProfile(CDataManager& model, const std::string& alias) {
    model.m_strDataSource = alias;
    model.m_strOrderBy = "people.surname";
    model.AddPropToMap(new CPropExp(113, 0x3001001E, "people.surname || ' ' || people.given_name"));
    model.AddPropToMap(new CPropExp(114, 0x3003001E, "people.email"));
    model.AddJoin(new CJoinExp("people.dept_id", "departments.dept_id", "="));
    model.AddContainer(new CContExp(0, 0, "All", ""));
    model.AddContainer(new CContExp(1, 0, "Sales", "departments.name = 'Sales'"));
    model.AddTable("people");
    model.AddTable("departments");
}

std::string StoredBytes(CDataManager& model) {
    CArchive archive;
    model.Serialize(archive);
    const auto& bytes = archive.GetStoredBytes();
    // The iterator range keeps zero bytes, at which a conversion from a C string would stop.
    return std::string(bytes.begin(), bytes.end());
}

std::string ScreenshotPath(const std::string& name) {
    return std::string(MT_SCREENSHOT_DIR) + "/" + name + ".png";
}

std::vector<std::string> Entries(const CComboBox& combo) {
    std::vector<std::string> entries;
    for (int i = 0; i < combo.GetCount(); ++i) {
        entries.push_back(combo.GetLBText(i));
    }
    return entries;
}

std::vector<std::string> Entries(const CListBox& list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list.GetCount(); ++i) {
        entries.push_back(list.GetText(i));
    }
    return entries;
}

void AdminTest::SetUp() {
    ResetModel();
    ui::testing::SetStrict(true);
    ui::testing::ClearHandlers();
    ui::testing::ClearMessageBoxes();
    // The result is dropped on purpose: records left from before this test must not fail it in
    // TearDown.
    ui::testing::TakeUnexpected();
}

void AdminTest::TearDown() {
    for (const std::string& modal : ui::testing::TakeUnexpected()) {
        ADD_FAILURE() << "a modal ran without a handler: " << modal;
    }
    // Counted before ClearHandlers, which would otherwise hide a handler that no modal used up.
    EXPECT_EQ(ui::testing::PendingHandlers(), 0) << "an expected modal never ran";
    ui::testing::ClearHandlers();
    ResetModel();
}

void AdminTest::ResetModel() {
    theApp.m_DataManager.CleanAllData();
    if (theApp.m_DataManager.m_Database.IsOpen()) {
        (void)theApp.m_DataManager.m_Database.Close();  // reset: closed either way
    }
}

bool AdminTest::RunProgram(const std::function<void(Modal&, CMainSheet&)>& body) {
    // The splash runs from the sheet's first show, which may come before or
    // after the sheet's own handler starts; the body waits until it is gone
    // so that the handlers it queues meet the modals they are meant for.
    bool splashDone = false;
    ui::testing::ExpectModal([&](Modal& sheet) {
        CMainSheet* mainSheet = theApp.m_pMainSheet;
        ASSERT_NE(mainSheet, nullptr);
        QElapsedTimer clock;
        clock.start();
        // qWait keeps events running, so the splash's handler can run while this one waits. The
        // limit of 10 seconds turns a missing splash into a failure instead of a hang; the ASSERT
        // leaves only this lambda, so body is skipped.
        while (!splashDone && clock.elapsed() < 10000) {
            QTest::qWait(5);
        }
        ASSERT_TRUE(splashDone) << "the splash never showed";
        body(sheet, *mainSheet);
    });
    ui::testing::ExpectModal([&](Modal& splash) {
        QTest::keyClick(splash.Widget(), Qt::Key_Space);
        // Stays false when the key did not close the splash, and the sheet's handler then runs
        // into its time limit.
        splashDone = !splash.IsOpen();
    });
    return theApp.InitInstance();
}

void AdminTest::CancelSheet(Modal& sheet, CMainSheet& mainSheet) {
    if (!sheet.IsOpen()) {
        return;
    }
    if (mainSheet.IsProfileModified()) {
        // Queued before the click, since the question appears while Cancel is being handled.
        ui::testing::AnswerMessageBox(IDYES);
    }
    sheet.Click(IDCANCEL);
}

void AdminTest::ExpectLogin(const std::string& alias, const std::string& password) {
    // Captured by value: the handler runs after this function has returned and its arguments may
    // be gone.
    ui::testing::ExpectModal([alias, password](Modal& login) {
        EXPECT_TRUE(login.Select(IDC_ALIAS_LIST, alias)) << alias;
        login.SetText(IDC_LOGIN_PASSWORD, password);
        EXPECT_TRUE(login.Click(IDC_OK));
    });
}

void AdminTest::ExpectLoginCancelled() {
    ui::testing::ExpectModal([](Modal& login) { login.Click(IDC_CANCEL); });
}

void AdminTest::NewProfile(Modal& sheet, const std::string& path, const std::string& alias) {
    ui::testing::AcceptFileDialog(path);
    ExpectLogin(alias);
    ASSERT_TRUE(sheet.Click(IDC_NEW_PROFILE));
}

void AdminTest::OpenProfile(Modal& sheet, const std::string& path) {
    ui::testing::AcceptFileDialog(path);
    ASSERT_TRUE(sheet.Click(IDC_OPEN_PROFILE));
}

std::string AdminTest::WriteProfile(const std::string& name, CDataManager& model) {
    const std::string path = m_Dir.File(name);
    std::string error;
    // EXPECT, because gtest's ASSERT macros need a void function; the path is returned even when
    // saving failed.
    EXPECT_TRUE(SaveProfileFile(path, model, error)) << error;
    return path;
}

void AdminTest::ShowProfile(Modal& sheet, CDataManager& model, const std::string& name) {
    OpenProfile(sheet, WriteProfile(name, model));
}

std::vector<std::string> AdminTest::MessageTexts() {
    std::vector<std::string> texts;
    for (const auto& box : ui::testing::MessageBoxes()) {
        texts.push_back(box.strText);
    }
    return texts;
}

}  // namespace admintest
