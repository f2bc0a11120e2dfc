// Logon, the status row, entry identifiers, OpenEntry, CompareEntryIDs and
// notifications, through the real subsystem and the real module.
#include "providerfixture.h"

namespace providertest {
namespace {

using LogonTest = ProviderTest;

// Exactly one row is expected because the fixture's profile holds a single provider. The lookups
// below match the whole tag, so a column published under the wrong property type is not found.
TEST_P(LogonTest, PublishesItsStatusRow) {
    LogonFixture();
    ComPtr<IMAPITable> status;
    ASSERT_EQ(m_session->GetStatusTable(0, status.put()), S_OK);
    RowSetPtr rows = AllRows(status.get());
    ASSERT_EQ(rows->cRows, 1u);
    const SRow& row = rows->aRow[0];
    auto find = [&](ULONG tag) { return PpropFindProp(row.lpProps, row.cValues, tag); };
    EXPECT_STREQ(find(PR_PROVIDER_DISPLAY)->Value.lpszA, "Marrowby Tessaline");
    EXPECT_EQ(find(PR_STATUS_CODE)->Value.l, 1);
    EXPECT_STREQ(find(PR_STATUS_STRING)->Value.lpszA, "Available");
    EXPECT_STREQ(find(PR_DISPLAY_NAME)->Value.lpszA, "Marrowby Tessaline");
    EXPECT_EQ(find(PR_RESOURCE_FLAGS)->Value.l, 0x20);
    EXPECT_EQ(find(PR_RESOURCE_METHODS)->Value.l, 0);
    EXPECT_EQ(find(PR_RESOURCE_TYPE)->Value.l, 35);
    EXPECT_EQ(find(PR_OBJECT_TYPE)->Value.l, 10);
    EXPECT_STREQ(find(PR_PROVIDER_DLL_NAME)->Value.lpszA, "libmtadbk.so");
    // The comparison uses the property ID without the type, so the password would be caught even
    // if it appeared as another type or as an error value.
    for (ULONG i = 0; i < row.cValues; ++i) {
        EXPECT_NE(PROP_ID(row.lpProps[i].ulPropTag), PROP_ID(PR_DB_PASSWORD));
    }
}

// The top level and the root each come back as the same object on a second open, while an ordinary
// container is made anew. Both pointers of a comparison are held while it runs, so an address
// freed and used again cannot decide the result.
TEST_P(LogonTest, TopLevelAndRootAreCached) {
    LogonFixture();
    ULONG type = 0;
    ComPtr<IABContainer> top1 = Open<IABContainer>("", &type);
    EXPECT_EQ(type, MAPI_ABCONT);
    ComPtr<IABContainer> top2 = Open<IABContainer>("");
    EXPECT_EQ(top1.get(), top2.get());
    EXPECT_EQ(OpenContainer(kRoot).get(), OpenContainer(kRoot).get());
    EXPECT_NE(OpenContainer(kSales).get(), OpenContainer(kSales).get());
}

// The first call asks for a container interface but passes a mail user's identifier and still gets
// a mail user. The type field in the identifier decides the kind, and the interface is only
// checked for whether it can be served: a table interface is refused.
TEST_P(LogonTest, OpenEntryTakesTheKindFromTheIdentifier) {
    LogonFixture();
    std::string user = PackEntryId(m_strUid, 0, kRoot, 2, MAPI_MAILUSER, 0);
    ULONG type = 0;
    ComPtr<IUnknown> object;
    EXPECT_EQ(m_logon->OpenEntry(44, AsEntryId(user), &IID_IABContainer, 0, &type, object.put()),
              S_OK);
    EXPECT_EQ(type, MAPI_MAILUSER);
    EXPECT_EQ(m_logon->OpenEntry(44, AsEntryId(user), &IID_IMAPITable, 0, &type, object.put()),
              MAPI_E_INTERFACE_NOT_SUPPORTED);
    // The layout and length are right, but sixteen 'x' bytes stand where the provider's UID
    // belongs, so the identifier is not this provider's.
    std::string foreign = PackEntryId(std::string(16, 'x'), 0, 0, 0, MAPI_ABCONT, 0);
    EXPECT_EQ(m_logon->OpenEntry(44, AsEntryId(foreign), nullptr, 0, &type, object.put()),
              MAPI_E_INVALID_ENTRYID);
}

// Users are equal when item and context agree: item 3 in kSales matches although the extra and
// level fields differ (0 and 1, 0 and 9). For containers the context is ignored too, but a
// differing type, 4 against 8, makes them unequal. A length other than 44 is unequal even when the
// bytes are identical.
TEST_P(LogonTest, CompareEntryIds) {
    LogonFixture();
    struct Case {
        const char* name;
        std::string a, b;
        ULONG cbA, cbB;
        ULONG expected;
    } cases[] = {
        {"same user", PackEntryId(m_strUid, 3, kSales, 0, 6, 0),
         PackEntryId(m_strUid, 3, kSales, 1, 6, 9), 44, 44, 1},
        {"same position, other container", PackEntryId(m_strUid, 3, kSales, 0, 6, 0),
         PackEntryId(m_strUid, 3, kEngineering, 0, 6, 0), 44, 44, 0},
        {"container and list", PackEntryId(m_strUid, kManagers, 0, 0, 4, 0),
         PackEntryId(m_strUid, kManagers, 0, 0, 8, 0), 44, 44, 0},
        {"containers, context differs", PackEntryId(m_strUid, kSales, 0, 0, 4, 0),
         PackEntryId(m_strUid, kSales, 7, 0, 4, 1), 44, 44, 1},
        {"short", PackEntryId(m_strUid, 1, 0, 0, 4, 0), PackEntryId(m_strUid, 1, 0, 0, 4, 0), 43,
         44, 0},
        {"long", PackEntryId(m_strUid, 1, 0, 0, 4, 0) + "x",
         PackEntryId(m_strUid, 1, 0, 0, 4, 0) + "x", 45, 45, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither answer is 7, so a call that returns S_OK without writing its result fails the
        // check.
        ULONG result = 7;
        EXPECT_EQ(
            m_logon->CompareEntryIDs(c.cbA, AsEntryId(c.a), c.cbB, AsEntryId(c.b), 0, &result),
            S_OK);
        EXPECT_EQ(result, c.expected);
    }
    ULONG result = 7;
    std::string id = PackEntryId(m_strUid, 1, 0, 0, 4, 0);
    // A null identifier is answered as not equal, with success, rather than as a parameter error.
    EXPECT_EQ(m_logon->CompareEntryIDs(44, nullptr, 44, AsEntryId(id), 0, &result), S_OK);
    EXPECT_EQ(result, 0u);
}

// The calls pass null for nearly everything, and the expected answer is still no support rather
// than a complaint about the arguments.
TEST_P(LogonTest, NoSupportSlots) {
    LogonFixture();
    EXPECT_EQ(m_logon->GetLastError(S_OK, 0, nullptr), MAPI_E_NO_SUPPORT);
    ULONG type = 0;
    LPMAPISTATUS status = nullptr;
    EXPECT_EQ(m_logon->OpenStatusEntry(nullptr, 0, &type, &status), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(m_logon->OpenTemplateID(0, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              MAPI_E_NO_SUPPORT);
    LPMAPITABLE table = nullptr;
    EXPECT_EQ(m_logon->GetOneOffTable(0, &table), MAPI_E_NO_SUPPORT);
}

PROVIDER_DRIVERS(LogonTest);

}  // namespace
}  // namespace providertest
