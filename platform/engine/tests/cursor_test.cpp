// Cursors: streaming, moves, record copies and range checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Checks reading through cursors on both drivers: streaming, moves, record copies, value forms and
// range errors. Sql supplies the tables, Query opens a cursor, Record makes a buffer of the size
// that cursor asks for, and the field helpers decode values from it. Tests of CursorTest use SQL
// that both drivers take, while PostgresCursorTest and SqliteCursorTest inherit the helpers for
// behaviour of one driver. A buffer belongs with the cursor it was sized for, and a long value can
// be read from it just while the cursor stays on that row.
class CursorTest : public DriverTest {
protected:
    std::string Sql() const override {
        std::string sql = testsupport::StaffScript();
        // Long enough not to fit into the record itself, which CopiedRecordKeepsShortValuesOnly
        // relies on.
        std::string wide(3000, 'w');
        sql +=
            "CREATE TABLE notes (id INTEGER, body TEXT);"
            "INSERT INTO notes VALUES (1, 'short'), (2, '" +
            wide + "');";
        // The drivers differ in the type name and the literal for bytes; both literals give 00 ff
        // 10.
        bool pg = GetParam() == Driver::kPostgres;
        sql += std::string("CREATE TABLE vals (born DATE, alarm TIME, stamp TIMESTAMP, ") +
               "active BOOLEAN, ratio REAL, big BIGINT, amount NUMERIC(10,2), photo " +
               (pg ? "BYTEA" : "BLOB") + ");" +
               "INSERT INTO vals VALUES ('2024-02-29', '07:30:15', '2024-02-29 07:30:15', "
               "FALSE, 0.25, 9000000000, 12.50, " +
               (pg ? "'\\x00ff10'" : "x'00ff10'") + ");";
        return sql;
    }

    // Opens `sql`, failing the test when it does not yield a cursor.
    hDBICur Query(const char* sql) {
        // Uses EXPECT, since the ASSERT macros cannot leave a function that returns a value. After
        // a failure the caller gets a null cursor and goes on.
        hDBICur cursor = nullptr;
        DBIResult result = DbiQExecDirect(m_hDb, qrylangSQL, sql, &cursor);
        EXPECT_EQ(result, 0) << Text(result);
        EXPECT_NE(cursor, nullptr);
        return cursor;
    }

    // Reads exactly four bytes, so field 1 must be a 32-bit integer column.
    std::int32_t IntField(hDBICur cursor, const std::vector<unsigned char>& record) {
        std::int32_t value = 0;
        EXPECT_EQ(DbiGetField(cursor, 1, record.data(), reinterpret_cast<unsigned char*>(&value),
                              nullptr),
                  0);
        return value;
    }

    // Field 1 as a number, whether it is an integer or (an SQLite
    // expression) its text.
    long long NumberField(hDBICur cursor, const std::vector<unsigned char>& record) {
        // DbiGetFieldDescs fills one descriptor per column, so with this single one the result
        // must have just one column.
        FLDDesc field{};
        EXPECT_EQ(DbiGetFieldDescs(cursor, &field), 0);
        if (field.iFldType == fldINT32) {
            return IntField(cursor, record);
        }
        // SQLite gives the recursive x no declared type, so it arrives as text such as "20000".
        EXPECT_EQ(field.iFldType, fldZSTRING);
        return std::stoll(TextField(cursor, record));
    }

    std::string TextField(hDBICur cursor, const std::vector<unsigned char>& record,
                          std::uint16_t number = 1) {
        std::uint32_t length = 0;
        EXPECT_EQ(DbiGetFieldLength(cursor, number, record.data(), &length), 0);
        // One more than the length, for the terminating zero.
        std::vector<char> text(length + 1);
        EXPECT_EQ(DbiGetField(cursor, number, record.data(),
                              reinterpret_cast<unsigned char*>(text.data()), nullptr),
                  0);
        return text.data();
    }

    // The size depends on the cursor's columns, so each cursor needs its own buffer.
    std::vector<unsigned char> Record(hDBICur cursor) {
        CURProps props{};
        EXPECT_EQ(DbiGetCursorProps(cursor, &props), 0);
        return std::vector<unsigned char>(props.iRecBufSize);
    }
};

TEST_P(CursorTest, EndlessResultStreams) {
    // Reading the first rows of a result that never ends proves that nothing
    // waits for the whole result.
    hDBICur cursor =
        Query("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c");
    ASSERT_NE(cursor, nullptr);
    std::vector<unsigned char> record = Record(cursor);
    for (std::int32_t expected = 1; expected <= 20000; ++expected) {
        ASSERT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
        ASSERT_EQ(NumberField(cursor, record), expected);
    }
    // Back to the start re-runs the statement.
    ASSERT_EQ(DbiSetToBegin(cursor), 0);
    ASSERT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(NumberField(cursor, record), 1);
    EXPECT_EQ(DbiCloseCursor(&cursor), 0);
}

// The table holds ids 1 to 25 in order, so the value read is also the position, and each step
// starts where the one before it ended.
TEST_P(CursorTest, MovesBothWaysAndStopsAtTheEnds) {
    hDBICur cursor = Query("SELECT person_id FROM people ORDER BY person_id");
    std::vector<unsigned char> record = Record(cursor);
    RECProps props{};
    // A new cursor stands before the first row: there is nothing earlier and no current row.
    EXPECT_EQ(DbiGetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_BOF);
    EXPECT_EQ(DbiGetRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_NOCURRREC);
    // From before the first row, 25 steps land on row 25, the last.
    ASSERT_EQ(DbiGetRelativeRecord(cursor, 25, dbiNOLOCK, record.data(), &props), 0);
    EXPECT_EQ(IntField(cursor, record), 25);
    EXPECT_EQ(props.iSeqNum, 25u);
    EXPECT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_EOF);
    // The failed move left the cursor past the end, so one step back is row 25 again, not 24.
    ASSERT_EQ(DbiGetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(IntField(cursor, record), 25);
    // 25 - 21 = 4.
    ASSERT_EQ(DbiGetRelativeRecord(cursor, -21, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(IntField(cursor, record), 4);
    // A move by 0 reads the current row again.
    ASSERT_EQ(DbiGetRelativeRecord(cursor, 0, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(IntField(cursor, record), 4);
    EXPECT_EQ(DbiGetRelativeRecord(cursor, -10, dbiNOLOCK, record.data(), nullptr), DBIERR_BOF);
    // Going back 10 from row 4 ran off the start and left the cursor before the first row, so the
    // next row is 1.
    ASSERT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(IntField(cursor, record), 1);
    DbiCloseCursor(&cursor);
}

// Two buffers hold rows 1 and 2, so a copy can be read after the cursor has moved on. Short text
// travels inside the record; a long value needs the cursor on its row.
TEST_P(CursorTest, CopiedRecordKeepsShortValuesOnly) {
    hDBICur cursor = Query("SELECT id, body FROM notes ORDER BY id");
    std::vector<unsigned char> first = Record(cursor);
    std::vector<unsigned char> second = Record(cursor);
    ASSERT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, first.data(), nullptr), 0);
    ASSERT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, second.data(), nullptr), 0);
    std::uint32_t length = 0;
    ASSERT_EQ(DbiGetFieldLength(cursor, 2, second.data(), &length), 0);
    ASSERT_EQ(length, 3000u);
    std::vector<unsigned char> text(length + 1);
    ASSERT_EQ(DbiGetField(cursor, 2, second.data(), text.data(), nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.data())), std::string(3000, 'w'));

    ASSERT_EQ(DbiGetFieldLength(cursor, 1, second.data(), &length), 0);
    EXPECT_EQ(length, 4u);  // the fixed size of an INTEGER

    // The first record was left behind: its short text still reads.
    ASSERT_EQ(DbiGetField(cursor, 2, first.data(), text.data(), nullptr), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(text.data()), "short");
    // Once the cursor leaves row 2 its long value cannot be read from the copy.
    ASSERT_EQ(DbiSetToBegin(cursor), 0);
    // Puts the cursor on row 1, while `second` still describes row 2.
    ASSERT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, first.data(), nullptr), 0);
    EXPECT_EQ(DbiGetFieldLength(cursor, 2, second.data(), &length), DBIERR_STALERECORD);
    EXPECT_EQ(DbiGetField(cursor, 2, second.data(), text.data(), nullptr), DBIERR_STALERECORD);
    DbiCloseCursor(&cursor);
}

// Reads one value of each declared type and checks the type code, the length and the raw bytes.
TEST_P(CursorTest, ValuesOfEveryKindArriveInTheirForm) {
    hDBICur cursor = Query("SELECT * FROM vals");
    std::vector<unsigned char> record = Record(cursor);
    ASSERT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    std::vector<FLDDesc> fields(8);
    ASSERT_EQ(DbiGetFieldDescs(cursor, fields.data()), 0);
    const std::uint16_t types[] = {fldDATE,  fldTIME,  fldTIMESTAMP, fldBOOL,
                                   fldFLOAT, fldINT64, fldBCD,       fldBLOB};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fields[i].iFldType, types[i]) << fields[i].szName;
    }
    auto field = [&](std::uint16_t number) {
        std::uint32_t length = 0;
        EXPECT_EQ(DbiGetFieldLength(cursor, number, record.data(), &length), 0);
        // The filler 0xEE makes bytes that were never written stand out; the spare byte leaves
        // room for a terminating zero and is cut off again.
        std::vector<unsigned char> value(length + 1, 0xEE);
        int blank = 1;
        EXPECT_EQ(DbiGetField(cursor, number, record.data(), value.data(), &blank), 0);
        // FALSE and a zero byte are values, not blanks, and must not be flagged as such.
        EXPECT_EQ(blank, 0);
        value.resize(length);
        return value;
    };
    // `value` serves to name the type. The bytes are copied with memcpy because the buffer need
    // not be aligned for that type.
    auto as = [](const std::vector<unsigned char>& bytes, auto value) {
        EXPECT_EQ(bytes.size(), sizeof value);
        std::memcpy(&value, bytes.data(), sizeof value);
        return value;
    };
    // 1970 to 2023 is 54 * 365 + 13 leap days = 19723, and 29 February is 59 days after 1 January:
    // 19782.
    EXPECT_EQ(as(field(1), std::int32_t{}), 19782);  // days since 1970-01-01
    // Milliseconds since midnight: 27015 seconds * 1000 = 27015000.
    EXPECT_EQ(as(field(2), std::int32_t{}), (7 * 3600 + 30 * 60 + 15) * 1000);
    // Microseconds since 1970: the days as seconds plus 27015, times 1000000, which needs 64 bits.
    EXPECT_EQ(as(field(3), std::int64_t{}), (19782LL * 86400 + 7 * 3600 + 30 * 60 + 15) * 1000000);
    EXPECT_EQ(as(field(4), std::int16_t{}), 0);
    EXPECT_EQ(as(field(5), double{}), 0.25);
    EXPECT_EQ(as(field(6), std::int64_t{}), 9000000000LL);
    std::vector<unsigned char> amount = field(7);
    // SQLite stores the number 12.50 as the real 12.5 and loses the trailing zero; PostgreSQL
    // keeps the two decimals of NUMERIC(10,2).
    EXPECT_EQ(std::string(amount.begin(), amount.end()), IsPostgres() ? "12.50" : "12.5");
    // The value starts with a zero byte, so it comes through whole only if its length is carried,
    // not searched for.
    EXPECT_EQ(field(8), (std::vector<unsigned char>{0x00, 0xFF, 0x10}));
    DbiCloseCursor(&cursor);
}

TEST_P(CursorTest, EmptyResultAndEmptyText) {
    hDBICur cursor = Query("SELECT surname FROM people WHERE person_id < 0");
    std::vector<unsigned char> record = Record(cursor);
    EXPECT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_EOF);
    DbiCloseCursor(&cursor);
    hDBICur none = nullptr;
    EXPECT_EQ(DbiQExecDirect(m_hDb, qrylangSQL, "  -- nothing\n", &none), DBIERR_EMPTYSTMT);
    EXPECT_EQ(none, nullptr);
}

TEST_P(CursorTest, TableCursorReadsEveryRow) {
    hDBICur cursor = nullptr;
    ASSERT_EQ(DbiOpenTable(m_hDb, "people", nullptr, nullptr, nullptr, 0, dbiREADONLY,
                           dbiOPENSHARED, xltFIELD, 0, nullptr, &cursor),
              0);
    CURProps props{};
    ASSERT_EQ(DbiGetCursorProps(cursor, &props), 0);
    EXPECT_STREQ(props.szName, "people");
    EXPECT_EQ(props.iFields, 20);
    int rows = 0;
    // Without a buffer the call just moves on, which is enough for counting.
    while (DbiGetNextRecord(cursor, dbiNOLOCK, nullptr, nullptr) == 0) {
        ++rows;
    }
    EXPECT_EQ(rows, 25);
    DbiCloseCursor(&cursor);
    EXPECT_EQ(DbiOpenTable(m_hDb, "people", nullptr, "by_name", nullptr, 0, dbiREADONLY,
                           dbiOPENSHARED, xltFIELD, 0, nullptr, &cursor),
              DBIERR_NOTSUPPORTED);
}

ENGINE_DRIVERS(CursorTest);

// PostgreSQL rows come through a server-side cursor inside a read-only
// transaction, never as one whole result.
class PostgresCursorTest : public CursorTest {};

TEST_P(PostgresCursorTest, ResultIsReadThroughServerCursor) {
    // Stays open, so that pg_cursors, which lists the session's open cursors, has it to show.
    hDBICur big = Query("SELECT person_id FROM people");
    hDBICur cursors = Query("SELECT name FROM pg_cursors");
    std::vector<unsigned char> record = Record(cursors);
    ASSERT_EQ(DbiGetNextRecord(cursors, dbiNOLOCK, record.data(), nullptr), 0);
    char name[64];
    ASSERT_EQ(
        DbiGetField(cursors, 1, record.data(), reinterpret_cast<unsigned char*>(name), nullptr), 0);
    // Two server cursors may be listed, this query's own included, in no fixed order; the prefix
    // must fit whichever comes first.
    EXPECT_EQ(std::string(name).rfind("mt_cursor_", 0), 0u) << name;
    hDBICur readOnly = Query("SELECT current_setting('transaction_read_only')");
    record = Record(readOnly);
    ASSERT_EQ(DbiGetNextRecord(readOnly, dbiNOLOCK, record.data(), nullptr), 0);
    ASSERT_EQ(
        DbiGetField(readOnly, 1, record.data(), reinterpret_cast<unsigned char*>(name), nullptr),
        0);
    EXPECT_STREQ(name, "on");
    DbiCloseCursor(&readOnly);
    DbiCloseCursor(&cursors);
    DbiCloseCursor(&big);
    // Transaction control stays with the engine.
    hDBICur none = nullptr;
    EXPECT_EQ(DbiQExecDirect(m_hDb, qrylangSQL, "COMMIT", &none), DBIERR_SQLERROR);
}

// With synchronized scans or parallel workers, a query without ORDER BY can return its rows in
// another order when run again. The other two settings fix the text form of strings and dates,
// such as 2024-02-29.
TEST_P(PostgresCursorTest, ConnectionSettingsKeepOrderAndEncoding) {
    struct Setting {
        const char* name;
        const char* value;
    } settings[] = {
        {"synchronize_seqscans", "off"},
        {"max_parallel_workers_per_gather", "0"},
        {"client_encoding", "UTF8"},
        {"DateStyle", "ISO, YMD"},
    };
    for (const Setting& setting : settings) {
        std::string sql = std::string("SELECT current_setting('") + setting.name + "')";
        hDBICur cursor = Query(sql.c_str());
        std::vector<unsigned char> record = Record(cursor);
        ASSERT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
        char value[64] = {};
        ASSERT_EQ(
            DbiGetField(cursor, 1, record.data(), reinterpret_cast<unsigned char*>(value), nullptr),
            0);
        EXPECT_STREQ(value, setting.value) << setting.name;
        DbiCloseCursor(&cursor);
    }
}

TEST_P(PostgresCursorTest, OtherStatementsRunWhileNextBatchIsOnItsWay) {
    hDBICur endless =
        Query("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c");
    std::vector<unsigned char> record = Record(endless);
    std::int32_t expected = 1;
    // `expected` lives outside the lambda, so each call goes on where the last one stopped: 12000
    // rows, then up to 37000, then 37100. A gap or a repeated row fails at once.
    auto readOn = [&](int count) {
        for (int i = 0; i < count; ++i, ++expected) {
            ASSERT_EQ(DbiGetNextRecord(endless, dbiNOLOCK, record.data(), nullptr), 0);
            ASSERT_EQ(IntField(endless, record), expected);
        }
    };
    readOn(12000);  // past the second batch: the third is requested
    hDBICur other = Query("SELECT count(*) FROM people");
    std::vector<unsigned char> otherRecord = Record(other);
    ASSERT_EQ(DbiGetNextRecord(other, dbiNOLOCK, otherRecord.data(), nullptr), 0);
    DbiCloseCursor(&other);
    readOn(25000);

    // A batch that fails on the server reports the error; the connection
    // and its other cursors go on.
    hDBICur failing = Query(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000) "
        "SELECT 100 / (25000 - x) FROM c");
    std::vector<unsigned char> failingRecord = Record(failing);
    DBIResult result = DBIERR_NONE;
    int rows = 0;
    while ((result = DbiGetNextRecord(failing, dbiNOLOCK, failingRecord.data(), nullptr)) == 0) {
        ++rows;
    }
    EXPECT_EQ(result, DBIERR_SQLERROR);
    EXPECT_NE(Text(result).find("division by zero"), std::string::npos) << Text(result);
    // At most the 24999 rows before the failing one can arrive.
    EXPECT_LT(rows, 25000);
    DbiCloseCursor(&failing);
    // In PostgreSQL an error normally aborts the whole transaction and its cursors with it;
    // reading on shows that the failure stayed with its own cursor.
    readOn(100);
    DbiCloseCursor(&endless);
}

// A TEST_P belongs to the suite it names, so this runs the tests written for PostgresCursorTest
// and does not repeat those of CursorTest.
INSTANTIATE_TEST_SUITE_P(Drivers, PostgresCursorTest, ::testing::Values(Driver::kPostgres),
                         DriverParamName);

// Adds a table whose values do not all fit the declared type: 1099511627776 is 2^40, beyond 32
// bits, and SQLite stores it in an INTEGER column all the same.
class SqliteCursorTest : public CursorTest {
protected:
    std::string Sql() const override {
        return CursorTest::Sql() +
               "CREATE TABLE marks (id INTEGER, grade INTEGER);"
               "INSERT INTO marks VALUES (1, 7), (2, NULL), (3, 1099511627776);";
    }
};

// An expression column has no declared type; whatever storage class its
// first row holds, it is text, so the values do not depend on row order.
TEST_P(SqliteCursorTest, ExpressionColumnIsTextWhateverTheFirstRow) {
    // The first two cases read the same rows in opposite orders, so the first value is once a
    // small and once a large integer. The third mixes integer, real and text in one column.
    struct Case {
        const char* sql;
        std::vector<std::string> values;
    } cases[] = {
        {"SELECT COALESCE(grade, '-') FROM marks ORDER BY id", {"7", "-", "1099511627776"}},
        {"SELECT COALESCE(grade, '-') FROM marks ORDER BY id DESC", {"1099511627776", "-", "7"}},
        {"SELECT 7 UNION ALL SELECT 0.25 UNION ALL SELECT 'x'", {"7", "0.25", "x"}},
        {"SELECT count(*) FROM marks", {"3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        hDBICur cursor = Query(c.sql);
        ASSERT_NE(cursor, nullptr);
        FLDDesc field{};
        ASSERT_EQ(DbiGetFieldDescs(cursor, &field), 0);
        EXPECT_EQ(field.iFldType, fldZSTRING);
        // With no declared size to go by, the field gets the default length.
        EXPECT_EQ(field.iLen, kDefaultFieldLength);
        std::vector<unsigned char> record = Record(cursor);
        std::vector<std::string> values;
        while (DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr) == 0) {
            values.push_back(TextField(cursor, record));
        }
        EXPECT_EQ(values, c.values);
        DbiCloseCursor(&cursor);
    }
}

// A declared integer column holding a value wider than its type reports
// the value, never cuts it.
TEST_P(SqliteCursorTest, ValueOutsideDeclaredTypeIsReported) {
    // The NULL grade is left out, so the rows are 7, which fits, and then 2^40, which does not.
    hDBICur cursor = Query("SELECT grade FROM marks WHERE grade IS NOT NULL ORDER BY id");
    std::vector<unsigned char> record = Record(cursor);
    FLDDesc field{};
    ASSERT_EQ(DbiGetFieldDescs(cursor, &field), 0);
    EXPECT_EQ(field.iFldType, fldINT32);
    ASSERT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(IntField(cursor, record), 7);
    ASSERT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    // Starts as 99, so the 0 found below shows that the failing call cleared the caller's value.
    std::int32_t value = 99;
    EXPECT_EQ(
        DbiGetField(cursor, 1, record.data(), reinterpret_cast<unsigned char*>(&value), nullptr),
        DBIERR_OUTOFRANGE);
    EXPECT_EQ(value, 0);
    DbiCloseCursor(&cursor);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SqliteCursorTest, ::testing::Values(Driver::kSqlite),
                         DriverParamName);

}  // namespace
}  // namespace enginetest
