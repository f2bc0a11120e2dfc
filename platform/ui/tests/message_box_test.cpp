// Message boxes and the file dialogs.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <filesystem>
#include <fstream>

#include <pwd.h>
#include <unistd.h>

#include "ui_test_support.h"

namespace {

using ui::testing::Modal;
using uitest::UiTest;

// Supplies the application name that message boxes use as their title when no caption is given.
// Each test creates its own instance before it shows a box.
class App : public CWinApp {
public:
    App() : CWinApp("Marrowby Tessaline Administrator") {}
};

using MessageBoxTest = UiTest;

TEST_F(MessageBoxTest, BoxesCarryTheApplicationNameTheStringAndTheAnswer) {
    App app;
    // One call and its outcome: the style flags, the button the handler presses, which must also
    // be the return value, and the full set of buttons the box may show.
    struct Case {
        UINT nType;
        int nAnswer;
        std::vector<int> buttons;
    };
    const Case cases[] = {
        {MB_YESNO | MB_ICONQUESTION, IDYES, {IDYES, IDNO}},
        {MB_YESNO | MB_ICONQUESTION, IDNO, {IDYES, IDNO}},
        {MB_OK | MB_ICONINFORMATION, IDOK, {IDOK}},
        {MB_OK, IDOK, {IDOK}},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL, {IDOK, IDCANCEL}},
        {MB_YESNOCANCEL | MB_ICONHAND, IDCANCEL, {IDYES, IDNO, IDCANCEL}},
    };
    for (const Case& c : cases) {
        // The recorded boxes add up across calls, so they are cleared each round; otherwise the
        // size check of 1 below would fail from the second case on.
        ui::testing::ClearMessageBoxes();
        std::vector<int> present;
        std::string title;
        std::string text;
        bool icon = false;
        ui::testing::ExpectModal([&](Modal& m) {
            // Probes all four ids rather than just the expected ones, so a surplus button is
            // caught as well as a missing one. Control gives null for an id the box does not have.
            for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
                if (m.Control(id)) {
                    present.push_back(id);
                }
            }
            std::sort(present.begin(), present.end());
            title = m.Title();
            text = m.Box()->strText;
            icon = m.Widget()->findChild<QLabel*>("mtui_box_icon") != nullptr;
            m.Answer(c.nAnswer);
        });
        EXPECT_EQ(AfxMessageBox(uitest::kStringQuestion, c.nType), c.nAnswer);
        std::vector<int> expected = c.buttons;
        // Both lists are sorted, so the comparison is about which buttons exist and not about
        // their order on screen or in the table.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(present, expected) << c.nType;
        EXPECT_EQ(title, "Marrowby Tessaline Administrator");
        EXPECT_EQ(text, "Current profile has been modufied but not saved.\nAbandon all data?");
        // The mask leaves only the icon bits of the style. MB_OK alone leaves 0 and must show no
        // icon label, while MB_OK with MB_ICONINFORMATION leaves a nonzero value and must show
        // one.
        EXPECT_EQ(icon, (c.nType & MB_ICONMASK) != 0) << c.nType;
        // The record is read after the box has closed, because only then does it hold the result
        // next to the style.
        const auto boxes = ui::testing::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].nType, c.nType);
        EXPECT_EQ(boxes[0].nResult, c.nAnswer);
    }
}

// A short message never cuts the title: the box is at least as wide as the
// title's text, and a long message widens it further.
TEST_F(MessageBoxTest, BoxIsWideEnoughForItsWholeTitle) {
    App app;
    struct Case {
        const char* text;
        const char* caption;  // "" for the application name
    };
    const Case cases[] = {
        {"x", ""},
        {"Done.", "Configuration Error"},
        {"No.", "A caption that is much longer than any of the messages shown below it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        int width = 0;
        int titleWidth = 0;
        ui::testing::ExpectModal([&](Modal& m) {
            width = m.Widget()->width();
            // Measured with the box's own font metrics, so the limit follows whatever font the
            // test machine uses instead of a fixed pixel count.
            titleWidth = m.Widget()->fontMetrics().horizontalAdvance(m.Widget()->windowTitle());
            m.Answer(IDOK);
        });
        EXPECT_EQ(ShowMessageBox(nullptr, c.text, c.caption, MB_OK), IDOK);
        // Guards the next check: with an empty title, or a handler that never ran, the width would
        // be 0 and any box would pass.
        EXPECT_GT(titleWidth, 0);
        EXPECT_GE(width, titleWidth);
    }
    // The second part keeps the application title fixed and varies only the message, so the
    // difference in width can come only from the text.
    int shortWidth = 0;
    int longWidth = 0;
    ui::testing::ExpectModal([&](Modal& m) {
        shortWidth = m.Widget()->width();
        m.Answer(IDOK);
    });
    AfxMessageBox("x", MB_OK);
    ui::testing::ExpectModal([&](Modal& m) {
        longWidth = m.Widget()->width();
        m.Answer(IDOK);
    });
    AfxMessageBox(std::string(200, 'w'), MB_OK);
    EXPECT_GT(longWidth, shortWidth);
}

TEST_F(MessageBoxTest, EscapeAnswersTheSafeButtonOfEachSet) {
    App app;
    // Sets with a Cancel button answer IDCANCEL. MB_YESNO has none and falls back to IDNO, and a
    // lone OK button can only answer IDOK.
    const std::pair<UINT, int> cases[] = {
        {MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO}, {MB_YESNOCANCEL, IDCANCEL}};
    for (const auto& [type, expected] : cases) {
        ui::testing::ExpectModal([](Modal& m) { m.Close(); });
        EXPECT_EQ(AfxMessageBox("text", type), expected) << type;
    }
}

TEST_F(MessageBoxTest, FormattingFillsConversionsInOrderAndNeverReadsArgumentsAsFormats) {
    struct Case {
        std::string format;
        // An initializer_list does not own its strings. The arrays behind it live as long as the
        // table because each case is initialised in place with braces; a Case built elsewhere and
        // copied in would be left pointing at dead strings.
        std::initializer_list<std::string> args;
        std::string expected;
    };
    // Arguments are text and are inserted as they are, so "%s%d" passed for "%s" comes out
    // unchanged. A conversion without an argument becomes empty, as in "one and ". Flags, width
    // and length modifiers are accepted but have no effect: "%-5d|%ld" with 7 and 8 gives "7|8",
    // without padding. A doubled percent sign gives one, and "50% off" with no arguments stays as
    // it is.
    const Case cases[] = {
        {"You are about to remove the %s. Continue?",
         {"container Sales"},
         "You are about to remove the container Sales. Continue?"},
        {"Number of rows displayed: %d", {"25"}, "Number of rows displayed: 25"},
        {"%s\nRemove this joining expression?",
         {"T.A = T.B"},
         "T.A = T.B\nRemove this joining expression?"},
        {"100%% of %s", {"%s%d"}, "100% of %s%d"},
        {"%s and %s", {"one"}, "one and "},
        {"%-5d|%ld", {"7", "8"}, "7|8"},
        {"50% off", {}, "50% off"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AfxFormat(c.format, c.args), c.expected) << c.format;
    }
    // Does the lookup and the formatting in one call: the format comes from the string resource
    // with this id.
    EXPECT_EQ(AfxFormatString(uitest::kStringRemove, {"container Sales"}),
              "You are about to remove the container Sales and all it has inside. Continue?");
}

TEST_F(MessageBoxTest, StringsComeFromTheProgramFirstThenFromAddedModules) {
    res::ResourceModule library("library");
    // Uses an id the program already defines. The lookup below must still give the program's text,
    // which begins with "Current", so an added module can supply new strings but not replace
    // existing ones.
    library.AddString(uitest::kStringQuestion, "shadowed");
    library.AddString(5000, "from the library");
    AfxAddResourceModule(&library);
    bool found = false;
    EXPECT_EQ(AfxLoadString(5000, &found), "from the library");
    EXPECT_TRUE(found);
    EXPECT_EQ(AfxLoadString(uitest::kStringQuestion).substr(0, 7), "Current");
    // A missing string comes back empty, just as an empty resource would; the found flag is what
    // tells the two apart.
    EXPECT_EQ(AfxLoadString(5001, &found), "");
    EXPECT_FALSE(found);
    // The module is registered by address and lives on this stack frame, so it has to be removed
    // before the test ends. The last lookup confirms that its strings went with it.
    AfxRemoveResourceModule(&library);
    EXPECT_EQ(AfxLoadString(5000), "");
}

TEST(FileFilterTest, ParsesTheFrameworkNotation) {
    struct Case {
        std::string filter;
        std::vector<FileFilter> expected;
    };
    // The text is read as pairs of description and patterns separated by bars, and an empty field
    // ends the list. "A|*.a||B|*.b||" therefore yields only A, and "Empty||Text|*.txt||" yields
    // nothing, because the patterns of its first pair are empty. A description without patterns is
    // dropped. Patterns are split at semicolons and lose surrounding spaces, so "*.h; *.cpp" gives
    // "*.h" and "*.cpp".
    const Case cases[] = {
        {"Marrowby Tessaline Profiles (*.mtp)|*.mtp|All Files (*.*)|*.*||",
         {{"Marrowby Tessaline Profiles (*.mtp)", {"*.mtp"}}, {"All Files (*.*)", {"*.*"}}}},
        {"Sources|*.c;*.h; *.cpp|", {{"Sources", {"*.c", "*.h", "*.cpp"}}}},
        {"Only a description||", {}},
        {"Empty||Text|*.txt||", {}},
        {"Dangling|", {}},
        {"", {}},
        {"A|*.a||B|*.b||", {{"A", {"*.a"}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseFileFilter(c.filter), c.expected) << c.filter;
    }
}

class FileDialogTest : public UiTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        UiTest::SetUp();
        // One folder per test: ctest runs the tests of this fixture in
        // parallel processes.
        dir = std::filesystem::path(uitest::ScreenshotDir()) / "file_dialog" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A file left by an earlier run, such as old.mtp, would change which prompts appear, so
        // each test starts with an empty folder.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    const char* kFilter = "Marrowby Tessaline Profiles (*.mtp)|*.mtp|All Files (*.*)|*.*||";
};

TEST_F(FileDialogTest, SaveAddsTheDefaultExtensionOnlyToANameWithout) {
    // Any extension counts, not just the default one: "addrbook.qvp" is kept although the default
    // is mtp. Only "sales", which has none, gets ".mtp" added.
    const std::pair<std::string, std::string> cases[] = {
        {"sales", "sales.mtp"}, {"addrbook.qvp", "addrbook.qvp"}, {"a.b.mtp", "a.b.mtp"}};
    for (const auto& [typed, expected] : cases) {
        CFileDialog dlg(false, "mtp", "addrbook.qvp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        kFilter);
        // The title is set through the m_ofn structure after construction, so it has to be in
        // place before DoModal.
        dlg.m_ofn.lpstrTitle = "Create New Profile";
        std::string title;
        ui::testing::ExpectModal([&](Modal& m) {
            title = m.Title();
            m.AcceptFile((dir / typed).string());
        });
        ASSERT_EQ(dlg.DoModal(), IDOK) << typed;
        EXPECT_EQ(title, "Create New Profile");
        EXPECT_EQ(dlg.GetPathName(), (dir / expected).string());
        EXPECT_EQ(dlg.GetFileName(), expected);
    }
}

TEST_F(FileDialogTest, OverwritePromptReopensOnNoAndAcceptsOnYes) {
    std::ofstream((dir / "old.mtp").string()) << "x";
    CFileDialog dlg(false, "mtp", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    dlg.m_ofn.lpstrTitle = "Save Profile As";
    // The four answers are used in the order they are queued: file, box, file, box. The first name
    // has no extension and becomes old.mtp before the existence check, so it already raises the
    // prompt. No brings the dialog back for the second name, and Yes accepts it.
    ui::testing::AcceptFileDialog((dir / "old").string());
    ui::testing::AnswerMessageBox(IDNO);
    ui::testing::AcceptFileDialog((dir / "old.mtp").string());
    ui::testing::AnswerMessageBox(IDYES);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), (dir / "old.mtp").string());
    const auto boxes = ui::testing::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].strText,
              (dir / "old.mtp").string() + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(boxes[0].strTitle, "Save Profile As");
    EXPECT_EQ(boxes[0].nType, MB_YESNO | MB_ICONEXCLAMATION);
}

TEST_F(FileDialogTest, OpenWithMustExistRefusesAMissingFileAndCancelEndsIt) {
    CFileDialog dlg(true, "mtp", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kFilter);
    // The missing file leads to a message box, and answering that returns to the dialog instead of
    // ending it. The queued cancel is what finally closes it, leaving the path name empty.
    ui::testing::AcceptFileDialog((dir / "missing.mtp").string());
    ui::testing::AnswerMessageBox(IDOK);
    ui::testing::CancelFileDialog();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    const auto boxes = ui::testing::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].strText,
              (dir / "missing.mtp").string() +
                  "\nFile not found.\nPlease verify the correct file name was given.");
    EXPECT_EQ(dlg.GetPathName(), "");

    std::ofstream((dir / "here.mtp").string()) << "x";
    CFileDialog again(true, "mtp", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kFilter);
    ui::testing::AcceptFileDialog((dir / "here").string());
    ASSERT_EQ(again.DoModal(), IDOK) << "the default extension applies before the check";
    EXPECT_EQ(again.GetPathName(), (dir / "here.mtp").string());
}

// Every test process has a home of its own: what the dialog remembers (its
// history of folders) never reaches the user's configuration.
TEST_F(FileDialogTest, HistoryStaysInTheTestProcesssOwnHome) {
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(home, nullptr);
    ASSERT_NE(config, nullptr);
    // The account database gives the user's real home whatever HOME says, which makes it a
    // meaningful value to compare with.
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_NE(std::filesystem::path(home), std::filesystem::path(account->pw_dir));
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // configuration path begins with the home path.
    EXPECT_EQ(std::string(config).rfind(home, 0), 0u) << config;

    // The dialog has to be accepted, not cancelled, so that there is a visited folder to remember.
    CFileDialog dlg(false, "mtp", nullptr, OFN_HIDEREADONLY, kFilter);
    ui::testing::AcceptFileDialog((dir / "remembered.mtp").string());
    ASSERT_EQ(dlg.DoModal(), IDOK);
    const std::filesystem::path history = std::filesystem::path(config) / "QtProject.conf";
    ASSERT_TRUE(std::filesystem::exists(history));
    std::ifstream in(history);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The folder is named after this test, so finding its name in the settings file shows that
    // this dialog's history was written there.
    EXPECT_NE(saved.find(dir.filename().string()), std::string::npos) << saved;
}

// Each pattern shows once, whether or not the description already names it.
TEST_F(FileDialogTest, TheDialogShowsEachPatternOnce) {
    struct Case {
        const char* filter;
        QStringList shown;
    };
    // Patterns are appended in parentheses unless the description already ends with the same list.
    // "(plain)" is not a pattern list and "(*.mtp)" lacks "*.bak", so both get a second pair of
    // parentheses. A matching list written with semicolons is shown with spaces.
    const Case cases[] = {
        {kFilter, {"Marrowby Tessaline Profiles (*.mtp)", "All Files (*.*)"}},
        {"Sources|*.c;*.h||", {"Sources (*.c *.h)"}},
        {"Sources (*.c;*.h)|*.c;*.h||", {"Sources (*.c *.h)"}},
        {"Text (plain)|*.txt||", {"Text (plain) (*.txt)"}},
        {"Profiles (*.mtp)|*.mtp;*.bak||", {"Profiles (*.mtp) (*.mtp *.bak)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        CFileDialog dlg(true, "mtp", nullptr, OFN_HIDEREADONLY, c.filter);
        QStringList filters;
        QStringList offered;
        ui::testing::ExpectModal([&](Modal& m) {
            filters = qobject_cast<QFileDialog*>(m.Widget())->nameFilters();
            // The combo box is looked up by its object name inside Qt's dialog. If it is not
            // found, offered stays empty and the comparison below fails rather than passing
            // unnoticed.
            if (auto* types = m.Widget()->findChild<QComboBox*>("fileTypeCombo")) {
                for (int i = 0; i < types->count(); ++i) {
                    offered << types->itemText(i);
                }
            }
            m.Close();
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(filters, c.shown);
        EXPECT_EQ(offered, c.shown) << "the file-type list the user sees";
    }
}

}  // namespace
