// What the composers and the Tables Selector read from a database, on each
// driver: tables and views with their kinds, column types from the column
// descriptions (an empty table, a view), tables the profile names beside
// them, and, on PostgreSQL, a table the login may not read.
#include <memory>

#include "AdminApp.h"
#include "ContComposerDlg.h"
#include "DriverTests.h"
#include "JoinComposerDlg.h"
#include "TablesSelectorDlg.h"
#include "mtprof32/DataManager.h"
#include "resource.h"
#include "ui/combo_box.h"
#include "ui/list_box.h"

namespace admintest {
namespace {

const char* const kSchema =
    "CREATE TABLE filled (id INTEGER, label VARCHAR(10), born DATE, score REAL);\n"
    "INSERT INTO filled VALUES (1, 'a', '2001-02-03', 1.5);\n"
    "CREATE TABLE hollow (id INTEGER, label VARCHAR(10), born DATE, score REAL);\n"
    "CREATE VIEW shown AS SELECT id, label FROM hollow;\n"
    "CREATE TABLE secret (id INTEGER);\n";

// Construction creates the database, registers it under the alias "reading" and writes the
// configuration; Open comes as a separate step, so a test can change access rights between the
// two.
class Database {
public:
    Database(testsupport::EngineEnvironment& environment, testsupport::Driver driver)
        : m_driver(driver) {
        if (driver == testsupport::Driver::kPostgres) {
            // Held here so that the server database lasts as long as this object. On SQLite the
            // pointer stays null, and Open and the access-rights test both tell the drivers apart
            // by that.
            m_pPostgres = std::make_unique<testsupport::PostgresDatabase>(kSchema);
            environment.AddPostgresAlias("reading", m_pPostgres->Name());
            m_strPassword = testsupport::PostgresPassword();
        } else {
            environment.AddSqliteDatabase("reading", kSchema);
        }
        // Must follow the registration above, or the alias would be absent from the configuration
        // that Open relies on.
        environment.Write();
    }
    void Open() {
        // SQLite gets a null password, not an empty one. A failed assertion here returns from Open
        // alone; the calling test goes on and fails at its own checks.
        ASSERT_EQ(theApp.m_DataManager.OpenDataSource(m_pPostgres ? m_strPassword.c_str() : nullptr,
                                                      "reading"),
                  0);
    }
    testsupport::PostgresDatabase* Postgres() { return m_pPostgres.get(); }

private:
    testsupport::Driver m_driver;
    std::unique_ptr<testsupport::PostgresDatabase> m_pPostgres;
    std::string m_strPassword;
};

TEST_P(DatabaseReading, ComposersShowTablesViewsAndColumnTypes) {
    Database database(m_Env, GetParam());
    database.Open();
    CContComposerDlg dialog;
    ui::testing::ExpectModal([&](Modal& modal) {
        auto& tables = *static_cast<CComboBox*>(modal.Dialog()->GetDlgItem(IDC_TABLE));
        // Three tables and the view in one sorted list, so "shown" comes last although it is a
        // different kind.
        EXPECT_EQ(Entries(tables),
                  (std::vector<std::string>{"filled", "hollow", "secret", "shown"}));
        struct Column {
            const char* table;
            const char* column;
            const char* tableType;
            const char* type;
        };
        // One column has a row behind it and the others have none: "hollow" is empty, and so is
        // the view over it. A type guessed from fetched values would therefore fail on four of the
        // five.
        for (const Column& c : {Column{"filled", "score", "Table", "Float"},
                                Column{"hollow", "id", "Table", "Integer"},
                                Column{"hollow", "label", "Table", "String"},
                                Column{"hollow", "born", "Table", "Date"},
                                Column{"shown", "label", "View", "String"}}) {
            SCOPED_TRACE(std::string(c.table) + "." + c.column);
            // The table goes first, because the column list offered depends on it.
            EXPECT_TRUE(modal.Select(IDC_TABLE, c.table));
            EXPECT_TRUE(modal.Select(IDC_COLUMN, c.column));
            EXPECT_EQ(modal.Text(IDC_TABLE_TYPE), c.tableType);
            EXPECT_EQ(modal.Text(IDC_COLUMN_TYPE), c.type);
        }
        modal.Click(IDC_CANCEL);
    });
    dialog.DoModal();
}

TEST_P(DatabaseReading, TablesSelectorSplitsTheDatabasesTablesAndKeepsTheProfiles) {
    Database database(m_Env, GetParam());
    database.Open();
    // One name the database has and one it lacks, to tell apart matching a listed table and
    // keeping an unlisted one.
    theApp.m_DataManager.AddTable("hollow");
    theApp.m_DataManager.AddTable("archive.old");
    CTablesSelectorDlg dialog;
    ui::testing::ExpectModal([&](Modal& modal) {
        // Used holds "hollow" and "archive.old". The database lists four names, and taking out
        // "hollow" leaves filled, secret and shown as the three unused.
        EXPECT_EQ(dialog.m_lbUsed.GetCount(), 2);
        EXPECT_EQ(dialog.m_lbUnused.GetCount(), 3);
        EXPECT_TRUE(modal.Select(IDC_UNUSED_TABLES, "shown"));
        modal.Click(IDC_USE_TABLE);
        modal.Click(IDC_OK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // "shown" joins the two earlier names, and "archive.old" survives OK although the database
    // does not list it.
    EXPECT_EQ(theApp.m_DataManager.m_Tables,
              (std::vector<std::string>{"archive.old", "hollow", "shown"}));
}

TEST_P(DatabaseReading, ATableTheLoginMayNotReadOffersNoColumn) {
    Database database(m_Env, GetParam());
    if (database.Postgres() == nullptr) {
        GTEST_SKIP() << "SQLite has no access rights";
    }
    // Runs before Open, so the dialog meets the table with its rights already gone. The table is
    // still expected in the list; what it lacks is a column to offer.
    testsupport::ExecutePostgres(database.Postgres()->Name(),
                                 "REVOKE ALL ON secret FROM " + testsupport::PostgresUser());
    database.Open();
    CJoinComposerDlg dialog;
    ui::testing::ExpectModal([&](Modal& modal) {
        modal.Select(IDC_LEFT_TABLE, "filled");
        modal.Select(IDC_RIGHT_TABLE, "secret");
        EXPECT_EQ(modal.Text(IDC_RIGHT_COLUMN), "");
        EXPECT_FALSE(modal.IsEnabled(IDC_OK));
        // Going back to a readable table turns OK on again, which shows that the refusal hangs on
        // the chosen table and leaves no lasting state in the dialog.
        modal.Select(IDC_RIGHT_TABLE, "hollow");
        EXPECT_TRUE(modal.IsEnabled(IDC_OK));
        modal.Click(IDC_CANCEL);
    });
    dialog.DoModal();
}

}  // namespace
}  // namespace admintest
