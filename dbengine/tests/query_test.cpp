// Cursors over statements and tables, and the values they deliver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace mtdb32test {
namespace {

// Runs statements and opens tables through cursors, then reads columns into a CBdeFieldValue. The
// usual path is Open, a move such as GetNextRecord to stand on a row, then GetFieldValue with a
// column index from 0. SetUp opens m_db read-write, so the user count is 1 before a test begins
// and each open cursor adds one. Later fixtures cover integers beyond their column type, the row
// order of re-run statements, and cursors that open the default database themselves.
class QueryTest : public DriverTest {
protected:
    // The base SetUp has to come first: it creates the database and the db_owner alias that a
    // read-write open uses. Some tests run UPDATE, which a read-only open would refuse.
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_EQ(OpenDb(m_db, dbiREADWRITE), 0);
    }

    // The type and (for 1, 5, 6 and 9) value of one column of row `id`.
    void ReadRow(CBdeSQLQuery& query, int id) {
        // Leaves the query open and standing on the row, ready for its columns to be read. A
        // failing ASSERT returns from this helper only, so the calling test goes on.
        std::string sql = "SELECT * FROM kinds WHERE id = " + std::to_string(id);
        ASSERT_EQ(query.Open(sql.c_str()), 0);
        ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    }

    // Looks the name up in the cursor's field descriptions and gives an index from 0, as
    // GetFieldValue expects, so tests need not know the column order. A missing name marks the
    // test as failed and yields 0, which lets the caller carry on. The cursor must be open and
    // have field descriptions.
    int Column(CBdeTable& cursor, const char* name) {
        for (int i = 0; i < cursor.m_CurProps.iFields; ++i) {
            if (std::strcmp(cursor.m_pFldDescs[i].szName, name) == 0) {
                return i;
            }
        }
        ADD_FAILURE() << "no column " << name;
        return 0;
    }

    CBdeDatabase m_db;
};

TEST_P(QueryTest, FieldKindsHaveTheirTypeCodes) {
    CBdeSQLQuery query(&m_db);
    ReadRow(query, 1);
    ASSERT_NE(query.m_pFldDescs, nullptr);
    ASSERT_EQ(query.m_CurProps.iFields, 14);
    // One table serves both drivers: BINARY(4) and BIT(32) have to give the same type code, and so
    // do BLOB and BYTEA.
    struct Expected {
        const char* column;
        short type;
    } table[] = {
        {"id", fldINT32},    {"label", fldZSTRING}, {"small", fldINT16}, {"whole", fldINT32},
        {"code", fldBYTES},  {"born", fldDATE},     {"photo", fldBLOB},  {"active", fldBOOL},
        {"ratio", fldFLOAT}, {"amount", fldBCD},    {"alarm", fldTIME},  {"stamp", fldTIMESTAMP},
        {"big", fldINT64},   {"notes", fldZSTRING},
    };
    CBdeFieldValue value;
    for (const Expected& expected : table) {
        EXPECT_EQ(query.GetFieldValue(Column(query, expected.column), &value), 0);
        EXPECT_EQ(value.m_nType, expected.type) << expected.column;
    }
    // The length of a text field is the declared 10 of VARCHAR(10), without room for a terminating
    // zero.
    EXPECT_EQ(query.m_pFldDescs[Column(query, "label")].iLen, 10u);
}

TEST_P(QueryTest, ValuesArriveByType) {
    CBdeSQLQuery query(&m_db);
    ReadRow(query, 1);
    CBdeFieldValue value;

    ASSERT_EQ(query.GetFieldValue(Column(query, "small"), &value), 0);
    // The type codes are written as numbers in this test, so it fails if the value behind a
    // constant changes, such as 5 for fldINT16 or 6 for fldINT32.
    EXPECT_EQ(value.m_nType, 5);
    EXPECT_EQ(value.m_lValue, -2);

    ASSERT_EQ(query.GetFieldValue(Column(query, "whole"), &value), 0);
    EXPECT_EQ(value.m_nType, 6);
    EXPECT_EQ(value.m_lValue, 2000000000);

    ASSERT_EQ(query.GetFieldValue(Column(query, "label"), &value), 0);
    EXPECT_EQ(value.m_nType, 1);
    EXPECT_STREQ(value.m_pData, "short");

    // Reading into the same holder again replaces the buffer.
    ASSERT_EQ(query.GetFieldValue(Column(query, "notes"), &value), 0);
    EXPECT_STREQ(value.m_pData, "note");

    int code = Column(query, "code");
    // Four bytes on both drivers: the 32 bits of the PostgreSQL column make 32 / 8 = 4.
    EXPECT_EQ(query.m_pFldDescs[code].iLen, 4u);
    ASSERT_EQ(query.GetFieldValue(code, &value), 0);
    EXPECT_EQ(value.m_nType, 9);
    // The fifth byte is the zero that follows the four bytes of the value in the holder's buffer.
    const unsigned char expected[5] = {1, 2, 3, 4, 0};
    EXPECT_EQ(std::memcmp(value.m_pData, expected, 5), 0);
}

// A holder that counts the calls of its Clear.
class CountingValue : public CBdeFieldValue {
public:
    // Counts the call and passes it on, so the buffer is still released as usual.
    long Clear() override {
        ++m_nClears;
        return CBdeFieldValue::Clear();
    }
    int m_nClears = 0;
};

// The holder's buffer serves again while it is large enough; otherwise, and
// before a value without a buffer, the holder is Cleared.
TEST_P(QueryTest, HolderReusesItsBufferOnlyWhileLargeEnough) {
    CBdeSQLQuery query(&m_db);
    ASSERT_EQ(query.Open("SELECT label, notes, whole FROM kinds ORDER BY id"), 0);
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    CountingValue value;
    ASSERT_EQ(query.GetFieldValue(1, &value), 0);  // notes: TEXT, 255 + 1 bytes
    EXPECT_STREQ(value.m_pData, "note");
    // A new holder has no buffer that could be large enough, so even the first read goes through
    // Clear.
    EXPECT_EQ(value.m_nClears, 1);
    const char* buffer = value.m_pData;
    ASSERT_EQ(query.GetFieldValue(0, &value), 0);  // label: VARCHAR(10) fits
    EXPECT_STREQ(value.m_pData, "short");
    // The unchanged address shows that the buffer was used again, not replaced by another of the
    // same size.
    EXPECT_EQ(value.m_pData, buffer);
    EXPECT_EQ(value.m_nClears, 1);

    // Row 2's notes are longer than the buffer: a new one, after Clear.
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    // The 5000 characters do not fit the 256 bytes taken for the first row's notes.
    ASSERT_EQ(query.GetFieldValue(1, &value), 0);
    EXPECT_EQ(std::string(value.m_pData), LongText());
    EXPECT_EQ(value.m_nClears, 2);
    // The 20 bytes of this label fit easily in the buffer that held 5000 characters, so the count
    // stays at 2.
    ASSERT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_STREQ(value.m_pData, kWideText);
    EXPECT_EQ(value.m_nClears, 2);

    // An integer takes the place of the pointer: the buffer goes first.
    ASSERT_EQ(query.GetFieldValue(2, &value), 0);
    EXPECT_EQ(value.m_nType, fldINT32);
    EXPECT_EQ(value.m_nClears, 3);
    // The integer left no buffer behind, so the text needs a new one, and that means one more
    // Clear.
    ASSERT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_EQ(value.m_nClears, 4);
    EXPECT_EQ(value.Clear(), 0);
    EXPECT_EQ(value.m_pData, nullptr);
}

TEST_P(QueryTest, TextExpressionIsAString) {
    CBdeSQLQuery query(&m_db);
    // An expression has no declared column length or, on SQLite, no declared type, yet it has to
    // arrive as an ordinary string.
    ASSERT_EQ(query.Open("SELECT label || ' ' || notes FROM kinds WHERE id = 1"), 0);
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    CBdeFieldValue value;
    ASSERT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_EQ(value.m_nType, 1);
    EXPECT_STREQ(value.m_pData, "short note");
}

TEST_P(QueryTest, LongValuesArriveWholeAndBlanksEmpty) {
    CBdeSQLQuery query(&m_db);
    ReadRow(query, 2);
    CBdeFieldValue value;
    int label = Column(query, "label");
    ASSERT_EQ(query.GetFieldValue(label, &value), 0);
    // Checks that the case is a real one: the label takes 20 bytes while the field length is 10,
    // so a copy cut to the field length would fail the next comparison.
    EXPECT_GT(std::strlen(kWideText), query.m_pFldDescs[label].iLen);
    EXPECT_STREQ(value.m_pData, kWideText);

    ASSERT_EQ(query.GetFieldValue(Column(query, "notes"), &value), 0);
    EXPECT_EQ(std::string(value.m_pData), LongText());

    // Blank values: empty text, zero numbers, zero bytes.
    ASSERT_EQ(query.GetFieldValue(Column(query, "small"), &value), 0);
    EXPECT_EQ(value.m_nType, 5);
    EXPECT_EQ(value.m_lValue, 0);
    ASSERT_EQ(query.GetFieldValue(Column(query, "code"), &value), 0);
    const unsigned char zeros[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(value.m_pData, zeros, 5), 0);
}

TEST_P(QueryTest, EndOfDataAndRepositioning) {
    CBdeSQLQuery query(&m_db);
    ASSERT_EQ(query.Open("SELECT id FROM kinds ORDER BY id"), 0);
    CBdeFieldValue value;
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    EXPECT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_EQ(value.m_lValue, 1);
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    EXPECT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_EQ(value.m_lValue, 2);
    EXPECT_EQ(query.GetNextRecord(dbiNOLOCK), 0x2202);
    // Asking again at the end gives the same answer; the cursor stays beyond the last row.
    EXPECT_EQ(query.GetNextRecord(dbiNOLOCK), 0x2202);

    // Moves back from beyond the end. Row numbers count from 1, so this is the first row.
    ASSERT_EQ(query.GetAbsoluteRecord(1, dbiNOLOCK), 0);
    EXPECT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_EQ(value.m_lValue, 1);
    ASSERT_EQ(query.GetRelativeRecord(1, dbiNOLOCK), 0);
    EXPECT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_EQ(value.m_lValue, 2);
    // This stands before the first row, not on it, so a GetNextRecord has to follow before a value
    // can be read.
    ASSERT_EQ(query.SetToBegin(), 0);
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    EXPECT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_EQ(value.m_lValue, 1);
    // The table has two rows, so row 3 is beyond the end and gives the same code as running off it
    // with GetNextRecord.
    EXPECT_EQ(query.GetAbsoluteRecord(3, dbiNOLOCK), 0x2202);

    unsigned char record[4096];
    // GetRecord copies iRecBufSize bytes, so the size has to be checked before the buffer is
    // handed over.
    ASSERT_LE(query.m_CurProps.iRecBufSize, sizeof record);
    RECProps properties{};
    ASSERT_EQ(query.GetAbsoluteRecord(2, dbiNOLOCK), 0);
    ASSERT_EQ(query.GetRecord(dbiNOLOCK, record, &properties), 0);
    EXPECT_EQ(properties.iSeqNum, 2u);
    std::int32_t id = 0;
    int blank = 1;
    // GetField counts fields from 1, unlike GetFieldValue, which counts from 0. The id starts at 0
    // and the blank flag at 1, so the checks below pass only if the call wrote both.
    ASSERT_EQ(query.GetField(1, record, reinterpret_cast<unsigned char*>(&id), &blank), 0);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(blank, 0);
}

TEST_P(QueryTest, StatementWithoutRowsLeavesQueryClosed) {
    CBdeSQLQuery query(&m_db);
    // The statement succeeds but yields no rows to walk, so the result is 0 and the query is not
    // open. A caller must not take a closed query for a failure; the remaining user is m_db.
    EXPECT_EQ(query.Open("UPDATE kinds SET big = 1 WHERE id = 99"), 0);
    EXPECT_FALSE(query.IsOpen());
    EXPECT_EQ(g_nEngineUsers.load(), 1);
}

TEST_P(QueryTest, ReopenClosesPreviousResult) {
    CBdeSQLQuery query(&m_db);
    ASSERT_EQ(query.Open("SELECT id FROM kinds"), 0);
    ASSERT_EQ(query.Open("SELECT label FROM kinds"), 0);
    EXPECT_TRUE(query.IsOpen());
    // One user for m_db and one for the query: the second Open gave back what the first had taken.
    // Closing the query leaves the database open.
    EXPECT_EQ(g_nEngineUsers.load(), 2);
    EXPECT_EQ(query.Close(0), 0);
    EXPECT_EQ(g_nEngineUsers.load(), 1);
    EXPECT_TRUE(m_db.IsOpen());
}

TEST_P(QueryTest, OnlyOneStatementRuns) {
    CBdeSQLQuery query(&m_db);
    // Neither statement may run. The select below still finds the row with its old label, so it
    // was neither changed nor deleted.
    EXPECT_EQ(query.Open("UPDATE kinds SET label = 'x'; DELETE FROM kinds"), DBIERR_MULTIPLESTMTS);
    EXPECT_FALSE(query.IsOpen());
    EXPECT_EQ(g_nEngineUsers.load(), 1);
    ASSERT_EQ(query.Open("SELECT label FROM kinds WHERE id = 1"), 0);
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    CBdeFieldValue value;
    EXPECT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_STREQ(value.m_pData, "short");
    // A trailing semicolon or comment is not a second statement.
    EXPECT_EQ(query.Open("SELECT 1; -- done"), 0);
    EXPECT_TRUE(query.IsOpen());
}

TEST_P(QueryTest, StatementWithANulByteNeverRuns) {
    CBdeSQLQuery query(&m_db);
    // Opened first so that the refused statement is seen to close the earlier result as well.
    ASSERT_EQ(query.Open("SELECT label FROM kinds"), 0);
    // Cut at the NUL, the text would be a valid statement that writes.
    const char text[] = "UPDATE kinds SET label = 'cut'\0 WHERE id = 99";
    // The explicit length keeps the NUL and the text after it, and the 1 taken off is the
    // literal's own terminating zero. Built from the pointer alone, the string would end after
    // 'cut'.
    const std::string sql(text, sizeof text - 1);
    ASSERT_NE(sql.find(" WHERE"), std::string::npos);
    // Passes the string itself, since a plain character pointer would lose everything after the
    // NUL before the check could see it.
    unsigned short result = query.Open(sql);
    EXPECT_EQ(result, DBIERR_NULINSQL);
    EXPECT_FALSE(query.IsOpen());
    EXPECT_EQ(g_nEngineUsers.load(), 1);
    EXPECT_NE(std::string(query.GetErrorString(result)).find("NUL byte"), std::string::npos);
    // Cut short, the UPDATE would have had no WHERE and changed every label, so reading 'short'
    // from row 1 shows that it did not run.
    ASSERT_EQ(query.Open(std::string("SELECT label FROM kinds WHERE id = 1")), 0);
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    CBdeFieldValue value;
    ASSERT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_STREQ(value.m_pData, "short");
}

TEST_P(QueryTest, FailingStatementLeavesOtherCursorsUsable) {
    CBdeSQLQuery rows(&m_db);
    ASSERT_EQ(rows.Open("SELECT id FROM kinds ORDER BY id"), 0);
    ASSERT_EQ(rows.GetNextRecord(dbiNOLOCK), 0);
    CBdeSQLQuery failing(&m_db);
    // The failing statement runs on the same database while the other cursor stands on row 1. In
    // PostgreSQL an error normally aborts the transaction, and open cursors live inside it, so the
    // failure has to be contained for the next fetch to reach row 2.
    unsigned short result = failing.Open("SELECT no_such_column FROM kinds");
    EXPECT_EQ(result, DBIERR_SQLERROR);
    // The error text includes the driver's own message, which names the column.
    EXPECT_NE(std::string(failing.GetErrorString(result)).find("no_such_column"),
              std::string::npos);
    ASSERT_EQ(rows.GetNextRecord(dbiNOLOCK), 0);
    CBdeFieldValue value;
    EXPECT_EQ(rows.GetFieldValue(0, &value), 0);
    EXPECT_EQ(value.m_lValue, 2);
}

TEST_P(QueryTest, UnopenedDatabaseAnswers3101) {
    CBdeDatabase closed;
    CBdeSQLQuery query(&closed);
    EXPECT_EQ(query.Open("SELECT 1"), 0x3101);
    EXPECT_FALSE(query.IsOpen());
    EXPECT_EQ(g_nEngineUsers.load(), 1);  // only m_db
}

TEST_P(QueryTest, TableCursorDescribesColumns) {
    CBdeTable table(&m_db);
    // The field descriptions are ready as soon as the table is open, before any move to a row.
    // They are indexed from 0, so label, the second column, is entry 1.
    ASSERT_EQ(table.Open("kinds", nullptr, nullptr, nullptr, 0, dbiREADONLY, dbiOPENSHARED,
                         xltFIELD, 0, nullptr),
              0);
    EXPECT_EQ(table.m_CurProps.iFields, 14);
    ASSERT_NE(table.m_pFldDescs, nullptr);
    EXPECT_STREQ(table.m_pFldDescs[1].szName, "label");
    EXPECT_EQ(table.m_pFldDescs[1].iFldType, fldZSTRING);
    EXPECT_EQ(g_nEngineUsers.load(), 2);

    CBdeTable missing(&m_db);
    EXPECT_EQ(missing.Open("no_such_table", nullptr, nullptr, nullptr, 0, dbiREADONLY,
                           dbiOPENSHARED, xltFIELD, 0, nullptr),
              DBIERR_NOSUCHTABLE);
    EXPECT_FALSE(missing.IsOpen());
    // The failed open gave back its user; m_db and the first table remain.
    EXPECT_EQ(g_nEngineUsers.load(), 2);
}

TEST_P(QueryTest, NoFieldDescriptionsAnswer2711) {
    CBdeTblListTable tables(&m_db);
    ASSERT_EQ(tables.Open(0, 0, "*"), 0);
    CBdeFieldValue value;
    // A marker value: if it is still there after the call, the holder was left untouched when the
    // list has no field descriptions to go by.
    value.m_nType = 77;
    EXPECT_EQ(tables.GetFieldValue(0, &value), 0x2711);
    EXPECT_EQ(value.m_nType, 77);
}

MTDB32_DRIVERS(QueryTest);

// SQLite keeps any integer in an INTEGER column: one beyond 32 bits does
// not read as 0 with success.
class SqliteQueryTest : public QueryTest {};

TEST_P(SqliteQueryTest, IntegerBeyondItsTypeIsAnError) {
    CBdeSQLQuery query(&m_db);
    // Both numbers are just stored by SQLite although they are too large for the declared types:
    // 9000000000 is above 2147483647, and 70000 is above 32767.
    ASSERT_EQ(query.Open("UPDATE kinds SET whole = 9000000000, small = 70000 WHERE id = 2"), 0);
    ASSERT_EQ(query.Open("SELECT whole, small, label FROM kinds WHERE id = 2"), 0);
    ASSERT_EQ(query.GetNextRecord(dbiNOLOCK), 0);
    CBdeFieldValue value;
    for (int column : {0, 1}) {
        SCOPED_TRACE(column);
        // Set before each read, so that the 0 checked below must have been written by the failing
        // call.
        value.m_lValue = 99;
        EXPECT_EQ(query.GetFieldValue(column, &value), DBIERR_OUTOFRANGE);
        EXPECT_EQ(value.m_lValue, 0);
    }
    // A value out of range spoils only its own column; the rest of the row can still be read.
    EXPECT_EQ(query.GetFieldValue(2, &value), 0);
    EXPECT_STREQ(value.m_pData, kWideText);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SqliteQueryTest, ::testing::Values(Driver::kSqlite),
                         ::mtdb32test::DriverParamName);

// Rows with equal sort keys come back in the same order when a statement is
// re-run, which the provider relies on to find a row by its position.
class RowOrderTest : public DriverTest {};

TEST_P(RowOrderTest, RerunKeepsOrderOfEqualKeys) {
    // The ids are scattered but distinct, since 7919 and 5000 share no factor: x = 1 gives 2919
    // and x = 2 gives 838. The sort key x % 3 has three values, so about 1667 rows tie on each and
    // the ORDER BY alone does not settle their order.
    testsupport::TestDatabase many(
        m_env, GetParam(), "many",
        "CREATE TABLE many (id INTEGER, grp INTEGER);"
        "INSERT INTO many WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
        "WHERE x < 5000) SELECT (x * 7919) % 5000, x % 3 FROM c;");
    CBdeDatabase database;
    ASSERT_EQ(database.Open("many", nullptr, dbiREADONLY, dbiOPENSHARED, many.Password(), 0,
                            nullptr, nullptr),
              0);
    CBdeSQLQuery query(&database);
    ASSERT_EQ(query.Open("SELECT id FROM many ORDER BY grp"), 0);
    std::vector<std::int32_t> ids;
    CBdeFieldValue value;
    while (query.GetNextRecord(dbiNOLOCK) == 0) {
        EXPECT_EQ(query.GetFieldValue(0, &value), 0);
        ids.push_back(value.m_lValue);
    }
    ASSERT_EQ(ids.size(), 5000u);
    // The positions jump back and forth, and a move back re-runs the statement. Positions count
    // from 1 and the vector from 0, so position 4999 is compared with ids[4998].
    for (int position : {4999, 1, 2500, 5000, 64, 65, 3}) {
        ASSERT_EQ(query.GetAbsoluteRecord(position, dbiNOLOCK), 0) << position;
        EXPECT_EQ(query.GetFieldValue(0, &value), 0);
        EXPECT_EQ(value.m_lValue, ids[position - 1]) << position;
    }
    // The loop ended on row 3, so one row back is row 2, which is ids[1].
    ASSERT_EQ(query.GetRelativeRecord(-1, dbiNOLOCK), 0);
    EXPECT_EQ(query.GetFieldValue(0, &value), 0);
    EXPECT_EQ(value.m_lValue, ids[1]);

    // A separate cursor that runs the same statement while the first is still open has to deliver
    // the same order too.
    CBdeSQLQuery again(&database);
    ASSERT_EQ(again.Open("SELECT id FROM many ORDER BY grp"), 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ASSERT_EQ(again.GetNextRecord(dbiNOLOCK), 0);
        EXPECT_EQ(again.GetFieldValue(0, &value), 0);
        // Stops at the first row that differs, because one shift would otherwise report thousands
        // of failures.
        ASSERT_EQ(value.m_lValue, ids[i]) << "row " << i + 1;
    }
}

MTDB32_DRIVERS(RowOrderTest);

// A cursor without a database of its own opens the engine's default one.
class DefaultDatabaseTest : public ::testing::Test {
protected:
    testsupport::EngineEnvironment m_env;
};

TEST_F(DefaultDatabaseTest, TableWithoutDatabaseOpensDefaultAndDeletesIt) {
    {
        // Without a database argument the table makes one of its own, which its Open then opens
        // under the default alias.
        CBdeTable table;
        EXPECT_TRUE(table.m_bOwnDatabase);
        ASSERT_EQ(table.Open("people", nullptr, nullptr, nullptr, 0, dbiREADONLY, dbiOPENSHARED,
                             xltFIELD, 0, nullptr),
                  0);
        EXPECT_TRUE(table.GetDatabase()->IsOpen());
        // The table's own database and its cursor are one user each. Leaving the block destroys
        // the table, and both have to be released for the count to reach 0.
        EXPECT_EQ(g_nEngineUsers.load(), 2);
        ASSERT_EQ(table.GetNextRecord(dbiNOLOCK), 0);
    }
    EXPECT_EQ(g_nEngineUsers.load(), 0);
    EXPECT_FALSE(g_bEngineUp.load());
}

TEST_F(DefaultDatabaseTest, TableWhoseDatabaseFailsReturnsItsResult) {
    m_env.SetDefault("pgdown");
    // The default is looked up in the configuration file at each open, so the change has to be
    // written before the table is opened.
    m_env.Write();
    CBdeTable table;
    // The table passes on the result of its database's failed open unchanged, and the user taken
    // for the attempt is given back.
    EXPECT_EQ(table.Open("people", nullptr, nullptr, nullptr, 0, dbiREADONLY, dbiOPENSHARED,
                         xltFIELD, 0, nullptr),
              DBIERR_SERVERUNAVAILABLE);
    EXPECT_FALSE(table.IsOpen());
    EXPECT_EQ(g_nEngineUsers.load(), 0);
}

TEST_F(DefaultDatabaseTest, NewFieldValueIsEmpty) {
    CBdeFieldValue value;
    EXPECT_EQ(value.m_nType, 0);
    EXPECT_EQ(value.m_pData, nullptr);
    // Clearing a holder that has no buffer is allowed and succeeds.
    EXPECT_EQ(value.Clear(), 0);
}

}  // namespace
}  // namespace mtdb32test
