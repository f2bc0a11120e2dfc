/*
 * Drives profile administration from outside: each test makes a profile named P, adds, configures
 * or reads services and sections under it, and checks what came of it. Values go in through
 * SetProps, through ConfigureMsgService or through a scripted configuration sheet, and are read
 * back through a section, a table, the provider's log or the files on disk. The SessionTest
 * fixture supplies the administration object, the profile folder and the registry file the tests
 * share. Sections and services are addressed by profile name and UID, so the profile has to exist
 * and the UID has to be known before anything else can be tested.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

#include "failingfilesystem.h"
#include "mapi/table.h"
#include "sessionfixture.h"
#include "storefiles.h"

namespace {

using mapi::ComPtr;
using mapitest::SessionTest;

// The value only borrows `text`: no copy is made, so the string has to outlive every call that
// uses the result. The const_cast is there because lpszA is declared non-const.
SPropValue Text(ULONG tag, const char* text) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.lpszA = const_cast<char*>(text);
    return value;
}

std::string TextOf(LPPROFSECT section, ULONG tag) {
    LPSPropValue value = nullptr;
    if (FAILED(HrGetOneProp(section, tag, &value)) || !value) {
        return "<none>";
    }
    std::string text = PROP_TYPE(value->ulPropTag) == PT_STRING8 ? value->Value.lpszA : "<error>";
    MAPIFreeBuffer(value);
    return text;
}

TEST_F(SessionTest, ServiceEntrySeesEachContextWithItsFlagsAndValues) {
    ASSERT_EQ(Admin().CreateProfile("P"), S_OK);
    // CreateMsgService fills this in; configuring and deleting below find the service by it.
    MAPIUID service{};
    ASSERT_EQ(Admin().CreateMsgService("P", "TESTAB", 0, 0, &service), S_OK);
    SPropValue values[2] = {Text(mapitest::PR_CONFIG_FILE, "/data/staff.mtp"),
                            Text(PR_DISPLAY_NAME, "Staff")};
    ASSERT_EQ(Admin().ConfigureMsgService("P", service, 0, 0, 2, values), S_OK);
    ASSERT_EQ(Admin().InstallMsgService("TESTAB", 0, 0), S_OK);
    ASSERT_EQ(Admin().UninstallMsgService("TESTAB", 0, 0), S_OK);
    ASSERT_EQ(Admin().DeleteMsgService("P", service), S_OK);

    // One line per call above, in call order: create is context 2, configure 3, install 1,
    // uninstall 5 and delete 4. Only configure carries values, the two passed in. Install and
    // uninstall take no profile, and their lines show admin=no.
    const std::vector<std::string> expected = {
        "service context=2 flags=0x00000000 values=0 resources=own admin=yes malloc=yes",
        "service context=3 flags=0x00000000 values=2 resources=own admin=yes malloc=yes",
        "service context=1 flags=0x00000000 values=0 resources=own admin=no malloc=yes",
        "service context=5 flags=0x00000000 values=0 resources=own admin=no malloc=yes",
        "service context=4 flags=0x00000000 values=0 resources=own admin=yes malloc=yes",
    };
    // Comparing the whole log also catches a call that is missing, doubled or out of order.
    EXPECT_EQ(LogLines(), expected);
    std::vector<mapi::ServiceInfo> services;
    ASSERT_EQ(Admin().ListServices("P", &services), S_OK);
    EXPECT_TRUE(services.empty());
    // Reads the profile through the store beneath the administration object, since ListServices
    // alone would not show sections left behind by a deleted service.
    mapi::ProfileData data;
    ASSERT_EQ(Admin().Store().Read("P", &data), mapi::StoreStatus::Ok);
    EXPECT_TRUE(data.sections.empty());  // the service's and provider's sections went with it
}

// With no UI flag the two values in the array are the only source of settings, and they must
// arrive in the section of the service's provider, not just in that of the service.
TEST_F(SessionTest, ConfigurationWithoutInterfaceReachesTheProviderSection) {
    MAPIUID service = MakeProfile("P");
    SPropValue values[2] = {Text(mapitest::PR_CONFIG_FILE, "/data/staff.mtp"),
                            Text(mapitest::PR_DB_PASSWORD, "pw-secret")};
    ASSERT_EQ(Admin().ConfigureMsgService("P", service, 0, 0, 2, values), S_OK);
    ComPtr<IProfSect> section;
    ASSERT_EQ(Admin().OpenProfileSection("P", ProviderOf("P", service), 0, section.put()), S_OK);
    EXPECT_EQ(TextOf(section.get(), mapitest::PR_CONFIG_FILE), "/data/staff.mtp");
    EXPECT_EQ(TextOf(section.get(), mapitest::PR_DB_PASSWORD), "pw-secret");
    // The password was readable through the section just above, yet the plain profile file must
    // not contain it; find returning npos is the proof of that.
    EXPECT_EQ(mapitest::ReadFile(m_strProfiles + "/P.profile").find("pw-secret"),
              std::string::npos);
}

TEST_F(SessionTest, ServiceAndProviderSectionsAreTheOnesTheirOwnersOpen) {
    MAPIUID service = MakeProfile("P");
    MAPIUID provider = ProviderOf("P", service);
    ComPtr<IProviderAdmin> admin;
    ASSERT_EQ(Admin().AdminProviders("P", service, admin.put()), S_OK);

    ComPtr<IProfSect> serviceSection;
    // Without a UID the service's own section is opened; further down the same call with the
    // provider's UID opens the provider's section.
    ASSERT_EQ(admin->OpenProfileSection(nullptr, nullptr, MAPI_MODIFY, serviceSection.put()), S_OK);
    EXPECT_EQ(TextOf(serviceSection.get(), PR_DISPLAY_NAME), "Test Address Book");

    ComPtr<IMAPITable> table;
    ASSERT_EQ(admin->GetProviderTable(0, table.put()), S_OK);
    // Asking for a single column makes the provider UID the first and only value of each row,
    // which is why lpProps[0] can be used after the tag check.
    SizedSPropTagArray<1> columns = {1, {PR_PROVIDER_UID}};
    LPSRowSet rows = nullptr;
    ASSERT_EQ(HrQueryAllRows(table.get(), columns.get(), nullptr, nullptr, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 1u);
    ASSERT_EQ(rows->aRow[0].lpProps[0].ulPropTag, PR_PROVIDER_UID);
    // A MAPIUID is 16 raw bytes that may include zeros, so it is compared with memcmp and not as a
    // string.
    EXPECT_EQ(std::memcmp(rows->aRow[0].lpProps[0].Value.bin.lpb, provider.ab, 16), 0);
    // HrQueryAllRows allocates the row set. It has to be released here because `rows` is reused
    // for the service table below, which would lose the first set.
    FreeProws(rows);

    ComPtr<IMAPITable> services;
    ASSERT_EQ(Admin().GetMsgServiceTable("P", services.put()), S_OK);
    // The order of the tags fixes the index of each value in a row: 0 is the UID, 1 the service
    // name, 2 the display name.
    SizedSPropTagArray<3> serviceColumns = {3, {PR_SERVICE_UID, PR_SERVICE_NAME, PR_DISPLAY_NAME}};
    ASSERT_EQ(HrQueryAllRows(services.get(), serviceColumns.get(), nullptr, nullptr, 0, &rows),
              S_OK);
    ASSERT_EQ(rows->cRows, 1u);
    EXPECT_EQ(std::memcmp(rows->aRow[0].lpProps[0].Value.bin.lpb, service.ab, 16), 0);
    EXPECT_STREQ(rows->aRow[0].lpProps[1].Value.lpszA, "TESTAB");
    EXPECT_STREQ(rows->aRow[0].lpProps[2].Value.lpszA, "Test Address Book");
    FreeProws(rows);

    // What administration writes under the provider's UID, the logon reads.
    ComPtr<IProfSect> providerSection;
    ASSERT_EQ(admin->OpenProfileSection(&provider, nullptr, MAPI_MODIFY, providerSection.put()),
              S_OK);
    SPropValue name = Text(PR_DISPLAY_NAME, "Renamed Book");
    ASSERT_EQ(providerSection->SetProps(1, &name, nullptr), S_OK);
    // The logon comes after the write on purpose: the provider logs the name it finds in its
    // section, so the log line shows that both sides use the same section.
    ComPtr<mapi::CMAPISession> session = Logon("P");
    EXPECT_EQ(CountLog("logon profile=P name=Renamed Book"), 1);
}

TEST_F(SessionTest, SectionsPersistAtOnceAndHideSecretsFromListings) {
    ASSERT_EQ(Admin().CreateProfile("P"), S_OK);
    MAPIUID uid{};
    // Sixteen bytes of 7 make a UID that no service or provider in this profile has; a section can
    // be opened under it all the same.
    std::memset(uid.ab, 7, 16);
    ComPtr<IProfSect> writer;
    ASSERT_EQ(Admin().OpenProfileSection("P", uid, MAPI_MODIFY, writer.put()), S_OK);
    SPropValue values[2] = {Text(PR_DISPLAY_NAME, "Shown"),
                            Text(mapitest::PR_DB_PASSWORD, "hidden")};
    ASSERT_EQ(writer->SetProps(2, values, nullptr), S_OK);  // no SaveChanges

    // Another process sees both at once.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child builds its own administration object from the two paths, so what it reads has
        // to come from the files and not from an object inherited from the parent.
        mapi::ProfileAdmin other(m_strProfiles, m_strRegistry);
        ComPtr<IProfSect> reader;
        bool ok = SUCCEEDED(other.OpenProfileSection("P", uid, 0, reader.put())) &&
                  TextOf(reader.get(), PR_DISPLAY_NAME) == "Shown" &&
                  TextOf(reader.get(), mapitest::PR_DB_PASSWORD) == "hidden";
        // _exit runs no destructors, so the section is released by hand first.
        reader.reset();
        // _exit instead of exit or return keeps the child from running the fixture's cleanup and
        // the test framework's exit handlers, which belong to the parent. The result travels back
        // as the exit status.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first; a child
    // killed by a signal then counts as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ComPtr<IProfSect> reader;
    ASSERT_EQ(Admin().OpenProfileSection("P", uid, 0, reader.put()), S_OK);
    ULONG count = 0;
    LPSPropValue all = nullptr;
    // A null tag array asks for everything. Two values were stored, but only the display name is
    // counted, and GetPropList below must leave out the password in the same way.
    ASSERT_EQ(reader->GetProps(nullptr, 0, &count, &all), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(all[0].ulPropTag, PR_DISPLAY_NAME);
    MAPIFreeBuffer(all);
    LPSPropTagArray list = nullptr;
    ASSERT_EQ(reader->GetPropList(0, &list), S_OK);
    ASSERT_EQ(list->cValues, 1u);
    EXPECT_EQ(list->aulPropTag[0], PR_DISPLAY_NAME);
    MAPIFreeBuffer(list);

    // Naming the secret's tag does return it. PR_COMMENT was never set and sits in the middle, to
    // show that a missing value keeps its place in the result instead of shifting the ones after
    // it.
    SizedSPropTagArray<3> tags = {3, {mapitest::PR_DB_PASSWORD, PR_COMMENT, PR_DISPLAY_NAME}};
    LPSPropValue some = nullptr;
    // One missing property turns the result into a warning, which still counts as success: the
    // array is filled, has to be freed, and holds an error value in slot 1.
    ASSERT_EQ(reader->GetProps(tags.get(), 0, &count, &some), MAPI_W_ERRORS_RETURNED);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(some[0].Value.lpszA, "hidden");
    EXPECT_EQ(some[1].ulPropTag, CHANGE_PROP_TYPE(PR_COMMENT, PT_ERROR));
    EXPECT_EQ(some[1].Value.err, MAPI_E_NOT_FOUND);
    EXPECT_STREQ(some[2].Value.lpszA, "Shown");
    MAPIFreeBuffer(some);

    // Read-only sections refuse writes; SaveChanges adds nothing.
    EXPECT_EQ(reader->SetProps(1, values, nullptr), MAPI_E_NO_ACCESS);
    EXPECT_EQ(reader->SaveChanges(0), S_OK);
    // Asks for wide strings, which the section turns down as a whole.
    EXPECT_EQ(reader->GetProps(nullptr, MAPI_UNICODE, &count, &some), MAPI_E_BAD_CHARWIDTH);
}

TEST_F(SessionTest, SectionWithAWorldReadableSecretFileIsRefused) {
    ASSERT_EQ(Admin().CreateProfile("P"), S_OK);
    MAPIUID uid{};
    ComPtr<IProfSect> section;
    ASSERT_EQ(Admin().OpenProfileSection("P", uid, MAPI_MODIFY, section.put()), S_OK);
    SPropValue secret = Text(mapitest::PR_DB_PASSWORD, "pw");
    ASSERT_EQ(section->SetProps(1, &secret, nullptr), S_OK);
    // The section was opened while the file still had its proper mode, so the refusals below show
    // that permissions are looked at on each access and not just on opening. Mode 0644 lets the
    // group and everyone else read the file.
    ASSERT_EQ(chmod(mapitest::SecureFileOf(m_strProfiles, "P").c_str(), 0644), 0);
    ULONG count = 0;
    LPSPropValue values = nullptr;
    EXPECT_EQ(section->GetProps(nullptr, 0, &count, &values), MAPI_E_NO_ACCESS);
    // Writing is refused as well as reading, and so is the logon below, although neither asks for
    // the secret's value.
    EXPECT_EQ(section->SetProps(1, &secret, nullptr), MAPI_E_NO_ACCESS);
    ComPtr<mapi::CMAPISession> session;
    EXPECT_EQ(MTLogonProfile(m_strProfiles, 0, "P", 0, session.put()), MAPI_E_NO_ACCESS);
}

TEST_F(SessionTest, SetIfAbsentLetsOneOfManyWritersWin) {
    ASSERT_EQ(Admin().CreateProfile("P"), S_OK);
    MAPIUID uid{};
    constexpr int kWriters = 8;
    // One slot per writer, sized before the threads start. Each thread writes only its own element
    // and the vector never grows meanwhile, so no lock is needed.
    std::vector<std::string> standing(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        // `i` is captured by value because the loop changes it while threads run. Everything else
        // is taken by reference and lives until after the joins.
        threads.emplace_back([&, i] {
            ComPtr<IProfSect> section;
            if (FAILED(Admin().OpenProfileSection("P", uid, MAPI_MODIFY, section.put()))) {
                return;
            }
            std::string mine = "writer " + std::to_string(i);
            SPropValue value = Text(PR_COMMENT, mine.c_str());
            LPSPropValue result = nullptr;
            // Winner and losers both succeed; what differs is the value handed back, which is the
            // one now standing. If writer 3 came first, all eight slots end up holding "writer 3".
            if (SUCCEEDED(HrSetOnePropIfAbsent(section.get(), &value, &result)) && result) {
                standing[i] = result->Value.lpszA;
                MAPIFreeBuffer(result);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kWriters; ++i) {
        EXPECT_EQ(standing[i], standing[0]);
    }
    // rfind with position 0 tests for a prefix. Without it the comparison above would also pass if
    // every writer had failed and left its slot empty.
    EXPECT_EQ(standing[0].rfind("writer ", 0), 0u);
    ComPtr<IProfSect> section;
    ASSERT_EQ(Admin().OpenProfileSection("P", uid, 0, section.put()), S_OK);
    EXPECT_EQ(TextOf(section.get(), PR_COMMENT), standing[0]);
    SPropValue value = Text(PR_COMMENT, "late");
    // This section was opened without MAPI_MODIFY, and the refusal comes even though a value
    // already stands and nothing would be written.
    EXPECT_EQ(HrSetOnePropIfAbsent(section.get(), &value, nullptr), MAPI_E_NO_ACCESS);
}

// Set-if-absent and GetProps agree on what is there: a value of another
// type under the identifier is neither handed back nor replaced.
TEST_F(SessionTest, SetIfAbsentRefusesAValueOfAnotherTypeAndKeepsIt) {
    ASSERT_EQ(Admin().CreateProfile("P"), S_OK);
    MAPIUID uid{};
    ComPtr<IProfSect> section;
    ASSERT_EQ(Admin().OpenProfileSection("P", uid, MAPI_MODIFY, section.put()), S_OK);
    SPropValue number{};
    // Same identifier as PR_COMMENT with the type changed to a 32-bit integer, so that the text
    // value below meets a number in its place.
    number.ulPropTag = CHANGE_PROP_TYPE(PR_COMMENT, PT_LONG);
    number.Value.l = 42;
    ASSERT_EQ(HrSetOneProp(section.get(), &number), S_OK);

    SPropValue text = Text(PR_COMMENT, "text");
    // Starts as a bogus non-null pointer, so the null check after the call shows that the failing
    // call itself cleared it.
    LPSPropValue standing = reinterpret_cast<LPSPropValue>(1);
    EXPECT_EQ(HrSetOnePropIfAbsent(section.get(), &text, &standing), MAPI_E_PROFILE_TYPE_CONFLICT);
    EXPECT_EQ(standing, nullptr);
    EXPECT_EQ(TextOf(section.get(), PR_COMMENT), "<none>");  // GetProps: absent as text
    LPSPropValue kept = nullptr;
    ASSERT_EQ(HrGetOneProp(section.get(), number.ulPropTag, &kept), S_OK);
    EXPECT_EQ(kept->Value.l, 42);
    MAPIFreeBuffer(kept);

    // A value of the asked type stands and comes back; an absent one is set.
    ASSERT_EQ(HrSetOnePropIfAbsent(section.get(), &number, &standing), S_OK);
    ASSERT_NE(standing, nullptr);
    EXPECT_EQ(standing->ulPropTag, number.ulPropTag);
    MAPIFreeBuffer(standing);
    SPropValue name = Text(PR_DISPLAY_NAME, "new");
    // The last argument may be null when the caller does not want the standing value back.
    ASSERT_EQ(HrSetOnePropIfAbsent(section.get(), &name, nullptr), S_OK);
    EXPECT_EQ(TextOf(section.get(), PR_DISPLAY_NAME), "new");
}

TEST_F(SessionTest, AdministrationAnswersErrorsThatSayWhy) {
    ASSERT_EQ(Admin().CreateProfile("P"), S_OK);
    EXPECT_EQ(Admin().CreateProfile("P"), MAPI_E_COLLISION);
    // Three different causes share MAPI_E_NOT_FOUND in this test: an unknown service, an unknown
    // profile and a module that cannot be loaded. The texts from LastError are what tells them
    // apart.
    EXPECT_EQ(Admin().CreateMsgService("P", "UNKNOWN", 0, 0, nullptr), MAPI_E_NOT_FOUND);
    EXPECT_NE(mapi::ProfileAdmin::LastError().find("'UNKNOWN'"), std::string::npos);
    EXPECT_EQ(Admin().CreateMsgService("Nobody", "TESTAB", 0, 0, nullptr), MAPI_E_NOT_FOUND);

    // Points the registry at a library that does not exist: the service name is still found, but
    // its entry point cannot be reached.
    WriteRegistry("libnothere.so");
    EXPECT_EQ(Admin().CreateMsgService("P", "TESTAB", 0, 0, nullptr), MAPI_E_NOT_FOUND);
    EXPECT_NE(mapi::ProfileAdmin::LastError().find("libnothere.so"), std::string::npos);
    std::vector<mapi::ServiceInfo> services;
    ASSERT_EQ(Admin().ListServices("P", &services), S_OK);
    EXPECT_TRUE(services.empty());  // a service whose entry point failed is not kept

    // Now the registry lists TESTAB with nothing more to describe it, and the error has to name
    // the registry file as the place to look.
    mapitest::WriteFile(m_strRegistry, "[Services]\nTESTAB=x\n");
    EXPECT_EQ(Admin().CreateMsgService("P", "TESTAB", 0, 0, nullptr), MAPI_E_NOT_FOUND);
    EXPECT_NE(mapi::ProfileAdmin::LastError().find(m_strRegistry), std::string::npos);

    EXPECT_EQ(Admin().DeleteProfile("P"), S_OK);
    EXPECT_EQ(Admin().DeleteProfile("P"), MAPI_E_NOT_FOUND);
    EXPECT_TRUE(Admin().ListProfiles().empty());
}

TEST_F(SessionTest, ServiceThatCannotBeTakenBackIsReported) {
    filestest::FailingFileSystem failing;
    mapi::ProfileAdmin admin(m_strProfiles, m_strRegistry, &failing);
    ASSERT_EQ(admin.CreateProfile("P"), S_OK);
    WriteRegistry("libnothere.so");
    failing.FailCall("Rename", 2);  // adding the service commits, taking it back does not
    // The status stays that of the first failure, the missing library; the failed removal shows up
    // only in the error text, which carries both causes.
    EXPECT_EQ(admin.CreateMsgService("P", "TESTAB", 0, 0, nullptr), MAPI_E_NOT_FOUND);
    const std::string error = mapi::ProfileAdmin::LastError();
    EXPECT_NE(error.find("libnothere.so"), std::string::npos) << error;
    EXPECT_NE(error.find("the service stays in profile 'P' because it could not be removed: "
                         "cannot write '" +
                         m_strProfiles + "/P.profile'"),
              std::string::npos)
        << error;
    // The service whose creation failed is still listed, which is what the message told the user.
    std::vector<mapi::ServiceInfo> services;
    ASSERT_EQ(admin.ListServices("P", &services), S_OK);
    EXPECT_EQ(services.size(), 1u);
}

// The configuration sheet, shown by the text renderer over a pipe.
TEST_F(SessionTest, ConfigSheetSavesOnOkAndWritesNothingOnCancel) {
    MAPIUID service = MakeProfile("P");
    MAPIUID provider = ProviderOf("P", service);
    // Browse is answered with this path, so a real file is put there.
    std::string profileFile = m_dir / "staff.mtp";
    mapitest::WriteFile(profileFile, "x");
    {
        // Name, password, Browse (yes, then a path), Save.
        mapitest::ScriptedRenderer renderer("Staff Book\nsecret\ny\n" + profileFile + "\ny\n",
                                            m_dir / "out1.txt");
        // No values are passed, so all that gets saved comes from the sheet. The password typed
        // into it must not show in the output checked below.
        EXPECT_EQ(Admin().ConfigureMsgService("P", service, 0, SERVICE_UI_ALLOWED, 0, nullptr),
                  S_OK);
        std::string output = renderer.Output();
        EXPECT_NE(output.find("Name: Test Address Book"), std::string::npos) << output;
        EXPECT_NE(output.find("Config File: " + profileFile), std::string::npos) << output;
        EXPECT_EQ(output.find("secret"), std::string::npos) << output;
    }
    ComPtr<IProfSect> section;
    ASSERT_EQ(Admin().OpenProfileSection("P", provider, 0, section.put()), S_OK);
    EXPECT_EQ(TextOf(section.get(), PR_DISPLAY_NAME), "Staff Book");
    EXPECT_EQ(TextOf(section.get(), mapitest::PR_DB_PASSWORD), "secret");
    EXPECT_EQ(TextOf(section.get(), mapitest::PR_CONFIG_FILE), profileFile);
    std::vector<mapi::ServiceInfo> services;
    ASSERT_EQ(Admin().ListServices("P", &services), S_OK);
    ASSERT_EQ(services.size(), 1u);
    // The name was typed for the provider, and the service listing has to follow it.
    EXPECT_EQ(services[0].strDisplayName, "Staff Book");

    {
        // The answers in order: a new name, "-" to empty the password, a blank line to pass over
        // Browse, and "n" at Save. Both edits must be dropped, as the old name and password below
        // show.
        mapitest::ScriptedRenderer renderer("Other\n-\n\nn\n", m_dir / "out2.txt");
        EXPECT_EQ(Admin().ConfigureMsgService("P", service, 0, SERVICE_UI_ALLOWED, 0, nullptr),
                  MAPI_E_USER_CANCEL);
    }
    EXPECT_EQ(TextOf(section.get(), PR_DISPLAY_NAME), "Staff Book");
    EXPECT_EQ(TextOf(section.get(), mapitest::PR_DB_PASSWORD), "secret");
}

TEST_F(SessionTest, ConfigSheetInsistsOnRequiredFields) {
    MAPIUID service = MakeProfile("P");
    std::string profileFile = m_dir / "staff.mtp";
    mapitest::WriteFile(profileFile, "x");
    // Empties the name and skips Browse; then fills both on the second round.
    mapitest::ScriptedRenderer renderer("-\n\nn\ny\nNamed\n\ny\n" + profileFile + "\ny\n",
                                        m_dir / "out.txt");
    // The script covers two rounds. The first tries to save with no name and no file and draws
    // both complaints; the sheet then asks again and the second round succeeds, hence S_OK.
    EXPECT_EQ(Admin().ConfigureMsgService("P", service, 0, SERVICE_UI_ALWAYS, 0, nullptr), S_OK);
    std::string output = renderer.Output();
    EXPECT_NE(output.find("Name needs a value."), std::string::npos) << output;
    EXPECT_NE(output.find("Config File needs a value."), std::string::npos) << output;
    ComPtr<IProfSect> section;
    ASSERT_EQ(Admin().OpenProfileSection("P", ProviderOf("P", service), 0, section.put()), S_OK);
    EXPECT_EQ(TextOf(section.get(), PR_DISPLAY_NAME), "Named");
    EXPECT_EQ(TextOf(section.get(), mapitest::PR_CONFIG_FILE), profileFile);
}

TEST_F(SessionTest, SectionReadsFailCleanlyWhenMemoryRunsOut) {
    ASSERT_EQ(Admin().CreateProfile("P"), S_OK);
    MAPIUID uid{};
    mapi::ComPtr<IProfSect> section;
    ASSERT_EQ(Admin().OpenProfileSection("P", uid, MAPI_MODIFY, section.put()), S_OK);
    // A plain string, a multi-valued string and a secret give the read several allocations of
    // different kinds to fail at. PR_COMMENT is requested too but not set yet.
    const char* names[] = {"one", "two"};
    SPropValue values[3] = {};
    values[0].ulPropTag = PR_DISPLAY_NAME;
    values[0].Value.lpszA = const_cast<char*>("Name");
    values[1].ulPropTag = PROP_TAG(PT_MV_STRING8, 0x6601);
    values[1].Value.MVszA = {2, const_cast<char**>(names)};
    values[2].ulPropTag = mapitest::PR_DB_PASSWORD;
    values[2].Value.lpszA = const_cast<char*>("pw");
    ASSERT_EQ(section->SetProps(3, values, nullptr), S_OK);
    SizedSPropTagArray<4> tags = {
        4,
        {PR_DISPLAY_NAME, PROP_TAG(PT_MV_STRING8, 0x6601), mapitest::PR_DB_PASSWORD, PR_COMMENT}};

    // The number of live blocks before the loop; each failing pass must come back to it, or
    // something leaked.
    ULONG before = MAPILiveBlockCount();
    // Pass n makes the nth allocation fail. If the two calls below need k allocations together,
    // passes 1 to k each hit a different one, and pass k + 1 runs through and ends the loop.
    for (ULONG n = 1;; ++n) {
        SCOPED_TRACE(n);
        MAPIFailAllocation(n);
        ULONG count = 0;
        LPSPropValue read = nullptr;
        HRESULT hr = section->GetProps(tags.get(), 0, &count, &read);
        SPropValue comment{};
        comment.ulPropTag = PR_COMMENT;
        comment.Value.lpszA = const_cast<char*>("c");
        LPSPropValue standing = nullptr;
        HRESULT hrAbsent =
            SUCCEEDED(hr) ? HrSetOnePropIfAbsent(section.get(), &comment, &standing) : hr;
        // A failure still pending means that fewer than n allocations were made. It has to be
        // asked before the next line disarms it.
        bool reached = !MAPIAllocationFailurePending();
        MAPIFailAllocation(0);
        // Released before the block count is compared, since a pass may fail in the second call
        // after the first has already returned its array.
        if (read) {
            MAPIFreeBuffer(read);
        }
        if (standing) {
            MAPIFreeBuffer(standing);
        }
        if (!reached) {
            // PR_COMMENT may stand already from a pass whose copy failed.
            EXPECT_TRUE(hr == MAPI_W_ERRORS_RETURNED || hr == S_OK);
            EXPECT_EQ(hrAbsent, S_OK);
            break;
        }
        // The failure must surface from one of the two calls and never be swallowed. When GetProps
        // fails, hrAbsent just repeats its result, as the second call is skipped.
        EXPECT_TRUE(hr == MAPI_E_NOT_ENOUGH_MEMORY || hrAbsent == MAPI_E_NOT_ENOUGH_MEMORY);
        if (FAILED(hr)) {
            EXPECT_EQ(read, nullptr);
            EXPECT_EQ(count, 0u);
        }
        EXPECT_EQ(MAPILiveBlockCount(), before);
        // Stops the loop should the allocation count never be outrun.
        ASSERT_LT(n, 100u);
    }
}

}  // namespace
