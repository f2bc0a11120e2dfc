// The Joining Composer and the Tables Selector over a real database.
#include <QTest>

#include <algorithm>

#include "AdminApp.h"
#include "AdminTestSupport.h"
#include "JoinComposerDlg.h"
#include "TablesSelectorDlg.h"
#include "mtprof32/DataManager.h"
#include "resource.h"
#include "ui/list_box.h"
#include "ui/message_box.h"

namespace admintest {
namespace {

// Gives each test a SQLite database "two" with three tables and a view. The alias is registered
// but not opened: a test calls OpenDatabase itself, or leaves it out to see the dialogs without a
// database.
class JoinTablesTest : public AdminTest {
protected:
    void SetUp() override {
        AdminTest::SetUp();
        m_Env.AddSqliteDatabase("two",
                                "CREATE TABLE T (A INTEGER, B VARCHAR(10));\n"
                                "CREATE TABLE people (id INTEGER);\n"
                                "CREATE TABLE zeta (id INTEGER);\n"
                                "CREATE VIEW v AS SELECT A FROM T;\n");
        m_Env.Write();
    }

    // The failed assertion leaves only this helper, so the test calling it would go on with no
    // open database.
    static void OpenDatabase(const std::string& alias) {
        ASSERT_EQ(theApp.m_DataManager.OpenDataSource(nullptr, alias.c_str()), 0);
    }

    // Runs the Joining Composer choosing T.<left> op T.<right>; returns the
    // dialog's result.
    static int Join(const std::string& left, const std::string& op, const std::string& right,
                    bool expectRefusal = false) {
        // The dialog hands back the chosen names and adds nothing to the model, so this helper
        // stores the join itself. The next call can then find it as a duplicate.
        CJoinComposerDlg dialog;
        ui::testing::ExpectModal([&](Modal& modal) {
            EXPECT_TRUE(modal.Select(IDC_LEFT_TABLE, "T"));
            EXPECT_TRUE(modal.Select(IDC_LEFT_COLUMN, left));
            EXPECT_TRUE(modal.Select(IDC_OPERATOR, op));
            EXPECT_TRUE(modal.Select(IDC_RIGHT_TABLE, "T"));
            EXPECT_TRUE(modal.Select(IDC_RIGHT_COLUMN, right));
            if (expectRefusal) {
                // Has to be ready before OK is clicked, because the message box opens within that
                // click.
                ui::testing::AnswerMessageBox(IDOK);
            }
            modal.Click(IDC_OK);
            // A refused join leaves the dialog open. Cancelling it here lets DoModal return, and
            // the caller sees IDCANCEL as the sign of the refusal.
            if (modal.IsOpen()) {
                modal.Click(IDC_CANCEL);
            }
        });
        const int result = dialog.DoModal();
        if (result == IDOK) {
            // Operands are stored as table and column joined by a dot: choosing T and A gives
            // "T.A".
            std::string l = dialog.m_strLeftTable + "." + dialog.m_strLeftColumn;
            std::string r = dialog.m_strRightTable + "." + dialog.m_strRightColumn;
            theApp.m_DataManager.AddJoin(new CJoinExp(l, r, dialog.m_strOperator));
        }
        return result;
    }
};

// Two joins count as the same when left side, operator and right side all agree. T.A = T.B is
// refused the second time, while T.B = T.A and T.A <= T.B are accepted as new.
TEST_F(JoinTablesTest, DuplicateRefusedReversedAcceptedSelfJoinRegistersOnce) {
    OpenDatabase("two");
    EXPECT_EQ(Join("A", "=", "B"), IDOK);
    EXPECT_EQ(Join("A", "=", "B", true), IDCANCEL);
    EXPECT_EQ(Join("B", "=", "A"), IDOK);
    EXPECT_EQ(Join("A", "<=", "B"), IDOK);
    EXPECT_EQ(theApp.m_DataManager.m_Joins.GetSize(), 3);
    // Three joins name T six times between them, yet the table list holds it once.
    EXPECT_EQ(theApp.m_DataManager.m_Tables, std::vector<std::string>{"T"});
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The expression is already defined."});
}

TEST_F(JoinTablesTest, JoiningComposerOffersTheOperatorsAndTypes) {
    OpenDatabase("two");
    CJoinComposerDlg dialog;
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(modal.Title(), "Joining Composer");
        EXPECT_EQ(modal.Text(IDC_OPERATOR), "=");
        // No column is selected by hand on this side: choosing the view is enough for its column
        // and the Integer type to appear.
        modal.Select(IDC_LEFT_TABLE, "v");
        EXPECT_EQ(modal.Text(IDC_LEFT_TABLE_TYPE), "View");
        EXPECT_EQ(modal.Text(IDC_LEFT_COLUMN_TYPE), "Integer");
        modal.Select(IDC_RIGHT_TABLE, "T");
        modal.Select(IDC_RIGHT_COLUMN, "B");
        // Empty tables: the type comes from the column's description.
        EXPECT_EQ(modal.Text(IDC_RIGHT_COLUMN_TYPE), "String");
        EXPECT_EQ(modal.Text(IDC_RIGHT_TABLE_TYPE), "Table");
        EXPECT_TRUE(modal.IsEnabled(IDC_OK));
        modal.SaveScreenshot(ScreenshotPath("dialog142_joining_composer"));
        modal.Click(IDC_CANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Choosing tables in the dialog must not register them; after Cancel the profile is as it was.
    EXPECT_TRUE(theApp.m_DataManager.m_Tables.empty());
}

// Deliberately never calls OpenDatabase. The table list then offers a placeholder entry, which
// must not pass for a table name.
TEST_F(JoinTablesTest, WithoutDatabaseNoJoinCanBeMade) {
    CJoinComposerDlg dialog;
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(modal.Text(IDC_LEFT_TABLE), "");
        EXPECT_EQ(modal.Text(IDC_LEFT_TABLE_TYPE), "TabType");
        EXPECT_EQ(modal.Text(IDC_RIGHT_COLUMN_TYPE), "ColType");
        EXPECT_FALSE(modal.IsEnabled(IDC_OK));
        // The placeholder chosen by hand is still no table.
        modal.Select(IDC_LEFT_TABLE, "Can't open database");
        modal.Select(IDC_RIGHT_TABLE, "Can't open database");
        EXPECT_FALSE(modal.IsEnabled(IDC_OK));
        modal.SaveScreenshot(ScreenshotPath("dialog142_joining_composer_no_database"));
        // Enter could confirm the dialog even while the OK button is disabled, so the keyboard is
        // tried separately.
        modal.PressKey(0, Qt::Key_Return);
        EXPECT_TRUE(modal.IsOpen()) << "Enter makes no join either";
        modal.Click(IDC_CANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(theApp.m_DataManager.m_Tables.empty());
}

TEST_F(JoinTablesTest, AnOperandWithoutColumnKeepsOkOff) {
    // A view whose table has gone is listed but cannot be opened, so it
    // offers no column.
    m_Env.AddSqliteDatabase("broken",
                            "CREATE TABLE T (A INTEGER);\n"
                            "CREATE TABLE gone (a INTEGER);\n"
                            "CREATE VIEW broken AS SELECT a FROM gone;\n"
                            "DROP TABLE gone;\n");
    // Written a second time because SetUp had already written the configuration before the alias
    // "broken" existed.
    m_Env.Write();
    OpenDatabase("broken");
    CJoinComposerDlg dialog;
    ui::testing::ExpectModal([&](Modal& modal) {
        // Starts from a valid choice, so OK is known to be on before the view without columns
        // turns it off.
        modal.Select(IDC_LEFT_TABLE, "T");
        modal.Select(IDC_RIGHT_TABLE, "T");
        EXPECT_TRUE(modal.IsEnabled(IDC_OK));
        modal.Select(IDC_RIGHT_TABLE, "broken");
        EXPECT_EQ(modal.Text(IDC_RIGHT_COLUMN), "");
        EXPECT_FALSE(modal.IsEnabled(IDC_OK));
        modal.PressKey(0, Qt::Key_Return);
        EXPECT_TRUE(modal.IsOpen());
        modal.Click(IDC_CANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(theApp.m_DataManager.m_Tables.empty());
}

TEST_F(JoinTablesTest, SelectorKeepsUnlistedAndCaseDifferingTables) {
    OpenDatabase("two");
    CDataManager& model = theApp.m_DataManager;
    // Covers three cases at once: "zeta" and "T" are in the database, "hr.staff" and "staff s" are
    // not, and "t" differs from a listed table by case alone.
    for (const char* table : {"zeta", "hr.staff", "staff s", "t", "T"}) {
        model.AddTable(table);
    }
    CTablesSelectorDlg dialog;
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(modal.Title(), "Tables Selector");
        // The list sorts without regard to case (upper case first on a tie).
        EXPECT_EQ(Entries(dialog.m_lbUsed),
                  (std::vector<std::string>{"hr.staff", "staff s", "T", "t", "zeta"}));
        // Of T, people, v and zeta, the Used list claims T and zeta. The lower-case "t" claims
        // nothing further and stays an entry of its own.
        EXPECT_EQ(Entries(dialog.m_lbUnused), (std::vector<std::string>{"people", "v"}));
        modal.SaveScreenshot(ScreenshotPath("dialog144_tables_selector"));
        modal.Click(IDC_OK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // OK without any move still rewrites the table list, now in the order of the Used box and not
    // in the order of the AddTable calls.
    EXPECT_EQ(model.m_Tables, (std::vector<std::string>{"hr.staff", "staff s", "T", "t", "zeta"}));
}

TEST_F(JoinTablesTest, SelectorButtonsFollowTheLists) {
    OpenDatabase("two");
    theApp.m_DataManager.AddTable("people");
    CTablesSelectorDlg dialog;
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(Entries(dialog.m_lbUnused), (std::vector<std::string>{"T", "v", "zeta"}));
        // Moving the bottom entry selects the new bottom one.
        dialog.m_lbUnused.SetCurSel(2);
        modal.Click(IDC_USE_TABLE);
        // With three entries the bottom one is index 2; once it has moved, the bottom is index 1.
        // The moved entry is selected on the other side.
        EXPECT_EQ(dialog.m_lbUnused.GetCurSel(), 1);
        EXPECT_EQ(dialog.m_lbUsed.GetText(dialog.m_lbUsed.GetCurSel()), "zeta");
        modal.Click(IDC_USE_ALL_TABLES);
        EXPECT_FALSE(modal.IsEnabled(IDC_USE_TABLE));
        EXPECT_FALSE(modal.IsEnabled(IDC_USE_ALL_TABLES));
        EXPECT_TRUE(modal.IsEnabled(IDC_UNUSE_TABLE));
        // Moving everything selects the first entry of the target, unlike the single move, which
        // selects the entry it moved.
        EXPECT_EQ(dialog.m_lbUsed.GetCurSel(), 0);
        // The last Used entry out: its two buttons off, the others on.
        modal.Click(IDC_UNUSE_ALL_TABLES);
        EXPECT_FALSE(modal.IsEnabled(IDC_UNUSE_TABLE));
        EXPECT_FALSE(modal.IsEnabled(IDC_UNUSE_ALL_TABLES));
        EXPECT_TRUE(modal.IsEnabled(IDC_USE_TABLE));
        // An empty Used list asks: No stays, Yes empties the table list.
        ui::testing::AnswerMessageBox(IDNO);
        // The dialog stays open after No, so the same handler can click OK again with the other
        // answer.
        modal.Click(IDC_OK);
        EXPECT_TRUE(modal.IsOpen());
        ui::testing::AnswerMessageBox(IDYES);
        modal.Click(IDC_OK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(theApp.m_DataManager.m_Tables.empty());
    const auto boxes = ui::testing::MessageBoxes();
    // Checked with an assertion, since the lines below index into the list.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].strText, "No tables were selected. Continue?");
    EXPECT_EQ(boxes[0].nType, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(JoinTablesTest, SelectorWithoutDatabaseMovesNothing) {
    theApp.m_DataManager.AddTable("people");
    CTablesSelectorDlg dialog;
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(Entries(dialog.m_lbUnused), std::vector<std::string>{"Can't open database"});
        EXPECT_FALSE(modal.IsEnabled(IDC_USE_TABLE));
        EXPECT_FALSE(modal.IsEnabled(IDC_USE_ALL_TABLES));
        // The buttons are off and cannot be clicked, so the two move methods are called directly
        // with the placeholder selected. They have to refuse it by themselves.
        dialog.m_lbUnused.SetCurSel(0);
        dialog.MoveSelected(dialog.m_lbUnused, dialog.m_lbUsed);
        dialog.MoveAll(dialog.m_lbUnused, dialog.m_lbUsed);
        modal.Click(IDC_OK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The Used list still holds "people", so OK asks nothing, and the placeholder has not found
    // its way into the profile.
    EXPECT_EQ(theApp.m_DataManager.m_Tables, std::vector<std::string>{"people"});
}

}  // namespace
}  // namespace admintest
