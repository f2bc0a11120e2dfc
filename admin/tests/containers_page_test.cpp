// The containers page on the real sheet: the tree built from a profile,
// the item commands with their enabling, renaming, removal and the model
// behind the page going missing.
#include <QTest>

#include <algorithm>

#include "AdminApp.h"
#include "AdminTestSupport.h"
#include "ContsDistListsPage.h"
#include "MainSheet.h"
#include "TestQueryDlg.h"
#include "mtprof32/DataManager.h"
#include "resource.h"
#include "ui/edit.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/tree_ctrl.h"

namespace admintest {
namespace {

using ui::testing::DumpTree;
using ui::testing::FindTreeItem;

// Drives the administrator's third page with simulated clicks, keys and menu choices, then
// compares the visible tree with the records in the model. Cases go through OnPage, which starts
// the program, loads a profile, brings the page up and cancels the sheet once the body returns.
// Replies to menus, message boxes and dialogs are queued before the action that brings them up,
// since a test cannot act while a modal window waits. The data manager in theApp is the shared
// state: tests read it, and some change it behind the page. Message texts are checked after
// OnPage, when the program has ended.
const char* const kLevelFull = "Maximum number of items for this level has been reached.";
const char* const kInternalError = "Internal error detected.";

// One record of a test profile. The low byte of the ID is the level, the next byte the number on
// that level, and the third byte the parent's number on the level above: 0x10202 is number 2 on
// level 2, below number 1 on level 1, which is 0x101. Type 0 is a container and 1 a distribution
// list. The strings are only pointed to, so their owner must stay alive while the profile is
// built.
struct Item {
    std::uint32_t id;
    std::int16_t type;
    const char* name;
    const char* condition = "";
};

// Adds the records in the order given, which is the file order the tree cases rely on. The mapped
// property matters to the Test button: a new profile, which maps nothing, has that button
// disabled. The objects are made with new and handed to the model, so nothing here deletes them.
void FillItems(CDataManager& model, const std::vector<Item>& items) {
    model.m_strDataSource = "staff";
    model.AddPropToMap(new CPropExp(113, 0x3001001E, "people.surname"));
    model.AddTable("people");
    for (const Item& item : items) {
        model.AddContainer(new CContExp(item.id, item.type, item.name, item.condition));
    }
}

class ContainersPageTest : public AdminTest {
protected:
    // Runs the program on a profile of `items` (none: a new profile) with
    // page 3 shown, then `body`; the sheet is cancelled afterwards.
    void OnPage(const std::vector<Item>* items,
                const std::function<void(Modal&, CContsDistListsPage&)>& body) {
        RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
            // Null and an empty list are different requests: null asks for a new profile, which
            // comes with a root record, while a list is put into a separate model and shown from
            // there.
            if (items == nullptr) {
                NewProfile(sheet, m_Dir.File("new.mtp"), "staff");
            } else {
                CDataManager model;
                FillItems(model, *items);
                ShowProfile(sheet, model);
            }
            // Tabs count from zero, so 2 is page 3. A failed assertion returns from this lambda,
            // which keeps the body from running against a page that is not shown.
            ASSERT_TRUE(sheet.SelectTab(2));
            body(sheet, mainSheet.m_ContsDistListsPage);
            // Reached even when the body returns early, as ItemCommands does with nothing
            // selected, because that return leaves only the body.
            CancelSheet(sheet, mainSheet);
        });
    }

    // Selects the item at `path` as a click would.
    static HTREEITEM Select(CContsDistListsPage& page, const std::string& path) {
        // A path joins the item texts from the root down with slashes: "Root/Box" is the child Box
        // of Root.
        HTREEITEM item = FindTreeItem(page.m_Tree, path);
        // The fatal assertions need a function returning void, so a failed lookup is only recorded
        // here and the selection is then set to null.
        EXPECT_NE(item, nullptr) << path;
        page.m_Tree.SelectItem(item);
        return item;
    }

    // Adds an item of `type` below the selection through the "Add New >"
    // menu and ends the name editor with Enter after typing `name` (empty:
    // the offered name is kept).
    static void AddThroughMenu(Modal& sheet, UINT command, const std::string& name = "") {
        // The choice is queued first because the click opens the menu it answers. Events are
        // processed afterwards so that the name editor is open by the time EndEditing looks for
        // it.
        ui::testing::ChooseMenuCommand(command);
        ASSERT_TRUE(sheet.Click(IDC_ADD_NEW_ITEM));
        ui::testing::ProcessEvents();
        EndEditing(sheet, name);
    }

    // Types `name` into the open name editor (unless empty) and presses
    // Enter.
    static void EndEditing(Modal& sheet, const std::string& name) {
        // The page comes from the running program's sheet, so this helper works only inside the
        // body given to OnPage.
        CContsDistListsPage& page = theApp.m_pMainSheet->m_ContsDistListsPage;
        CEdit* editor = page.m_Tree.GetEditControl();
        ASSERT_NE(editor, nullptr) << "the name editor is open";
        // An empty name means that the text on offer is kept, so this helper cannot clear a name;
        // RenameToEmptyIsStored works the editor itself for that reason.
        if (!name.empty()) {
            editor->SetWindowText(name);
        }
        sheet.PressKey(0, Qt::Key_Return);
        // Enter has to close the editor even if the name cannot be stored, as happens when the
        // record is gone from the model.
        EXPECT_FALSE(page.IsEditingLabel());
    }

    // Lists the IDs in the model's stored order, not in tree order, so a comparison shows both
    // which records exist and where new ones were put. The result is a copy and can be kept to
    // compare with a later state.
    static std::vector<std::uint32_t> Ids() {
        std::vector<std::uint32_t> ids;
        for (const CContExp* record : theApp.m_DataManager.m_Containers) {
            ids.push_back(record->m_ulContainerId);
        }
        return ids;
    }
};

// The root can be added to but not removed, and the button, the popup entry and the Delete key
// have to agree on that. The empty message list at the end shows that Delete does not even ask.
TEST_F(ContainersPageTest, NewProfileShowsOneBoldRootThatCannotBeRemoved) {
    OnPage(nullptr, [&](Modal& sheet, CContsDistListsPage& page) {
        // DumpTree gives one line per item, indented by two spaces a level: the text, the image in
        // brackets (0 root, 1 container, 2 distribution list), the item data in hex, then the
        // states that apply.
        EXPECT_EQ(DumpTree(page.m_Tree), "Marrowby Tessaline [0] #0 bold selected\n");
        EXPECT_FALSE(sheet.IsEnabled(IDC_REMOVE_ITEM));
        EXPECT_TRUE(sheet.IsEnabled(IDC_ADD_NEW_ITEM));
        EXPECT_EQ(page.m_pItemPopup->GetMenuState(ID_REMOVE_ITEM, MF_BYCOMMAND) & MF_GRAYED,
                  MF_GRAYED);
        EXPECT_EQ(sheet.Text(IDC_CONDITION_LABEL), "Container Search Condition");
        EXPECT_FALSE(sheet.IsEnabled(IDC_TEST)) << "a new profile maps nothing";
        // Delete on the root does nothing.
        sheet.PressKey(IDC_CONTAINER_TREE, Qt::Key_Delete);
        EXPECT_EQ(page.m_Tree.GetCount(), 1);
    });
    EXPECT_TRUE(MessageTexts().empty());
}

// A number is taken for the whole level, whatever the parent. On level 1, A gets number 0 (0x1)
// and B number 1 (0x101). B1 is the first on level 2 and gets number 0 below parent 1, so 0x10002.
// A1 must then take number 1 below parent 0, which makes 0x102 and not 0x2. An ID names its parent
// by number alone, so with two items numbered 0 on level 2 a level-3 record could not tell them
// apart.
TEST_F(ContainersPageTest, NumbersAreSharedByTheWholeLevel) {
    OnPage(nullptr, [&](Modal& sheet, CContsDistListsPage& page) {
        AddThroughMenu(sheet, ID_NEW_CONTAINER, "A");
        Select(page, "Marrowby Tessaline");
        AddThroughMenu(sheet, ID_NEW_CONTAINER, "B");
        // B became the selection when it was added, so B1 goes below it without a call to Select.
        AddThroughMenu(sheet, ID_NEW_CONTAINER, "B1");
        Select(page, "Marrowby Tessaline/A");
        AddThroughMenu(sheet, ID_NEW_DISTLIST, "A1");
        EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{0, 0x1, 0x101, 0x10002, 0x102}));
        EXPECT_EQ(DumpTree(page.m_Tree),
                  "Marrowby Tessaline [0] #0 bold\n"
                  "  A [1] #1\n"
                  "    A1 [2] #102 selected\n"
                  "  B [1] #101\n"
                  "    B1 [1] #10002\n");
        EXPECT_TRUE(page.m_bModified);
        // A distribution list holds nothing.
        EXPECT_FALSE(sheet.IsEnabled(IDC_ADD_NEW_ITEM));
        EXPECT_EQ(page.m_pItemPopup->GetMenuState(ID_NEW_CONTAINER, MF_BYCOMMAND) & MF_GRAYED,
                  MF_GRAYED);
        EXPECT_EQ(page.m_pItemPopup->GetMenuState(ID_NEW_DISTLIST, MF_BYCOMMAND) & MF_GRAYED,
                  MF_GRAYED);
        EXPECT_EQ(sheet.Text(IDC_CONDITION_LABEL), "Distribution List Search Condition");
    });
}

// Records going in and the DumpTree text expected back. The name becomes part of the test's name,
// so it must be unique and hold no blanks or punctuation.
struct TreeCase {
    const char* name;
    std::vector<Item> items;
    const char* tree;
};

class TreeFromProfile : public ContainersPageTest, public testing::WithParamInterface<TreeCase> {};

// The selection is part of the compared text, so the rebuild must bring back not only the same
// items but also the selected root.
TEST_P(TreeFromProfile, ShowsTheRecordsThatHaveTheirParents) {
    const TreeCase& c = GetParam();
    OnPage(&c.items, [&](Modal&, CContsDistListsPage& page) {
        EXPECT_EQ(DumpTree(page.m_Tree), c.tree);
        // A second fill never duplicates.
        page.RebuildTree();
        EXPECT_EQ(DumpTree(page.m_Tree), c.tree);
    });
}

// In Sorted, 0x10102 and 0x10202 both carry parent number 1, so y and x hang below a (0x101) and
// stay in record order. Z comes before a because its byte is 0x5A against 0x61. In NoRootRecord
// the single record lends its name to a root item with data 0 and appears once more below it under
// its own ID.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeFromProfile,
    testing::Values(
        // The root's children sorted (containers first, byte order), deeper
        // levels in file order.
        TreeCase{"Sorted",
                 {{0, 0, "Root"},
                  {0x1, 1, "b list"},
                  {0x101, 0, "a"},
                  {0x201, 0, "Z"},
                  {0x10102, 0, "y"},
                  {0x10202, 0, "x"}},
                 "Root [0] #0 bold selected\n"
                 "  Z [1] #201\n"
                 "  a [1] #101\n"
                 "    y [1] #10102\n"
                 "    x [1] #10202\n"
                 "  b list [2] #1\n"},
        // 0x30202 names parent number 3 at level 1, which does not exist;
        // 0x100 is a second record on the root's level.
        TreeCase{"OrphansAndLevelZero",
                 {{0, 0, "Root"}, {0x1, 0, "A"}, {0x30202, 0, "orphan"}, {0x100, 0, "level0"}},
                 "Root [0] #0 bold selected\n"
                 "  A [1] #1\n"},
        // The root is the record with ID 0, wherever it stands.
        TreeCase{"RootNotFirst",
                 {{0x1, 0, "First"}, {0, 0, "Root"}},
                 "Root [0] #0 bold selected\n"
                 "  First [1] #1\n"},
        TreeCase{"NoRootRecord",
                 {{0x1, 0, "Only"}},
                 "Only [0] #0 bold selected\n"
                 "  Only [1] #1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The level has one byte in the ID, so 255 is the deepest. A container there still has its Add New
// button working, but a child would need level 256, and the command is refused with a message
// instead.
TEST_F(ContainersPageTest, TheDeepestLevelOpensAndHoldsNoChildren) {
    // A chain 0x01, 0x02, ..., 0xFF: each item number 0 below number 0.
    std::vector<Item> items{{0, 0, "Root"}};
    // Item holds only a pointer to its name. All names are made before the first c_str() is taken,
    // because a push_back that moves the strings could leave the earlier pointers dangling.
    std::vector<std::string> names;
    for (std::uint32_t level = 1; level <= 255; ++level) {
        names.push_back("L" + std::to_string(level));
    }
    for (std::uint32_t level = 1; level <= 255; ++level) {
        items.push_back({level, 0, names[level - 1].c_str()});
    }
    OnPage(&items, [&](Modal& sheet, CContsDistListsPage& page) {
        // The root and one item for each of the 255 levels.
        EXPECT_EQ(page.m_Tree.GetCount(), 256);
        HTREEITEM last = page.m_Tree.GetRootItem();
        while (page.m_Tree.GetChildItem(last) != nullptr) {
            last = page.m_Tree.GetChildItem(last);
        }
        EXPECT_EQ(page.m_Tree.GetItemData(last), 0xFFu);
        page.m_Tree.SelectItem(last);
        // Two replies are needed for one click: the menu choice, then OK for the message that the
        // refused command shows.
        ui::testing::ChooseMenuCommand(ID_NEW_CONTAINER);
        ui::testing::AnswerMessageBox(IDOK);
        sheet.Click(IDC_ADD_NEW_ITEM);
        ui::testing::ProcessEvents();
        EXPECT_EQ(page.m_Tree.GetCount(), 256);
        EXPECT_EQ(theApp.m_DataManager.m_Containers.GetSize(), 256);
        EXPECT_FALSE(page.m_bModified);
    });
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kLevelFull});
}

// Level 1 has all its numbers taken, from 0 (0x1) to 255 (0xFF01), and number 256 would not fit in
// its byte. The root is selected when the profile opens, so the new list is meant for the full
// level. With the root the model holds 257 records, before and after.
TEST_F(ContainersPageTest, AFullLevelRefusesTheNewItem) {
    std::vector<Item> items{{0, 0, "Root"}};
    std::vector<std::string> names;
    for (std::uint32_t number = 0; number < 256; ++number) {
        names.push_back(std::to_string(number));
    }
    for (std::uint32_t number = 0; number < 256; ++number) {
        items.push_back({(number << 8) | 1, 0, names[number].c_str()});
    }
    OnPage(&items, [&](Modal& sheet, CContsDistListsPage& page) {
        const std::string before = DumpTree(page.m_Tree);
        ui::testing::ChooseMenuCommand(ID_NEW_DISTLIST);
        ui::testing::AnswerMessageBox(IDOK);
        sheet.Click(IDC_ADD_NEW_ITEM);
        ui::testing::ProcessEvents();
        EXPECT_EQ(DumpTree(page.m_Tree), before);
        EXPECT_EQ(theApp.m_DataManager.m_Containers.GetSize(), 257);
        EXPECT_FALSE(page.m_bModified);
    });
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kLevelFull});
}

TEST_F(ContainersPageTest, ANewItemAdoptsNoOrphans) {
    // 0x2 (level 2, number 0) names parent number 0 on level 1, which is
    // free: a new level-1 item numbered 0 would adopt it.
    const std::vector<Item> items{{0, 0, "Root"}, {0x2, 0, "orphan"}};
    OnPage(&items, [&](Modal& sheet, CContsDistListsPage& page) {
        AddThroughMenu(sheet, ID_NEW_CONTAINER, "New");
        // Number 0 is unused on level 1 but passed over, so New gets number 1 and the ID 0x101.
        // The orphan's record stays in the model although the tree does not show it.
        EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{0, 0x2, 0x101}));
        // Rebuilding makes the items anew from the records, which is when an orphan that had
        // gained a parent would appear.
        page.RebuildTree();
        EXPECT_EQ(DumpTree(page.m_Tree),
                  "Root [0] #0 bold selected\n"
                  "  New [1] #101\n");
    });
}

TEST_F(ContainersPageTest, NoRecordsGiveAnEmptyTreeWithTheCommandsOff) {
    OnPage(nullptr, [&](Modal& sheet, CContsDistListsPage& page) {
        // Takes the new profile's root record out of the model directly; the rebuild that follows
        // brings the page into line with it.
        theApp.m_DataManager.CleanContainers();
        page.RebuildTree();
        EXPECT_EQ(DumpTree(page.m_Tree), "");
        for (int id : {IDC_ADD_NEW_ITEM, IDC_MODIFY_ITEM, IDC_REMOVE_ITEM, IDC_EDIT_CONDITION}) {
            EXPECT_FALSE(sheet.IsEnabled(id)) << id;
        }
        // Commands that need an item do nothing without one.
        for (UINT command : {ID_NEW_CONTAINER, ID_NEW_DISTLIST, ID_MODIFY_ITEM, ID_REMOVE_ITEM,
                             ID_ITEM_EXPRESSION, ID_TEST_ITEM}) {
            // The commands are sent straight to the page because the buttons for them are
            // disabled. The empty message list at the end shows that a missing selection is not
            // reported as an error.
            page.SendCommand(command);
        }
        EXPECT_TRUE(theApp.m_DataManager.m_Containers.empty());
        EXPECT_FALSE(page.IsEditingLabel());
    });
    EXPECT_TRUE(MessageTexts().empty());
}

// The name to type and the whole tree expected afterwards. The typed text must not be empty, since
// EndEditing would then keep the old name.
struct RenameCase {
    const char* name;
    const char* typed;
    const char* tree;
};

class Rename : public ContainersPageTest, public testing::WithParamInterface<RenameCase> {};

// The siblings start as M, b, List. A renamed item is sorted in again by kind first and bytes
// second, so Zed (0x5A) stays before b (0x62), z (0x7A) moves behind it, and List stays last as
// the only distribution list.
TEST_P(Rename, MovesTheItemAmongItsSiblings) {
    const std::vector<Item> items{
        {0, 0, "Root"}, {0x1, 0, "M"}, {0x101, 1, "List"}, {0x201, 0, "b"}};
    OnPage(&items, [&](Modal& sheet, CContsDistListsPage& page) {
        Select(page, "Root/M");
        sheet.PressKey(IDC_CONTAINER_TREE, Qt::Key_F2);
        EXPECT_TRUE(page.IsEditingLabel());
        EndEditing(sheet, GetParam().typed);
        EXPECT_EQ(DumpTree(page.m_Tree), GetParam().tree);
        std::int16_t type = 0;
        std::string name;
        std::string condition;
        // The record is looked up under its old ID: a rename changes the name and the position in
        // the tree, never the number.
        ASSERT_TRUE(theApp.m_DataManager.GetContainerData(0x1, type, name, condition));
        EXPECT_EQ(name, GetParam().typed);
        EXPECT_TRUE(page.m_bModified);
    });
}

// Percent shows that a name is not used as a format string, since %s must come through as typed.
// NonAscii starts with byte 0xC3, which sorts after b (0x62) only if bytes compare as unsigned; as
// a signed char it would be negative and come first.
INSTANTIATE_TEST_SUITE_P(Cases, Rename,
                         testing::Values(RenameCase{"UpperBeforeLower", "Zed",
                                                    "Root [0] #0 bold\n"
                                                    "  Zed [1] #1 selected\n"
                                                    "  b [1] #201\n"
                                                    "  List [2] #101\n"},
                                         RenameCase{"LowerAfterUpper", "z",
                                                    "Root [0] #0 bold\n"
                                                    "  b [1] #201\n"
                                                    "  z [1] #1 selected\n"
                                                    "  List [2] #101\n"},
                                         RenameCase{"Percent", "%s",
                                                    "Root [0] #0 bold\n"
                                                    "  %s [1] #1 selected\n"
                                                    "  b [1] #201\n"
                                                    "  List [2] #101\n"},
                                         RenameCase{"NonAscii", "\xC3\x84rzte",
                                                    "Root [0] #0 bold\n"
                                                    "  b [1] #201\n"
                                                    "  \xC3\x84rzte [1] #1 selected\n"
                                                    "  List [2] #101\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContainersPageTest, RenameToEmptyIsStored) {
    const std::vector<Item> items{{0, 0, "Root"}, {0x1, 0, "M"}};
    OnPage(&items, [&](Modal& sheet, CContsDistListsPage& page) {
        Select(page, "Root/M");
        sheet.Click(IDC_MODIFY_ITEM);
        CEdit* editor = page.m_Tree.GetEditControl();
        ASSERT_NE(editor, nullptr);
        editor->SetWindowText("");
        sheet.PressKey(0, Qt::Key_Return);
        EXPECT_EQ(theApp.m_DataManager.m_Containers[1]->m_strName, "");
        // Of the three spaces before [1], two are the indent and the third separates the empty
        // name from the image.
        EXPECT_EQ(DumpTree(page.m_Tree), "Root [0] #0 bold\n   [1] #1 selected\n");
    });
}

// East (0x2) names parent number 0 on level 1, which is Sales, so the question about Sales
// mentions its contents. Board is a distribution list without children and gets the shorter
// question. Button, Delete key and popup menu are each used once to start a removal.
TEST_F(ContainersPageTest, RemoveAsksByKindAndChildren) {
    const std::vector<Item> items{
        {0, 0, "Root"}, {0x1, 0, "Sales"}, {0x2, 1, "East"}, {0x101, 1, "Board"}};
    OnPage(&items, [&](Modal& sheet, CContsDistListsPage& page) {
        Select(page, "Root/Sales");
        ui::testing::AnswerMessageBox(IDNO);
        sheet.Click(IDC_REMOVE_ITEM);
        EXPECT_EQ(page.m_Tree.GetCount(), 4);
        EXPECT_FALSE(page.m_bModified);

        ui::testing::AnswerMessageBox(IDYES);
        sheet.PressKey(IDC_CONTAINER_TREE, Qt::Key_Delete);
        // East goes together with Sales, which leaves the root and Board.
        EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{0, 0x101}));
        EXPECT_TRUE(page.m_bModified);

        Select(page, "Root/Board");
        ui::testing::ChooseMenuCommand(ID_REMOVE_ITEM);
        ui::testing::AnswerMessageBox(IDYES);
        ui::testing::ClickTreeItem(page.m_Tree, FindTreeItem(page.m_Tree, "Root/Board"),
                                   ui::testing::MouseAction::RightClick);
        ui::testing::ProcessEvents();
        EXPECT_EQ(Ids(), std::vector<std::uint32_t>{0});
    });
    const auto boxes = ui::testing::MessageBoxes();
    // Fatal, because the checks below index the first three boxes.
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].strText,
              "You are about to remove the container Sales and all it has inside. Continue?");
    EXPECT_EQ(boxes[0].strTitle, "Marrowby Tessaline Administrator");
    EXPECT_EQ(boxes[0].nType, MB_YESNO | MB_ICONQUESTION);
    // The button with No and the Delete key with Yes must ask the same question.
    EXPECT_EQ(boxes[1].strText, boxes[0].strText);
    EXPECT_EQ(boxes[2].strText, "You are about to remove the distribution list Board. Continue?");
}

TEST_F(ContainersPageTest, RightClickOffItemsShowsNothing) {
    const std::vector<Item> items{{0, 0, "Root"}, {0x1, 0, "A"}};
    OnPage(&items, [&](Modal&, CContsDistListsPage& page) {
        const std::string before = DumpTree(page.m_Tree);
        CRect client;
        page.m_Tree.GetClientRect(&client);
        // Five pixels in from the lower right corner is clear of the two items at the top of the
        // tree. No menu choice is queued, since no menu is expected.
        ui::testing::ClickAt(page.m_Tree, CPoint(client.right - 5, client.bottom - 5),
                             ui::testing::MouseAction::RightClick);
        ui::testing::ProcessEvents();
        EXPECT_EQ(DumpTree(page.m_Tree), before);
    });
}

TEST_F(ContainersPageTest, ModelGoneBehindThePageIsAnInternalError) {
    const std::vector<Item> items{{0, 0, "Root"}, {0x1, 0, "Gone"}, {0x2, 0, "Child"}};
    OnPage(&items, [&](Modal& sheet, CContsDistListsPage& page) {
        Select(page, "Root/Gone");
        // Only the model loses the record. The tree still shows Gone and keeps it selected, so the
        // commands look for an ID that is no longer there.
        theApp.m_DataManager.RemoveContainer(0x1);
        const std::vector<std::uint32_t> ids = Ids();
        // Rename, Expression, Test, Remove: each reports and changes nothing.
        sheet.PressKey(IDC_CONTAINER_TREE, Qt::Key_F2);
        // F2 opens the editor without complaint; the error comes when Enter tries to store the
        // name, so its reply is queued before EndEditing.
        ui::testing::AnswerMessageBox(IDOK);
        EndEditing(sheet, "New name");
        for (int button : {IDC_EDIT_CONDITION, IDC_TEST, IDC_REMOVE_ITEM}) {
            ui::testing::AnswerMessageBox(IDOK);
            sheet.Click(button);
        }
        EXPECT_EQ(Ids(), ids);
        // The tree must keep the old text, because the model did not take the new one.
        EXPECT_EQ(page.m_Tree.GetItemText(FindTreeItem(page.m_Tree, "Root/Gone")), "Gone");
        EXPECT_FALSE(page.m_bModified);
    });
    const std::vector<std::string> texts = MessageTexts();
    // One error for the rename and one for each of the three buttons.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kInternalError), 4);
}

// Top (0x1) holds A (0x2) and B (0x102), and A holds A1 (0x3). Records go one at a time, children
// before their parent, so the stop at B comes after A1 and A and before Top. The page counts as
// modified although the command failed, because two records are really gone.
TEST_F(ContainersPageTest, APartWayRemovalMarksThePageAndLeavesTreeAndModelAgreeing) {
    const std::vector<Item> items{
        {0, 0, "Root"}, {0x1, 0, "Top"}, {0x2, 0, "A"}, {0x102, 0, "B"}, {0x3, 1, "A1"}};
    OnPage(&items, [&](Modal& sheet, CContsDistListsPage& page) {
        Select(page, "Root/Top");
        // B's record goes behind the page: A1 and A are removed, then B is
        // missing.
        theApp.m_DataManager.RemoveContainer(0x102);
        // Replies are used in the order queued: Yes for the question, then OK for the error at B.
        ui::testing::AnswerMessageBox(IDYES);
        ui::testing::AnswerMessageBox(IDOK);
        sheet.Click(IDC_REMOVE_ITEM);
        EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{0, 0x1}));
        EXPECT_EQ(DumpTree(page.m_Tree),
                  "Root [0] #0 bold\n"
                  "  Top [1] #1 selected\n"
                  "    B [1] #102\n");
        EXPECT_TRUE(page.m_bModified);
    });
    const std::vector<std::string> texts = MessageTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kInternalError), 1);
}

}  // namespace
}  // namespace admintest

namespace admintest {
namespace {

// What the page allows for one kind of selection. The modify flag stands for both the rename
// button and the expression button, which are enabled together.
struct TargetCase {
    const char* name;
    const char* path;  // null: nothing selected
    bool addNew;
    bool remove;
    bool modify;
    const char* label;
};

class ItemCommands : public ContainersPageTest, public testing::WithParamInterface<TargetCase> {};

// Enabling and graying per selected item, and what Expression (OK and
// Cancel), a double click and Test do on it.
TEST_P(ItemCommands, FollowTheSelectedItem) {
    const TargetCase& c = GetParam();
    const std::vector<Item> items{
        {0, 0, "Root"}, {0x1, 0, "Box", "a = 1"}, {0x101, 1, "List", "b = 2"}};
    OnPage(&items, [&](Modal& sheet, CContsDistListsPage& page) {
        HTREEITEM item = c.path ? Select(page, c.path) : nullptr;
        // Opening a profile selects the root, so the case without an item has to clear the
        // selection itself.
        if (item == nullptr) {
            page.m_Tree.SelectItem(nullptr);
        }
        EXPECT_EQ(sheet.IsEnabled(IDC_ADD_NEW_ITEM), c.addNew);
        EXPECT_EQ(sheet.IsEnabled(IDC_REMOVE_ITEM), c.remove);
        EXPECT_EQ(sheet.IsEnabled(IDC_MODIFY_ITEM), c.modify);
        EXPECT_EQ(sheet.IsEnabled(IDC_EDIT_CONDITION), c.modify);
        EXPECT_EQ(sheet.Text(IDC_CONDITION_LABEL), c.label);
        auto grayed = [&](UINT id) {
            return (page.m_pItemPopup->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0;
        };
        EXPECT_EQ(grayed(ID_NEW_CONTAINER), !c.addNew);
        EXPECT_EQ(grayed(ID_NEW_DISTLIST), !c.addNew);
        EXPECT_EQ(grayed(ID_REMOVE_ITEM), !c.remove);
        EXPECT_FALSE(grayed(ID_TEST_ITEM)) << "Test is never grayed";
        if (item == nullptr) {
            for (UINT command :
                 {ID_ITEM_EXPRESSION, ID_TEST_ITEM, ID_MODIFY_ITEM, ID_REMOVE_ITEM}) {
                page.SendCommand(command);
            }
            EXPECT_FALSE(page.m_bModified);
            return;
        }
        const auto id = static_cast<std::uint32_t>(page.m_Tree.GetItemData(item));
        // Finds the record again at each call, so every check reads the model's present text and
        // not one remembered from before a dialog.
        auto condition = [&] {
            return theApp.m_DataManager.m_Containers[theApp.m_DataManager.FindContainer(id)]
                ->m_strCondition;
        };
        const std::string before = condition();
        // Cancel is tried with altered text first, to show that the composer's edits reach the
        // model only through OK.
        ui::testing::ExpectModal([&](Modal& composer) {
            EXPECT_EQ(composer.Text(IDC_EXPRESSION), before);
            composer.SetText(IDC_EXPRESSION, "changed");
            composer.Click(IDC_CANCEL);
        });
        sheet.Click(IDC_EDIT_CONDITION);
        EXPECT_EQ(condition(), before);
        EXPECT_FALSE(page.m_bModified);

        // A double click opens the composer and leaves the item expanded.
        ui::testing::ExpectModal([](Modal& composer) {
            composer.SetText(IDC_EXPRESSION, "  x = 'y'  ");
            composer.Click(IDC_OK);
        });
        ui::testing::ClickTreeItem(page.m_Tree, item, ui::testing::MouseAction::DoubleClick);
        ui::testing::ProcessEvents();
        // The blanks around the typed text are gone, while the quotes and the blanks inside it are
        // kept.
        EXPECT_EQ(condition(), "x = 'y'");
        EXPECT_EQ(sheet.Text(IDC_ITEM_CONDITION), "x = 'y'");
        EXPECT_TRUE(page.m_bModified);
        // The state read is the root's, whichever item was clicked. It tells most in the Root
        // case, where a double click would by default collapse the item.
        EXPECT_NE(page.m_Tree.GetItemState(page.m_Tree.GetRootItem(), TVIS_EXPANDED), 0u);

        // A value that is no ID in this profile, so the comparison at the end fails if the Test
        // dialog never opens.
        std::uint32_t tested = 0xFFFFFFFF;
        ui::testing::ChooseMenuCommand(ID_TEST_ITEM);
        ui::testing::ExpectModal([&](Modal& test) {
            tested = static_cast<CTestQueryDlg*>(test.Dialog())->m_ulContainerId;
            test.Click(IDC_OK);
        });
        ui::testing::ClickTreeItem(page.m_Tree, item, ui::testing::MouseAction::RightClick);
        ui::testing::ProcessEvents();
        EXPECT_EQ(tested, id);
    });
}

INSTANTIATE_TEST_SUITE_P(Targets, ItemCommands,
                         testing::Values(TargetCase{"Root", "Root", true, false, true,
                                                    "Container Search Condition"},
                                         TargetCase{"Container", "Root/Box", true, true, true,
                                                    "Container Search Condition"},
                                         TargetCase{"List", "Root/List", false, true, true,
                                                    "Distribution List Search Condition"},
                                         TargetCase{"Nothing", nullptr, false, false, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace admintest
