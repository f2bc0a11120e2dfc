// Pictures of the new pages, their menus and message boxes, written into
// the build tree for a person to look at (the layout checks that need eyes:
// nothing cut off, nothing overlapping, transparent pictures).
#include <QTest>

#include <algorithm>

#include "AdminApp.h"
#include "AdminTestSupport.h"
#include "MainSheet.h"
#include "mtprof32/DataManager.h"
#include "resource.h"
#include "ui/edit.h"
#include "ui/list_ctrl.h"
#include "ui/message_box.h"
#include "ui/tree_ctrl.h"

namespace admintest {
namespace {

using ScreenshotTest = AdminTest;

// Saves the next modal's picture as `name`, then answers or closes it.
void Snap(const std::string& name, int answer = 0) {
    // The handler runs after Snap has returned, so it captures copies; references to the
    // parameters would dangle.
    ui::testing::ExpectModal([name, answer](Modal& modal) {
        EXPECT_TRUE(modal.SaveScreenshot(ScreenshotPath(name))) << name;
        // An answer of 0 means close without choosing, which suits menus. Message boxes are given
        // a button such as IDNO or IDOK.
        if (answer != 0) {
            modal.Answer(answer);
        } else {
            modal.Close();
        }
    });
}

// One long run in which the order of steps matters: questions are answered No so that the rows and
// items stay for later pictures, and the steps that damage the model come last.
TEST_F(ScreenshotTest, PagesMenusAndMessages) {
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        NewProfile(sheet, m_Dir.File("pictures.mtp"), "staff");
        ASSERT_TRUE(sheet.SelectTab(1));
        EXPECT_TRUE(sheet.SaveScreenshot(ScreenshotPath("page135_map_properties_empty")));
        ASSERT_TRUE(sheet.SelectTab(2));
        EXPECT_TRUE(sheet.SaveScreenshot(ScreenshotPath("page136_containers_empty")));

        // Fill the model and show it.
        CDataManager& model = theApp.m_DataManager;
        FillSampleProfile(model, "staff");
        // The sample's own containers are dropped so that the tree holds just the four entries
        // added next.
        model.CleanContainers();
        model.AddContainer(new CContExp(0, 0, kRootContainerName, ""));
        // The low byte of the key is the depth and the next byte numbers the items there: 0x1 and
        // 0x101 both lie directly under the root, while 0x2 is one level down, inside Sales. The
        // second argument, 1 for Managers, makes a distribution list.
        model.AddContainer(new CContExp(0x1, 0, "Sales", "departments.name = 'Sales'"));
        model.AddContainer(new CContExp(0x2, 0, "Sales East", ""));
        model.AddContainer(new CContExp(0x101, 1, "Managers", "people.grade > 3"));
        // The model was filled directly, behind the pages, so each one has to be told to read it
        // again.
        for (CAdminPage* page : mainSheet.Pages()) {
            page->RefreshFromProfile();
        }

        CContsDistListsPage& containers = mainSheet.m_ContsDistListsPage;
        containers.m_Tree.SelectItem(
            ui::testing::FindTreeItem(containers.m_Tree, "Marrowby Tessaline/Sales"));
        // Modify starts editing the selected item, and the picture is taken while the edit is
        // open.
        sheet.Click(IDC_MODIFY_ITEM);
        EXPECT_TRUE(sheet.SaveScreenshot(ScreenshotPath("page136_containers_filled_editing")));
        // Escape leaves the edit before the menus are opened.
        sheet.PressKey(0, Qt::Key_Escape);

        // The picture is queued first because the click opens the menu. Closing the menu chooses
        // nothing, so no item is added.
        Snap("menu146_add_new");
        sheet.Click(IDC_ADD_NEW_ITEM);
        ui::testing::ProcessEvents();
        Snap("menu147_item");
        ui::testing::ClickTreeItem(
            containers.m_Tree,
            ui::testing::FindTreeItem(containers.m_Tree, "Marrowby Tessaline/Sales"),
            ui::testing::MouseAction::RightClick);
        ui::testing::ProcessEvents();
        // Sales has an item inside, so its question differs from the one for Managers below. Both
        // are answered No and both stay.
        Snap("message160_remove_with_children", IDNO);
        sheet.Click(IDC_REMOVE_ITEM);
        containers.m_Tree.SelectItem(
            ui::testing::FindTreeItem(containers.m_Tree, "Marrowby Tessaline/Managers"));
        Snap("message161_remove", IDNO);
        sheet.Click(IDC_REMOVE_ITEM);

        ASSERT_TRUE(sheet.SelectTab(1));
        CMapPropertiesPage& map = mainSheet.m_MapPropertiesPage;
        EXPECT_TRUE(sheet.SaveScreenshot(ScreenshotPath("page135_map_properties_filled")));
        Snap("menu148_mapping");
        ui::testing::ClickListItem(map.m_lcMappings, 0, ui::testing::MouseAction::RightClick);
        ui::testing::ProcessEvents();
        Snap("menu149_join");
        ui::testing::ClickListItem(map.m_lcJoins, 0, ui::testing::MouseAction::RightClick);
        ui::testing::ProcessEvents();
        // The row is selected explicitly, as Remove acts on the selected row.
        map.m_lcMappings.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        Snap("message176_remove_mapping", IDNO);
        sheet.Click(IDC_REMOVE_MAPPING);
        map.m_lcJoins.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        Snap("message177_remove_join", IDNO);
        sheet.Click(IDC_REMOVE_JOIN);

        // These choices repeat a join the sample already has, people.dept_id =
        // departments.dept_id, so that OK is refused.
        ui::testing::ExpectModal([](Modal& join) {
            join.Select(IDC_LEFT_TABLE, "people");
            join.Select(IDC_LEFT_COLUMN, "dept_id");
            join.Select(IDC_RIGHT_TABLE, "departments");
            join.Select(IDC_RIGHT_COLUMN, "dept_id");
            // Queued from inside the composer's handler, since the box appears during the click on
            // OK. The composer stays open after the box and is closed by hand.
            Snap("message169_expression_defined", IDOK);
            join.Click(IDC_OK);
            join.Close();
        });
        sheet.Click(IDC_ADD_JOIN);
        ui::testing::ExpectModal([](Modal& selector) {
            selector.Click(IDC_UNUSE_ALL_TABLES);
            // Answering No returns to the selector with nothing accepted, so it too has to be
            // closed explicitly.
            Snap("message181_no_tables", IDNO);
            selector.Click(IDC_OK);
            selector.Close();
        });
        sheet.Click(IDC_CHOOSE_TABLES);

        // 182 and 155 and 170.
        theApp.m_DataManager.RemovePropFromMap(113);
        map.m_lcMappings.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        // Row 0 still shows DISPLAY_NAME, whose record has just been removed. The Yes goes to the
        // removal question, and the picture is of the error that follows.
        ui::testing::AnswerMessageBox(IDYES);
        Snap("message182_internal_error", IDOK);
        sheet.Click(IDC_REMOVE_MAPPING);
        // Sets the mark directly so that Cancel asks about unsaved changes. The No that follows
        // keeps the sheet open for the remaining steps.
        mainSheet.m_MapPropertiesPage.MarkModified();
        Snap("message170_abandon_changes", IDNO);
        sheet.Click(IDCANCEL);
        ASSERT_TRUE(sheet.SelectTab(2));
        // The keys run from 0x101 to 0xFF01, all at depth 1. Together with 0x1 for Sales they use
        // all 256 values of the second byte, so the level is full.
        for (std::uint32_t n = 1; n < 256; ++n) {
            theApp.m_DataManager.AddContainer(new CContExp((n << 8) | 1, 0, "x", ""));
        }
        // With the root selected a new container would go to depth 1, the level just filled.
        containers.m_Tree.SelectItem(containers.m_Tree.GetRootItem());
        // Two handlers are queued in the order they are needed: the menu takes the command first,
        // then the box about the full level appears.
        ui::testing::ChooseMenuCommand(ID_NEW_CONTAINER);
        Snap("message155_level_full", IDOK);
        sheet.Click(IDC_ADD_NEW_ITEM);
        ui::testing::ProcessEvents();
        // This time the question about unsaved changes is answered Yes, which lets the sheet close
        // and the program end.
        ui::testing::AnswerMessageBox(IDYES);
        sheet.Click(IDCANCEL);
    });
    // Every box: the application's name as title, the buttons and icon of
    // its kind.
    const std::pair<const char*, UINT> kinds[] = {
        {"You are about to remove the container Sales and all it has inside. Continue?",
         MB_YESNO | MB_ICONQUESTION},
        {"You are about to remove the distribution list Managers. Continue?",
         MB_YESNO | MB_ICONQUESTION},
        {"Remove mapping for DISPLAY_NAME property. Continue?", MB_YESNO | MB_ICONQUESTION},
        {"people.dept_id = departments.dept_id\nRemove this joining expression?",
         MB_YESNO | MB_ICONQUESTION},
        {"The expression is already defined.", MB_OK},
        {"No tables were selected. Continue?", MB_YESNO | MB_ICONQUESTION},
        {"Internal error detected.", MB_OK},
        {"Current profile has been modufied but not saved.\nAbandon all data?",
         MB_YESNO | MB_ICONQUESTION},
        {"Maximum number of items for this level has been reached.", MB_OK},
    };
    const auto boxes = ui::testing::MessageBoxes();
    for (const auto& [text, type] : kinds) {
        SCOPED_TRACE(text);
        // Boxes are looked up by their text, so neither their order nor extra boxes matter. If a
        // text occurs twice, the first box is checked.
        const auto found = std::find_if(boxes.begin(), boxes.end(),
                                        [&](const auto& box) { return box.strText == text; });
        // Must be fatal: the lines below use `found`, which would otherwise point past the last
        // box.
        ASSERT_NE(found, boxes.end());
        EXPECT_EQ(found->strTitle, kApplicationName);
        EXPECT_EQ(found->nType, type);
    }
}

}  // namespace
}  // namespace admintest
