// Failure paths: every MAPI allocation failing in turn, and a database
// server that goes away between calls.
#include <cstdlib>

#include "providerfixture.h"

namespace providertest {
namespace {

using FailureTest = ProviderTest;

// Runs operation with its nth allocation failing, n = 1, 2, ... until it
// needs fewer. prepare runs before each try, after(hr) after it (both with
// allocations working): it releases what the operation handed out and checks
// what the operation left. Each failing try must answer
// MAPI_E_NOT_ENOUGH_MEMORY and leave no block behind.
template <class Prepare, class Operation, class After>
void FailEachAllocation(Prepare prepare, Operation operation, After after) {
    // An operation with three allocations fails at n = 1, 2 and 3; at n = 4 the armed failure is
    // still pending afterwards, so that try must succeed and it ends the loop. The one successful
    // run is therefore the last.
    for (ULONG n = 1; n < 100000; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        prepare();
        // Counted after prepare, so blocks that prepare made belong to the baseline and are not
        // mistaken for a leak of the operation.
        const ULONG before = MAPILiveBlockCount();
        MAPIFailAllocation(n);
        HRESULT hr = operation();
        // Must be read before the next line, which disarms the failure and with it the answer to
        // whether the nth allocation was reached.
        const bool reached = !MAPIAllocationFailurePending();
        MAPIFailAllocation(0);
        after(hr, reached);
        if (!reached) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_GT(n, 1u);  // the operation allocates at all
            return;
        }
        EXPECT_EQ(hr, MAPI_E_NOT_ENOUGH_MEMORY);
        // Compared for failing tries alone: a successful operation may keep blocks, such as cached
        // rows, for later calls.
        EXPECT_EQ(MAPILiveBlockCount(), before);
    }
}
void Nothing() {}

TEST_P(FailureTest, EveryAllocationOfTheLogonAndItsObjects) {
    LogonFixture();
    ComPtr<IMailUser> user = Open<IMailUser>(PackEntryId(m_strUid, 2, kRoot, 2, 6, 0));
    LPSPropValue values = nullptr;
    ULONG count = 0;
    // The null tag array asks for the full property set. Setting values back to null after the
    // free keeps a try that writes nothing from freeing the previous block a second time.
    FailEachAllocation(
        Nothing, [&] { return user->GetProps(nullptr, 0, &count, &values); },
        [&](HRESULT, bool) {
            MAPIFreeBuffer(values);
            values = nullptr;
        });
    // Each try opens a container of its own; nothing of a failed build is
    // kept for the next.
    ComPtr<IMAPITable> table;
    ComPtr<IABContainer> sales;
    // The container is opened in prepare, outside the stretch where allocations fail, so n counts
    // the allocations of GetContentsTable and not those of OpenContainer.
    FailEachAllocation([&] { sales = OpenContainer(kSales); },
                       [&] { return sales->GetContentsTable(0, table.put()); },
                       [&](HRESULT, bool) {
                           table.reset();
                           sales.reset();
                       });
    // A normal read after the failures must give both rows, which shows that no partly built row
    // set stayed behind.
    EXPECT_EQ(ContentsNames(kSales), (std::vector<std::string>{"Jones Bob", "Smith John"}));
}

// The two halves share one list: the last, successful try of ResolveNames leaves a resolved entry,
// and PrepareRecips then works on that entry.
TEST_P(FailureTest, EveryAllocationOfResolveNamesAndPrepareRecips) {
    LogonFixture();
    ComPtr<IABContainer> root = OpenContainer(kRoot);
    LPADRLIST list = nullptr;
    // Gives each try an unresolved entry with one property. The pointer is cleared right after the
    // free because a failing ASSERT leaves just this lambda, and the test's closing FreePadrlist
    // would otherwise free the old list again.
    auto fresh = [&] {
        FreePadrlist(list);
        list = nullptr;
        ASSERT_EQ(MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<LPVOID*>(&list)), S_OK);
        list->cEntries = 1;
        SPropValue name{};
        name.ulPropTag = PR_DISPLAY_NAME;
        name.Value.lpszA = const_cast<char*>("müller");
        // The properties need a MAPI block of their own, apart from the list's, because
        // FreePadrlist frees each entry's array separately and resolution replaces it. The copy
        // also takes the string along, so the local name may go.
        ASSERT_EQ(ScDupPropset(1, &name, MAPIAllocateBuffer, &list->aEntries[0].rgPropVals), S_OK);
        list->aEntries[0].cValues = 1;
    };
    // The rows and the view that resolution keeps are made once, first.
    fresh();
    FlagList warm{1, {MAPI_UNRESOLVED}};
    // Without this warm-up, blocks kept from a first resolution would be missing from the baseline
    // and show up as a leak in a failing try.
    ASSERT_EQ(root->ResolveNames(nullptr, 0, list, &warm), S_OK);
    FlagList flags{1, {MAPI_UNRESOLVED}};
    FailEachAllocation(
        [&] {
            fresh();
            flags.ulFlag[0] = MAPI_UNRESOLVED;
        },
        [&] { return root->ResolveNames(nullptr, 0, list, &flags); },
        [&](HRESULT, bool reached) {
            // A failed merge leaves the entry as it was.
            EXPECT_EQ(flags.ulFlag[0] == MAPI_RESOLVED, !reached);
            // The fresh entry holds exactly one property, PR_DISPLAY_NAME, so a count of 1 means
            // that nothing was merged into it.
            EXPECT_EQ(list->aEntries[0].cValues == 1u, reached);
        });
    // PrepareRecips of the resolved entry: a failed copy keeps the old one.
    SizedSPropTagArray<1> tags = {1, {PR_EMAIL_ADDRESS}};
    LPSPropValue old = nullptr;
    // The address is taken anew before each try and compared afterwards: the same address means
    // the entry was kept, a different one that the copy took its place. Comparing values would not
    // tell the two apart.
    FailEachAllocation(
        [&] { old = list->aEntries[0].rgPropVals; },
        [&] { return m_logon->PrepareRecips(0, tags.get(), list); },
        [&](HRESULT, bool reached) { EXPECT_EQ(list->aEntries[0].rgPropVals == old, reached); });
    FreePadrlist(list);
}

TEST_P(FailureTest, EveryAllocationOfLogonAndServiceEntry) {
    const std::string path = WriteMappingProfile("people.mtp");
    ASSERT_EQ(MakeMapiProfile("p", path), S_OK);
    // Taken before any allocation fails, for the comparison after the logon tries and the
    // configuration tries.
    const std::string uid = StoredUid("p");
    ComPtr<mapi::CMAPISession> session;
    FailEachAllocation(
        Nothing,
        [&] {
            HRESULT hr = MTLogonProfile(m_strProfiles, 0, "p", 0, session.put());
            // A session without the provider counts as the provider's answer.
            if (hr == MAPI_W_ERRORS_RETURNED && session->ProviderErrors().size() == 1 &&
                session->ProviderErrors()[0].find("8007000E") != std::string::npos) {
                // 8007000E is MAPI_E_NOT_ENOUGH_MEMORY in hexadecimal. Translating the warning
                // lets the equality check in FailEachAllocation hold; a different error text, or a
                // second error, is passed on as it is and fails that check.
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            return hr;
        },
        [&](HRESULT hr, bool) {
            // Running out of memory ends in one of two ways: no session at all, or a session
            // without the provider. The pointer tells them apart, as hr is the same for both.
            if (session && hr == MAPI_E_NOT_ENOUGH_MEMORY) {
                // The provider was left out: no route for its identifiers.
                ComPtr<IAddrBook> book;
                ASSERT_EQ(session->OpenAddressBook(0, nullptr, 0, book.put()), S_OK);
                std::string id = PackEntryId(uid, kSales, 0, 0, 4, 1);
                ULONG type = 0;
                ComPtr<IUnknown> object;
                EXPECT_EQ(book->OpenEntry(44, AsEntryId(id), nullptr, 0, &type, object.put()),
                          MAPI_E_UNKNOWN_ENTRYID);
            }
            if (session) {
                // The address book and the object live in the block above, so they are released
                // before the session logs off.
                session->Logoff(0, 0, 0);
            }
            session.reset();
        });
    MAPIUID service{};
    {
        std::vector<mapi::ServiceInfo> services;
        ASSERT_EQ(Admin().ListServices("p", &services), S_OK);
        service = services[0].uid;
    }
    SPropValue value{};
    value.ulPropTag = PR_DB_USER_NAME;
    value.Value.lpszA = const_cast<char*>("someone");
    // ConfigureMsgService hands nothing out, so there is nothing to release. A failed change must
    // still leave the profile's stored UID alone, which the last line checks.
    FailEachAllocation(
        Nothing, [&] { return Admin().ConfigureMsgService("p", service, 0, 0, 1, &value); },
        [](HRESULT, bool) {});
    EXPECT_EQ(StoredUid("p"), uid);
}

PROVIDER_DRIVERS(FailureTest);

// A PostgreSQL server of the test's own, stopped between calls.
class PrivateServerTest : public ProviderTest {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/mtabpg-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_strServer = pattern;
        ASSERT_EQ(Shell(std::string(MT_PG_FIXTURE) + " start " + m_strServer), 0);
        const std::string config = m_environment.File("private.ini");
        // The host is a directory: libpq takes a host that begins with a slash as the place of the
        // server's Unix socket.
        testsupport::WriteFile(config,
                               "[engine]\ndefault = private\n[alias private]\n"
                               "driver = postgres\nhost = " +
                                   m_strServer + "\nport = 5432\ndbname = staff\nuser = mt\n");
        setenv("MT_ENGINE_CONFIG", config.c_str(), 1);
    }
    void TearDown() override {
        Shell(std::string(MT_PG_FIXTURE) + " stop " + m_strServer);
        // The environment belongs to the whole process, so the shared configuration is put back
        // for the tests that follow.
        setenv("MT_ENGINE_CONFIG", m_environment.ConfigPath().c_str(), 1);
    }
    // system() returns a wait status rather than a plain exit code, so callers compare it with 0
    // and nothing else.
    static int Shell(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str());
    }
    // The version sort puts 16 after 9.6, where a plain sort would not, so the newest installation
    // is used. pg_ctl refuses to run as root, hence runuser, and -w waits until the server has
    // really stopped or started.
    int Server(const std::string& action) {
        return Shell(
            "bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1); "
            "runuser -u postgres -- \"$bindir/pg_ctl\" -D " +
            m_strServer + "/data -w " + action);
    }
    std::string m_strServer;
};

TEST_P(PrivateServerTest, AServerThatGoesAwayCachesNothing) {
    const std::string path = WriteMappingProfile("staff.mtp", [](CDataManager& model) {
        model.m_strDataSource = "private";
        model.CleanContainers();
        model.CleanPropsMap();
        model.AddPropToMap(new CPropExp(137, PR_SURNAME, "people.surname"));
        model.AddPropToMap(new CPropExp(116, PR_GIVEN_NAME, "people.given_name"));
        model.AddContainer(new CContExp(0, kContainerType, "Everyone", ""));
    });
    const std::string password = testsupport::ReadFile(m_strServer + "/password");
    ASSERT_EQ(Admin().CreateProfile("p"), S_OK);
    MAPIUID service{};
    ASSERT_EQ(Admin().CreateMsgService("p", "MTAB", 0, 0, &service), S_OK);
    // Cuts the line end off the password. Without a newline find gives npos, and substr then keeps
    // the whole string.
    std::string trimmed = password.substr(0, password.find('\n'));
    SPropValue values[2] = {};
    values[0].ulPropTag = PR_CONFIG_FILE;
    values[0].Value.lpszA = const_cast<char*>(path.c_str());
    values[1].ulPropTag = PR_DB_PASSWORD;
    values[1].Value.lpszA = trimmed.data();
    ASSERT_EQ(Admin().ConfigureMsgService("p", service, 0, 0, 2, values), S_OK);
    m_session = Logon("p");
    m_logon = ProviderLogon(m_session.get());
    m_strUid = StoredUid("p");
    // Both objects are opened while the server runs, so the failures below come from reading
    // through them and not from opening them.
    ComPtr<IABContainer> root = OpenContainer(kRoot);
    ComPtr<IMailUser> user = Open<IMailUser>(PackEntryId(m_strUid, 0, kRoot, 0, 6, 0));

    // A fast stop disconnects clients instead of waiting for them, so the session's open
    // connection cannot hold it up.
    ASSERT_EQ(Server("-m fast stop"), 0);
    ComPtr<IMAPITable> table;
    EXPECT_EQ(root->GetContentsTable(0, table.put()), MAPI_E_CALL_FAILED);
    // Asked twice on purpose: had the first failure been kept as an empty result, the second call
    // would succeed.
    EXPECT_EQ(root->GetContentsTable(0, table.put()), MAPI_E_CALL_FAILED);
    SizedSPropTagArray<1> tags = {1, {PR_SURNAME}};
    ULONG count = 0;
    LPSPropValue props = nullptr;
    // MAPI_W_ERRORS_RETURNED is a warning, not a failure, so an array may be handed out and has to
    // be freed.
    EXPECT_EQ(user->GetProps(tags.get(), 0, &count, &props), MAPI_W_ERRORS_RETURNED);
    MAPIFreeBuffer(props);

    // The server listens on no TCP address. The socket directory and port repeat those in
    // private.ini, because the port is part of the socket's file name.
    ASSERT_EQ(Server("-l " + m_strServer +
                     "/server.log -o \"-c listen_addresses='' -c "
                     "unix_socket_directories='" +
                     m_strServer + "' -p 5432\" start"),
              0);
    root.reset();
    user.reset();
    m_logon.reset();
    m_session->Logoff(0, 0, 0);
    m_session = Logon("p");
    ASSERT_TRUE(m_session);
    for (const std::string& error : m_session->ProviderErrors()) {
        ADD_FAILURE() << error;
    }
    m_logon = ProviderLogon(m_session.get());
    const std::string script = testsupport::StaffScript();
    size_t people = 0;
    // Stepping one past each match finds the next one: with matches at 10 and 90, the search
    // resumes at 11 and stops at 90. The expected number thus follows the script when people are
    // added.
    for (size_t at = 0; (at = script.find("INSERT INTO people", at)) != std::string::npos; ++at) {
        ++people;
    }
    EXPECT_EQ(ContentsNames(kRoot).size(), people);
}

INSTANTIATE_TEST_SUITE_P(Postgres, PrivateServerTest, ::testing::Values(Driver::kPostgres),
                         DriverTestName);

}  // namespace
}  // namespace providertest
