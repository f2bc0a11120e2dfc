// ServiceEntry: creating and configuring the service with and without the
// configuration sheet, the configuration check and its messages, and how
// the provider UID is completed.
#include <sys/stat.h>

#include <deque>

#include "providerfixture.h"

namespace providertest {
namespace {

// Shared helpers for driving ServiceEntry through the profile administration and reading back what
// it stored. Most tests create a service without an interface, configure it in one of two ways,
// then compare the provider section with what was given.
class ConfigTest : public ProviderTest {
protected:
    // A profile with the service added without user interface.
    MAPIUID NewService(const std::string& profile) {
        EXPECT_EQ(Admin().CreateProfile(profile), S_OK);
        MAPIUID service{};
        EXPECT_EQ(Admin().CreateMsgService(profile, "MTAB", 0, 0, &service), S_OK)
            << mapi::ProfileAdmin::LastError();
        return service;
    }

    // The provider section's value of tag as text ("<none>" when absent).
    std::string Stored(const std::string& profile, ULONG tag) {
        ComPtr<IProfSect> section;
        EXPECT_EQ(Admin().OpenProfileSection(profile, ProviderSection(profile), 0, section.put()),
                  S_OK);
        LPSPropValue value = nullptr;
        if (FAILED(HrGetOneProp(section.get(), tag, &value))) {
            return "<none>";
        }
        // Binary values come back as raw bytes, which is why the tests can compare size() with 16
        // for a UID. The type comes from the value found, so a mistyped property shows as "<other
        // type>".
        std::string text = PROP_TYPE(value->ulPropTag) == PT_STRING8  ? value->Value.lpszA
                           : PROP_TYPE(value->ulPropTag) == PT_BINARY ? BinaryOf(*value)
                                                                      : "<other type>";
        // The text is already a copy here, so freeing the property doesn't affect it.
        MAPIFreeBuffer(value);
        return text;
    }
    std::string ServiceName(const std::string& profile) {
        std::vector<mapi::ServiceInfo> services;
        EXPECT_EQ(Admin().ListServices(profile, &services), S_OK);
        // Looks at the first service only, which is enough because the profiles here hold one at
        // most.
        return services.empty() ? "" : services[0].strDisplayName;
    }

    // Configures with the sheet, the renderer answering from script.
    HRESULT ConfigureWithSheet(const std::string& profile, const MAPIUID& service,
                               const std::string& script, std::string* pOutput) {
        // The script is read line by line: name, alias, user name and password, then whether to
        // browse, a path if so, and whether to accept. An empty line for a field keeps its value.
        // The renderer must exist before the call and lasts until its output has been read.
        ScriptedRenderer renderer(script, m_environment.File("sheet.out"));
        HRESULT hr =
            Admin().ConfigureMsgService(profile, service, 0, SERVICE_UI_ALLOWED, 0, nullptr);
        *pOutput = renderer.Output();
        return hr;
    }

    // Passes 0 as flags, so no interface is allowed and ServiceEntry takes its quiet path. The
    // vector is taken by value because the call wants a pointer to non-const values.
    HRESULT ConfigureWithValues(const std::string& profile, const MAPIUID& service,
                                std::vector<SPropValue> values) {
        return Admin().ConfigureMsgService(profile, service, 0, 0,
                                           static_cast<ULONG>(values.size()), values.data());
    }
    // A text value whose string lives as long as the fixture.
    SPropValue Text(ULONG tag, const std::string& text) {
        // Kept in a deque because the returned value points into the string: further calls append
        // without moving earlier strings, so several values can be built up before one
        // configuration call.
        m_texts.push_back(text);
        SPropValue value{};
        value.ulPropTag = tag;
        value.Value.lpszA = m_texts.back().data();
        return value;
    }
    std::deque<std::string> m_texts;
    // The smallest set that can pass the check: a file and, where the driver needs one, a
    // password. The alias is left empty unless a test gives one.
    std::vector<SPropValue> Values(const std::string& file, const std::string& alias = "") {
        return {Text(PR_CONFIG_FILE, file), Text(PR_DATABASE_ALIAS, alias),
                Text(PR_DB_PASSWORD, Password() ? Password() : "")};
    }
};

// The failing case matters as much as the passing one: storing comes before checking, so both must
// leave the same values behind and differ only in the result.
TEST_P(ConfigTest, WithoutInterfaceValuesAreStoredAndChecked) {
    const std::string good = WriteMappingProfile("good.mtp");
    struct Case {
        const char* name;
        std::string file;
        HRESULT expected;
    } cases[] = {
        {"check passes", good, S_OK},
        {"check fails", m_environment.File("missing.mtp"), MAPI_E_UNCONFIGURED},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A profile of its own for each case, so nothing stored by one can make the next pass.
        std::string profile = "p" + std::to_string(n++);
        MAPIUID service = NewService(profile);
        // Creating without interface stores nothing; so does configuring
        // without values.
        EXPECT_EQ(Stored(profile, PR_CONFIG_FILE), "<none>");
        // Succeeds although no file is configured, because with neither values nor interface
        // Configure returns before it opens or checks anything.
        EXPECT_EQ(ConfigureWithValues(profile, service, {}), S_OK);
        EXPECT_EQ(Stored(profile, PR_AB_PROVIDER_ID), "<none>");
        std::vector<SPropValue> values = Values(c.file);
        values.push_back(Text(PR_DISPLAY_NAME, "Staff book"));
        EXPECT_EQ(ConfigureWithValues(profile, service, values), c.expected);
        EXPECT_EQ(Stored(profile, PR_CONFIG_FILE), c.file);
        EXPECT_EQ(Stored(profile, PR_DISPLAY_NAME), "Staff book");
        // No UID was given, so this one was made up by the provider when it saved.
        EXPECT_EQ(Stored(profile, PR_AB_PROVIDER_ID).size(), 16u);
        // The display name has to reach the service's entry in the profile as well as the provider
        // section.
        EXPECT_EQ(ServiceName(profile), "Staff book");
    }
}

// Runs four candidates through the same configuration; only the one with the right type and
// exactly 16 bytes may become the provider's UID.
TEST_P(ConfigTest, GivenProviderUidCountsOnlyAsSixteenBytesWhereNoneStands) {
    const std::string good = WriteMappingProfile("good.mtp");
    const std::string given(16, '\x42');
    struct Case {
        const char* name;
        SPropValue uid;
        bool taken;
    };
    // Same identifier as PR_AB_PROVIDER_ID but typed as a long, so it is found by identifier and
    // then turned down by type.
    SPropValue asLong{};
    asLong.ulPropTag = PROP_TAG(PT_LONG, 0x3615);
    asLong.Value.l = 7;
    // All lengths point at the same bytes; cb alone decides whether the value is a UID.
    auto bytes = [&](ULONG cb) {
        SPropValue value{};
        value.ulPropTag = PR_AB_PROVIDER_ID;
        value.Value.bin.cb = cb;
        value.Value.bin.lpb = reinterpret_cast<LPBYTE>(const_cast<char*>(given.data()));
        return value;
    };
    Case cases[] = {{"as PT_LONG", asLong, false},
                    {"8 bytes", bytes(8), false},
                    {"20 bytes", bytes(20), false},
                    {"16 bytes", bytes(16), true}};
    int n = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string profile = "uid" + std::to_string(n++);
        MAPIUID service = NewService(profile);
        std::vector<SPropValue> values = Values(good);
        values.push_back(c.uid);
        // A UID that isn't taken is no error: the configuration succeeds and a different UID of 16
        // bytes is stored.
        EXPECT_EQ(ConfigureWithValues(profile, service, values), S_OK);
        std::string stored = Stored(profile, PR_AB_PROVIDER_ID);
        EXPECT_EQ(stored.size(), 16u);
        EXPECT_EQ(stored == given, c.taken);
        // Once a UID stands, a given one never replaces it.
        EXPECT_EQ(ConfigureWithValues(profile, service, {bytes(16)}), S_OK);
        EXPECT_EQ(Stored(profile, PR_AB_PROVIDER_ID), stored);
    }
}

// Damages a stored UID by hand and expects logging on to fail rather than to repair it.
TEST_P(ConfigTest, AMistypedUidIsNeverReplaced) {
    const std::string good = WriteMappingProfile("good.mtp");
    MAPIUID service = NewService("p");
    // Asserted, not expected: without a working configuration the later failure would prove
    // nothing.
    ASSERT_EQ(ConfigureWithValues("p", service, Values(good)), S_OK);
    ComPtr<IProfSect> section;
    ASSERT_EQ(Admin().OpenProfileSection("p", ProviderSection("p"), MAPI_MODIFY, section.put()),
              S_OK);
    SPropValue broken{};
    broken.ulPropTag = PROP_TAG(PT_LONG, 0x3615);
    broken.Value.l = 5;
    // A property identifier holds one value, so writing the long displaces the binary UID.
    ASSERT_EQ(section->SetProps(1, &broken, nullptr), S_OK);
    // The flag lets the session open although a provider failed, so that the provider's error can
    // be read from it.
    ComPtr<mapi::CMAPISession> session = Logon("p", MAPI_W_ERRORS_RETURNED);
    ASSERT_TRUE(session);
    std::vector<std::string> errors = session->ProviderErrors();
    ASSERT_EQ(errors.size(), 1u);
    // 8004011C is MAPI_E_UNCONFIGURED in hexadecimal.
    EXPECT_NE(errors[0].find("8004011C"), std::string::npos) << errors[0];
    EXPECT_EQ(Stored("p", PROP_TAG(PT_LONG, 0x3615)), "<other type>");
}

// Walks through the sheet three times: cancelled, accepted after a failing first pass, and
// accepted with the file chooser cancelled. Stored values are compared after each.
TEST_P(ConfigTest, TheSheetShowsStoresAndChecks) {
    const std::string good = WriteMappingProfile("good.mtp");
    MAPIUID service = NewService("p");
    std::string output;
    // Cancelling the first sheet leaves the section as it was.
    EXPECT_EQ(ConfigureWithSheet("p", service, "\n\n\n\nn\nn\n", &output), MAPI_E_USER_CANCEL);
    EXPECT_NE(output.find("Name: Marrowby Tessaline"), std::string::npos) << output;
    EXPECT_EQ(Stored("p", PR_CONFIG_FILE), "<none>");
    EXPECT_EQ(Stored("p", PR_AB_PROVIDER_ID), "<none>");

    // A file that does not exist is stored, told (its name taken as plain
    // text), and the sheet comes back; the second pass browses to a good file.
    const std::string missing = m_environment.File("missing%s%n.mtp");
    // For a driver without a password this types format characters, so the later search of the
    // output still has something distinctive to look for.
    const std::string password = Password() ? Password() : "%s%s%n";
    // In the first pass "Staff" is the name, alias and user name stay empty, the password follows,
    // "y" browses, the path is typed and "y" accepts. The failed check brings the sheet back, and
    // the second pass keeps all four fields and browses to the good file.
    std::string script = "Staff\n\n\n" + password + "\ny\n" + missing + "\ny\n" +  // first pass
                         "\n\n\n\ny\n" + good + "\ny\n";                           // second pass
    ASSERT_EQ(ConfigureWithSheet("p", service, script, &output), S_OK) << output;
    EXPECT_NE(output.find("Configuration Error: Can't open config file\n'" + missing + "'."),
              std::string::npos)
        << output;
    // The password was typed in the first pass and must not be echoed, neither then nor when the
    // sheet comes back filled in.
    EXPECT_EQ(output.find(password), std::string::npos);
    EXPECT_NE(output.find("Marrowby Tessaline Profiles (*.mtp)"), std::string::npos);
    EXPECT_EQ(Stored("p", PR_CONFIG_FILE), good);
    // Typed in the first pass only, so it also shows that the second sheet started from the values
    // already entered.
    EXPECT_EQ(Stored("p", PR_DISPLAY_NAME), "Staff");
    EXPECT_EQ(Stored("p", PR_AB_PROVIDER_ID).size(), 16u);
    EXPECT_EQ(ServiceName("p"), "Staff");
    EXPECT_TRUE(Logon("p"));

    // Browsing and cancelling the chooser keeps the path.
    EXPECT_EQ(ConfigureWithSheet("p", service, "\n\n\n\ny\n\n\ny\n", &output), S_OK) << output;
    EXPECT_EQ(Stored("p", PR_CONFIG_FILE), good);
}

// The alias in the configuration is tried, fails, and the data source named in the mapping file is
// used instead.
TEST_P(ConfigTest, ATypedAliasThatFailsFallsBackWithoutBeingForgotten) {
    const std::string good = WriteMappingProfile("good.mtp");
    MAPIUID service = NewService("p");
    EXPECT_EQ(ConfigureWithValues("p", service, Values(good, "nosuchalias")), S_OK);
    EXPECT_EQ(Stored("p", PR_DATABASE_ALIAS), "nosuchalias");
    m_session = Logon("p");
    // Keeps session, logon and UID in the fixture's members, so that ContentsNames works on this
    // profile.
    m_logon = ProviderLogon(m_session.get());
    m_strUid = StoredUid("p");
    // Reading rows proves that the fallback also works at logon and not merely in the check.
    EXPECT_EQ(ContentsNames(kSales).size(), 2u);
    // Compared again after the logon, which must not write the working database back over the
    // typed alias.
    EXPECT_EQ(Stored("p", PR_DATABASE_ALIAS), "nosuchalias");
}

// Each case makes the check fail at a different point and looks for the text shown by the sheet.
TEST_P(ConfigTest, MessagesOfTheCheck) {
    // The file itself is sound but names a database that can't be opened, so the fallback fails as
    // well. The message is expected to name this one, not the "badalias" that is given below.
    const std::string broken = WriteMappingProfile(
        "broken.mtp", [](CDataManager& model) { model.m_strDataSource = "nosuchalias"; });
    const std::string folder = m_environment.File("folder.mtp");
    // A folder exists under the path and yet can't be used as a file, which has to give the same
    // message as a missing one.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string foreign = m_environment.File("foreign.mtp");
    testsupport::WriteFile(foreign, "not a profile");
    struct Case {
        const char* name;
        std::string file;
        std::string message;
    } cases[] = {
        {"no database", broken, "Configuration Error: BDE can't open database 'nosuchalias' - "},
        {"a folder", folder, "Can't open config file\n'" + folder + "'."},
        {"foreign", foreign, "Configuration Error: Invalid Quorvex profile."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string profile = "m" + std::to_string(n++);
        MAPIUID service = NewService(profile);
        // Fails, but stores the values first; the sheet below therefore opens with them and can be
        // accepted without typing.
        EXPECT_EQ(ConfigureWithValues(profile, service, Values(c.file, "badalias")),
                  MAPI_E_UNCONFIGURED);
        std::string output;
        // OK with the stored values, then cancel the repeated sheet.
        EXPECT_EQ(ConfigureWithSheet(profile, service, "\n\n\n\n\ny\nn\n", &output),
                  MAPI_E_USER_CANCEL);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}

// Tries paths on both sides of 260 characters, the classic Windows path limit, and one far beyond
// it.
TEST_P(ConfigTest, LongPathsAreNeverCut) {
    std::string dir = m_environment.Folder();
    // Each round adds 21 characters, so the folder ends up between 200 and 220 long when it starts
    // out shorter. That keeps the file name below within what a file system accepts for one name.
    while (dir.size() < 200) {
        dir += "/dddddddddddddddddddd";
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    for (size_t length : {259u, 260u}) {
        SCOPED_TRACE(length);
        // The 5 stands for the slash and ".mtp". With a folder of 210 and a length of 259 there
        // are 44 letters: 210 + 1 + 44 + 4 = 259.
        std::string path = dir + "/" + std::string(length - dir.size() - 5, 'p') + ".mtp";
        ASSERT_EQ(path.size(), length);
        CDataManager model;
        FillPeopleProfile(model, "abdb");
        WriteProfileFile(model, path);
        std::string profile = "long" + std::to_string(length);
        MAPIUID service = NewService(profile);
        EXPECT_EQ(ConfigureWithValues(profile, service, Values(path)), S_OK);
        EXPECT_EQ(Stored(profile, PR_CONFIG_FILE), path);
        EXPECT_TRUE(Logon(profile));
    }
    // 4096 characters in all, in one single name. No such file can be opened, so the check fails,
    // but the path must still be stored whole.
    std::string huge = "/" + std::string(4095, 'h');
    MAPIUID service = NewService("huge");
    EXPECT_EQ(ConfigureWithValues("huge", service, Values(huge)), MAPI_E_UNCONFIGURED);
    EXPECT_EQ(Stored("huge", PR_CONFIG_FILE), huge);
}

TEST_P(ConfigTest, AGivenValueCountsOnlyUnderItsFullTag) {
    const std::string good = WriteMappingProfile("good.mtp");
    MAPIUID service = NewService("p");
    std::vector<SPropValue> values = Values(good);
    SPropValue wide{};
    // 0x3001 is the display name's identifier, here with the Unicode type instead of the 8-bit
    // one.
    wide.ulPropTag = PROP_TAG(PT_UNICODE, 0x3001);
    wide.Value.lpszW = const_cast<wchar_t*>(L"Wide name");
    // Put in front on purpose: the 8-bit name appended next is well formed but comes second, so it
    // must lose.
    values.insert(values.begin(), wide);
    values.push_back(Text(PR_DISPLAY_NAME, "Second name"));
    EXPECT_EQ(ConfigureWithValues("p", service, values), S_OK);
    // The first value with the identifier decides, and a wide one is none.
    EXPECT_EQ(Stored("p", PR_DISPLAY_NAME), "Marrowby Tessaline");
    EXPECT_EQ(ServiceName("p"), "Marrowby Tessaline");
    EXPECT_EQ(Stored("p", PR_CONFIG_FILE), good);
}

TEST_P(ConfigTest, TooManyGivenValuesAreRefused) {
    MAPIUID service = NewService("p");
    // One more than the limit. The copies all point at one string, which is fine since the values
    // are only read.
    std::vector<SPropValue> values(4097, Text(PR_DB_USER_NAME, "someone"));
    // Refused by ServiceEntry before Configure runs, hence nothing stored afterwards.
    EXPECT_EQ(ConfigureWithValues("p", service, values), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(Stored("p", PR_DB_USER_NAME), "<none>");
    values.resize(4096);
    // At the limit the values are taken and stored. The result is still an error, but a different
    // one: no file was given, so the check fails.
    EXPECT_EQ(ConfigureWithValues("p", service, values), MAPI_E_UNCONFIGURED);
    EXPECT_EQ(Stored("p", PR_DB_USER_NAME), "someone");
}

// Installing, uninstalling and deleting succeed without any configuration.
TEST_P(ConfigTest, ContextsWithoutConfiguration) {
    EXPECT_EQ(Admin().InstallMsgService("MTAB", 0, 0), S_OK) << mapi::ProfileAdmin::LastError();
    EXPECT_EQ(Admin().UninstallMsgService("MTAB", 0, 0), S_OK);
    MAPIUID service = NewService("p");
    EXPECT_EQ(Admin().DeleteMsgService("p", service), S_OK);
    // Creating with the sheet runs the configuration.
    EXPECT_EQ(Admin().CreateMsgService("p", "MTAB", 0, SERVICE_UI_ALLOWED, &service),
              MAPI_E_USER_CANCEL);
}

// Tests written with TEST_P don't run until their suite is instantiated with parameters, so this
// line has to stay.
PROVIDER_DRIVERS(ConfigTest);

}  // namespace
}  // namespace providertest
