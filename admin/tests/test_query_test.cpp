// The Test Query dialog over a real SQLite database: the generated
// statement, First and All rows, limits of 0 or less, "Unsupp." cells, the
// row-count label, the up-down control and results larger than one slice.
#include <QElapsedTimer>
#include <QTest>

#include "AdminApp.h"
#include "AdminTestSupport.h"
#include "TestQueryDlg.h"
#include "mtprof32/DataManager.h"
#include "resource.h"
#include "ui/spin_button.h"

namespace admintest {
namespace {

// 25 numbered rows with text, 16- and 32-bit integers, a real and a date,
// and a table of 5000 rows built by a recursive query.
std::string NumbersScript() {
    std::string sql =
        "CREATE TABLE numbers (n INTEGER, small SMALLINT, label VARCHAR(20), amount REAL, born "
        "DATE);\n";
    // Row i holds i, -i, 'row i', i.5 and a fixed date, so row 3 is (3, -3, 'row 3', 3.5,
    // '2020-01-01'). Tests can work out a cell from its row number.
    for (int i = 1; i <= 25; ++i) {
        sql += "INSERT INTO numbers VALUES (" + std::to_string(i) + ", " + std::to_string(-i) +
               ", 'row " + std::to_string(i) + "', " + std::to_string(i) + ".5, '2020-01-01');\n";
    }
    // The recursion starts at 1 and adds x + 1 while x is below 5000: 4999 still yields 5000, and
    // 5000 yields nothing more. The table therefore has exactly 5000 rows.
    sql +=
        "CREATE TABLE big AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
        "WHERE x < 5000) SELECT x AS n, 'big ' || x AS label FROM c;\n";
    return sql;
}

class TestQueryTest : public AdminTest {
protected:
    // Registers the database and writes the environment before the model opens it by name. The
    // model belongs to theApp, which is where the tests below change it as well.
    void SetUp() override {
        AdminTest::SetUp();
        m_Env.AddSqliteDatabase("numbers", NumbersScript());
        m_Env.Write();
        CDataManager& model = theApp.m_DataManager;
        model.m_strDataSource = "numbers";
        model.m_strOrderBy = "n";
        // The order of these calls is the order of the SELECT list and of the result columns:
        // label is 0, n is 1, small is 2, amount is 3 and born is 4. The tests read cells by these
        // indexes, so a property added in between shifts them.
        model.AddPropToMap(new CPropExp(113, 0x3001001E, "label"));
        model.AddPropToMap(new CPropExp(114, 0x3003001E, "n"));
        model.AddPropToMap(new CPropExp(121, 0x3A0A001E, "small"));
        model.AddPropToMap(new CPropExp(138, 0x3A17001E, "amount"));
        model.AddPropToMap(new CPropExp(125, 0x3A0D001E, "born"));
        model.AddTable("numbers");
        // The first container has no condition, so its statement has no WHERE clause. The
        // condition of the second matches none of the 25 rows, which gives an empty but valid
        // result.
        model.AddContainer(new CContExp(0, 0, "All", ""));
        model.AddContainer(new CContExp(1, 0, "None", "n > 100"));
        // A fatal failure here keeps the test body from running, so no test goes on without an
        // open data source.
        ASSERT_EQ(model.OpenDataSource(nullptr, nullptr), 0);
    }

    // The cast is unchecked: the modal passed in must be the Test Query dialog.
    static CTestQueryDlg& Dialog(Modal& modal) {
        return *static_cast<CTestQueryDlg*>(modal.Dialog());
    }
    static int Rows(Modal& modal) { return Dialog(modal).m_lcResult.GetItemCount(); }
    // A missing control counts as not shown. isVisible is also false while a parent widget is
    // hidden.
    static bool RowCountShown(Modal& modal) {
        return modal.Control(IDC_ROW_COUNT) != nullptr && modal.Control(IDC_ROW_COUNT)->isVisible();
    }
};

TEST_F(TestQueryTest, FirstRowsByDefaultAllRowsOnRequest) {
    CTestQueryDlg dialog(0);
    // The handler has to be registered before DoModal, which blocks and lets it run while the
    // dialog is open.
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(modal.Title(), "Test Query");
        EXPECT_EQ(modal.Text(IDC_SQL_STATEMENT),
                  "SELECT label, n, small, amount, born\n   FROM numbers\n   ORDER BY n");
        CListCtrl& list = Dialog(modal).m_lcResult;
        ASSERT_EQ(list.GetColumnCount(), 5);
        EXPECT_EQ(list.GetColumnHeading(0), "DISPLAY_NAME");
        EXPECT_EQ(list.GetColumnHeading(3), "PERSON_TITLE");
        EXPECT_EQ(list.GetColumnFormat(0), LVCFMT_LEFT);
        EXPECT_EQ(modal.Text(IDC_ROW_LIMIT), "10");
        EXPECT_FALSE(RowCountShown(modal)) << "hidden until the first Test";

        modal.Click(IDC_TEST);
        EXPECT_EQ(Rows(modal), 10);
        EXPECT_TRUE(RowCountShown(modal));
        EXPECT_EQ(modal.Text(IDC_ROW_COUNT), "Number of rows displayed: 10");
        // Text as text, 16- and 32-bit integers in decimal, the rest
        // "Unsupp.".
        const std::vector<std::string> first = {list.GetItemText(0, 0), list.GetItemText(0, 1),
                                                list.GetItemText(0, 2), list.GetItemText(0, 3),
                                                list.GetItemText(0, 4)};
        EXPECT_EQ(first, (std::vector<std::string>{"row 1", "1", "-1", "Unsupp.", "Unsupp."}));
        modal.SaveScreenshot(ScreenshotPath("dialog145_test_query"));

        modal.Click(IDC_ALL_ROWS);
        modal.Click(IDC_TEST);
        // The second Test replaces the ten rows from the first; appending would give 35.
        EXPECT_EQ(Rows(modal), 25);
        EXPECT_EQ(modal.Text(IDC_ROW_COUNT), "Number of rows displayed: 25");
        EXPECT_EQ(list.GetItemText(24, 0), "row 25");
        modal.Click(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // All rows was the last choice before OK, and the member holds it as 0.
    EXPECT_EQ(dialog.m_nDisplay, 0);
}

TEST_F(TestQueryTest, LimitOfZeroOrLessStillShowsOneRow) {
    CTestQueryDlg dialog(0);
    ui::testing::ExpectModal([&](Modal& modal) {
        for (const char* limit : {"0", "-3", "1"}) {
            SCOPED_TRACE(limit);
            modal.SetText(IDC_ROW_LIMIT, limit);
            modal.Click(IDC_TEST);
            // The same dialog is used for all three limits, so a list that kept its old rows would
            // grow to 2 and then 3.
            EXPECT_EQ(Rows(modal), 1);
            EXPECT_EQ(modal.Text(IDC_ROW_COUNT), "Number of rows displayed: 1");
        }
        modal.Click(IDOK);
    });
    dialog.DoModal();
}

TEST_F(TestQueryTest, EmptyResultAndRefusedStatement) {
    CTestQueryDlg dialog(1);
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_NE(modal.Text(IDC_SQL_STATEMENT).find("WHERE n > 100"), std::string::npos);
        modal.Click(IDC_TEST);
        EXPECT_EQ(Rows(modal), 0);
        EXPECT_EQ(modal.Text(IDC_ROW_COUNT), "Number of rows displayed: 0");

        // The engine refuses the statement once the database is closed: the
        // message comes, the label keeps its text.
        EXPECT_EQ(theApp.m_DataManager.m_Database.Close(), 0);
        // The answer is queued before the click because the message box opens, and waits, inside
        // it.
        ui::testing::AnswerMessageBox(IDOK);
        modal.Click(IDC_TEST);
        EXPECT_TRUE(RowCountShown(modal));
        EXPECT_EQ(modal.Text(IDC_ROW_COUNT), "Number of rows displayed: 0");
        modal.Click(IDOK);
    });
    dialog.DoModal();
    // The empty result raised no message; the single box comes from the refused statement.
    ASSERT_EQ(ui::testing::MessageBoxes().size(), 1u);
    EXPECT_EQ(ui::testing::MessageBoxes()[0].strText,
              "Query has failed, perhaps there was an incorrect SQL statement generated.\nPlease "
              "check all the parameters, especially tables and joining, and try again.");
}

TEST_F(TestQueryTest, RefusedFirstTestLeavesTheLabelHidden) {
    // The database stays open here. The unknown column alone makes the engine refuse the
    // statement.
    theApp.m_DataManager.ModifyPropExp(113, "no_such_column");
    CTestQueryDlg dialog(0);
    ui::testing::ExpectModal([&](Modal& modal) {
        ui::testing::AnswerMessageBox(IDOK);
        modal.Click(IDC_TEST);
        EXPECT_EQ(Rows(modal), 0);
        // A refused Test does not reveal the label, unlike a successful one that finds no rows.
        EXPECT_FALSE(RowCountShown(modal));
        modal.Click(IDOK);
    });
    dialog.DoModal();
    EXPECT_EQ(ui::testing::MessageBoxes().size(), 1u);
}

TEST_F(TestQueryTest, ArrowsSelectFirstAndANonIntegerKeepsThePreviousLimit) {
    CTestQueryDlg dialog(0);
    ui::testing::ExpectModal([&](Modal& modal) {
        modal.Click(IDC_ALL_ROWS);
        // One step up from the default limit of 10. With All rows still chosen, the Test below
        // would list 25 rows instead of 11.
        EXPECT_TRUE(modal.PressKey(IDC_ROW_LIMIT, Qt::Key_Up));
        EXPECT_EQ(modal.Text(IDC_ROW_LIMIT), "11");
        modal.Click(IDC_TEST);
        EXPECT_EQ(Rows(modal), 11) << "the arrow switched the choice to First";

        modal.SetText(IDC_ROW_LIMIT, "many");
        ui::testing::AnswerMessageBox(IDOK);
        modal.Click(IDC_TEST);
        EXPECT_EQ(Rows(modal), 11) << "the previous limit";
        // The same validation keeps Close from closing; Escape still does.
        ui::testing::AnswerMessageBox(IDOK);
        modal.Click(IDOK);
        EXPECT_TRUE(modal.IsOpen());
        modal.PressKey(0, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // One message comes from the Test with "many" and one from the attempt to close; Escape adds
    // none.
    ASSERT_EQ(ui::testing::MessageBoxes().size(), 2u);
    EXPECT_EQ(ui::testing::MessageBoxes()[0].strText, "Please enter an integer.");
}

// A result larger than one slice keeps the dialog answering while it fills.
TEST_F(TestQueryTest, LargeResultFillsInSlicesAndCanBeRestarted) {
    // Refills the emptied model for the big table with two properties, so n is column 1 below. The
    // data source opened in SetUp is not opened again here.
    CDataManager& model = theApp.m_DataManager;
    model.CleanAllData();
    model.m_strDataSource = "numbers";
    model.AddPropToMap(new CPropExp(113, 0x3001001E, "label"));
    model.AddPropToMap(new CPropExp(114, 0x3003001E, "n"));
    model.AddTable("big");
    model.m_strOrderBy = "n";
    CTestQueryDlg dialog(0);
    ui::testing::ExpectModal([&](Modal& modal) {
        modal.Click(IDC_ALL_ROWS);
        modal.Click(IDC_TEST);
        // The click returns with one slice in the list and the rest still to come. This needs
        // kRowsPerSlice to be below 5000.
        EXPECT_TRUE(Dialog(modal).IsFetching());
        EXPECT_EQ(Rows(modal), CTestQueryDlg::kRowsPerSlice);
        // A second Test starts afresh.
        modal.Click(IDC_TEST);
        QElapsedTimer clock;
        clock.start();
        // qWait runs the event loop, so the remaining slices can arrive. The 30 second bound turns
        // a stalled fetch into a failed expectation below instead of an endless loop.
        while (Dialog(modal).IsFetching() && clock.elapsed() < 30000) {
            QTest::qWait(10);
        }
        EXPECT_FALSE(Dialog(modal).IsFetching());
        // Rows left over from the interrupted first run would push the count above 5000.
        EXPECT_EQ(Rows(modal), 5000);
        // Indexes start at 0, so row 4999 is the last one, and its value shows that the order by n
        // holds across slices.
        EXPECT_EQ(Dialog(modal).m_lcResult.GetItemText(4999, 1), "5000");
        EXPECT_EQ(modal.Text(IDC_ROW_COUNT), "Number of rows displayed: 5000");
        modal.Click(IDOK);
    });
    dialog.DoModal();
}

}  // namespace
}  // namespace admintest
