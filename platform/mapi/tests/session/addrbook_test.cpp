/*
 * Exercises the session's address book against a profile with two services of one test provider,
 * so that calls have to be routed between two logons. The fixture writes the users into the
 * profile, logs on, opens the book and reads back the stored provider uids. The tests build entry
 * identifiers from those uids to aim at one book or the other. They then check results, and often
 * the provider's log, which shows which logon was asked and how often. The log adds up over a
 * test, so later counts include earlier calls.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>

#include "mapi/table.h"
#include "sessionfixture.h"

namespace {

using mapi::ComPtr;
using mapitest::SessionTest;

// Two services of the test provider, each with its own users.
class AddressBookTest : public SessionTest {
protected:
    // The services and their users go into the profile before the logon, and the book is opened
    // from that session. The uids are read back from the profile because the entry identifiers in
    // the tests must carry them; 16 bytes is the size of a MAPIUID.
    void SetUp() override {
        SessionTest::SetUp();
        MAPIUID first = MakeProfile("Book");
        m_second = AddService("Book");
        SetUsers(first, "First Book", {"Alice Smith", "Bob Smith", "Carol Jones"});
        SetUsers(m_second, "Second Book", {"Dave Brown", "Erin Smith"});
        m_session = Logon("Book");
        ASSERT_TRUE(m_session);
        ASSERT_EQ(m_session->OpenAddressBook(0, nullptr, 0, m_book.put()), S_OK);
        m_firstUid = StoredProviderId("Book", ProviderOf("Book", first));
        m_secondUid = StoredProviderId("Book", ProviderOf("Book", m_second));
        ASSERT_EQ(m_firstUid.size(), 16u);
        ASSERT_EQ(m_secondUid.size(), 16u);
    }
    // The book goes before the session it was opened from, and the session is logged off before
    // its last reference is dropped. GoogleTest also runs this after a fatal failure in SetUp,
    // when m_session may still be null.
    void TearDown() override {
        m_book.reset();
        if (m_session) {
            m_session->Logoff(0, 0, 0);
        }
        m_session.reset();
        SessionTest::TearDown();
    }

    // Rewrites the name and user list in the provider section of one service. A user's position in
    // the list is the index that entry identifiers use later. A session already logged on is
    // replaced by the caller when the change has to count, as the name resolution test does.
    void SetUsers(const MAPIUID& service, const char* name, std::vector<const char*> users) {
        MAPIUID provider = ProviderOf("Book", service);
        SPropValue display{};
        display.ulPropTag = PR_DISPLAY_NAME;
        display.Value.lpszA = const_cast<char*>(name);
        SetSectionProp("Book", provider, display);
        SPropValue list{};
        list.ulPropTag = mapitest::PR_TEST_USERS;
        list.Value.MVszA.cValues = static_cast<ULONG>(users.size());
        // The value borrows the vector's pointer array, which lives until this function returns.
        list.Value.MVszA.lppszA = const_cast<char**>(users.data());
        SetSectionProp("Book", provider, list);
    }

    // An address list of display names, in one MAPIAllocateBuffer block
    // per entry as clients build them.
    static LPADRLIST Names(std::vector<const char*> names) {
        // The list and the property array of an entry are separate blocks, because ResolveName may
        // replace one entry's array and FreePadrlist frees the arrays one by one. The caller owns
        // the result and releases it with FreePadrlist.
        void* block = nullptr;
        EXPECT_EQ(MAPIAllocateBuffer(CbNewADRLIST(static_cast<ULONG>(names.size())), &block), S_OK);
        auto* list = static_cast<LPADRLIST>(block);
        list->cEntries = static_cast<ULONG>(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            void* values = nullptr;
            EXPECT_EQ(MAPIAllocateBuffer(sizeof(SPropValue), &values), S_OK);
            auto* value = static_cast<LPSPropValue>(values);
            value->ulPropTag = PR_DISPLAY_NAME;
            void* text = nullptr;
            // The text is chained to the property array, so freeing the array frees the text as
            // well; the extra byte is for the terminator.
            EXPECT_EQ(
                MAPIAllocateMore(static_cast<ULONG>(std::strlen(names[i]) + 1), values, &text),
                S_OK);
            std::strcpy(static_cast<char*>(text), names[i]);
            value->Value.lpszA = static_cast<char*>(text);
            // The entry starts with a single property, the display name; resolution adds the rest.
            list->aEntries[i] = {0, 1, value};
        }
        return list;
    }

    // A missing name gives an empty string, so a comparison with a real name fails instead of
    // reading through null.
    static std::string NameOf(const ADRENTRY& entry) {
        LPSPropValue value = PpropFindProp(entry.rgPropVals, entry.cValues, PR_DISPLAY_NAME);
        return value ? value->Value.lpszA : "";
    }

    MAPIUID m_second{};
    ComPtr<mapi::CMAPISession> m_session;
    ComPtr<IAddrBook> m_book;
    // Raw uid bytes, first and second book, in the form TestEntryId takes.
    std::string m_firstUid, m_secondUid;
};

TEST_F(AddressBookTest, RootHierarchyGathersEveryProviderInOrder) {
    ULONG type = 0;
    ComPtr<IUnknown> unknown;
    // An empty entry identifier stands for the root container of the address book.
    ASSERT_EQ(m_book->OpenEntry(0, nullptr, nullptr, 0, &type, unknown.put()), S_OK);
    EXPECT_EQ(type, static_cast<ULONG>(MAPI_ABCONT));
    ComPtr<IABContainer> root;
    ASSERT_EQ(unknown->QueryInterface(IID_IABContainer, root.put_as<void>()), S_OK);
    ComPtr<IMAPITable> table;
    ASSERT_EQ(root->GetHierarchyTable(0, table.put()), S_OK);
    LPSRowSet rows = nullptr;
    // One sort key, no categories, none expanded. Sorting by row id makes the order of the names
    // below a property of the table and not of the query.
    SizedSSortOrderSet<1> byRow = {1, 0, 0, {{PR_ROWID, TABLE_SORT_ASCEND}}};
    ASSERT_EQ(HrQueryAllRows(table.get(), nullptr, nullptr, byRow.get(), 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 2u);
    std::vector<std::string> names;
    for (ULONG r = 0; r < rows->cRows; ++r) {
        LPSPropValue name =
            PpropFindProp(rows->aRow[r].lpProps, rows->aRow[r].cValues, PR_DISPLAY_NAME);
        ASSERT_NE(name, nullptr);
        names.push_back(name->Value.lpszA);
    }
    // The order is that in which SetUp added the services to the profile.
    EXPECT_EQ(names, (std::vector<std::string>{"First Book", "Second Book"}));
    FreeProws(rows);
}

TEST_F(AddressBookTest, EntryIdentifiersReachTheLogonOfTheirUid) {
    struct Case {
        std::string uid;
        ULONG index;
        const char* name;
    };
    // The index counts from zero in the list given to SetUsers: 2 in the first book is its third
    // user, Carol Jones, and 0 in the second is Dave Brown. Using both books shows that the uid
    // picks the logon.
    const Case cases[] = {{m_firstUid, 2, "Carol Jones"}, {m_secondUid, 0, "Dave Brown"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string id = mapitest::TestEntryId(c.uid, MAPI_MAILUSER, c.index);
        ULONG type = 0;
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(m_book->OpenEntry(static_cast<ULONG>(id.size()), mapitest::AsEntryId(id), nullptr,
                                    0, &type, unknown.put()),
                  S_OK);
        EXPECT_EQ(type, static_cast<ULONG>(MAPI_MAILUSER));
        ComPtr<IMAPIProp> user;
        ASSERT_EQ(unknown->QueryInterface(IID_IMAPIProp, user.put_as<void>()), S_OK);
        LPSPropValue name = nullptr;
        ASSERT_EQ(HrGetOneProp(user.get(), PR_DISPLAY_NAME, &name), S_OK);
        EXPECT_STREQ(name->Value.lpszA, c.name);
        MAPIFreeBuffer(name);
    }

    // Two different failures: a well-formed identifier whose uid belongs to neither book is
    // unknown, while nine bytes, four of flags and five more, cannot hold a 16-byte uid and are
    // invalid.
    std::string unknownUid = mapitest::TestEntryId(std::string(16, '\x42'), MAPI_MAILUSER, 0);
    std::string shortId = std::string(4, '\0') + "short";
    ULONG type = 0;
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(m_book->OpenEntry(static_cast<ULONG>(unknownUid.size()),
                                mapitest::AsEntryId(unknownUid), nullptr, 0, &type, unknown.put()),
              MAPI_E_UNKNOWN_ENTRYID);
    EXPECT_EQ(m_book->OpenEntry(static_cast<ULONG>(shortId.size()), mapitest::AsEntryId(shortId),
                                nullptr, 0, &type, unknown.put()),
              MAPI_E_INVALID_ENTRYID);
    // The object type is a required output, so a null pointer for it is refused even for the root.
    EXPECT_EQ(m_book->OpenEntry(0, nullptr, nullptr, 0, nullptr, unknown.put()),
              MAPI_E_INVALID_PARAMETER);
}

TEST_F(AddressBookTest, CompareEntryIdsAsksTheOwningLogon) {
    std::string a = mapitest::TestEntryId(m_firstUid, MAPI_MAILUSER, 1);
    // A copy at another address, so equality has to come from the bytes and not from the pointers.
    std::string same = a;
    std::string other = mapitest::TestEntryId(m_firstUid, MAPI_MAILUSER, 2);
    // Same type and index as the first identifier, but the other book's uid, so the uid alone must
    // make them differ.
    std::string foreign = mapitest::TestEntryId(m_secondUid, MAPI_MAILUSER, 1);
    struct Case {
        std::string* second;
        ULONG expected;
    };
    for (const Case& c : {Case{&same, 1}, Case{&other, 0}, Case{&foreign, 0}}) {
        // Starts at a value that is neither answer, so a call that leaves the result untouched
        // fails the check.
        ULONG result = 99;
        EXPECT_EQ(m_book->CompareEntryIDs(static_cast<ULONG>(a.size()), mapitest::AsEntryId(a),
                                          static_cast<ULONG>(c.second->size()),
                                          mapitest::AsEntryId(*c.second), 0, &result),
                  S_OK);
        EXPECT_EQ(result, c.expected);
    }
    ULONG result = 0;
    EXPECT_EQ(m_book->CompareEntryIDs(0, nullptr, static_cast<ULONG>(a.size()),
                                      mapitest::AsEntryId(a), 0, &result),
              MAPI_E_INVALID_ENTRYID);
}

// The first book resolves names itself (whole names only); the second
// leaves resolution to its contents table.
TEST_F(AddressBookTest, ResolveNameKeepsEachContainersAnswerAndAsksOnlyWhileNeeded) {
    // Turns off name resolution in the second book, which forces the fallback to its contents
    // table. The added Fred Smith gives that table two rows for "Smith".
    SPropValue noResolve{};
    noResolve.ulPropTag = mapitest::PR_TEST_NO_RESOLVE;
    noResolve.Value.l = 1;
    SetSectionProp("Book", ProviderOf("Book", m_second), noResolve);
    SetUsers(m_second, "Second Book", {"Dave Brown", "Erin Smith", "Fred Smith"});
    // The profile changed after SetUp logged on, so the test drops the book and the session and
    // opens both again.
    m_book.reset();
    m_session->Logoff(0, 0, 0);
    m_session = Logon("Book");
    ASSERT_TRUE(m_session);
    ASSERT_EQ(m_session->OpenAddressBook(0, nullptr, 0, m_book.put()), S_OK);

    struct Case {
        const char* typed;
        ULONG expected;  // resolution flag; the resolved name follows
        const char* resolvedTo;
    };
    // "Smith" also fits two users of the first book, but that book takes whole names only and
    // leaves the entry unresolved, so the ambiguity comes from Erin and Fred in the second.
    // "Jones" stays unresolved although Carol Jones is in the first book, because no row of the
    // second fits it.
    const Case cases[] = {
        {"alice smith", MAPI_RESOLVED, "Alice Smith"},  // the first book's ResolveNames
        {"Jones", MAPI_UNRESOLVED, "Jones"},     // the first book answered: no scan of its rows
        {"Brown", MAPI_RESOLVED, "Dave Brown"},  // the second book's table
        {"Smith", MAPI_AMBIGUOUS, "Smith"},      // two rows of the second book
        {"Nobody", MAPI_UNRESOLVED, "Nobody"},
    };
    std::vector<const char*> typed;
    for (const Case& c : cases) {
        typed.push_back(c.typed);
    }
    LPADRLIST list = Names(typed);
    // The list holds both an ambiguous name and names nobody knows; the ambiguity decides the
    // return value.
    EXPECT_EQ(m_book->ResolveName(0, 0, nullptr, list), MAPI_E_AMBIGUOUS_RECIP);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].typed);
        const ADRENTRY& entry = list->aEntries[i];
        EXPECT_EQ(NameOf(entry), cases[i].resolvedTo);
        bool hasId = PpropFindProp(entry.rgPropVals, entry.cValues, PR_ENTRYID) != nullptr;
        // A resolved entry is recognised by its entry identifier. Ambiguous and unknown entries
        // both lack one and keep the text as typed.
        EXPECT_EQ(hasId, cases[i].expected == MAPI_RESOLVED);
    }
    FreePadrlist(list);
    // Both books receive the whole list of five, including the entry the first has already
    // resolved.
    EXPECT_EQ(CountLog("resolvenames First Book entries=5"), 1);
    EXPECT_EQ(CountLog("resolvenames Second Book entries=5"), 1);
    EXPECT_EQ(CountLog("contents First Book"), 0);
    EXPECT_EQ(CountLog("contents Second Book"), 1);  // once per call
    EXPECT_EQ(CountLog("restrict Second Book"), 4);  // one per name still unresolved

    // Resolved by the first book: the second is not asked at all.
    LPADRLIST first = Names({"Carol Jones", "bob smith"});
    EXPECT_EQ(m_book->ResolveName(0, 0, nullptr, first), S_OK);
    EXPECT_EQ(NameOf(first->aEntries[0]), "Carol Jones");
    EXPECT_EQ(NameOf(first->aEntries[1]), "Bob Smith");
    FreePadrlist(first);
    // Still the one call from the five-name list above, so the second book was left alone this
    // time.
    EXPECT_EQ(CountLog("resolvenames Second Book"), 1);
    EXPECT_EQ(CountLog("contents Second Book"), 1);

    // Part of a name is no match for the first book, but the second book's table finds exactly one
    // row for it.
    LPADRLIST second = Names({"Erin"});
    EXPECT_EQ(m_book->ResolveName(0, 0, nullptr, second), S_OK);
    EXPECT_EQ(NameOf(second->aEntries[0]), "Erin Smith");
    FreePadrlist(second);
    // One contents table from the first list and one for this call: the table is opened anew per
    // ResolveName call.
    EXPECT_EQ(CountLog("contents Second Book"), 2);
    LPADRLIST missing = Names({"Zed"});
    // With no ambiguous name in the list, an unresolved one makes the call return not found.
    EXPECT_EQ(m_book->ResolveName(0, 0, nullptr, missing), MAPI_E_NOT_FOUND);
    FreePadrlist(missing);
    EXPECT_EQ(m_book->ResolveName(0, 0, nullptr, nullptr), MAPI_E_INVALID_PARAMETER);
}

TEST_F(AddressBookTest, PrepareRecipsFillsInRequestedProperties) {
    LPADRLIST list = Names({"Carol Jones"});
    // PrepareRecips works on resolved recipients, since the entry identifier tells it which logon
    // to ask.
    ASSERT_EQ(m_book->ResolveName(0, 0, nullptr, list), S_OK);
    SizedSPropTagArray<2> tags = {2, {PR_EMAIL_ADDRESS, PR_OBJECT_TYPE}};
    EXPECT_EQ(m_book->PrepareRecips(0, tags.get(), list), S_OK);
    EXPECT_EQ(CountLog("preparerecips entries=1"), 1);
    const ADRENTRY& entry = list->aEntries[0];
    LPSPropValue email = PpropFindProp(entry.rgPropVals, entry.cValues, PR_EMAIL_ADDRESS);
    ASSERT_NE(email, nullptr);
    EXPECT_STREQ(email->Value.lpszA, "carol.jones@example.org");
    LPSPropValue type = PpropFindProp(entry.rgPropVals, entry.cValues, PR_OBJECT_TYPE);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Value.l, static_cast<LONG>(MAPI_MAILUSER));
    // The requested properties are added to the entry; the name it already had must survive.
    EXPECT_EQ(NameOf(entry), "Carol Jones");
    FreePadrlist(list);
}

// Counts notifications and remembers the last entry identifier.
struct Received {
    std::atomic<int> count{0};
    std::string entryId;
};

// Runs as the sink's callback, with the Received passed to HrAllocAdviseSink as its context.
LONG OnNotify(LPVOID context, ULONG cNotification, LPNOTIFICATION notifications) {
    auto* received = static_cast<Received*>(context);
    for (ULONG i = 0; i < cNotification; ++i) {
        // The info member is a union, and its object part is valid for object events, so others
        // are skipped before it is read.
        if (notifications[i].ulEventType != fnevObjectModified) {
            continue;
        }
        // The identifier is stored before the count goes up, so a reader who sees the new count
        // finds the identifier in place.
        received->entryId.assign(reinterpret_cast<const char*>(notifications[i].info.obj.lpEntryID),
                                 notifications[i].info.obj.cbEntryID);
        ++received->count;
    }
    return 0;
}

TEST_F(AddressBookTest, AdviseGoesToTheOwningLogonAndNotificationsComeBack) {
    // RTLD_NOLOAD yields a handle only if the provider is already loaded. The test thus reaches
    // the same copy, with the same state, as the session, and fails here if there is none.
    void* module = dlopen(MT_TEST_PROVIDER_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto raise =
        reinterpret_cast<HRESULT (*)(ULONG, LPENTRYID)>(dlsym(module, "TestProviderRaise"));
    ASSERT_NE(raise, nullptr);

    // Declared before the sinks and so destroyed after them; the sinks hold bare pointers to
    // these.
    Received watched, other;
    ComPtr<IMAPIAdviseSink> sink, otherSink;
    ASSERT_EQ(HrAllocAdviseSink(OnNotify, &watched, sink.put()), S_OK);
    ASSERT_EQ(HrAllocAdviseSink(OnNotify, &other, otherSink.put()), S_OK);
    std::string id = mapitest::TestEntryId(m_secondUid, MAPI_MAILUSER, 1);
    // Another user of the same book: its sink shares the logon, so its silence below shows that
    // notifications are matched by entry and not just by provider.
    std::string neighbour = mapitest::TestEntryId(m_secondUid, MAPI_MAILUSER, 0);
    ULONG_PTR connection = 0, otherConnection = 0;
    ASSERT_EQ(m_book->Advise(static_cast<ULONG>(id.size()), mapitest::AsEntryId(id),
                             fnevObjectModified, sink.get(), &connection),
              S_OK);
    ASSERT_EQ(m_book->Advise(static_cast<ULONG>(neighbour.size()), mapitest::AsEntryId(neighbour),
                             fnevObjectModified, otherSink.get(), &otherConnection),
              S_OK);
    EXPECT_EQ(CountLog("advise index=1 key=48"), 1);  // keys longer than 44 bytes

    ASSERT_EQ(raise(static_cast<ULONG>(id.size()), mapitest::AsEntryId(id)), S_OK);
    EXPECT_EQ(watched.count, 1);
    EXPECT_EQ(watched.entryId, id);
    EXPECT_EQ(other.count, 0);

    EXPECT_EQ(m_book->Unadvise(connection), S_OK);
    // A connection number is spent after the first Unadvise.
    EXPECT_EQ(m_book->Unadvise(connection), MAPI_E_NOT_FOUND);
    // Raising the event again must leave the count at 1, which shows that the sink is really
    // detached.
    ASSERT_EQ(raise(static_cast<ULONG>(id.size()), mapitest::AsEntryId(id)), S_OK);
    EXPECT_EQ(watched.count, 1);
    std::string foreign = mapitest::TestEntryId(std::string(16, '\x01'), MAPI_MAILUSER, 0);
    EXPECT_EQ(m_book->Advise(static_cast<ULONG>(foreign.size()), mapitest::AsEntryId(foreign),
                             fnevObjectModified, sink.get(), &connection),
              MAPI_E_UNKNOWN_ENTRYID);
    // Gives back the reference that dlopen took, even though it loaded nothing new.
    dlclose(module);
}

TEST_F(AddressBookTest, DetailsShowsTheEntryThroughTheRenderer) {
    struct Case {
        ULONG type;
        const char* expected;
    };
    const Case cases[] = {
        {MAPI_MAILUSER,
         "Alice Smith\n== General ==\nDisplay Name: Alice Smith\nE-mail Address: "
         "alice.smith@example.org\n"},
        // A list box shows the rows of the object's PR_CONTAINER_CONTENTS.
        {MAPI_ABCONT,
         "First Book\n== General ==\nName: First Book\n  - Alice Smith\n  - Bob Smith\n"
         "  - Carol Jones\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Index 0 is Alice Smith as a user, while for the container type the identifier denotes
        // the book itself.
        std::string id = mapitest::TestEntryId(m_firstUid, c.type, 0);
        mapitest::ScriptedRenderer renderer("", m_dir / "details.txt");
        ULONG_PTR window = 0;
        EXPECT_EQ(m_book->Details(&window, nullptr, nullptr, static_cast<ULONG>(id.size()),
                                  mapitest::AsEntryId(id), nullptr, nullptr, nullptr, 0),
                  S_OK);
        std::string output = renderer.Output();
        // The expected text may sit anywhere in the output, so what the renderer prints around it
        // does not matter.
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    }
    std::string unknown = mapitest::TestEntryId(std::string(16, '\x33'), MAPI_MAILUSER, 0);
    EXPECT_EQ(m_book->Details(nullptr, nullptr, nullptr, static_cast<ULONG>(unknown.size()),
                              mapitest::AsEntryId(unknown), nullptr, nullptr, nullptr, 0),
              MAPI_E_UNKNOWN_ENTRYID);
}

}  // namespace
