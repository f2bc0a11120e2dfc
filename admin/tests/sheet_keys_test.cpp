// The keyboard on the real sheet: the first control of each page has the
// focus, Tab follows the template, F2, Delete, the Menu key and Shift+F10
// in the tree and both lists, mnemonics of the active page only, and the
// sheet while a name is edited in place.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <filesystem>

#include "AdminApp.h"
#include "AdminTestSupport.h"
#include "MainSheet.h"
#include "ProfileFile.h"
#include "mtprof32/DataManager.h"
#include "resource.h"
#include "ui/edit.h"
#include "ui/list_ctrl.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/tree_ctrl.h"

namespace admintest {
namespace {

namespace fs = std::filesystem;

class SheetKeysTest : public AdminTest {
protected:
    void OnProfile(const std::function<void(Modal&, CMainSheet&)>& body) {
        RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
            CDataManager model;
            FillSampleProfile(model, "staff");
            ShowProfile(sheet, model);
            body(sheet, mainSheet);
            CancelSheet(sheet, mainSheet);
        });
    }

    static QWidget* Focused() { return QApplication::focusWidget(); }
};

TEST_F(SheetKeysTest, EachPageFocusesItsFirstControlAndTabFollowsTheTemplate) {
    OnProfile([&](Modal& sheet, CMainSheet&) {
        ui::testing::ProcessEvents();
        EXPECT_EQ(Focused(), sheet.Control(IDC_PROFILE_PATH));
        struct Page {
            int index;
            std::vector<int> order;
        };
        for (const Page& page :
             {Page{1,
                   {IDC_MAPPING_LIST, IDC_ADD_MAPPING, IDC_MODIFY_MAPPING, IDC_REMOVE_MAPPING,
                    IDC_TABLES_FIELD, IDC_CHOOSE_TABLES, IDC_ORDER_BY_FIELD, IDC_EDIT_ORDER_BY,
                    IDC_JOIN_LIST, IDC_ADD_JOIN, IDC_REMOVE_JOIN, IDC_TEST}},
              Page{2,
                   {IDC_CONTAINER_TREE, IDC_ADD_NEW_ITEM, IDC_MODIFY_ITEM, IDC_REMOVE_ITEM,
                    IDC_EDIT_CONDITION, IDC_ITEM_CONDITION, IDC_TEST}}}) {
            SCOPED_TRACE(page.index);
            ASSERT_TRUE(sheet.SelectTab(page.index));
            ui::testing::ProcessEvents();
            EXPECT_EQ(Focused(), sheet.Control(page.order.front()));
            for (std::size_t i = 1; i < page.order.size(); ++i) {
                QWidget* expected = sheet.Control(page.order[i]);
                if (!expected->isEnabled()) {
                    continue;
                }
                QTest::keyClick(Focused(), Qt::Key_Tab);
                EXPECT_EQ(Focused(), expected) << "control " << page.order[i];
            }
            // After the page come the sheet's buttons.
            QTest::keyClick(Focused(), Qt::Key_Tab);
            EXPECT_EQ(Focused(), sheet.Control(IDOK));
        }
    });
}

struct MenuKeyCase {
    const char* name;
    int page;
    int control;
    bool select;  // an item selected first
    UINT firstCommand;
};

class MenuKeys : public SheetKeysTest, public testing::WithParamInterface<MenuKeyCase> {};

// The Menu key and Shift+F10 open the control's popup at the selected
// item, or near the control's top left corner without a selection.
TEST_P(MenuKeys, OpenTheControlsPopup) {
    const MenuKeyCase& c = GetParam();
    OnProfile([&](Modal& sheet, CMainSheet&) {
        ASSERT_TRUE(sheet.SelectTab(c.page));
        CWnd* control = sheet.ActivePage()->GetDlgItem(c.control);
        // The tree and the join list share an identifier.
        const bool tree = c.page == 2;
        ASSERT_NE(control, nullptr);
        if (tree) {
            auto* items = static_cast<CTreeCtrl*>(control);
            items->SelectItem(c.select ? items->GetChildItem(items->GetRootItem()) : nullptr);
        } else {
            auto* list = static_cast<CListCtrl*>(control);
            if (c.select) {
                list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
            }
        }
        // Where the popup should open, in screen coordinates.
        CPoint expected;
        if (!c.select) {
            CRect client;
            sheet.ActivePage()->GetClientRect(&client);
            sheet.ActivePage()->ClientToScreen(&client);
            expected = CPoint(client.left + 5, client.top + 5);
        } else if (tree) {
            auto* items = static_cast<CTreeCtrl*>(control);
            CRect rect;
            items->GetItemRect(items->GetSelectedItem(), &rect, true);
            expected = CPoint(rect.left, rect.bottom);
            items->ClientToScreen(&expected);
        } else {
            auto* list = static_cast<CListCtrl*>(control);
            CRect rect;
            list->GetItemRect(0, &rect, LVIR_LABEL);
            expected = CPoint(rect.left, rect.bottom);
            list->ClientToScreen(&expected);
        }
        for (const auto& [key, modifiers] :
             {std::pair<int, int>{Qt::Key_Menu, 0}, {Qt::Key_F10, Qt::ShiftModifier}}) {
            SCOPED_TRACE(key);
            std::vector<ui::testing::MenuEntry> entries;
            QPoint shownAt;
            ui::testing::ExpectModal([&](Modal& menu) {
                entries = menu.MenuEntries();
                shownAt = menu.Widget()->pos();
                menu.Close();
            });
            EXPECT_TRUE(sheet.PressKey(c.control, key, modifiers));
            ASSERT_FALSE(entries.empty());
            EXPECT_EQ(entries.front().nID, c.firstCommand);
            if (c.select) {
                // Where the page asked for it (the menu itself may move to
                // stay on the screen).
                const CPoint asked = tree ? static_cast<CContsTreeCtrl*>(control)->m_ptRButton
                                          : static_cast<CPopupListCtrl*>(control)->m_ptRButton;
                EXPECT_EQ(asked, expected);
            } else {
                EXPECT_EQ(shownAt, QPoint(expected.x, expected.y));
            }
        }
        // F10 alone opens nothing.
        sheet.PressKey(c.control, Qt::Key_F10);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuKeys,
    testing::Values(MenuKeyCase{"TreeSelected", 2, IDC_CONTAINER_TREE, true, ID_NEW_CONTAINER},
                    MenuKeyCase{"TreeNothing", 2, IDC_CONTAINER_TREE, false, ID_NEW_CONTAINER},
                    MenuKeyCase{"MappingsSelected", 1, IDC_MAPPING_LIST, true, ID_MODIFY_MAPPING},
                    MenuKeyCase{"MappingsNothing", 1, IDC_MAPPING_LIST, false, ID_MODIFY_MAPPING},
                    MenuKeyCase{"JoinsSelected", 1, IDC_JOIN_LIST, true, ID_REMOVE_JOIN},
                    MenuKeyCase{"JoinsNothing", 1, IDC_JOIN_LIST, false, ID_REMOVE_JOIN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SheetKeysTest, F2AndDeleteInBothLists) {
    OnProfile([&](Modal& sheet, CMainSheet& mainSheet) {
        CMapPropertiesPage& page = mainSheet.m_MapPropertiesPage;
        ASSERT_TRUE(sheet.SelectTab(1));
        page.m_lcMappings.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        ui::testing::ExpectModal([](Modal& composer) {
            EXPECT_EQ(composer.Title(), "Property Composer");
            composer.Click(IDC_CANCEL);
        });
        sheet.PressKey(IDC_MAPPING_LIST, Qt::Key_F2);
        ui::testing::AnswerMessageBox(IDYES);
        sheet.PressKey(IDC_MAPPING_LIST, Qt::Key_Delete);
        EXPECT_EQ(page.m_lcMappings.GetItemCount(), 1);
        page.m_lcJoins.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        ui::testing::AnswerMessageBox(IDYES);
        sheet.PressKey(IDC_JOIN_LIST, Qt::Key_Delete);
        EXPECT_EQ(page.m_lcJoins.GetItemCount(), 0);
        EXPECT_TRUE(theApp.m_DataManager.m_Joins.empty());
    });
}

TEST_F(SheetKeysTest, MnemonicsReachOnlyTheActivePage) {
    OnProfile([&](Modal& sheet, CMainSheet& mainSheet) {
        ASSERT_TRUE(sheet.SelectTab(2));
        mainSheet.m_ContsDistListsPage.m_Tree.SelectItem(
            mainSheet.m_ContsDistListsPage.m_Tree.GetRootItem());
        // Alt+E is "&Expression ..." here, and nothing on page 2.
        ui::testing::ExpectModal([](Modal& composer) {
            EXPECT_EQ(composer.Title(), "Container Composer");
            composer.Click(IDC_CANCEL);
        });
        // A mnemonic clicks its button after a short animation.
        QTest::keyClick(sheet.Widget()->windowHandle(), Qt::Key_E, Qt::AltModifier);
        QTest::qWait(200);
        // Alt+O is "&Order By ..." on page 2 only: nothing opens here.
        QTest::keyClick(sheet.Widget()->windowHandle(), Qt::Key_O, Qt::AltModifier);
        QTest::qWait(200);
        ASSERT_TRUE(sheet.SelectTab(1));
        ui::testing::ExpectModal([](Modal& composer) {
            EXPECT_EQ(composer.Title(), "Ordering Composer");
            composer.Click(IDC_CANCEL);
        });
        QTest::keyClick(sheet.Widget()->windowHandle(), Qt::Key_O, Qt::AltModifier);
        QTest::qWait(200);
    });
}

// While a name is edited in place the sheet neither closes nor lets the
// profile go; each way of ending the edit clears the flag.
TEST_F(SheetKeysTest, TheSheetWhileANameIsEdited) {
    const std::string path = m_Dir.File("edited.mtp");
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        CDataManager model;
        FillSampleProfile(model, "staff");
        ShowProfile(sheet, model, "edited.mtp");
        CContsDistListsPage& page = mainSheet.m_ContsDistListsPage;
        ASSERT_TRUE(sheet.SelectTab(2));
        auto edit = [&](const std::string& text) {
            page.m_Tree.SelectItem(page.m_Tree.GetChildItem(page.m_Tree.GetRootItem()));
            sheet.Click(IDC_MODIFY_ITEM);
            CEdit* editor = page.m_Tree.GetEditControl();
            ASSERT_NE(editor, nullptr);
            editor->SetWindowText(text);
            EXPECT_TRUE(page.IsEditingLabel());
        };
        auto name = [] { return theApp.m_DataManager.m_Containers[1]->m_strName; };

        edit("Refused");
        sheet.Click(IDOK);
        sheet.Click(IDCANCEL);
        sheet.Widget()->close();
        EXPECT_TRUE(sheet.IsOpen());
        EXPECT_FALSE(fs::exists(path) && mainSheet.IsProfileModified());
        EXPECT_TRUE(page.IsEditingLabel());
        EXPECT_FALSE(mainSheet.QueryAbandonChanges());
        // New and Open are refused before any file dialog.
        page.m_Tree.GetEditControl();  // still editing
        mainSheet.m_DataSrcPage.OnNewProfile();
        mainSheet.m_DataSrcPage.OnOpenProfile();

        // Escape cancels: nothing renamed.
        sheet.PressKey(0, Qt::Key_Escape);
        EXPECT_FALSE(page.IsEditingLabel());
        EXPECT_EQ(name(), "Sales");
        EXPECT_TRUE(sheet.IsOpen());

        // Enter ends with the text and presses no button.
        edit("Entered");
        sheet.PressKey(0, Qt::Key_Return);
        EXPECT_FALSE(page.IsEditingLabel());
        EXPECT_EQ(name(), "Entered");
        EXPECT_TRUE(sheet.IsOpen());

        // A tab change ends the edit with the text.
        edit("Tabbed");
        ASSERT_TRUE(sheet.SelectTab(1));
        ui::testing::ProcessEvents();
        EXPECT_FALSE(page.IsEditingLabel());
        EXPECT_EQ(name(), "Tabbed");
        ASSERT_TRUE(sheet.SelectTab(2));

        // A real click on OK ends the edit first, then saves and closes.
        edit("Clicked");
        QWidget* ok = sheet.Control(IDOK);
        const QPoint centre = ok->rect().center();
        QTest::mousePress(ok, Qt::LeftButton, {}, centre);
        ui::testing::ProcessEvents();
        EXPECT_FALSE(page.IsEditingLabel());
        QTest::mouseRelease(ok, Qt::LeftButton, {}, centre);
        ui::testing::ProcessEvents();
        EXPECT_FALSE(sheet.IsOpen());
    });
    EXPECT_TRUE(MessageTexts().empty()) << "nothing was asked";
    CDataManager saved;
    std::string error;
    ASSERT_EQ(LoadProfileFile(path, saved, error), ProfileReadResult::kRead) << error;
    EXPECT_EQ(saved.m_Containers[1]->m_strName, "Clicked");
}

}  // namespace
}  // namespace admintest
