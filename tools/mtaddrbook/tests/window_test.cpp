// The address-book window over the real provider and the sample profile,
// on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "addressbookwindow.h"
#include "contentsmodel.h"
#include "mapi/mapitags.h"
#include "mapi/profile.h"
#include "modaldriver.h"
#include "mtadbk32/tags.h"
#include "testsupport/testsupport.h"

namespace {

// Each test gets its own profile in a temporary directory, with the service configured from the
// sample file, and a window already showing the first container.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before ProfileAdmin and the address book are created, since neither is given a path
        // here.
        setenv("MT_MAPI_PROFILES", m_dir.File("profiles").c_str(), 1);
        setenv("MT_MAPI_SERVICES", MT_REGISTRY_PATH, 1);
        mapi::ProfileAdmin admin;
        ASSERT_EQ(admin.CreateProfile("p"), S_OK);
        MAPIUID uid{};
        ASSERT_EQ(admin.CreateMsgService("p", "MTAB", 0, 0, &uid), S_OK);
        SPropValue file{};
        file.ulPropTag = mtadbk::PR_CONFIG_FILE;
        // A named string, because lpszA wants a writable pointer and the text must live until
        // ConfigureMsgService returns.
        std::string path = MT_SAMPLE_DIR "/staff.mtp";
        file.Value.lpszA = path.data();
        ASSERT_EQ(admin.ConfigureMsgService("p", uid, 0, 0, 1, &file), S_OK)
            << mapi::ProfileAdmin::LastError();
        auto book = std::make_unique<mtab::AddressBook>();
        // The result holds a value only on failure.
        ASSERT_FALSE(book->Open("p").has_value());
        m_window = std::make_unique<mtaddrbook::AddressBookWindow>(std::move(book));
        m_window->show();
        ::mkdir(MTADDRBOOK_SCREENSHOT_DIR, 0755);
    }
    // The window and its address book go while the engine environment and the temporary directory
    // still exist.
    void TearDown() override { m_window.reset(); }

    // Reads through data(), as the view does, so the windowed reading is tested along with the
    // order.
    std::vector<std::string> ModelNames() {
        std::vector<std::string> names;
        mtaddrbook::ContentsModel* model = m_window->Model();
        for (int row = 0; row < model->rowCount(); ++row) {
            names.push_back(model->data(model->index(row, 0)).toString().toStdString());
        }
        return names;
    }
    // selectedRows() gives the index in column 0, the name.
    std::string SelectedName() {
        QModelIndexList rows = m_window->Members()->selectionModel()->selectedRows();
        return rows.isEmpty() ? std::string() : rows.front().data().toString().toStdString();
    }

    testsupport::TempDir m_dir;
    testsupport::EngineEnvironment m_engine;
    std::unique_ptr<mtaddrbook::AddressBookWindow> m_window;
};

TEST_F(WindowTest, DropDownIsTheHierarchyAndAContainerListsItsMembers) {
    QComboBox* containers = m_window->Containers();
    std::vector<std::string> items;
    for (int i = 0; i < containers->count(); ++i) {
        items.push_back(containers->itemText(i).toStdString());
    }
    // The indent is part of the item's text: two spaces per level, four for "Sales Paris" at depth
    // 2.
    EXPECT_EQ(items, (std::vector<std::string>{"Marrowby Tessaline", "  Management", "  Sales",
                                               "    Sales Paris", "  Engineering", "  Support",
                                               "  Finance", "  Contractors"}));
    // Index 2 is "Sales". The signal reaches ShowContainer directly, so the new model is in place
    // when the call returns.
    containers->setCurrentIndex(2);
    EXPECT_EQ(ModelNames(),
              (std::vector<std::string>{"Calloway Priya", "Delacroix Jean-Luc", "Müller Anja",
                                        "Okafor Chinedu", "Rossi Marco", "Underwood Hazel"}));
    EXPECT_EQ(m_window->LastError(), "");
    m_window->grab().save(MTADDRBOOK_SCREENSHOT_DIR "/sales.png");
}

TEST_F(WindowTest, TypingANameSelectsTheFirstRowAtOrAfterItIgnoringCase) {
    ASSERT_EQ(m_window->Model()->rowCount(), 25);  // the root: everybody
    // One key at a time: the selection is searched again after "c", "ca" and "cal".
    QTest::keyClicks(m_window->TypeName(), "cal");
    EXPECT_EQ(SelectedName(), "Calloway Priya");
    // clear() raises no textEdited, so the previous row stays selected until the next key.
    m_window->TypeName()->clear();
    // Capitals find the mixed-case name, and the part after the space narrows the search within
    // the same surname.
    QTest::keyClicks(m_window->TypeName(), "NOVAK T");
    EXPECT_EQ(SelectedName(), "Novak Tomáš");
    m_window->TypeName()->clear();
    // "O'Sullivan" sorts before "ob" (the apostrophe before letters).
    QTest::keyClicks(m_window->TypeName(), "ob");
    // "Okafor" is the first name not before "ob", since "k" follows "b".
    EXPECT_EQ(SelectedName(), "Okafor Chinedu");
    m_window->grab().save(MTADDRBOOK_SCREENSHOT_DIR "/typed.png");
}

TEST_F(WindowTest, DetailsShowsTheThreePagesOfTheSelectedMember) {
    QTest::keyClicks(m_window->TypeName(), "cal");
    QStringList tabs;
    // Registered first, because ShowDetails doesn't return until the modal sheet is closed, which
    // this handler does. Afterwards tabs holds the titles it collected.
    mtaddrbooktest::ExpectSheet(&tabs, MTADDRBOOK_SCREENSHOT_DIR "/details.png");
    m_window->ShowDetails();
    EXPECT_EQ(m_window->LastError(), "");
    EXPECT_EQ(tabs, (QStringList{"General", "Company", "Person"}));
}

}  // namespace
