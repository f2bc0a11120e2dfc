// Helpers shared by the administrator's tests: the fixture that runs the
// real program (theApp and its main sheet) against an engine configuration
// of its own, and small profiles over the sample staff database.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"
#include "ui/testing.h"

class CComboBox;
class CDataManager;
class CListBox;
class CMainSheet;

namespace admintest {

using ui::testing::Modal;

// Fills `model` with a small profile over the sample staff database: the
// alias, two mappings, a join, the root and one container, two tables and
// an ORDER BY expression.
void FillSampleProfile(CDataManager& model, const std::string& alias);

// The bytes `model` is stored as.
std::string StoredBytes(CDataManager& model);

// Where the screenshots of the dialogs and pages go.
std::string ScreenshotPath(const std::string& name);

// The entries of a combo box's or a list box's list, top down.
std::vector<std::string> Entries(const CComboBox& combo);
std::vector<std::string> Entries(const CListBox& list);

// Runs each test on an empty profile model, with strict test driving: a
// modal without a queued handler fails the test instead of waiting.
class AdminTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Empties theApp's model and closes its database.
    static void ResetModel();

    // Runs the program's start-up (theApp.InitInstance), dismisses the
    // splash, and runs `body` while the main sheet is showing. The body
    // ends the sheet (OK, Cancel) or leaves it to be cancelled. Returns
    // InitInstance's result.
    bool RunProgram(const std::function<void(Modal& sheet, CMainSheet& mainSheet)>& body);
    // Ends a sheet a body left open: Cancel, answering Yes when the sheet
    // asks whether to discard the profile's changes.
    static void CancelSheet(Modal& sheet, CMainSheet& mainSheet);

    // Queues the Login dialog choosing `alias` with `password`.
    static void ExpectLogin(const std::string& alias, const std::string& password = "");
    // Queues the Login dialog and cancels it.
    static void ExpectLoginCancelled();

    // New on the data-source page: the file dialog accepts `path`, the
    // Login dialog chooses `alias`.
    static void NewProfile(Modal& sheet, const std::string& path, const std::string& alias);
    // Open on the data-source page of the file at `path`; the caller queues
    // what follows the file dialog (a Login dialog, a message box).
    static void OpenProfile(Modal& sheet, const std::string& path);

    // Writes `model` as a profile file named `name` in the test's folder
    // and returns its path.
    std::string WriteProfile(const std::string& name, CDataManager& model);
    // Opens the profile `model` (whose alias must be an engine alias, so
    // no login follows) in the running sheet.
    void ShowProfile(Modal& sheet, CDataManager& model, const std::string& name = "shown.mtp");

    // Texts of the message boxes shown since SetUp.
    static std::vector<std::string> MessageTexts();

    testsupport::EngineEnvironment m_Env;
    testsupport::TempDir m_Dir;
};

}  // namespace admintest
