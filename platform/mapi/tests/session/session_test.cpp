/*
 * Runs sessions against the test provider and checks what a logon loads, reports and refuses. The
 * fixture builds a profile, MTLogonProfile or MAPILogonEx turns it into a CMAPISession, and the
 * outcome is read from three places: the session's own interfaces, the lines the provider wrote to
 * its log, and the properties it stored in its profile section. Anything that should influence a
 * logon, such as a property that makes the provider fail, has to be in the profile before that
 * logon starts.
 */
#include <gtest/gtest.h>

#include <thread>

#include "mapi/table.h"
#include "sessionfixture.h"

namespace {

using mapi::ComPtr;
using mapitest::SessionTest;

// Returns null when the row lacks the property. The result points into the row, so it must not be
// used after FreeProws.
LPSPropValue Find(const SRow& row, ULONG tag) {
    return PpropFindProp(row.lpProps, row.cValues, tag);
}

TEST_F(SessionTest, LogonLoadsTheProviderByNameAndLogsOffInOrder) {
    MAPIUID service = MakeProfile("Work");
    MAPIUID provider = ProviderOf("Work", service);
    ComPtr<mapi::CMAPISession> session = Logon("Work");
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->ProviderErrors().empty());
    // CountLog compares only the beginning of a line, so the logon line may carry more text after
    // the name, such as the uid used in a later test.
    EXPECT_EQ(CountLog("init version=0x00010010 resources=own routines=yes"), 1);
    EXPECT_EQ(CountLog("logon profile=Work name=Test Address Book"), 1);

    // The status row as the provider published it, keyed to its profile UID.
    ComPtr<IMAPITable> status;
    ASSERT_EQ(session->GetStatusTable(0, status.put()), S_OK);
    LPSRowSet rows = nullptr;
    ASSERT_EQ(HrQueryAllRows(status.get(), nullptr, nullptr, nullptr, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 1u);
    const SRow& row = rows->aRow[0];
    ASSERT_NE(Find(row, PR_RESOURCE_TYPE), nullptr);
    EXPECT_EQ(Find(row, PR_RESOURCE_TYPE)->Value.l, 35);
    EXPECT_EQ(Find(row, PR_STATUS_CODE)->Value.l, 1);
    EXPECT_EQ(Find(row, PR_RESOURCE_FLAGS)->Value.l, 0x20);
    EXPECT_EQ(Find(row, PR_OBJECT_TYPE)->Value.l, 10);
    EXPECT_STREQ(Find(row, PR_STATUS_STRING)->Value.lpszA, "Available");
    ASSERT_NE(Find(row, PR_PROVIDER_UID), nullptr);
    // The row must carry the UID of the provider's profile section, as ProviderOf found it before
    // the logon. All 16 bytes are compared because a UID may contain zeros.
    EXPECT_EQ(std::memcmp(Find(row, PR_PROVIDER_UID)->Value.bin.lpb, provider.ab, 16), 0);
    FreeProws(rows);
    // The table is released before Logoff, which also leaves the pointer empty for the refused
    // call at the end.
    status.reset();

    EXPECT_EQ(session->Logoff(0, 0, 0), S_OK);
    std::vector<std::string> lines = mapitest::SessionTest::LogLines();
    // The two checks below index from the end of the log, so a short log must stop the test first.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 2], "logoff Test Address Book");  // Logoff before Shutdown
    EXPECT_EQ(lines.back(), "shutdown");
    // A second Logoff succeeds and does nothing harmful to the caller, while calls that need the
    // session open report its end.
    EXPECT_EQ(session->Logoff(0, 0, 0), S_OK);
    ComPtr<IAddrBook> book;
    EXPECT_EQ(session->OpenAddressBook(0, nullptr, 0, book.put()), MAPI_E_END_OF_SESSION);
    EXPECT_EQ(session->GetStatusTable(0, status.put()), MAPI_E_END_OF_SESSION);
}

TEST_F(SessionTest, TwoFirstLogonsAgreeOnOneProviderUid) {
    MAPIUID service = MakeProfile("Fresh");
    ComPtr<mapi::CMAPISession> first, second;
    HRESULT hrFirst = E_FAIL, hrSecond = E_FAIL;
    // Each thread writes only its own result and session pointer, and they are read after both
    // joins, so the test adds no race of its own. The logons themselves compete for the same
    // profile.
    std::thread a([&] { hrFirst = MTLogonProfile(m_strProfiles, 0, "Fresh", 0, first.put()); });
    std::thread b([&] { hrSecond = MTLogonProfile(m_strProfiles, 0, "Fresh", 0, second.put()); });
    a.join();
    b.join();
    ASSERT_EQ(hrFirst, S_OK);
    ASSERT_EQ(hrSecond, S_OK);
    std::vector<std::string> uids;
    for (const std::string& line : LogLines()) {
        // The five characters of " uid=" are skipped and the rest of the line is kept as the UID's
        // text. The other lines in the log, such as those for init, are passed over.
        if (auto at = line.find(" uid="); line.rfind("logon ", 0) == 0 && at != std::string::npos) {
            uids.push_back(line.substr(at + 5));
        }
    }
    ASSERT_EQ(uids.size(), 2u);
    EXPECT_EQ(uids[0], uids[1]);
    // The UID both sessions used must also be in the profile, as a full 16 bytes.
    EXPECT_EQ(StoredProviderId("Fresh", ProviderOf("Fresh", service)).size(), 16u);
}

TEST_F(SessionTest, FailedProviderIsLeftOutWithoutARoute) {
    // Both services come from the same registry entry and differ only in their UIDs, so the
    // failure property must go into the section of the second one's provider.
    MAPIUID good = MakeProfile("Mixed");
    MAPIUID bad = AddService("Mixed");
    SPropValue fail{};
    fail.ulPropTag = mapitest::PR_TEST_FAIL_LOGON;
    fail.Value.l = 1;
    SetSectionProp("Mixed", ProviderOf("Mixed", bad), fail);

    // MAPI_W_ERRORS_RETURNED is a success code: the session opens with the providers that worked
    // and lists the others in ProviderErrors.
    ComPtr<mapi::CMAPISession> session = Logon("Mixed", MAPI_W_ERRORS_RETURNED);
    ASSERT_TRUE(session);
    std::vector<std::string> errors = session->ProviderErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Logon failed with 0x8004011C"), std::string::npos) << errors[0];

    // The failed provider registered its UID before failing: it must not route.
    std::string badUid = StoredProviderId("Mixed", ProviderOf("Mixed", bad));
    std::string goodUid = StoredProviderId("Mixed", ProviderOf("Mixed", good));
    ASSERT_EQ(badUid.size(), 16u);
    ComPtr<IAddrBook> book;
    ASSERT_EQ(session->OpenAddressBook(0, nullptr, 0, book.put()), S_OK);
    // The two identifiers have the same type and index and differ only in the provider UID, so the
    // different results below can come only from routing.
    std::string badId = mapitest::TestEntryId(badUid, MAPI_MAILUSER, 0);
    std::string goodId = mapitest::TestEntryId(goodUid, MAPI_MAILUSER, 0);
    ULONG type = 0;
    ComPtr<IUnknown> object;
    EXPECT_EQ(book->OpenEntry(static_cast<ULONG>(badId.size()), mapitest::AsEntryId(badId), nullptr,
                              0, &type, object.put()),
              MAPI_E_UNKNOWN_ENTRYID);
    EXPECT_EQ(book->OpenEntry(static_cast<ULONG>(goodId.size()), mapitest::AsEntryId(goodId),
                              nullptr, 0, &type, object.put()),
              S_OK);
    EXPECT_EQ(type, static_cast<ULONG>(MAPI_MAILUSER));

    ComPtr<IMAPITable> status;
    ASSERT_EQ(session->GetStatusTable(0, status.put()), S_OK);
    ULONG count = 0;
    EXPECT_EQ(status->GetRowCount(0, &count), S_OK);
    // Two providers are in the profile, but only the one that logged on has a status row.
    EXPECT_EQ(count, 1u);
}

TEST_F(SessionTest, ModulesThatCannotServeAreNamedInTheErrors) {
    struct Case {
        const char* module;
        const char* expected;
    };
    // The first module cannot be found at all. The second one loads but does not export the
    // function a provider needs, so the two errors come from different stages of loading.
    const Case cases[] = {
        {"libnothere.so", "cannot load module 'libnothere.so'"},
        {"libmtmapi.so", "module 'libmtmapi.so' lacks the entry point 'ABProviderInit'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // The module name makes the profile name unique, since both cases share one store.
        std::string profile = std::string("P-") + c.module;
        ASSERT_EQ(Admin().CreateProfile(profile), S_OK);
        // Recorded as an administrator's tool would have, without running
        // the module's ServiceEntry.
        mapi::ProfileStore store(m_strProfiles);
        ASSERT_EQ(store.Modify(profile,
                               [&](mapi::ProfileData& data) {
                                   mapi::ServiceRecord service;
                                   service.uid = std::string(16, 'S');
                                   service.strName = "BROKEN";
                                   service.strDllName = c.module;
                                   // The two records refer to each other: the service lists the
                                   // provider's UID, and the provider's serviceUid names the
                                   // service. Both UIDs are 16 raw bytes, not hexadecimal text.
                                   service.providerUids = {std::string(16, 'P')};
                                   data.services.push_back(service);
                                   mapi::ProviderRecord provider;
                                   provider.uid = std::string(16, 'P');
                                   provider.serviceUid = service.uid;
                                   provider.strDisplayName = "Broken Book";
                                   provider.strDllName = c.module;
                                   provider.ulResourceType = MAPI_AB_PROVIDER;
                                   data.providers.push_back(provider);
                                   return true;
                               }),
                  mapi::StoreStatus::Ok);
        ComPtr<mapi::CMAPISession> session = Logon(profile, MAPI_W_ERRORS_RETURNED);
        ASSERT_TRUE(session);
        std::vector<std::string> errors = session->ProviderErrors();
        ASSERT_EQ(errors.size(), 1u);
        // The message starts with the provider's display name, which tells the user which entry of
        // the profile failed.
        EXPECT_EQ(errors[0].rfind("Broken Book: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.expected), std::string::npos) << errors[0];
    }
}

TEST_F(SessionTest, LogonRefusesBadArgumentsAndBrokenProfiles) {
    MakeProfile("Good");
    // Written straight into the store's folder because the admin interface would not produce it;
    // the last line has no equals sign.
    mapitest::WriteFile(m_strProfiles + "/Corrupt.profile", "[profile]\nname=Corrupt\nnonsense\n");
    struct Case {
        const char* name;
        const char* profile;
        ULONG flags;
        HRESULT expected;
    };
    // The unicode case uses a profile that works otherwise, so only the flag can cause the
    // refusal.
    const Case cases[] = {
        {"unicode", "Good", MAPI_UNICODE, MAPI_E_BAD_CHARWIDTH},
        {"unknown profile", "Nobody", 0, MAPI_E_NOT_FOUND},
        {"empty name", "", 0, MAPI_E_INVALID_PARAMETER},
        {"malformed file", "Corrupt", 0, MAPI_E_CORRUPT_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<mapi::CMAPISession> session;
        EXPECT_EQ(MTLogonProfile(m_strProfiles, 0, c.profile, c.flags, session.put()), c.expected);
        EXPECT_FALSE(session);
    }
    EXPECT_EQ(MTLogonProfile(m_strProfiles, 0, "Good", 0, nullptr), MAPI_E_INVALID_PARAMETER);
    // MakeProfile had already added a service by then, so configuring one does not log an init
    // line either.
    EXPECT_EQ(CountLog("init"), 0);  // nothing was loaded for any of them
}

TEST_F(SessionTest, MapiLogonExFindsTheStoreThroughTheEnvironment) {
    MakeProfile("Env");
    setenv("MT_MAPI_PROFILES", m_strProfiles.c_str(), 1);
    ComPtr<mapi::CMAPISession> session;
    // MAPILogonEx takes a pointer to modifiable characters, so a string literal cannot be passed
    // directly.
    char name[] = "Env";
    EXPECT_EQ(MAPILogonEx(0, name, nullptr, 0, session.put()), S_OK);
    // Cleared before the assertion, because a failed ASSERT_TRUE returns at once and would leave
    // the variable set for later tests.
    unsetenv("MT_MAPI_PROFILES");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->ProfileName(), "Env");
}

}  // namespace
