// What the tests of the GUI layer share: a resource module with the
// templates, strings, menus and pictures they use, a fixture that fails a
// test whose modal runs went undriven, and a dialog that hosts a template
// without running modally so that controls can be driven directly.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "resources/resources.h"
#include "ui/testing.h"
#include "ui/ui.h"

namespace uitest {

// Identifiers of the test module's resources.
enum : int {
    kLoginDialog = 129,
    kSettingsDialog = 200,
    kPageOne = 301,
    kPageTwo = 302,
    kControlsDialog = 400,
    kItemMenu = 147,
    kBitmapRoot = 151,
    kBitmapContainer = 152,
    kIconApp = 130,
    kStringQuestion = 170,
    kStringRemove = 160,
};

const res::ResourceModule& TestResources();

// The directory screenshots go to (inside the build tree).
std::string ScreenshotDir();

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// One notification or command as a host dialog saw it.
struct Seen {
    int code = 0;  // notification code, or the command's code
    UINT id = 0;
    bool command = false;
    std::string text;  // TVN_ENDLABELEDIT: the new text, "<null>" when cancelled
    LPARAM lParam = 0;
    int item = -1;
};

// A dialog on a template that is built without a modal run; notifications
// and commands are recorded, and answered from `results`.
class HostDialog : public CDialog {
public:
    explicit HostDialog(int nTemplate) : CDialog(static_cast<UINT>(nTemplate)) {}
    ~HostDialog() override;
    bool Create();

    std::vector<Seen> seen;
    std::map<int, LRESULT> results;  // by notification code
    std::function<void(NMHDR*)> onNotify;

    bool OnNotify(NMHDR* pNMHDR, LRESULT* pResult) override;
    bool OnCommand(UINT nID, UINT nCode) override;
    std::vector<int> Codes() const;
};

}  // namespace uitest
