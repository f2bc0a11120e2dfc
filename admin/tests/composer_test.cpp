// The three expression composers over a real database: the table and
// column lists with their type labels, Add and the operator buttons
// inserting through InsertToken, and each composer's OK.
#include <algorithm>

#include "AdminApp.h"
#include "AdminTestSupport.h"
#include "ContComposerDlg.h"
#include "OrderComposerDlg.h"
#include "PropComposerDlg.h"
#include "mtprof32/DataManager.h"
#include "resource.h"
#include "ui/combo_box.h"
#include "ui/edit.h"

namespace admintest {
namespace {

// Gives the tests a second database, "withempty", which is the staff script plus a table without
// rows, and short access to the controls of an open composer. The casts in Expression and Combo
// are unchecked, so the identifier passed must belong to a control of that class.
class ComposerTest : public AdminTest {
protected:
    void SetUp() override {
        AdminTest::SetUp();
        m_Env.AddSqliteDatabase(
            "withempty",
            testsupport::StaffScript() + "\nCREATE TABLE empty_things (label VARCHAR(10));\n");
        m_Env.Write();
    }

    // Opens the profile's database on `alias`.
    static void OpenDatabase(const std::string& alias) {
        // A failed ASSERT leaves only this helper; the calling test goes on without the database.
        ASSERT_EQ(theApp.m_DataManager.OpenDataSource(nullptr, alias.c_str()), 0);
    }

    static CEdit& Expression(Modal& modal) {
        return *static_cast<CEdit*>(modal.Dialog()->GetDlgItem(IDC_EXPRESSION));
    }
    static CComboBox& Combo(Modal& modal, int id) {
        return *static_cast<CComboBox*>(modal.Dialog()->GetDlgItem(id));
    }
    static std::vector<std::string> Entries(Modal& modal, int id) {
        // The qualification is needed because this member hides the namespace's functions of the
        // same name.
        return admintest::Entries(Combo(modal, id));
    }
    // Sets the expression and the selection, then clicks `button`; returns
    // the text and the caret afterwards.
    static std::pair<std::string, int> Press(Modal& modal, const std::string& text, int start,
                                             int end, int button) {
        CEdit& edit = Expression(modal);
        edit.SetWindowText(text);
        // Set after the text, because the positions refer to the new text and replacing the text
        // may move the selection.
        edit.SetSel(start, end);
        EXPECT_TRUE(modal.Click(button));
        int caretStart = -1;
        int caretEnd = -1;
        edit.GetSel(caretStart, caretEnd);
        EXPECT_EQ(caretStart, caretEnd) << "the caret ends without a selection";
        return {edit.GetWindowText(), caretEnd};
    }
};

TEST_F(ComposerTest, OperatorButtonsInsertWithBlanks) {
    OpenDatabase("staff");
    CContComposerDlg dialog;
    // Queued ahead of DoModal, which runs the handler and returns once it has closed the dialog;
    // the locals captured by reference therefore outlive their use.
    ui::testing::ExpectModal([&](Modal& modal) {
        struct Case {
            const char* text;
            int start;
            int end;
            int button;
            const char* expected;
            int caret;
        };
        // Positions count the untrimmed text, the expected caret the trimmed result. In the AND
        // case the cut at 4 leaves "\n  x" and "  \r\n"; they become "x " and a single blank, so
        // the caret is 2 + 3 + 1 = 6. In the second case the selected "1" is replaced and nothing
        // follows, so no blank is added behind the parenthesis.
        const Case cases[] = {
            {"a = 1", 0, 0, 1041, "( a = 1", 2},
            {"a=b", 1, 1, 1038, "a = =b", 4},
            {"a = 1", 4, 5, 1041, "a = (", 5},
            {"x", 1, 1, 1043, "x ' '", 5},
            {"\n  x  \r\n", 4, 4, 1045, "x AND ", 6},
            {"\n  x  y\r\n", 4, 4, 1046, "x OR y", 5},
            {"a", 1, 1, 1035, "a &", 3},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            const auto [text, caret] = Press(modal, c.text, c.start, c.end, c.button);
            EXPECT_EQ(text, c.expected);
            EXPECT_EQ(caret, c.caret);
        }
        modal.SaveScreenshot(ScreenshotPath("dialog146_container_composer"));
        modal.Click(IDC_CANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// Runs the same insertions through both composers, whose results differ only by the separator. The
// six Adds name one table, so the single entry expected in m_Tables at the end also shows that
// repeating an Add registers no duplicate.
TEST_F(ComposerTest, AddInsertsTableAndColumnWithEachComposersSeparator) {
    OpenDatabase("staff");
    struct Case {
        const char* text;
        int caret;
        const char* container;  // blank separator
        int containerCaret;
        const char* ordering;  // comma separator
        int orderingCaret;
    };
    // "people.surname" has 14 characters. After "T.A," the blank composer adds its separator and
    // ends at 5 + 14 = 19, while the ordering composer finds its comma already there and ends at 4
    // + 14 = 18. Before ",T.B" both end at 15: one steps over an added blank, the other over the
    // comma that was in the text.
    const Case cases[] = {
        {"x", 1, "x people.surname", 16, "x,people.surname", 16},
        {"T.A,", 4, "T.A, people.surname", 19, "T.A,people.surname", 18},
        {",T.B", 0, "people.surname ,T.B", 15, "people.surname,T.B", 15},
    };
    // Takes the base class so that one body serves both composers; the flag picks the expected
    // column and has the screenshot taken once.
    auto run = [&](CComposerDlg& dialog, bool ordering) {
        ui::testing::ExpectModal([&](Modal& modal) {
            EXPECT_TRUE(modal.Select(IDC_TABLE, "people"));
            EXPECT_TRUE(modal.Select(IDC_COLUMN, "surname"));
            for (const Case& c : cases) {
                SCOPED_TRACE(c.text);
                const auto [text, caret] = Press(modal, c.text, c.caret, c.caret, IDC_ADD_COLUMN);
                EXPECT_EQ(text, ordering ? c.ordering : c.container);
                EXPECT_EQ(caret, ordering ? c.orderingCaret : c.containerCaret);
            }
            if (ordering) {
                modal.SaveScreenshot(ScreenshotPath("dialog143_ordering_composer"));
            }
            modal.Click(IDC_CANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    };
    CContComposerDlg container;
    run(container, false);
    COrderComposerDlg ordering;
    run(ordering, true);
    // Add registered the table at once, Cancel did not take it back.
    EXPECT_EQ(theApp.m_DataManager.m_Tables, std::vector<std::string>{"people"});
}

TEST_F(ComposerTest, TablesAndColumnsShowTheirTypes) {
    OpenDatabase("withempty");
    CContComposerDlg dialog;
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(
            Entries(modal, IDC_TABLE),
            (std::vector<std::string>{"departments", "empty_things", "people", "staff_directory"}));
        // No Select has been made yet: the first entry is expected to be chosen on opening, with
        // its type already shown.
        EXPECT_EQ(modal.Text(IDC_TABLE), "departments");
        EXPECT_EQ(modal.Text(IDC_TABLE_TYPE), "Table");

        modal.Select(IDC_TABLE, "people");
        const std::vector<std::string> columns = Entries(modal, IDC_COLUMN);
        EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end()));
        EXPECT_EQ(columns.size(), 20u);
        struct Column {
            const char* name;
            const char* type;
        };
        for (const Column& c :
             {Column{"surname", "String"}, Column{"dept_id", "Integer"}, Column{"grade", "Integer"},
              Column{"hired", "Date"}, Column{"salary", "Float"}}) {
            EXPECT_TRUE(modal.Select(IDC_COLUMN, c.name));
            EXPECT_EQ(modal.Text(IDC_COLUMN_TYPE), c.type) << c.name;
        }
        modal.Select(IDC_TABLE, "staff_directory");
        EXPECT_EQ(modal.Text(IDC_TABLE_TYPE), "View");
        modal.Select(IDC_COLUMN, "person_id");
        EXPECT_EQ(modal.Text(IDC_COLUMN_TYPE), "Integer");
        modal.Select(IDC_COLUMN, "department");
        EXPECT_EQ(modal.Text(IDC_COLUMN_TYPE), "String");
        // The type comes from the column's description, so a table without
        // rows tells it too, and a view's columns have theirs.
        modal.Select(IDC_TABLE, "people");
        modal.Select(IDC_COLUMN, "hired");
        // The label last showed a date column, so "String" can only come from reading the new
        // table. No column is selected here either; changing the table must choose its first
        // column and refresh the type by itself.
        modal.Select(IDC_TABLE, "empty_things");
        EXPECT_EQ(Entries(modal, IDC_COLUMN), std::vector<std::string>{"label"});
        EXPECT_EQ(modal.Text(IDC_TABLE_TYPE), "Table");
        EXPECT_EQ(modal.Text(IDC_COLUMN_TYPE), "String");
        modal.Click(IDC_CANCEL);
    });
    dialog.DoModal();
}

// OpenDatabase is left out deliberately. The composer must still open, keep the expression through
// OK and leave the model's table list and database untouched.
TEST_F(ComposerTest, WithoutDatabaseOnlyCantOpenDatabaseIsOffered) {
    COrderComposerDlg dialog;
    dialog.m_strExpression = "x";
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(Entries(modal, IDC_TABLE), std::vector<std::string>{"Can't open database"});
        EXPECT_EQ(modal.Text(IDC_TABLE_TYPE), "Table");
        EXPECT_TRUE(Entries(modal, IDC_COLUMN).empty());
        EXPECT_EQ(modal.Text(IDC_COLUMN_TYPE), "ColType");
        // The placeholder names no table: Add is off and inserts nothing.
        EXPECT_FALSE(modal.IsEnabled(IDC_ADD_COLUMN));
        // With the caret behind "x" an insertion would lengthen the text, so the unchanged "x"
        // proves that the click had no effect.
        Expression(modal).SetSel(1, 1);
        EXPECT_FALSE(modal.Click(IDC_ADD_COLUMN));
        EXPECT_EQ(modal.Text(IDC_EXPRESSION), "x");
        modal.Click(IDC_OK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strExpression, "x");
    EXPECT_TRUE(theApp.m_DataManager.m_Tables.empty());
    EXPECT_FALSE(theApp.m_DataManager.m_Database.IsOpen()) << "no default database was opened";
}

// Property 121 is not among the two the sample maps, so it can be preset and still appear in the
// list. The test then tries OK with an empty expression and again with a filled one, in the same
// open dialog.
TEST_F(ComposerTest, PropertyComposerListsUnmappedPropertiesAndRefusesEmptyExpression) {
    FillSampleProfile(theApp.m_DataManager, "staff");
    OpenDatabase("staff");
    CPropComposerDlg dialog(121, "", false);
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(modal.Title(), "Property Composer");
        const std::vector<std::string> properties = Entries(modal, IDC_PROPERTY);
        // Identifiers 101 to 138 make 38 properties; the sample maps 113 and 114, which leaves 36.
        EXPECT_EQ(properties.size(), 36u);
        EXPECT_TRUE(std::is_sorted(properties.begin(), properties.end()));
        EXPECT_EQ(std::count(properties.begin(), properties.end(), "DISPLAY_NAME"), 0);
        EXPECT_EQ(modal.Text(IDC_PROPERTY), "PERSON_INITIALS") << "the preset property";
        EXPECT_TRUE(modal.IsEnabled(IDC_PROPERTY));

        // The answer has to be waiting before OK is clicked, because the message box opens during
        // the click. After it the composer must still be open so that the user can complete the
        // expression.
        ui::testing::AnswerMessageBox(IDOK);
        modal.Click(IDC_OK);
        EXPECT_TRUE(modal.IsOpen());
        modal.Select(IDC_PROPERTY, "PERSON_TITLE");
        modal.SetText(IDC_EXPRESSION, "  people.title ");
        modal.SaveScreenshot(ScreenshotPath("dialog140_property_composer"));
        modal.Click(IDC_OK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nPropId, 138);
    EXPECT_EQ(dialog.m_strExpression, "  people.title ") << "returned as typed";
    // One text for two clicks on OK: the second, with an expression present, raised no message.
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"The Expression is still empty. Nothing to insert."});
}

// Property 114 is already mapped, so a list of unmapped properties would leave it out; in this
// mode it is expected as the sole entry, and disabled. No database is opened, which shows that
// changing the expression does not depend on one.
TEST_F(ComposerTest, PropertyComposerInModifyModeKeepsTheProperty) {
    FillSampleProfile(theApp.m_DataManager, "staff");
    CPropComposerDlg dialog(114, "people.email", true);
    ui::testing::ExpectModal([&](Modal& modal) {
        EXPECT_EQ(Entries(modal, IDC_PROPERTY), std::vector<std::string>{"EMAIL_ADDRESS"});
        EXPECT_FALSE(modal.IsEnabled(IDC_PROPERTY));
        EXPECT_EQ(modal.Text(IDC_EXPRESSION), "people.email");
        modal.SetText(IDC_EXPRESSION, "lower(people.email)");
        modal.Click(IDC_OK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nPropId, 114);
    EXPECT_EQ(dialog.m_strExpression, "lower(people.email)");
}

// Unlike the property composer, this one strips white space from what it returns and lets an empty
// expression through. No message box answer is queued, so under strict driving a refusal of the
// blank case would fail the test.
TEST_F(ComposerTest, ContainerComposerTrimsOnOkAndAcceptsEmpty) {
    for (const auto& [typed, returned] :
         {std::pair<std::string, std::string>{" \r\n departments.name = 'Sales' \t",
                                              "departments.name = 'Sales'"},
          {"   ", ""}}) {
        // A fresh dialog for each case, so the second cannot pass on what the first left behind.
        CContComposerDlg dialog;
        ui::testing::ExpectModal([&](Modal& modal) {
            modal.SetText(IDC_EXPRESSION, typed);
            modal.Click(IDC_OK);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_strExpression, returned);
    }
}

}  // namespace
}  // namespace admintest
