// Entry identifiers as clients hand them back: every length, foreign and
// stale ones, other processes; notifications, PrepareRecips, the entry
// points and what a logon does after Logoff.
#include <sys/wait.h>

#include <atomic>

#include "mapi/module.h"
#include "providerfixture.h"

namespace providertest {
namespace {

using IdentifiersTest = ProviderTest;

// Lives on the stack: the count starts at 1 for the test's own reference, and Release never
// deletes. A count above 1 therefore means that the logon still holds the sink.
class CountingSink : public IMAPIAdviseSink {
public:
    HRESULT QueryInterface(REFIID, void**) override { return MAPI_E_INTERFACE_NOT_SUPPORTED; }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override { return --m_cRef; }
    ULONG OnNotify(ULONG, LPNOTIFICATION) override { return 0; }
    ULONG References() const { return m_cRef; }

private:
    std::atomic<ULONG> m_cRef{1};
};

TEST_P(IdentifiersTest, EveryByteCount) {
    LogonFixture();
    std::string valid = PackEntryId(m_strUid, kSales, 0, 0, MAPI_ABCONT, 1);
    // A zero length and a null pointer both open successfully, whatever the other argument says,
    // yet neither compares equal to itself. Of the other lengths, just 44 is accepted; one byte
    // less or more is refused.
    struct Case {
        const char* name;
        ULONG cb;
        bool null;
        HRESULT open;  // also Advise's answer
        ULONG same;    // CompareEntryIDs against itself
    } cases[] = {
        {"0", 0, false, S_OK, 0},
        {"4", 4, false, MAPI_E_INVALID_ENTRYID, 0},
        {"43", 43, false, MAPI_E_INVALID_ENTRYID, 0},
        {"44", 44, false, S_OK, 1},
        {"45", 45, false, MAPI_E_INVALID_ENTRYID, 0},
        {"null", 44, true, S_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The eight spare bytes keep a read of 45 bytes inside the string.
        std::string bytes = valid + std::string(8, '\0');
        LPENTRYID id = c.null ? nullptr : AsEntryId(bytes);
        ULONG type = 0;
        ComPtr<IUnknown> object;
        EXPECT_EQ(m_logon->OpenEntry(c.cb, id, nullptr, 0, &type, object.put()), c.open);
        // Starts at a value that is neither answer, so a call that leaves the result unwritten is
        // noticed.
        ULONG result = 7;
        EXPECT_EQ(m_logon->CompareEntryIDs(c.cb, id, c.cb, id, 0, &result), S_OK);
        EXPECT_EQ(result, c.same);
        CountingSink sink;
        ULONG_PTR connection = 0;
        EXPECT_EQ(m_logon->Advise(c.cb, id, fnevObjectModified, &sink, &connection), c.open);
        // A refused Advise hands out no connection, so there is none to end.
        if (SUCCEEDED(c.open)) {
            EXPECT_EQ(m_logon->Unadvise(connection), S_OK);
        }
        // Back at the test's own reference: a refused Advise kept none, and Unadvise gave back the
        // one that an accepted Advise took.
        EXPECT_EQ(sink.References(), 1u);
    }
}

TEST_P(IdentifiersTest, ForeignAndStaleIdentifiers) {
    LogonFixture();
    ULONG type = 0;
    // Two refusals are told apart. A foreign UID or an object type that is not served, such as 5,
    // makes the identifier invalid; a well-formed one that names nothing here, or names an item
    // under the wrong type, is not found. Item 0xFFFFFFFF is the top level and opens as a
    // container, while 0x80000000 is an ordinary missing item.
    struct Case {
        const char* name;
        std::string id;
        HRESULT expected;
        ULONG type;
    } cases[] = {
        {"foreign UID", PackEntryId(std::string(16, 'f'), kSales, 0, 0, 4, 1),
         MAPI_E_INVALID_ENTRYID, 0},
        {"list type on a container", PackEntryId(m_strUid, kSales, 0, 0, 8, 0), MAPI_E_NOT_FOUND,
         0},
        {"container type on a list", PackEntryId(m_strUid, kManagers, 0, 0, 4, 0), MAPI_E_NOT_FOUND,
         0},
        {"no such item", PackEntryId(m_strUid, 0x901, 0, 0, 4, 0), MAPI_E_NOT_FOUND, 0},
        {"item 0x80000000", PackEntryId(m_strUid, 0x80000000, 0, 0, 4, 0), MAPI_E_NOT_FOUND, 0},
        {"user of no such container", PackEntryId(m_strUid, 0, 0x901, 0, 6, 0), MAPI_E_NOT_FOUND,
         0},
        {"unknown object type", PackEntryId(m_strUid, kSales, 0, 0, 5, 0), MAPI_E_INVALID_ENTRYID,
         0},
        {"item 0xFFFFFFFF", PackEntryId(m_strUid, 0xFFFFFFFF, 0, 0, 4, 0), S_OK, MAPI_ABCONT},
        {"list", PackEntryId(m_strUid, kManagers, 0, 0, 8, 0), S_OK, MAPI_DISTLIST},
        {"user of the top level", PackEntryId(m_strUid, 0, 0xFFFFFFFF, 0, 6, 0), S_OK,
         MAPI_MAILUSER},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> object;
        EXPECT_EQ(m_logon->OpenEntry(44, AsEntryId(c.id), nullptr, 0, &type, object.put()),
                  c.expected);
        // OpenEntry's type counts just for a successful open; the variable is shared by the cases
        // and may hold an earlier one's value.
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(type, c.type);
        }
    }
    // The top level's row 0 is the first of every row.
    ComPtr<IMailUser> user = Open<IMailUser>(PackEntryId(m_strUid, 0, 0xFFFFFFFF, 0, 6, 0));
    ULONG count = 0;
    LPSPropValue values = nullptr;
    SizedSPropTagArray<1> tags = {1, {PR_DISPLAY_NAME}};
    ASSERT_EQ(user->GetProps(tags.get(), 0, &count, &values), S_OK);
    EXPECT_STREQ(values[0].Value.lpszA, "Brown Carol");
    MAPIFreeBuffer(values);
}

TEST_P(IdentifiersTest, ARemovedItemIsNotFound) {
    LogonFixture();
    std::string juniors = PackEntryId(m_strUid, kJuniors, 1, 0, MAPI_ABCONT, 2);
    // Opening it once first proves the identifier good, so the later MAPI_E_NOT_FOUND can be put
    // down to the removal.
    EXPECT_TRUE(Open<IABContainer>(juniors));
    m_logon.reset();
    m_session->Logoff(0, 0, 0);
    m_session.reset();
    // The mapping changes while no session is open, and the identifier is deliberately not
    // rebuilt: it is the stale one that the new logon must refuse.
    WriteMappingProfile("people.mtp", [](CDataManager& model) { model.RemoveContainer(kJuniors); });
    m_session = Logon("p");
    m_logon = ProviderLogon(m_session.get());
    Open<IABContainer>(juniors, nullptr, MAPI_E_NOT_FOUND);
}

TEST_P(IdentifiersTest, IdentifiersServeAnotherProcess) {
    LogonFixture();
    ComPtr<IMAPITable> table = Contents(OpenContainer(kSales).get());
    RowSetPtr rows = AllRows(table.get());
    ASSERT_EQ(rows->cRows, 2u);
    LPSPropValue id = PpropFindProp(rows->aRow[1].lpProps, rows->aRow[1].cValues, PR_ENTRYID);
    // A copy of the bytes, which the child inherits through fork. Row 1 of this container is
    // "Smith John", the name the child looks for.
    std::string bytes = BinaryOf(*id);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child logs on for itself, so the identifier has to work without the parent's session. It
    // uses no test assertions, since their results would stay in its own memory; the exit code is
    // 1 until the right name has been read.
    if (child == 0) {
        ComPtr<mapi::CMAPISession> session;
        int code = 1;
        if (MTLogonProfile(m_strProfiles, 0, "p", 0, session.put()) == S_OK) {
            ComPtr<IAddrBook> book;
            ULONG type = 0;
            ComPtr<IUnknown> object;
            if (session->OpenAddressBook(0, nullptr, 0, book.put()) == S_OK &&
                book->OpenEntry(44, AsEntryId(bytes), nullptr, 0, &type, object.put()) == S_OK) {
                auto* user = reinterpret_cast<IMailUser*>(object.get());
                ULONG count = 0;
                LPSPropValue values = nullptr;
                SizedSPropTagArray<1> tags = {1, {PR_DISPLAY_NAME}};
                if (user->GetProps(tags.get(), 0, &count, &values) == S_OK &&
                    std::string(values[0].Value.lpszA) == "Smith John") {
                    code = 0;
                }
                MAPIFreeBuffer(values);
            }
            // The object and the address book are released before the session they came from logs
            // off.
            object.reset();
            book.reset();
            session->Logoff(0, 0, 0);
        }
        // _exit skips the exit handlers and static destructors that the child inherited from the
        // test program, and no test code after this block runs twice.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WIFEXITED comes first because a child killed by a signal has no exit code to read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_P(IdentifiersTest, Notifications) {
    LogonFixture();
    CountingSink sink;
    ULONG_PTR connection = 0;
    EXPECT_EQ(m_logon->Advise(0, nullptr, fnevTableModified, &sink, &connection),
              MAPI_E_NO_SUPPORT);
    // A number that no Advise handed out is refused.
    EXPECT_EQ(m_logon->Unadvise(12345), MAPI_E_CALL_FAILED);
    std::string id = PackEntryId(m_strUid, kSales, 0, 0, 4, 1);
    ULONG_PTR first = 0, second = 0;
    ASSERT_EQ(
        m_logon->Advise(44, AsEntryId(id), fnevObjectModified | fnevObjectDeleted, &sink, &first),
        S_OK);
    ASSERT_EQ(m_logon->Advise(0, nullptr, fnevObjectCopied, &sink, &second), S_OK);
    // One reference of the test's own and one for each of the two connections make 3. Logoff drops
    // both connections, which brings the count back to 1.
    EXPECT_EQ(sink.References(), 3u);
    EXPECT_EQ(m_logon->Logoff(0), S_OK);
    EXPECT_EQ(sink.References(), 1u);
    // Logoff has already ended this connection, so its number is now as unknown as 12345 was. A
    // second Logoff still succeeds.
    EXPECT_EQ(m_logon->Unadvise(first), MAPI_E_CALL_FAILED);
    EXPECT_EQ(m_logon->Logoff(0), S_OK);
}

// A sink whose last release calls back into the logon, as a client's may.
class CallingBackSink : public IMAPIAdviseSink {
public:
    // Keeps a plain pointer without a reference, so the logon has to outlive the sink.
    explicit CallingBackSink(IABLogon* pLogon) : m_pLogon(pLogon) {}
    HRESULT QueryInterface(REFIID, void**) override { return MAPI_E_INTERFACE_NOT_SUPPORTED; }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override {
        ULONG count = --m_cRef;
        // A count of 1 means that the logon has just given up its reference and the test's own
        // remains. Unadvise with a number never handed out changes nothing, but has to get into
        // the logon to answer.
        if (count == 1) {
            m_hrCallBack = m_pLogon->Unadvise(999999);
        }
        return count;
    }
    ULONG OnNotify(ULONG, LPNOTIFICATION) override { return 0; }
    HRESULT CallBackResult() const { return m_hrCallBack; }

private:
    IABLogon* m_pLogon;
    std::atomic<ULONG> m_cRef{1};
    // Starts as S_OK, which Unadvise does not answer for an unknown number, so MAPI_E_CALL_FAILED
    // proves that the call back took place and returned.
    HRESULT m_hrCallBack = S_OK;
};

TEST_P(IdentifiersTest, SinksAreReleasedOutsideTheLogonLock) {
    LogonFixture();
    CallingBackSink sink(m_logon.get());
    ULONG_PTR connection = 0;
    ASSERT_EQ(m_logon->Advise(0, nullptr, fnevObjectModified, &sink, &connection), S_OK);
    EXPECT_EQ(m_logon->Unadvise(connection), S_OK);
    EXPECT_EQ(sink.CallBackResult(), MAPI_E_CALL_FAILED);
    ASSERT_EQ(m_logon->Advise(0, nullptr, fnevObjectModified, &sink, &connection), S_OK);
    EXPECT_EQ(m_logon->Logoff(0), S_OK);  // would wait on itself under the lock
    EXPECT_EQ(sink.CallBackResult(), MAPI_E_CALL_FAILED);
}

// Objects opened earlier stay callable after Logoff as long as they are referenced; calls that
// need the session's data answer with an error code.
TEST_P(IdentifiersTest, ObjectsOutlivingLogoffAnswerEndOfSession) {
    LogonFixture();
    ComPtr<IABContainer> sales = OpenContainer(kSales);
    ComPtr<IMailUser> user = Open<IMailUser>(PackEntryId(m_strUid, 0, kRoot, 2, 6, 0));
    ASSERT_EQ(m_logon->Logoff(0), S_OK);
    ComPtr<IMAPITable> table;
    EXPECT_EQ(sales->GetContentsTable(0, table.put()), MAPI_E_END_OF_SESSION);
    ULONG count = 0;
    LPSPropValue values = nullptr;
    EXPECT_EQ(user->GetProps(nullptr, 0, &count, &values), MAPI_E_END_OF_SESSION);
    ULONG type = 0;
    ComPtr<IUnknown> object;
    EXPECT_EQ(m_logon->OpenEntry(0, nullptr, nullptr, 0, &type, object.put()),
              MAPI_E_END_OF_SESSION);
    // The details pages stay until the logon goes.
    EXPECT_EQ(user->OpenProperty(PR_DETAILS_TABLE, &IID_IMAPITable, 0, 0, object.put()), S_OK);
}

TEST_P(IdentifiersTest, PrepareRecipsCopiesEachRecipientAgain) {
    LogonFixture();
    std::string mine = PackEntryId(m_strUid, 0, kRoot, 2, MAPI_MAILUSER, 0);
    std::string foreign = PackEntryId(std::string(16, 'f'), 0, 0, 0, MAPI_MAILUSER, 0);
    char name[] = "Brown Carol";
    char* strings[] = {name, name};
    // Builds the two properties in local storage and returns a deep copy in a MAPI block, which
    // the list then owns. The multi-valued form makes PrepareRecips copy an array of pointers as
    // well as plain strings.
    auto entryFor = [&](std::string& id, bool multi) {
        std::vector<SPropValue> values(2);
        values[0].ulPropTag = PR_ENTRYID;
        values[0].Value.bin.cb = static_cast<ULONG>(id.size());
        values[0].Value.bin.lpb = reinterpret_cast<LPBYTE>(id.data());
        values[1].ulPropTag = multi ? PROP_TAG(PT_MV_STRING8, 0x6700) : PR_DISPLAY_NAME;
        if (multi) {
            values[1].Value.MVszA.cValues = 2;
            values[1].Value.MVszA.lppszA = strings;
        } else {
            values[1].Value.lpszA = name;
        }
        LPSPropValue copy = nullptr;
        EXPECT_EQ(ScDupPropset(2, values.data(), MAPIAllocateBuffer, &copy), S_OK);
        return copy;
    };
    LPADRLIST list = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(CbNewADRLIST(4), reinterpret_cast<LPVOID*>(&list)), S_OK);
    list->cEntries = 4;
    list->aEntries[0] = {0, 2, entryFor(mine, false)};
    list->aEntries[1] = {0, 2, entryFor(mine, true)};
    list->aEntries[2] = {0, 2, entryFor(foreign, false)};
    // An entry without properties has no identifier to look up and must simply be passed over.
    list->aEntries[3] = {0, 0, nullptr};
    // Kept for comparing addresses alone: once an entry has been replaced, its old pointer must
    // not be read through.
    LPSPropValue before[3] = {list->aEntries[0].rgPropVals, list->aEntries[1].rgPropVals,
                              list->aEntries[2].rgPropVals};
    // Without a tag array there is nothing to add, so the entries keep their blocks.
    EXPECT_EQ(m_logon->PrepareRecips(0, nullptr, list), S_OK);
    EXPECT_EQ(list->aEntries[0].rgPropVals, before[0]);
    SizedSPropTagArray<2> tags = {2, {PR_EMAIL_ADDRESS, PR_COMPANY_NAME}};
    EXPECT_EQ(m_logon->PrepareRecips(0, tags.get(), list), S_OK);
    EXPECT_NE(list->aEntries[0].rgPropVals, before[0]);
    EXPECT_NE(list->aEntries[1].rgPropVals, before[1]);
    // The foreign identifier belongs to another provider, so this logon leaves that entry
    // untouched.
    EXPECT_EQ(list->aEntries[2].rgPropVals, before[2]);
    for (int i : {0, 1}) {
        // Still two: the requested tags added no value for this row, so the copy holds just what
        // the entry had, in the same order.
        ASSERT_EQ(list->aEntries[i].cValues, 2u);
        EXPECT_EQ(BinaryOf(list->aEntries[i].rgPropVals[0]), mine);
    }
    EXPECT_STREQ(list->aEntries[0].rgPropVals[1].Value.lpszA, "Brown Carol");
    const SPropValue& multi = list->aEntries[1].rgPropVals[1];
    ASSERT_EQ(multi.ulPropTag, PROP_TAG(PT_MV_STRING8, 0x6700));
    ASSERT_EQ(multi.Value.MVszA.cValues, 2u);
    // The second string is checked because a copy that handled just the first element would pass
    // on index 0.
    EXPECT_STREQ(multi.Value.MVszA.lppszA[1], "Brown Carol");
    FreePadrlist(list);
}

TEST_P(IdentifiersTest, EntryPoints) {
    std::string error;
    std::shared_ptr<mapi::ProviderModule> module =
        mapi::ProviderModule::Load("libmtadbk.so", &error);
    ASSERT_TRUE(module) << error;
    auto init = reinterpret_cast<LPABPROVIDERINIT>(module->Symbol("ABProviderInit", &error));
    ASSERT_NE(init, nullptr) << error;
    EXPECT_NE(module->Symbol("ServiceEntry", &error), nullptr);
    EXPECT_NE(module->Resources(), nullptr);
    ULONG version = 0;
    // Starts as a non-null value, so finding null after the refusal proves that the entry point
    // cleared it.
    LPABPROVIDER provider = reinterpret_cast<LPABPROVIDER>(1);
    // 0x0001000F is one below 0x00010010, the version the provider reports. The refusal still
    // fills in version, so a caller learns what is needed.
    EXPECT_EQ(init(module->Resources(), nullptr, MAPIAllocateBuffer, MAPIAllocateMore,
                   MAPIFreeBuffer, 0, 0x0001000F, &version, &provider),
              MAPI_E_VERSION);
    EXPECT_EQ(version, 0x00010010u);
    EXPECT_EQ(provider, nullptr);
    ASSERT_EQ(init(module->Resources(), MAPIGetDefaultMalloc(), MAPIAllocateBuffer,
                   MAPIAllocateMore, MAPIFreeBuffer, 0, CURRENT_SPI_VERSION, &version, &provider),
              S_OK);
    LPABLOGON logon = nullptr;
    // Unicode strings are refused with the error for the character width even though the support
    // object and the other pointers are null.
    EXPECT_EQ(provider->Logon(nullptr, 0, nullptr, MAPI_UNICODE, nullptr, nullptr, nullptr, &logon),
              MAPI_E_BAD_CHARWIDTH);
    EXPECT_EQ(logon, nullptr);
    ULONG flags = 0;
    EXPECT_EQ(provider->Shutdown(&flags), S_OK);
    void* unknown = nullptr;
    EXPECT_EQ(provider->QueryInterface(IID_IMAPITable, &unknown), MAPI_E_INTERFACE_NOT_SUPPORTED);
    EXPECT_EQ(provider->QueryInterface(IID_IABProvider, nullptr), MAPI_E_INVALID_PARAMETER);
    // Zero shows that the refused Logon and QueryInterface calls left no reference behind. The
    // release comes before module goes out of scope, because the provider's code lives in that
    // library.
    EXPECT_EQ(provider->Release(), 0u);
}

TEST_P(IdentifiersTest, AFirstLogonWithoutConfigurationKeepsItsUid) {
    EXPECT_EQ(Admin().CreateProfile("fresh"), S_OK);
    MAPIUID service{};
    EXPECT_EQ(Admin().CreateMsgService("fresh", "MTAB", 0, 0, &service), S_OK);
    // The service has no settings yet, so the logon ends with a warning, but it must already have
    // stored a 16-byte UID. The second logon has to find that one instead of making another, or
    // identifiers handed out earlier would turn foreign.
    EXPECT_TRUE(Logon("fresh", MAPI_W_ERRORS_RETURNED));
    std::string uid = StoredUid("fresh");
    EXPECT_EQ(uid.size(), 16u);
    EXPECT_TRUE(Logon("fresh", MAPI_W_ERRORS_RETURNED));
    EXPECT_EQ(StoredUid("fresh"), uid);
}

PROVIDER_DRIVERS(IdentifiersTest);

}  // namespace
}  // namespace providertest
