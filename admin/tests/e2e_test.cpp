// A profile built from nothing with the pages and dialogs only, saved,
// opened again in a second run of the program, compared byte for byte with
// the same profile built through the model, and run: every container's
// statement through CQueryAccess, one container's through the Test Query
// dialog against the raw statement.
#include <QTest>

#include "AdminApp.h"
#include "DriverTests.h"
#include "MainSheet.h"
#include "TestQueryDlg.h"
#include "mtdb32/BdeFieldValue.h"
#include "mtdb32/BdeTable.h"
#include "mtprof32/DataManager.h"
#include "mtprof32/QueryAccess.h"
#include "resource.h"
#include "ui/edit.h"
#include "ui/list_ctrl.h"
#include "ui/tree_ctrl.h"

namespace admintest {
namespace {

// Used both by the expected model and by the condition typed into the composer, so the byte
// comparison cannot fail over a difference in this text.
const char* const kSales = "departments.name = 'Sales'";

// The profile the pages are asked to build, through the model.
void BuildExpected(CDataManager& model, const std::string& alias) {
    // Each value has to equal what the pages produce, since the two profiles are compared as
    // stored bytes: a changed name, condition or id here needs the same change in the steps of the
    // test, and the other way round.
    model.m_strDataSource = alias;
    model.AddPropToMap(new CPropExp(113, 0x3001001E, "people.surname"));
    model.AddPropToMap(new CPropExp(114, 0x3003001E, "people.email"));
    model.AddTable("departments");
    model.AddTable("people");
    model.AddJoin(new CJoinExp("people.dept_id", "departments.dept_id", "="));
    model.m_strOrderBy = "people.surname";
    model.AddContainer(new CContExp(0, 0, kRootContainerName, ""));
    model.AddContainer(new CContExp(0x1, 0, "Sales", kSales));
    // The pages make Sales with ID_NEW_CONTAINER and Managers with ID_NEW_DISTLIST, both under the
    // root. That is the difference between the pairs 0x1, 0 and 0x101, 1.
    model.AddContainer(new CContExp(0x101, 1, "Managers", "people.grade > 3"));
}

// The rows of `sql` on `database`, each row's cells joined by "|".
std::vector<std::string> RawRows(CBdeDatabase& database, const std::string& sql, int columns) {
    // Collects rows until GetNextRecord returns something other than 0. A failed Open is recorded
    // as a test failure but does not return, so IsOpen guards the loop and the result is then
    // empty.
    std::vector<std::string> rows;
    CBdeSQLQuery query(&database);
    EXPECT_EQ(query.Open(sql), 0) << sql;
    while (query.IsOpen() && query.GetNextRecord(dbiNOLOCK) == 0) {
        std::string row;
        for (int column = 0; column < columns; ++column) {
            CBdeFieldValue value;
            EXPECT_EQ(query.GetFieldValue(column, &value), 0) << sql;
            // A field without data becomes an empty string, so a row of "Smith" and no address
            // gives "Smith|". The separator goes before every column but the first.
            row += (column ? "|" : "") + std::string(value.m_pData != nullptr ? value.m_pData : "");
        }
        rows.push_back(row);
    }
    return rows;
}

// Three stages share one file: the pages build and save it, a second run loads and shows it, and
// CQueryAccess then opens it by path. Each stage needs the file the first one wrote.
TEST_P(EndToEnd, ProfileBuiltThroughThePagesRunsAsBuilt) {
    const bool postgres = GetParam() == testsupport::Driver::kPostgres;
    const std::string alias = postgres ? "pgstaff" : "staff";
    const std::string password = postgres ? testsupport::PostgresPassword() : "";
    const std::string path = m_Dir.File("built.mtp");

    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        // Answers to dialogs are set up before the click that opens them, because the click does
        // not return until the dialog has closed. Here New asks for the file first and the login
        // after it.
        ui::testing::AcceptFileDialog(path);
        ExpectLogin(alias, password);
        ASSERT_TRUE(sheet.Click(IDC_NEW_PROFILE));
        ASSERT_TRUE(sheet.SelectTab(1));

        for (const auto& [property, table, column] :
             {std::tuple<const char*, const char*, const char*>{"DISPLAY_NAME", "people",
                                                                "surname"},
              {"EMAIL_ADDRESS", "people", "email"}}) {
            // Each pass opens the composer anew and adds one mapping. The click on Add Mapping
            // below is what brings up the dialog this handler serves.
            ui::testing::ExpectModal([&](Modal& composer) {
                EXPECT_TRUE(composer.Select(IDC_PROPERTY, property));
                EXPECT_TRUE(composer.Select(IDC_TABLE, table));
                EXPECT_TRUE(composer.Select(IDC_COLUMN, column));
                EXPECT_TRUE(composer.Click(IDC_ADD_COLUMN));
                composer.Click(IDC_OK);
            });
            ASSERT_TRUE(sheet.Click(IDC_ADD_MAPPING));
        }
        // Add registered the table at once; the selector rewrites the list.
        ui::testing::ExpectModal([](Modal& selector) {
            // Only "departments" has to be moved: "people" is already in use through the mappings.
            // The list then reads "departments, people", the order in which BuildExpected adds
            // them.
            EXPECT_TRUE(selector.Select(IDC_UNUSED_TABLES, "departments"));
            EXPECT_TRUE(selector.Click(IDC_USE_TABLE));
            selector.Click(IDC_OK);
        });
        ASSERT_TRUE(sheet.Click(IDC_CHOOSE_TABLES));
        ui::testing::ExpectModal([](Modal& join) {
            EXPECT_TRUE(join.Select(IDC_LEFT_TABLE, "people"));
            EXPECT_TRUE(join.Select(IDC_LEFT_COLUMN, "dept_id"));
            EXPECT_TRUE(join.Select(IDC_RIGHT_TABLE, "departments"));
            EXPECT_TRUE(join.Select(IDC_RIGHT_COLUMN, "dept_id"));
            join.Click(IDC_OK);
        });
        ASSERT_TRUE(sheet.Click(IDC_ADD_JOIN));
        ui::testing::ExpectModal([](Modal& order) {
            EXPECT_TRUE(order.Select(IDC_TABLE, "people"));
            EXPECT_TRUE(order.Select(IDC_COLUMN, "surname"));
            EXPECT_TRUE(order.Click(IDC_ADD_COLUMN));
            order.Click(IDC_OK);
        });
        ASSERT_TRUE(sheet.Click(IDC_EDIT_ORDER_BY));

        ASSERT_TRUE(sheet.SelectTab(2));
        CContsDistListsPage& page = mainSheet.m_ContsDistListsPage;
        // Adds one item as a user would: pick its kind from the menu, type the name into the
        // tree's label editor, confirm with Enter, then give the condition through the composer.
        // The new item is taken to be the selected one when Edit Condition is clicked.
        auto addItem = [&](UINT command, const std::string& name, const std::string& condition) {
            ui::testing::ChooseMenuCommand(command);
            ASSERT_TRUE(sheet.Click(IDC_ADD_NEW_ITEM));
            // Pending events run before the label editor is fetched; the check below stops this
            // helper if there is still none.
            ui::testing::ProcessEvents();
            CEdit* editor = page.m_Tree.GetEditControl();
            ASSERT_NE(editor, nullptr);
            editor->SetWindowText(name);
            sheet.PressKey(0, Qt::Key_Return);
            ui::testing::ExpectModal([&](Modal& composer) {
                composer.SetText(IDC_EXPRESSION, condition);
                composer.Click(IDC_OK);
            });
            ASSERT_TRUE(sheet.Click(IDC_EDIT_CONDITION));
        };
        addItem(ID_NEW_CONTAINER, "Sales", kSales);
        // Sales is still selected after the first call. Without going back to the root, Managers
        // would not be added from there, and the expected tree has the two side by side.
        page.m_Tree.SelectItem(page.m_Tree.GetRootItem());
        addItem(ID_NEW_DISTLIST, "Managers", "people.grade > 3");
        sheet.SaveScreenshot(ScreenshotPath("page136_containers_filled"));
        // Apply does the writing, which clears the modified state, so the OK after it has nothing
        // left to save.
        ASSERT_TRUE(sheet.Click(ID_APPLY_NOW));
        EXPECT_FALSE(mainSheet.IsProfileModified());
        sheet.Click(IDOK);
        EXPECT_FALSE(sheet.IsOpen());
    });

    CDataManager expected;
    BuildExpected(expected, alias);
    // Compares the bytes themselves, so even a difference in order that would load to an equal
    // profile fails.
    EXPECT_EQ(testsupport::ReadFile(path), StoredBytes(expected));

    // A second run opens the file and every page shows it.
    ResetModel();
    // The model was reset just before, so whatever the pages show now has come from the file.
    RunProgram([&](Modal& sheet, CMainSheet& mainSheet) {
        ui::testing::AcceptFileDialog(path);
        if (postgres) {
            // The stored alias is known, but opening it needs the password.
            ExpectLogin(alias, password);
        }
        ASSERT_TRUE(sheet.Click(IDC_OPEN_PROFILE));
        ui::testing::ProcessEvents();
        EXPECT_EQ(sheet.Text(IDC_ALIAS_NAME), alias);
        ASSERT_TRUE(sheet.SelectTab(1));
        EXPECT_EQ(ui::testing::DumpList(mainSheet.m_MapPropertiesPage.m_lcMappings),
                  "DISPLAY_NAME | people.surname\nEMAIL_ADDRESS | people.email\n");
        EXPECT_EQ(ui::testing::DumpList(mainSheet.m_MapPropertiesPage.m_lcJoins),
                  "people.dept_id | = | departments.dept_id\n");
        EXPECT_EQ(sheet.Text(IDC_TABLES_FIELD), "departments, people");
        EXPECT_EQ(sheet.Text(IDC_ORDER_BY_FIELD), "people.surname");
        ASSERT_TRUE(sheet.SelectTab(2));
        CContsDistListsPage& page = mainSheet.m_ContsDistListsPage;
        // Both items stand one level below the root, with the ids 1 and 101 in hexadecimal, as in
        // BuildExpected.
        EXPECT_EQ(ui::testing::DumpTree(page.m_Tree),
                  "Marrowby Tessaline [0] #0 bold selected\n"
                  "  Sales [1] #1\n"
                  "  Managers [2] #101\n");

        // The Test dialog of Sales lists exactly the rows of its statement.
        page.m_Tree.SelectItem(ui::testing::FindTreeItem(page.m_Tree, "Marrowby Tessaline/Sales"));
        // The statement runs directly before the dialog does the same. Two columns are read
        // because the profile has two mappings.
        const std::vector<std::string> raw = RawRows(
            theApp.m_DataManager.m_Database, theApp.m_DataManager.GenerateSQLStatement(0x1), 2);
        // Two empty lists would be equal, so without this check the comparison further down could
        // pass having compared nothing.
        EXPECT_FALSE(raw.empty());
        std::vector<std::string> shown;
        ui::testing::ExpectModal([&](Modal& test) {
            // All rows is chosen before the run, since the raw list holds the complete result.
            test.Click(IDC_ALL_ROWS);
            test.Click(IDC_TEST);
            auto* dialog = static_cast<CTestQueryDlg*>(test.Dialog());
            // Rows arrive while the dialog is fetching, so the list is read only after that ends.
            // qWait keeps events running in the meantime; a bare loop would block them.
            while (dialog->IsFetching()) {
                QTest::qWait(5);
            }
            for (int row = 0; row < dialog->m_lcResult.GetItemCount(); ++row) {
                shown.push_back(dialog->m_lcResult.GetItemText(row, 0) + "|" +
                                dialog->m_lcResult.GetItemText(row, 1));
            }
            test.Click(IDC_OK);
        });
        ASSERT_TRUE(sheet.Click(IDC_TEST));
        EXPECT_EQ(shown, raw);
        sheet.Click(IDCANCEL);
    });

    // Every container's statement runs through the provider's query object.
    CQueryAccess query(path.c_str(), postgres ? password.c_str() : nullptr, "");
    ASSERT_TRUE(query.IsOpen()) << query.m_strError;
    // The root, Sales and Managers, by the ids they were stored with.
    for (std::uint32_t id : {0u, 0x1u, 0x101u}) {
        EXPECT_EQ(query.PerformQuery(id), 0) << std::hex << id;
        int rows = 0;
        while (query.GetNextRecord() == 0) {
            ++rows;
        }
        // A statement that runs but finds nothing would prove little, so each container has to
        // return at least one row.
        EXPECT_GT(rows, 0) << std::hex << id;
    }
}

}  // namespace
}  // namespace admintest
