// Many threads on one logon, Logoff while they run, concurrent first
// logons, ServiceEntry beside a reading logon, and what stays open.
#include <atomic>
#include <thread>

#include "engine/dbi.h"
#include "providerfixture.h"

namespace providertest {
namespace {

using ThreadsTest = ProviderTest;

// MAPI_E_END_OF_SESSION is allowed because a logoff may overtake a call at any moment, and
// MAPI_W_ERRORS_RETURNED is a warning, not a failure.
bool Acceptable(HRESULT hr) {
    return hr == S_OK || hr == MAPI_W_ERRORS_RETURNED || hr == MAPI_E_END_OF_SESSION;
}

// Each thread opens containers, builds contents, resolves a name and reads a person for twelve
// rounds, while the main thread logs off once four of them have finished. The threads only count
// wrong results, and the main thread checks the total after joining them.
TEST_P(ThreadsTest, SixteenThreadsAndALogoffPartWay) {
    LogonFixture();
    std::atomic<int> done{0};
    std::atomic<bool> loggedOff{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    const ULONG items[] = {kRoot, kSales, kEngineering, kJuniors};
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 12; ++round) {
                // Sampled before the call. The flag is set only once Logoff has returned, so true
                // here means that the call began after the logoff and must not succeed. Sampled
                // afterwards, it could condemn a call that had succeeded in time.
                const bool after = loggedOff.load();
                // Thread 5 in round 2 takes index 7 % 4 = 3, kJuniors. In any one round number the
                // sixteen threads spread evenly, four to an item, so threads compete for the same
                // contents as well as for different ones.
                ULONG item = items[(t + round) % 4];
                std::string id = PackEntryId(m_strUid, item, 0, 0, MAPI_ABCONT, item & 0xFF);
                ULONG type = 0;
                ComPtr<IUnknown> object;
                HRESULT hr = m_logon->OpenEntry(44, AsEntryId(id), nullptr, 0, &type, object.put());
                if (!Acceptable(hr) || (after && hr == S_OK)) {
                    ++unexpected;
                }
                if (object) {
                    auto* container = reinterpret_cast<IABContainer*>(object.get());
                    ComPtr<IMAPITable> table;
                    // Success is accepted here whatever `after` says, since the object was opened
                    // earlier and only the range of results is checked.
                    if (!Acceptable(container->GetContentsTable(0, table.put()))) {
                        ++unexpected;
                    }
                    // One flag for the one entry in the list: the two run in parallel, and
                    // MAPI_UNRESOLVED marks the name as still to be looked up.
                    FlagList flags{1, {MAPI_UNRESOLVED}};
                    LPADRLIST list = nullptr;
                    MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<LPVOID*>(&list));
                    list->cEntries = 1;
                    SPropValue name{};
                    name.ulPropTag = PR_DISPLAY_NAME;
                    name.Value.lpszA = const_cast<char*>("smith john");
                    // Copies the property and its string into MAPI memory, because FreePadrlist
                    // releases the array and could not release one on the stack.
                    ScDupPropset(1, &name, MAPIAllocateBuffer, &list->aEntries[0].rgPropVals);
                    list->aEntries[0].cValues = 1;
                    if (!Acceptable(container->ResolveNames(nullptr, 0, list, &flags))) {
                        ++unexpected;
                    }
                    FreePadrlist(list);
                }
                std::string user = PackEntryId(m_strUid, round % 3, item, 0, MAPI_MAILUSER, 0);
                ComPtr<IUnknown> person;
                hr = m_logon->OpenEntry(44, AsEntryId(user), nullptr, 0, &type, person.put());
                if (!Acceptable(hr)) {
                    ++unexpected;
                }
                if (person) {
                    ULONG count = 0;
                    LPSPropValue values = nullptr;
                    hr = reinterpret_cast<IMailUser*>(person.get())
                             ->GetProps(nullptr, 0, &count, &values);
                    // `after` decides this test, as loggedOff never returns to false. A logoff
                    // that completes during the round leaves `after` false, and a success is then
                    // still accepted.
                    if (!Acceptable(hr) || (loggedOff.load() && hr == S_OK && after)) {
                        ++unexpected;
                    }
                    MAPIFreeBuffer(values);
                }
            }
            ++done;
        });
    }
    // Waiting for four finished threads makes sure that the logon has done real work, while up to
    // twelve others may still be inside a call when Logoff comes.
    while (done.load() < 4) {
        std::this_thread::yield();
    }
    // Opened while the logon is still live and kept beyond the logoff, to show at the end that an
    // object left over reports the end of the session.
    ComPtr<IMailUser> orphan = Open<IMailUser>(PackEntryId(m_strUid, 0, kRoot, 2, 6, 0));
    EXPECT_EQ(m_logon->Logoff(0), S_OK);
    loggedOff = true;
    // The threads use these locals by reference, so they must end before the function does, and
    // before the total is read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unexpected.load(), 0);
    ULONG count = 0;
    LPSPropValue values = nullptr;
    EXPECT_EQ(orphan->GetProps(nullptr, 0, &count, &values), MAPI_E_END_OF_SESSION);
}

TEST_P(ThreadsTest, TwoFirstLogonsAgreeOnTheUid) {
    const std::string path = WriteMappingProfile("people.mtp");
    ASSERT_EQ(Admin().CreateProfile("fresh"), S_OK);
    MAPIUID service{};
    ASSERT_EQ(Admin().CreateMsgService("fresh", "MTAB", 0, 0, &service), S_OK);
    ComPtr<IProfSect> section;
    ASSERT_EQ(
        Admin().OpenProfileSection("fresh", ProviderSection("fresh"), MAPI_MODIFY, section.put()),
        S_OK);
    SPropValue values[2] = {};
    values[0].ulPropTag = PR_CONFIG_FILE;
    values[0].Value.lpszA = const_cast<char*>(path.c_str());
    values[1].ulPropTag = PR_DB_PASSWORD;
    // A driver without a password gives null, which is replaced by an empty string so that the
    // property has a valid pointer.
    values[1].Value.lpszA = const_cast<char*>(Password() ? Password() : "");
    ASSERT_EQ(section->SetProps(2, values, nullptr), S_OK);
    // Each thread fills its own element, so the array needs no lock. The results of the two logons
    // are not kept; a logon that yields no session is caught by the ASSERT_TRUE below.
    ComPtr<mapi::CMAPISession> sessions[2];
    std::thread first([&] { MTLogonProfile(m_strProfiles, 0, "fresh", 0, sessions[0].put()); });
    std::thread second([&] { MTLogonProfile(m_strProfiles, 0, "fresh", 0, sessions[1].put()); });
    first.join();
    second.join();
    // Read after both joins, when neither logon can still change it. Each session is compared with
    // this one value at bytes 4 to 19 of its identifiers, so the two sessions must also agree with
    // each other.
    const std::string stored = StoredUid("fresh");
    ASSERT_EQ(stored.size(), 16u);
    for (ComPtr<mapi::CMAPISession>& session : sessions) {
        ASSERT_TRUE(session);
        ComPtr<IABLogon> logon = ProviderLogon(session.get());
        ULONG type = 0;
        ComPtr<IUnknown> top;
        ASSERT_EQ(logon->OpenEntry(0, nullptr, nullptr, 0, &type, top.put()), S_OK);
        ComPtr<IMAPITable> hierarchy;
        ASSERT_EQ(reinterpret_cast<IABContainer*>(top.get())->GetHierarchyTable(0, hierarchy.put()),
                  S_OK);
        RowSetPtr rows = AllRows(hierarchy.get());
        LPSPropValue id = PpropFindProp(rows->aRow[0].lpProps, rows->aRow[0].cValues, PR_ENTRYID);
        EXPECT_EQ(BinaryOf(*id).substr(4, 16), stored);
        // Released by hand because the loop body would otherwise drop them only after the Logoff
        // below.
        top.reset();
        hierarchy.reset();
        logon.reset();
        session->Logoff(0, 0, 0);
    }
}

TEST_P(ThreadsTest, ServiceEntryBesideAReadingLogon) {
    MAPIUID service{};
    ASSERT_EQ(MakeMapiProfile("p", WriteMappingProfile("people.mtp"), "", &service), S_OK);
    m_session = Logon("p");
    m_logon = ProviderLogon(m_session.get());
    m_strUid = StoredUid("p");
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    // Opens and reads the same person over and over on the existing logon, while the main thread
    // rewrites the settings of the same profile ten times.
    std::thread reader([&] {
        while (!stop.load()) {
            ComPtr<IMailUser> user = Open<IMailUser>(PackEntryId(m_strUid, 1, kRoot, 2, 6, 0));
            ULONG count = 0;
            LPSPropValue values = nullptr;
            if (user->GetProps(nullptr, 0, &count, &values) != S_OK) {
                ++failures;
            }
            MAPIFreeBuffer(values);
        }
    });
    SPropValue value{};
    value.ulPropTag = PR_DB_USER_NAME;
    value.Value.lpszA = const_cast<char*>("reader");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Admin().ConfigureMsgService("p", service, 0, 0, 1, &value), S_OK);
    }
    // Must come before the join, since the reader loops until it sees this flag. The failure count
    // is final only after the join.
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_P(ThreadsTest, NothingStaysOpen) {
    SYSInfo before{};
    // The later readings are compared with this one and not with zero, so whatever was already
    // open in the process does not matter.
    DbiGetSysInfo(&before);
    LogonFixture();
    EXPECT_EQ(ContentsNames(kSales).size(), 2u);
    ComPtr<IMailUser> user = Open<IMailUser>(PackEntryId(m_strUid, 1, kRoot, 2, 6, 0));
    ULONG count = 0;
    LPSPropValue values = nullptr;
    EXPECT_EQ(user->GetProps(nullptr, 0, &count, &values), S_OK);
    MAPIFreeBuffer(values);
    SYSInfo between{};
    DbiGetSysInfo(&between);
    EXPECT_EQ(between.iOpenCursors, before.iOpenCursors);  // no result kept between calls
    // The logon accounts for one open database, which stays open between calls although the
    // cursors are back to their first count.
    EXPECT_EQ(between.iOpenDatabases, before.iOpenDatabases + 1);
    // The objects go first, then the logon, then the session. The last reading comes after all of
    // them, since a reference still held could keep the database open.
    user.reset();
    m_logon.reset();
    m_session->Logoff(0, 0, 0);
    m_session.reset();
    SYSInfo after{};
    DbiGetSysInfo(&after);
    EXPECT_EQ(after.iOpenDatabases, before.iOpenDatabases);
    EXPECT_EQ(after.iOpenCursors, before.iOpenCursors);
}

PROVIDER_DRIVERS(ThreadsTest);

}  // namespace
}  // namespace providertest
