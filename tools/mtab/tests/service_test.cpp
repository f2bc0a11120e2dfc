// Profiles with a service, and reading them, through the test provider
// (loaded by the subsystem from a real profile, as any provider is).
#include <nlohmann/json.hpp>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/profile.h"
#include "mapi/util.h"
#include "mtab_fixture.h"

namespace mtabtest {
namespace {

using ::testing::HasSubstr;

// Each test starts from a new profile "p" that holds no service, with the test provider in use.
// Commands run through the fixture and are judged by exit status and text; the profile itself is
// read through ProfileAdmin, so a command that merely claims success is caught.
class ServiceTest : public MtabTest {
protected:
    // The assertion is fatal: when the profile can't be created, GoogleTest skips the test body.
    void SetUp() override {
        UseTestProvider();
        ASSERT_EQ(Mtab({"profile", "create", "p"}).nExit, 0);
    }
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and can't stand in a
    // function that returns one. A failed listing still marks the test as failed.
    std::size_t ServiceCount() {
        std::vector<mapi::ServiceInfo> services;
        EXPECT_EQ(mapi::ProfileAdmin(ProfilesDir(), RegistryPath()).ListServices("p", &services),
                  S_OK);
        return services.size();
    }
};

TEST_F(ServiceTest, ValuesConfigureWithoutAskingAndTheContentsList) {
    Outcome add = Mtab({"service", "add", "--service", "TESTAB", "--name", "Test"});
    ASSERT_EQ(add.nExit, 0) << add.strErr;
    EXPECT_EQ(ServiceCount(), 1u);

    Outcome hierarchy = Mtab({"hierarchy", "--json"});
    ASSERT_EQ(hierarchy.nExit, 0) << hierarchy.strErr;
    nlohmann::json rows = nlohmann::json::parse(hierarchy.strOut);
    // Fatal, because the lines below index the array.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "Test");
    EXPECT_EQ(rows[0]["depth"], 0);

    Outcome list = Mtab({"list", "Test"});
    ASSERT_EQ(list.nExit, 0) << list.strErr;
    // The columns are separated by two spaces, and the expected text includes the pair after the
    // address.
    EXPECT_THAT(list.strOut, HasSubstr("user  Alice Smith  SMTP  alice.smith@example.org  "));
    // The hex identifier --json prints names the container too.
    Outcome byHex = Mtab({"list", rows[0]["entryid"].get<std::string>(), "--json"});
    ASSERT_EQ(byHex.nExit, 0) << byHex.strErr;
    nlohmann::json members = nlohmann::json::parse(byHex.strOut);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[2]["name"], "Carol Jones");
    EXPECT_EQ(members[2]["kind"], "user");

    Outcome unknown = Mtab({"list", "Nowhere"});
    // Status 3 is for a name that matches nothing; a name that matches several gives 4, as the
    // next test shows. In both cases standard output stays empty, so a script reading it sees no
    // partial list.
    EXPECT_EQ(unknown.nExit, 3);
    EXPECT_EQ(unknown.strOut, "");
    EXPECT_EQ(unknown.strErr, "mtab: list: 'Nowhere' not found\n");
}

TEST_F(ServiceTest, ARepeatedContainerNameIsAmbiguousAndItsPathOrIdentifierIsNot) {
    // A second service with the same display name is accepted, which is what makes the name
    // ambiguous below.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Mtab({"service", "add", "--service", "TESTAB", "--name", "Test"}).nExit, 0);
    }
    Outcome ambiguous = Mtab({"list", "Test"});
    EXPECT_EQ(ambiguous.nExit, 4);
    EXPECT_EQ(ambiguous.strOut, "");
    EXPECT_EQ(ambiguous.strErr, "mtab: list: 'Test' names 2 entries\n");
    nlohmann::json rows = nlohmann::json::parse(Mtab({"hierarchy", "--json"}).strOut);
    ASSERT_EQ(rows.size(), 2u);
    // The second row is taken on purpose: its name can't select it, its identifier must.
    Outcome byHex = Mtab({"list", rows[1]["entryid"].get<std::string>()});
    EXPECT_EQ(byHex.nExit, 0) << byHex.strErr;
    EXPECT_THAT(byHex.strOut, HasSubstr("Carol Jones"));
}

TEST_F(ServiceTest, SqlOfTheRootSaysSoWithoutAskingTheProvider) {
    ASSERT_EQ(Mtab({"service", "add", "--service", "TESTAB", "--name", "Test"}).nExit, 0);
    // The container is found, as the message shows, yet the status is 3 as for an unknown name.
    Outcome sql = Mtab({"sql", "Test"});
    EXPECT_EQ(sql.nExit, 3);
    EXPECT_EQ(sql.strOut, "");
    EXPECT_EQ(sql.strErr, "mtab: sql: 'Test' is the root container: it has no statement\n");
}

TEST_F(ServiceTest, WithoutValuesOrTerminalNothingIsAdded) {
    Outcome outcome = Mtab({"service", "add", "--service", "TESTAB"});
    // Neither a name on the command line nor a terminal to ask on counts as a usage error, status
    // 2, and the count shows that no half-configured service is left behind.
    EXPECT_EQ(outcome.nExit, 2);
    EXPECT_THAT(outcome.strErr, HasSubstr("no terminal"));
    EXPECT_EQ(ServiceCount(), 0u);
}

// Each pair is a text to wait for and the keys then sent, "\r" being Enter.
TEST_F(ServiceTest, TextSheetOnATerminalHidesThePasswordAndCancelAddsNoService) {
    // The sheet's prompts come in table order; the password is typed but
    // never shown, then the sheet is cancelled: the service goes again.
    Outcome cancelled = MtabOnTerminal({"service", "add", "--service", "TESTAB"},
                                       {{"Name [", "\r"},
                                        {"Password [", "hunter2-typed\r"},
                                        {"Run Browse", "n\r"},
                                        {"Save?", "n\r"}});
    EXPECT_EQ(cancelled.nExit, 5) << cancelled.strOut;
    EXPECT_THAT(cancelled.strOut, HasSubstr("MAPI_E_USER_CANCEL"));
    EXPECT_THAT(cancelled.strOut, HasSubstr("Password"));
    // The whole terminal output is searched, so an echo of the typed keys would fail here as well
    // as a printed value.
    EXPECT_THAT(cancelled.strOut, ::testing::Not(HasSubstr("hunter2-typed")));
    EXPECT_EQ(ServiceCount(), 0u);
}

TEST_F(ServiceTest, PasswordFromStdinIsStoredAndNeverPrinted) {
    Outcome add =
        Mtab({"service", "add", "--service", "TESTAB", "--name", "Test", "--password-stdin"},
             "s3cret-from-stdin\n");
    ASSERT_EQ(add.nExit, 0) << add.strErr;
    // Searching for the first six characters also catches a shortened or partly masked password.
    EXPECT_EQ(add.strOut.find("s3cret"), std::string::npos);
    EXPECT_EQ(add.strErr.find("s3cret"), std::string::npos);
    // It reached the provider's section, kept as a secure property.
    std::vector<mapi::ProviderInfo> providers;
    mapi::ProfileAdmin admin(ProfilesDir(), RegistryPath());
    ASSERT_EQ(admin.ListProviders("p", &providers), S_OK);
    ASSERT_EQ(providers.size(), 1u);
    mapi::ComPtr<IProfSect> section;
    ASSERT_EQ(admin.OpenProfileSection("p", providers[0].uid, 0, section.put()), S_OK);
    // HrGetOneProp allocates the property, so it is released with MAPIFreeBuffer once compared.
    // The tag asks for PT_STRING8, which makes lpszA the member to read. The expected value has no
    // newline: the line's end is not part of the password.
    LPSPropValue value = nullptr;
    ASSERT_EQ(HrGetOneProp(section.get(), PROP_TAG(PT_STRING8, 0x67F0), &value), S_OK);
    EXPECT_STREQ(value->Value.lpszA, "s3cret-from-stdin");
    MAPIFreeBuffer(value);

    Outcome empty = Mtab({"service", "configure", "--service", "TESTAB", "--password-stdin"});
    EXPECT_EQ(empty.nExit, 2);  // no line on stdin
}

}  // namespace
}  // namespace mtabtest
