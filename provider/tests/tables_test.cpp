// Hierarchy and contents tables: their rows, their identifiers, and what a
// failing statement leaves behind.
#include "providerfixture.h"

namespace providertest {
namespace {

using TablesTest = ProviderTest;

// A missing column gives 0xDEADBEEF, not 0, so that a check for zero such as the one on PR_STATUS
// cannot pass for want of the column. The value is read as a long without looking at its type, so
// `tag` must name a 32-bit property.
ULONG LongOf(const SRow& row, ULONG tag) {
    LPSPropValue value = PpropFindProp(row.lpProps, row.cValues, tag);
    return value ? static_cast<ULONG>(value->Value.l) : 0xDEADBEEF;
}
// A missing column and an empty binary value both come back as an empty string, so comparing with
// a non-empty value also proves that the column is there.
std::string BinOf(const SRow& row, ULONG tag) {
    LPSPropValue value = PpropFindProp(row.lpProps, row.cValues, tag);
    return value ? BinaryOf(*value) : std::string();
}

TEST_P(TablesTest, HierarchyListsEveryContainerInTreeOrder) {
    LogonFixture();
    ComPtr<IABContainer> top = Open<IABContainer>("");
    ComPtr<IMAPITable> table;
    ASSERT_EQ(top->GetHierarchyTable(0, table.put()), S_OK);
    RowSetPtr rows = AllRows(table.get());
    EXPECT_EQ(Column(*rows, PR_DISPLAY_NAME),
              (std::vector<std::string>{"Staff", "Sales", "Engineering", "Juniors"}));
    // In the same order as the names above, since `r` picks both the row and its expected number.
    const ULONG ids[] = {kRoot, kSales, kEngineering, kJuniors};
    // The length is given because the bytes include a zero. Without it the string would end there
    // and hold nine bytes instead of sixteen.
    const std::string fixedId("\x20\xBE\x20\xB8\xCE\x97\xD1\x11\xA0\x00\x30\xB5\x5A\xD9\x07\xC9",
                              16);
    for (ULONG r = 0; r < rows->cRows; ++r) {
        SCOPED_TRACE(r);
        const SRow& row = rows->aRow[r];
        std::string id = BinOf(row, PR_ENTRYID);
        // Checked first because the reads below go up to the field at offset 40, which ends at
        // byte 44.
        ASSERT_EQ(id.size(), 44u);
        EXPECT_EQ(id.substr(4, 16), m_strUid);
        EXPECT_EQ(FieldAt(id, 24), ids[r]);
        // Offsets 28 and 40 hold parts of the container number itself. For a number such as 0x201,
        // bits 16 to 23 give 0 and the low byte gives 1. That low byte is also the depth shown in
        // PR_DEPTH.
        EXPECT_EQ(FieldAt(id, 28), (ids[r] >> 16) & 0xFF);
        EXPECT_EQ(FieldAt(id, 36), MAPI_ABCONT);
        EXPECT_EQ(FieldAt(id, 40), ids[r] & 0xFF);
        EXPECT_EQ(LongOf(row, PR_DEPTH), ids[r] & 0xFF);
        // The key is the row number in four bytes, lowest first, so row 2 has 2, 0, 0, 0. The
        // braces build the string from single characters, which keeps the zeros.
        EXPECT_EQ(BinOf(row, PR_INSTANCE_KEY), std::string({char(r), 0, 0, 0}));
        EXPECT_EQ(LongOf(row, PR_ACCESS), MAPI_ACCESS_READ);
        EXPECT_EQ(LongOf(row, PR_STATUS), 0u);
        EXPECT_EQ(LongOf(row, PR_DISPLAY_TYPE), DT_NOT_SPECIFIC);
        EXPECT_EQ(LongOf(row, PR_CONTAINER_FLAGS), 11u);
        EXPECT_EQ(Column(*rows, PR_COMMENT)[r], "Marrowby Tessaline");
        EXPECT_EQ(BinOf(row, PR_AB_PROVIDER_ID), fixedId);
    }
    // Only the top-level container offers a hierarchy here. The kRoot container is listed as a row
    // of that table, yet it refuses to give one. The top-level container in turn refuses the
    // Unicode flag.
    ComPtr<IMAPITable> none;
    EXPECT_EQ(OpenContainer(kRoot)->GetHierarchyTable(0, none.put()), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(top->GetHierarchyTable(MAPI_UNICODE, none.put()), MAPI_E_BAD_CHARWIDTH);
}

TEST_P(TablesTest, ListsComeFirstInNumberOrder) {
    LogonFixture();
    ComPtr<IMAPITable> table = Contents(OpenContainer(kRoot).get());
    RowSetPtr rows = AllRows(table.get());
    EXPECT_EQ(Column(*rows, PR_DISPLAY_NAME),
              (std::vector<std::string>{"Managers", "Engineers", "Brown Carol", "Jones Bob",
                                        "Müller Anja", "Smith Anna", "Smith John"}));
    // Row 0 is a list and row 2 the first person. The list has its own address type, and its
    // address reads as empty.
    EXPECT_EQ(Column(*rows, PR_ADDRTYPE)[0], "MAPIPDL");
    EXPECT_EQ(Column(*rows, PR_EMAIL_ADDRESS)[0], "");
    EXPECT_EQ(Column(*rows, PR_ADDRTYPE)[2], "SMTP");
    EXPECT_EQ(Column(*rows, PR_EMAIL_ADDRESS)[2], "carol@example.com");
    const SRow& list = rows->aRow[1];
    std::string listId = BinOf(list, PR_ENTRYID);
    // A list identifier holds the number of the list at offset 24 and the container it was listed
    // in at offset 28.
    EXPECT_EQ(FieldAt(listId, 24), kEngineers);
    EXPECT_EQ(FieldAt(listId, 28), kRoot);
    EXPECT_EQ(FieldAt(listId, 36), MAPI_DISTLIST);
    EXPECT_EQ(LongOf(list, PR_DISPLAY_TYPE), DT_DISTLIST);
    EXPECT_EQ(BinOf(list, PR_INSTANCE_KEY), std::string({1, 0, 0, 0}));
    const SRow& first = rows->aRow[2];
    std::string userId = BinOf(first, PR_ENTRYID);
    // Instance keys run on from the lists to the people, so the first person has key 2. The field
    // at offset 24 of that person's identifier is 0 all the same, so it is not the row number.
    EXPECT_EQ(BinOf(first, PR_INSTANCE_KEY), std::string({2, 0, 0, 0}));
    EXPECT_EQ(FieldAt(userId, 24), 0u);
    EXPECT_EQ(FieldAt(userId, 28), kRoot);
    EXPECT_EQ(FieldAt(userId, 32), 2u);
    EXPECT_EQ(FieldAt(userId, 36), MAPI_MAILUSER);
    // The record key is the last 20 of the 44 bytes and leaves out the provider's uid, while the
    // search key is the whole identifier.
    EXPECT_EQ(BinOf(first, PR_RECORD_KEY), userId.substr(24));
    EXPECT_EQ(BinOf(first, PR_SEARCH_KEY), userId);
    EXPECT_EQ(LongOf(first, PR_OBJECT_TYPE), MAPI_MAILUSER);
}

TEST_P(TablesTest, ContentsFollowTheConditionsOfTheItemAndItsAncestors) {
    LogonFixture();
    EXPECT_EQ(ContentsNames(kSales), (std::vector<std::string>{"Jones Bob", "Smith John"}));
    EXPECT_EQ(ContentsNames(kJuniors), (std::vector<std::string>{"Brown Carol", "Müller Anja"}));
    EXPECT_EQ(ContentsNames(kEngineers, MAPI_DISTLIST),
              (std::vector<std::string>{"Müller Anja", "Smith Anna"}));
    // The top-level container holds no lists and every row.
    ComPtr<IMAPITable> table = Contents(Open<IABContainer>("").get());
    // The row set is a temporary that lives until the end of the full statement, long enough for
    // Column to copy the texts out of it.
    EXPECT_EQ(Column(*AllRows(table.get()), PR_DISPLAY_NAME),
              (std::vector<std::string>{"Brown Carol", "Jones Bob", "Müller Anja", "Smith Anna",
                                        "Smith John"}));
}

TEST_P(TablesTest, ContentsAreBuiltOncePerLogonAndItem) {
    LogonFixture();
    EXPECT_EQ(ContentsNames(kSales).size(), 2u);
    // Goes straight to the database behind the logon's back. The new person belongs to Sales, as
    // the count of 3 at the end shows, so a count of 2 before that can only come from rows kept
    // earlier.
    ExecuteSql("INSERT INTO people VALUES (9, 'Adams', 'Eve', 'eve@example.com', 1, 'Clerk')");
    // A second object of the same item shows the rows built first.
    EXPECT_EQ(ContentsNames(kSales).size(), 2u);
    // A new logon reads the database again.
    m_logon.reset();
    // The provider logon is released before its session logs off, and both are replaced. Keeping
    // either one would not test a fresh read.
    m_session->Logoff(0, 0, 0);
    m_session = Logon("p");
    m_logon = ProviderLogon(m_session.get());
    EXPECT_EQ(ContentsNames(kSales).size(), 3u);
}

TEST_P(TablesTest, AFailingStatementKeepsNothing) {
    LogonFixture([](CDataManager& model) {
        // The doubled equals sign is a syntax error in SQL. The logon itself still succeeds, and
        // the fault shows only when the contents statement runs.
        model.AddContainer(new CContExp(0x201, kContainerType, "Broken", "people.dept = = 1"));
    });
    ComPtr<IABContainer> broken = OpenContainer(0x201);
    ComPtr<IMAPITable> table;
    EXPECT_EQ(broken->GetContentsTable(0, table.put()), MAPI_E_CALL_FAILED);
    EXPECT_FALSE(table);
    // The second call must fail like the first. Had the failed build been kept, this call would
    // return S_OK with an empty table. Sales then shows that the same logon can still run other
    // statements.
    EXPECT_EQ(broken->GetContentsTable(0, table.put()), MAPI_E_CALL_FAILED);
    EXPECT_EQ(ContentsNames(kSales).size(), 2u);
}

// An integer or NULL expression for the display name must give an empty name, not a converted
// number or a lost row.
TEST_P(TablesTest, NameColumnThatIsNoText) {
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"people.person_id", ""},
        {"NULL", ""},
        {"people.surname", "Brown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        std::string path = WriteMappingProfile("name.mtp", [&](CDataManager& model) {
            model.AddPropToMap(new CPropExp(113, PR_DISPLAY_NAME, c.expression));
        });
        // Static, so the number keeps rising over the cases and over further runs of this test in
        // the same process: name0, name1, name2, then name3. No profile name is used twice.
        static int count = 0;
        std::string profile = "name" + std::to_string(count++);
        ASSERT_EQ(MakeMapiProfile(profile, path), S_OK);
        ComPtr<mapi::CMAPISession> session = Logon(profile);
        m_logon = ProviderLogon(session.get());
        m_strUid = StoredUid(profile);
        EXPECT_EQ(ContentsNames(kSales).size(), 2u);
        // Index 2 skips the two lists and lands on the first person.
        EXPECT_EQ(ContentsNames(kRoot)[2], c.expected);
        // m_logon belongs to the fixture and outlives this round, so it is released by hand before
        // the session logs off.
        m_logon.reset();
        session->Logoff(0, 0, 0);
    }
}

PROVIDER_DRIVERS(TablesTest);

// A statement that fails part-way: row 80 of 120 raises an error, past the
// first batch PostgreSQL delivers.
class FailingReadTest : public ProviderTest {
protected:
    // The function is static because it runs before the base class, and so this object, has been
    // constructed.
    FailingReadTest() : ProviderTest(NumbersSql()) {}
    static std::string NumbersSql() {
        std::string sql = "CREATE TABLE numbers (n INTEGER PRIMARY KEY, name VARCHAR(20));\n";
        for (int n = 1; n <= 120; ++n) {
            sql += "INSERT INTO numbers VALUES (" + std::to_string(n) + ", 'row" +
                   std::to_string(n) + "');\n";
        }
        return sql;
    }
};

TEST_P(FailingReadTest, AReadFailingAtRow80IsAFailure) {
    // SQLite answers a division by zero with NULL, so it needs another error: abs() of the
    // smallest 64-bit integer overflows, while the other rows yield NULL. Elsewhere 1/(n - 80)
    // works for row 79, giving -1, and fails at row 80.
    const std::string failing = GetParam() == Driver::kSqlite
                                    ? "abs(CASE WHEN numbers.n = 80 THEN -9223372036854775808 END)"
                                    : "1/(numbers.n - 80)";
    LogonFixture([&](CDataManager& model) {
        model.CleanPropsMap();
        model.CleanTables();
        model.CleanContainers();
        // The order makes row 80 arrive after 79 good rows, so the error strikes in mid-read.
        model.m_strOrderBy = "numbers.n";
        model.AddPropToMap(new CPropExp(113, PR_DISPLAY_NAME, "numbers.name"));
        model.AddPropToMap(new CPropExp(114, PR_EMAIL_ADDRESS, failing));
        model.AddTable("numbers");
        model.AddContainer(new CContExp(0, kContainerType, "Numbers", ""));
        model.AddContainer(new CContExp(0x1, kContainerType, "Good", "numbers.n < 80"));
    });
    ComPtr<IABContainer> root = OpenContainer(kRoot);
    ComPtr<IMAPITable> table;
    EXPECT_EQ(root->GetContentsTable(0, table.put()), MAPI_E_CALL_FAILED);
    // Asking again shows that the 79 rows read before the error were not kept as a finished table.
    // The "Good" container stops short of row 80 and gets exactly those 79.
    EXPECT_EQ(root->GetContentsTable(0, table.put()), MAPI_E_CALL_FAILED);
    EXPECT_EQ(ContentsNames(0x1).size(), 79u);
}

PROVIDER_DRIVERS(FailingReadTest);

}  // namespace
}  // namespace providertest
