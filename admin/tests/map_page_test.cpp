// The map page on the real sheet: mappings through the Property Composer,
// joins through the Joining Composer, sorting, the Tables and Order by
// fields, the Test buttons and the model going missing behind the page.
#include <QTest>

#include <algorithm>

#include "AdminApp.h"
#include "AdminTestSupport.h"
#include "MainSheet.h"
#include "MapPropertiesPage.h"
#include "mtprof32/DataManager.h"
#include "resource.h"
#include "ui/list_ctrl.h"
#include "ui/menu.h"
#include "ui/message_box.h"

namespace admintest {
namespace {

using ui::testing::ClickListHeader;
using ui::testing::DumpList;

// Counted after the run in ModelGoneBehindThePageKeepsTheRows, where three operations must each
// raise this box once.
const char* const kInternalError = "Internal error detected.";

// Each test passes a body to OnPage, which checks the live page and theApp while the program runs.
// Message boxes are recorded, so their texts are checked after OnPage returns.
class MapPageTest : public AdminTest {
protected:
    // Runs the program on `model` (null: a new profile) with page 2 shown.
    void OnPage(CDataManager* model, const std::function<void(Modal&, CMapPropertiesPage&)>& body) {
        // A failed ASSERT in this lambda leaves only the lambda, so if the tab cannot be shown
        // both the body and the cancel are skipped. A failed ASSERT inside `body` leaves only the
        // body, and the sheet is still cancelled.
        RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
            if (model == nullptr) {
                NewProfile(sheet, m_Dir.File("new.mtp"), "staff");
            } else {
                ShowProfile(sheet, *model);
            }
            // Tabs are counted from 0, so index 1 is page 2.
            ASSERT_TRUE(sheet.SelectTab(1));
            body(sheet, mainSheet.m_MapPropertiesPage);
            CancelSheet(sheet, mainSheet);
        });
    }

    // Add through the Property Composer: property `name`, rule `rule`.
    static void AddMapping(Modal& sheet, const std::string& name, const std::string& rule) {
        // The handler is queued before the click because the composer opens while the click is
        // being handled. It holds its own copies of `name` and `rule`.
        ui::testing::ExpectModal([=](Modal& composer) {
            EXPECT_TRUE(composer.Select(IDC_PROPERTY, name)) << name;
            composer.SetText(IDC_EXPRESSION, rule);
            composer.Click(IDC_OK);
        });
        EXPECT_TRUE(sheet.Click(IDC_ADD_MAPPING));
    }

    static void SelectRow(CListCtrl& list, int row) {
        // The third argument is the mask: only the selected and focused bits change, and both are
        // switched on.
        list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
};

TEST_F(MapPageTest, AnEmptyProfileShowsEmptyListsAndBothTestButtonsOff) {
    OnPage(nullptr, [&](Modal& sheet, CMapPropertiesPage& page) {
        EXPECT_EQ(page.m_lcMappings.GetItemCount(), 0);
        EXPECT_EQ(page.m_lcJoins.GetItemCount(), 0);
        EXPECT_EQ(sheet.Text(IDC_TABLES_FIELD), "");
        EXPECT_EQ(sheet.Text(IDC_ORDER_BY_FIELD), "");
        EXPECT_FALSE(sheet.IsEnabled(IDC_TEST));
        EXPECT_EQ(page.m_lcMappings.GetColumnHeading(0), "Address Book Property");
        EXPECT_EQ(page.m_lcMappings.GetColumnWidth(1), 297);
        EXPECT_EQ(page.m_lcJoins.GetColumnFormat(1), LVCFMT_CENTER);
    });
}

TEST_F(MapPageTest, AddTrimsModifyKeepsBlanksAndTheTestButtonsFollow) {
    OnPage(nullptr, [&](Modal& sheet, CMapPropertiesPage& page) {
        CMainSheet& mainSheet = *theApp.m_pMainSheet;
        // Page 3 has no window yet: only this page's button follows.
        AddMapping(sheet, "DISPLAY_NAME", "  people.surname \r\n");
        // The blanks and the line break typed around the rule are gone from the row. Modify,
        // further down, keeps them.
        EXPECT_EQ(DumpList(page.m_lcMappings), "DISPLAY_NAME | people.surname\n");
        EXPECT_TRUE(sheet.IsEnabled(IDC_TEST));
        EXPECT_TRUE(page.m_bModified);
        EXPECT_EQ(theApp.m_DataManager.m_PropsMap[0]->m_ulPropTag, 0x3001001Eu);

        ASSERT_TRUE(sheet.SelectTab(2));
        EXPECT_TRUE(sheet.IsEnabled(IDC_TEST)) << "page 3 built with one mapping";
        ASSERT_TRUE(sheet.SelectTab(1));

        SelectRow(page.m_lcMappings, 0);
        ui::testing::ExpectModal([](Modal& composer) {
            // Modify changes the rule only; the property of an existing mapping is fixed, so its
            // control is disabled.
            EXPECT_FALSE(composer.IsEnabled(IDC_PROPERTY));
            composer.SetText(IDC_EXPRESSION, " people.given_name ");
            composer.Click(IDC_OK);
        });
        sheet.Click(IDC_MODIFY_MAPPING);
        // DumpList puts one space after the bar and the untrimmed rule brings another, hence two
        // spaces before the name and one after it.
        EXPECT_EQ(DumpList(page.m_lcMappings), "DISPLAY_NAME |  people.given_name \n");
        std::string rule;
        // 113 is the identifier of DISPLAY_NAME. Reading the model as well as the row shows that
        // both received the same untrimmed text.
        theApp.m_DataManager.GetPropExp(113, rule);
        EXPECT_EQ(rule, " people.given_name ");

        // Removing the last mapping turns both buttons off.
        ui::testing::AnswerMessageBox(IDYES);
        sheet.Click(IDC_REMOVE_MAPPING);
        EXPECT_EQ(page.m_lcMappings.GetItemCount(), 0);
        EXPECT_FALSE(sheet.IsEnabled(IDC_TEST));
        // Page 2 is the one shown here, so page 3's button is reached through its own member. It
        // has a window by now because the tab was selected earlier.
        EXPECT_FALSE(mainSheet.m_ContsDistListsPage.m_btnTest.IsWindowEnabled());
    });
    const auto boxes = ui::testing::MessageBoxes();
    // Only the first box is examined, so boxes raised later, while the sheet is being cancelled,
    // do not disturb the check.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].strText, "Remove mapping for DISPLAY_NAME property. Continue?");
    EXPECT_EQ(boxes[0].nType, MB_YESNO | MB_ICONQUESTION);
}

// The expected order follows byte values: an empty text first, then 'Z' (0x5A), '_' (0x5F) and 'a'
// (0x61). A comparison that ignores case would put Z after a and b.
TEST_F(MapPageTest, SortingIsByteWiseOnEveryColumnAndModifyDoesNotResort) {
    CDataManager model;
    model.m_strDataSource = "staff";
    model.AddPropToMap(new CPropExp(137, 0x3A11001E, "b"));  // PERSON_NAME1
    model.AddPropToMap(new CPropExp(113, 0x3001001E, "Z"));  // DISPLAY_NAME
    model.AddPropToMap(new CPropExp(100, 0x1234001E, "a"));  // no name
    model.AddPropToMap(new CPropExp(139, 0x4321001E, "_"));  // no name
    model.AddJoin(new CJoinExp("t.b", "u.a", "<"));
    model.AddJoin(new CJoinExp("t.Z", "u.c", "="));
    model.AddJoin(new CJoinExp("t.a", "u.b", ">="));
    OnPage(&model, [&](Modal& sheet, CMapPropertiesPage& page) {
        // The page opens sorted by property name. The two unnamed rows tie on an empty name and
        // stay in the order they were added, so a comes before _ although its byte is larger.
        EXPECT_EQ(DumpList(page.m_lcMappings), " | a\n | _\nDISPLAY_NAME | Z\nPERSON_NAME1 | b\n");
        EXPECT_TRUE(ClickListHeader(page.m_lcMappings, 1));
        EXPECT_EQ(DumpList(page.m_lcMappings), "DISPLAY_NAME | Z\n | _\n | a\nPERSON_NAME1 | b\n");
        // A Modify keeps the order even when the rule moves it.
        SelectRow(page.m_lcMappings, 0);
        ui::testing::ExpectModal([](Modal& composer) {
            composer.SetText(IDC_EXPRESSION, "zz");
            composer.Click(IDC_OK);
        });
        sheet.Click(IDC_MODIFY_MAPPING);
        EXPECT_EQ(DumpList(page.m_lcMappings), "DISPLAY_NAME | zz\n | _\n | a\nPERSON_NAME1 | b\n");
        // A second click on the same header sorts upwards again instead of reversing: _, a, b, zz.
        // It also brings the modified row to its place at the end.
        EXPECT_TRUE(ClickListHeader(page.m_lcMappings, 1));
        EXPECT_EQ(DumpList(page.m_lcMappings), " | _\n | a\nPERSON_NAME1 | b\nDISPLAY_NAME | zz\n");

        // The joins open sorted by their left side, where Z (0x5A) comes before a (0x61).
        EXPECT_EQ(DumpList(page.m_lcJoins), "t.Z | = | u.c\nt.a | >= | u.b\nt.b | < | u.a\n");
        // Column 1 sorts the operators by byte: < is 0x3C, = is 0x3D and > is 0x3E. Column 2 is
        // clicked twice with the same expected text, because a repeated click must not reverse the
        // order.
        for (const auto& [column, expected] :
             {std::pair<int, const char*>{1, "t.b | < | u.a\nt.Z | = | u.c\nt.a | >= | u.b\n"},
              {2, "t.b | < | u.a\nt.a | >= | u.b\nt.Z | = | u.c\n"},
              {2, "t.b | < | u.a\nt.a | >= | u.b\nt.Z | = | u.c\n"}}) {
            EXPECT_TRUE(ClickListHeader(page.m_lcJoins, column)) << column;
            EXPECT_EQ(DumpList(page.m_lcJoins), expected) << column;
        }
        // Join keys still name their records after the sorts and a removal.
        SelectRow(page.m_lcJoins, 1);
        ui::testing::AnswerMessageBox(IDYES);
        sheet.Click(IDC_REMOVE_JOIN);
        EXPECT_EQ(DumpList(page.m_lcJoins), "t.b | < | u.a\nt.Z | = | u.c\n");
        ASSERT_EQ(theApp.m_DataManager.m_Joins.GetSize(), 2);
        for (int row = 0; row < 2; ++row) {
            // The item data is a key, not a position in m_Joins, so it must go through
            // FindJoinEntry. The check after it stops a negative result from being used as an
            // index.
            const int index = theApp.m_DataManager.FindJoinEntry(page.m_lcJoins.GetItemData(row));
            ASSERT_GE(index, 0);
            EXPECT_EQ(theApp.m_DataManager.m_Joins[index]->m_strLeft,
                      page.m_lcJoins.GetItemText(row, 0));
        }
    });
    // The unnamed identifiers keep their tags.
    EXPECT_EQ(theApp.m_DataManager.m_PropsMap[2]->m_ulPropTag, 0x1234001Eu);
    const auto boxes = ui::testing::MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].strText, "t.a >= u.b\nRemove this joining expression?");
}

TEST_F(MapPageTest, AnUnchangedOrderByNeitherMarksNorRefreshes) {
    CDataManager model;
    FillSampleProfile(model, "staff");
    OnPage(&model, [&](Modal& sheet, CMapPropertiesPage& page) {
        EXPECT_EQ(sheet.Text(IDC_ORDER_BY_FIELD), "people.surname");
        EXPECT_EQ(sheet.Text(IDC_TABLES_FIELD), "people, departments");
        // The table is added straight to the model, so the page does not know of it. The Tables
        // field will show "extra" only once the page refreshes, which makes it a probe for the
        // steps below.
        theApp.m_DataManager.AddTable("extra");
        ui::testing::ExpectModal([](Modal& composer) {
            // Trimmed, this equals the stored value, so OK counts as no change: no modified mark,
            // and "extra" stays out of the Tables field.
            composer.SetText(IDC_EXPRESSION, "  people.surname\n");
            composer.Click(IDC_OK);
        });
        sheet.Click(IDC_EDIT_ORDER_BY);
        EXPECT_FALSE(page.m_bModified);
        EXPECT_EQ(sheet.Text(IDC_TABLES_FIELD), "people, departments");

        ui::testing::ExpectModal([](Modal& composer) {
            // This differs after trimming. The trimmed text is stored, the page is marked, and the
            // refresh finally brings in "extra".
            composer.SetText(IDC_EXPRESSION, " people.given_name ");
            composer.Click(IDC_OK);
        });
        sheet.Click(IDC_EDIT_ORDER_BY);
        EXPECT_TRUE(page.m_bModified);
        EXPECT_EQ(theApp.m_DataManager.m_strOrderBy, "people.given_name");
        EXPECT_EQ(sheet.Text(IDC_ORDER_BY_FIELD), "people.given_name");
        EXPECT_EQ(sheet.Text(IDC_TABLES_FIELD), "people, departments, extra");
    });
}

TEST_F(MapPageTest, WithEveryPropertyMappedAddIsOffAndAddsNothing) {
    CDataManager model;
    model.m_strDataSource = "staff";
    // Both ends are included: 138 - 101 + 1 = 38 mappings. They share one tag and one rule, and
    // differ only in their identifier.
    for (std::int16_t id = 101; id <= 138; ++id) {
        model.AddPropToMap(new CPropExp(id, 0x3A00001E, "x"));
    }
    OnPage(&model, [&](Modal& sheet, CMapPropertiesPage& page) {
        EXPECT_EQ(page.m_lcMappings.GetItemCount(), 38);
        EXPECT_FALSE(sheet.IsEnabled(IDC_ADD_MAPPING));
        // Reached anyway, the empty composer's OK adds nothing.
        ui::testing::ExpectModal([](Modal& composer) {
            EXPECT_EQ(composer.Text(IDC_PROPERTY), "");
            composer.SetText(IDC_EXPRESSION, "y");
            composer.Click(IDC_OK);
        });
        // The handler is called directly because the disabled button cannot lead to it.
        page.OnAddMapping();
        EXPECT_EQ(theApp.m_DataManager.m_PropsMap.GetSize(), 38);
        EXPECT_EQ(page.m_lcMappings.GetItemCount(), 38);
        EXPECT_FALSE(page.m_bModified);

        ui::testing::AnswerMessageBox(IDYES);
        SelectRow(page.m_lcMappings, 0);
        sheet.Click(IDC_REMOVE_MAPPING);
        // Removing one mapping frees one property, which is enough to enable Add again.
        EXPECT_TRUE(sheet.IsEnabled(IDC_ADD_MAPPING));
    });
}

TEST_F(MapPageTest, ModelGoneBehindThePageKeepsTheRows) {
    CDataManager model;
    FillSampleProfile(model, "staff");
    OnPage(&model, [&](Modal& sheet, CMapPropertiesPage& page) {
        CDataManager& live = theApp.m_DataManager;
        // These removals bypass the page, so its rows stay while their keys no longer name a
        // record in the model.
        live.RemovePropFromMap(113);
        live.RemovePropFromMap(114);
        live.RemoveJoin(live.GetJoinEntryAddress(0));

        SelectRow(page.m_lcMappings, 0);
        // The composer still opens for the stale row. The record is missed only when OK is
        // handled, so the error box answered by IDOK comes second.
        ui::testing::ExpectModal([](Modal& composer) {
            composer.SetText(IDC_EXPRESSION, "changed");
            composer.Click(IDC_OK);
        });
        ui::testing::AnswerMessageBox(IDOK);
        sheet.Click(IDC_MODIFY_MAPPING);

        // Answers are used in order: Yes for the removal question, then OK for the error that
        // follows it.
        ui::testing::AnswerMessageBox(IDYES);
        ui::testing::AnswerMessageBox(IDOK);
        sheet.Click(IDC_REMOVE_MAPPING);

        SelectRow(page.m_lcJoins, 0);
        // A single answer is queued, since the missing join is reported without asking for
        // confirmation first.
        ui::testing::AnswerMessageBox(IDOK);
        sheet.Click(IDC_REMOVE_JOIN);

        // No row is dropped and nothing is marked: a failed operation must leave the page as it
        // was.
        EXPECT_EQ(page.m_lcMappings.GetItemCount(), 2);
        EXPECT_EQ(page.m_lcJoins.GetItemCount(), 1);
        EXPECT_TRUE(live.m_PropsMap.empty());
        EXPECT_FALSE(page.m_bModified);
    });
    const std::vector<std::string> texts = MessageTexts();
    // One error each for modifying a mapping, removing a mapping and removing a join.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kInternalError), 3);
}

TEST_F(MapPageTest, RightClickOpensTheRowsMenu) {
    CDataManager model;
    FillSampleProfile(model, "staff");
    OnPage(&model, [&](Modal&, CMapPropertiesPage& page) {
        std::vector<ui::testing::MenuEntry> entries;
        // The handler writes to `entries` by reference, so the vector is declared outside it.
        // Choosing Modify then opens the composer, which the next queued handler cancels.
        ui::testing::ExpectModal([&](Modal& menu) {
            entries = menu.MenuEntries();
            menu.Choose(ID_MODIFY_MAPPING);
        });
        ui::testing::ExpectModal([](Modal& composer) { composer.Click(IDC_CANCEL); });
        ui::testing::ClickListItem(page.m_lcMappings, 1, ui::testing::MouseAction::RightClick);
        // The menu and the command chosen from it must have run before `entries` is read.
        ui::testing::ProcessEvents();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].strText, "&Modify");
        EXPECT_EQ(entries[1].strText, "&Remove");
        // The right click also selects the row under it, so the menu command acts on that row.
        EXPECT_EQ(page.m_lcMappings.GetNextItem(-1, LVNI_SELECTED), 1);

        ui::testing::ExpectModal([&](Modal& menu) {
            entries = menu.MenuEntries();
            menu.Close();
        });
        ui::testing::ClickListItem(page.m_lcJoins, 0, ui::testing::MouseAction::RightClick);
        ui::testing::ProcessEvents();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].nID, static_cast<UINT>(ID_REMOVE_JOIN));

        // Off the rows a right click opens nothing and selects nothing.
        CRect client;
        page.m_lcMappings.GetClientRect(&client);
        // Five pixels in from the lower left corner lies below the two rows. No handler is queued,
        // as no menu is expected, and the earlier selection of row 1 must survive.
        ui::testing::ClickAt(page.m_lcMappings, CPoint(client.left + 5, client.bottom - 5),
                             ui::testing::MouseAction::RightClick);
        ui::testing::ProcessEvents();
        EXPECT_EQ(page.m_lcMappings.GetNextItem(-1, LVNI_SELECTED), 1);
    });
}

}  // namespace
}  // namespace admintest
