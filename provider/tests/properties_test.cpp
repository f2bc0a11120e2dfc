// GetProps of mail users, distribution lists and containers, and the
// details pages the client address book shows for them.
#include "providerfixture.h"

namespace providertest {
namespace {

using PropertiesTest = ProviderTest;

// Owns the returned block, so the strings and binaries reached through it live only as long as
// this object. The index is not checked against count. Where a test indexes a temporary, the block
// lasts until the comparison is done.
struct Props {
    HRESULT hr = E_FAIL;
    ULONG count = 0;
    ValuesPtr values;
    const SPropValue& operator[](ULONG i) const { return values.get()[i]; }
};

// Builds the tag array as plain ULONGs, the count first and the tags after it, which is the layout
// of SPropTagArray. An empty list of tags is therefore different from `all`, which passes null and
// asks for every property.
Props GetProps(IMAPIProp* object, std::vector<ULONG> tags = {}, bool all = false) {
    Props props;
    LPSPropValue values = nullptr;
    std::vector<ULONG> storage(tags.size() + 1);
    storage[0] = static_cast<ULONG>(tags.size());
    std::copy(tags.begin(), tags.end(), storage.begin() + 1);
    props.hr = object->GetProps(all ? nullptr : reinterpret_cast<LPSPropTagArray>(storage.data()),
                                0, &props.count, &values);
    props.values.reset(values);
    return props;
}

// All properties means nine fixed ones followed by one slot for each mapping in the profile's
// order: three from the fixture and one added here, 13 in all. The mapped address therefore
// appears twice.
TEST_P(PropertiesTest, MailUserAnswersEveryMappingWithAllProperties) {
    LogonFixture([](CDataManager& model) {
        // The expression yields a number where the tag promises text. Its slot is kept as PR_NULL
        // at index 12, so the count does not depend on the data.
        model.AddPropToMap(new CPropExp(121, PR_INITIALS, "people.person_id"));
    });
    // Row 2 of the root: Müller Anja.
    std::string id = PackEntryId(m_strUid, 2, kRoot, 2, MAPI_MAILUSER, 0);
    ComPtr<IMailUser> user = Open<IMailUser>(id);
    Props props = GetProps(user.get(), {}, true);
    ASSERT_EQ(props.hr, S_OK);
    ASSERT_EQ(props.count, 9u + 4u);
    const ULONG tags[] = {PR_INSTANCE_KEY,  PR_ENTRYID,      PR_RECORD_KEY,   PR_SEARCH_KEY,
                          PR_OBJECT_TYPE,   PR_DISPLAY_TYPE, PR_DISPLAY_NAME, PR_ADDRTYPE,
                          PR_EMAIL_ADDRESS, PR_SURNAME,      PR_GIVEN_NAME,   PR_EMAIL_ADDRESS,
                          PR_NULL};
    for (ULONG i = 0; i < props.count; ++i) {
        EXPECT_EQ(props[i].ulPropTag, tags[i]) << i;
    }
    // The instance key is the item number in four bytes, lowest first. The record key is the
    // identifier without its first 24 bytes, the part from the item field on, which is 20 bytes
    // long.
    EXPECT_EQ(BinaryOf(props[0]), std::string({2, 0, 0, 0}));
    EXPECT_EQ(BinaryOf(props[1]), id);
    EXPECT_EQ(BinaryOf(props[2]), id.substr(24));
    EXPECT_EQ(props[4].Value.l, MAPI_MAILUSER);
    EXPECT_EQ(props[5].Value.l, DT_MAILUSER);
    EXPECT_STREQ(props[6].Value.lpszA, "Müller Anja");
    EXPECT_STREQ(props[7].Value.lpszA, "SMTP");
    EXPECT_STREQ(props[8].Value.lpszA, "anja@example.com");
    EXPECT_STREQ(props[9].Value.lpszA, "Müller");
    EXPECT_STREQ(props[10].Value.lpszA, "Anja");
}

// Answers come in the order of the request and a repeated tag is answered each time. Three of the
// ten cannot be answered: an unmapped property, the wide form of a mapped name, and the password.
// They become error values while the call still succeeds with a warning.
TEST_P(PropertiesTest, MailUserAnswersByTag) {
    LogonFixture();
    std::string id = PackEntryId(m_strUid, 2, kRoot, 2, MAPI_MAILUSER, 0);
    ComPtr<IMailUser> user = Open<IMailUser>(id);
    const ULONG wide = PROP_TAG(PT_UNICODE, 0x3001);
    Props props = GetProps(
        user.get(), {PR_DISPLAY_NAME, PR_ENTRYID, PR_INITIAL_DETAILS_PANE, PR_COMPANY_NAME, wide,
                     PR_DB_PASSWORD, PR_SURNAME, PR_SURNAME, PR_OBJECT_TYPE, PR_SEARCH_KEY});
    EXPECT_EQ(props.hr, MAPI_W_ERRORS_RETURNED);
    ASSERT_EQ(props.count, 10u);
    EXPECT_STREQ(props[0].Value.lpszA, "Müller Anja");
    EXPECT_EQ(BinaryOf(props[1]), id);
    EXPECT_EQ(props[2].Value.l, 0);
    for (ULONG i : {3u, 4u, 5u}) {
        EXPECT_EQ(PROP_TYPE(props[i].ulPropTag), PT_ERROR) << i;
        EXPECT_EQ(props[i].Value.err, MAPI_E_NOT_FOUND);
    }
    EXPECT_STREQ(props[6].Value.lpszA, "Müller");
    EXPECT_STREQ(props[7].Value.lpszA, "Müller");
    EXPECT_EQ(props[8].Value.l, MAPI_MAILUSER);
    // The search key is the whole identifier, unlike the record key, which is only its tail.
    EXPECT_EQ(BinaryOf(props[9]), id);

    // A long request of one repeated tag shows that the answer is not bound to a small fixed
    // number of values; the last one is checked because it would be the first to go missing.
    std::vector<ULONG> many(1000, PR_GIVEN_NAME);
    Props thousand = GetProps(user.get(), many);
    EXPECT_EQ(thousand.hr, S_OK);
    ASSERT_EQ(thousand.count, 1000u);
    EXPECT_STREQ(thousand[999].Value.lpszA, "Anja");
    EXPECT_EQ(GetProps(user.get(), {PR_SURNAME}).hr, S_OK);
    LPSPropValue none = nullptr;
    ULONG count = 0;
    EXPECT_EQ(user->GetProps(nullptr, MAPI_UNICODE, &count, &none), MAPI_E_BAD_CHARWIDTH);
}

// The entry identifier holds a position in the sort order and not a person. Position 0 is Brown
// until Abbott is inserted, which sorts before it, and the object already open then shows Abbott.
TEST_P(PropertiesTest, MailUserShowsTheRowAtItsPositionNow) {
    LogonFixture();
    ComPtr<IMailUser> first = Open<IMailUser>(PackEntryId(m_strUid, 0, kRoot, 2, 6, 0));
    ComPtr<IMailUser> last = Open<IMailUser>(PackEntryId(m_strUid, 4, kRoot, 2, 6, 0));
    EXPECT_STREQ(GetProps(first.get(), {PR_DISPLAY_NAME})[0].Value.lpszA, "Brown Carol");
    ExecuteSql("INSERT INTO people VALUES (7, 'Abbott', 'Ann', 'ann@example.com', 1, 'Clerk')");
    EXPECT_STREQ(GetProps(first.get(), {PR_DISPLAY_NAME})[0].Value.lpszA, "Abbott Ann");
    // This leaves Müller, Jones and Brown at positions 0 to 2, so position 4 lies past the end.
    ExecuteSql("DELETE FROM people WHERE person_id IN (1, 2, 7)");
    // No row stands at position 4 any more: nothing is read, not another row.
    Props gone = GetProps(last.get(), {PR_DISPLAY_NAME, PR_ADDRTYPE});
    EXPECT_EQ(gone.hr, MAPI_W_ERRORS_RETURNED);
    EXPECT_EQ(PROP_TYPE(gone[0].ulPropTag), PT_ERROR);
    // Asking for all properties of a vanished row is not an error, unlike asking by tag: the fixed
    // name is empty and the mapped slots turn into PR_NULL.
    Props all = GetProps(last.get(), {}, true);
    ASSERT_EQ(all.hr, S_OK);
    EXPECT_STREQ(all[6].Value.lpszA, "");
    EXPECT_EQ(all[9].ulPropTag, PR_NULL);
    // Items beyond what the engine can count to reach no row either.
    for (ULONG item : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        ComPtr<IMailUser> far = Open<IMailUser>(PackEntryId(m_strUid, item, kRoot, 2, 6, 0));
        ASSERT_TRUE(far) << item;
        EXPECT_EQ(PROP_TYPE(GetProps(far.get(), {PR_SURNAME})[0].ulPropTag), PT_ERROR) << item;
    }
}

// The text is 1,048,576 bytes long. It goes into the address because that column is TEXT, while
// the names are limited to 40 characters. Person 5 is Brown, at position 0.
TEST_P(PropertiesTest, LongTextArrivesWhole) {
    LogonFixture();
    ExecuteSql("UPDATE people SET email = '" + std::string(1 << 20, 'm') + "' WHERE person_id = 5");
    ComPtr<IMailUser> user = Open<IMailUser>(PackEntryId(m_strUid, 0, kRoot, 2, 6, 0));
    Props props = GetProps(user.get(), {PR_EMAIL_ADDRESS});
    ASSERT_EQ(props.hr, S_OK);
    EXPECT_EQ(std::strlen(props[0].Value.lpszA), 1u << 20);
}

// A list or container answers the nine fixed properties and none of the mapped ones, since it is
// not a row of the table. Its SQL statement is given only when asked for by tag.
TEST_P(PropertiesTest, ListsAndContainersAnswerTheirNameAndStatement) {
    LogonFixture();
    // A second model filled like the one behind the profile supplies the expected statement, so
    // the test does not repeat its text.
    CDataManager model;
    FillPeopleProfile(model, "abdb");
    struct Case {
        ULONG item, type;
        const char* name;
        ULONG displayType;
    } cases[] = {
        {kEngineers, MAPI_DISTLIST, "Engineers", DT_DISTLIST},
        {kJuniors, MAPI_ABCONT, "Juniors", DT_NOT_SPECIFIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IABContainer> object = OpenContainer(c.item, c.type);
        Props all = GetProps(object.get(), {}, true);
        ASSERT_EQ(all.hr, S_OK);
        ASSERT_EQ(all.count, 9u);
        EXPECT_EQ(static_cast<ULONG>(all[4].Value.l), c.type);
        EXPECT_EQ(static_cast<ULONG>(all[5].Value.l), c.displayType);
        EXPECT_STREQ(all[6].Value.lpszA, c.name);
        EXPECT_STREQ(all[7].Value.lpszA, "MAPIPDL");
        Props byTag = GetProps(object.get(), {PR_INITIAL_DETAILS_PANE, PR_DISPLAY_NAME,
                                              PR_CONTAINER_SQL, PR_COMPANY_NAME, PR_ENTRYID});
        EXPECT_EQ(byTag.hr, MAPI_W_ERRORS_RETURNED);
        EXPECT_EQ(byTag[0].Value.l, 0);
        EXPECT_STREQ(byTag[1].Value.lpszA, c.name);
        EXPECT_EQ(byTag[2].Value.lpszA, model.GenerateSQLStatement(c.item));
        EXPECT_EQ(PROP_TYPE(byTag[3].ulPropTag), PT_ERROR);
        EXPECT_EQ(BinaryOf(byTag[4]).size(), 44u);
    }
    // The top-level container and the root have no properties of their own.
    EXPECT_EQ(GetProps(Open<IABContainer>("").get(), {}, true).hr, MAPI_E_NOT_FOUND);
    EXPECT_EQ(GetProps(OpenContainer(kRoot).get(), {PR_DISPLAY_NAME}).hr, MAPI_E_NOT_FOUND);
}

TEST_P(PropertiesTest, WithoutNameOrAddressMappingsTheProviderFillsIn) {
    LogonFixture([](CDataManager& model) {
        model.CleanPropsMap();
        model.AddPropToMap(new CPropExp(138, PR_TITLE, "people.title"));
    });
    ComPtr<IMailUser> user = Open<IMailUser>(PackEntryId(m_strUid, 0, kRoot, 2, 6, 0));
    Props all = GetProps(user.get(), {}, true);
    ASSERT_EQ(all.count, 10u);
    EXPECT_STREQ(all[9].Value.lpszA, "Manager");
    EXPECT_STREQ(all[6].Value.lpszA, "");
    EXPECT_STREQ(all[7].Value.lpszA, "SMTP");
    EXPECT_STREQ(all[8].Value.lpszA, "???");
}

// Quoted constants serve as expressions, so the result does not depend on the row. The name is
// composed of surname, blank and given name, with the blank kept when the given name is empty;
// failing these, the company is used before the address. A display name that is mapped but
// unreadable gives an empty name and does not fall back to the surname.
TEST_P(PropertiesTest, DisplayNameComposition) {
    struct Case {
        const char* name;
        std::vector<std::pair<ULONG, const char*>> mappings;
        const char* expected;
    } cases[] = {
        {"surname and given name",
         {{PR_SURNAME, "'Smith'"}, {PR_GIVEN_NAME, "'John'"}},
         "Smith John"},
        {"empty given name", {{PR_SURNAME, "'Smith'"}, {PR_GIVEN_NAME, "''"}}, "Smith "},
        {"company", {{PR_COMPANY_NAME, "'Marrowby'"}, {PR_EMAIL_ADDRESS, "'a@b'"}}, "Marrowby"},
        {"address", {{PR_EMAIL_ADDRESS, "'a@b'"}}, "a@b"},
        {"mapped to a number", {{PR_DISPLAY_NAME, "people.person_id"}, {PR_SURNAME, "'S'"}}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is overwritten for each case, while the MAPI profile gets a new name each time.
        std::string path = WriteMappingProfile("compose.mtp", [&](CDataManager& model) {
            model.CleanPropsMap();
            for (const auto& [tag, expression] : c.mappings) {
                model.AddPropToMap(new CPropExp(101, tag, expression));
            }
        });
        std::string profile = "compose" + std::to_string(n++);
        ASSERT_EQ(MakeMapiProfile(profile, path), S_OK);
        ComPtr<mapi::CMAPISession> session = Logon(profile);
        // Open works through these two members, so they must be set from the case's own session
        // and profile before an entry is opened.
        m_logon = ProviderLogon(session.get());
        m_strUid = StoredUid(profile);
        ComPtr<IMailUser> user = Open<IMailUser>(PackEntryId(m_strUid, 0, kRoot, 2, 6, 0));
        EXPECT_STREQ(GetProps(user.get(), {}, true)[6].Value.lpszA, c.expected);
        // The member would otherwise keep the logon of a session that is about to end.
        m_logon.reset();
        session->Logoff(0, 0, 0);
    }
}

TEST_P(PropertiesTest, DetailsPagesThroughTheAddressBook) {
    LogonFixture();
    ComPtr<IAddrBook> book;
    ASSERT_EQ(m_session->OpenAddressBook(0, nullptr, 0, book.put()), S_OK);
    // The renderer replaces the fixture's for one call and puts it back on return. Its input is
    // empty, so the dialog meets the end of input at once and does not wait. The identifier is
    // taken by value because AsEntryId needs a string it may hand out as writable.
    auto details = [&](std::string id) {
        ScriptedRenderer renderer("", m_environment.File("details.out"));
        ULONG_PTR parent = 0;
        EXPECT_EQ(book->Details(&parent, nullptr, nullptr, static_cast<ULONG>(id.size()),
                                AsEntryId(id), nullptr, nullptr, nullptr, 0),
                  S_OK);
        return renderer.Output();
    };
    std::string user = details(PackEntryId(m_strUid, 2, kRoot, 2, MAPI_MAILUSER, 0));
    for (const char* text : {"== General ==", "== Company ==", "== Person ==", "Müller Anja",
                             "anja@example.com", "SMTP", "Anja"}) {
        EXPECT_NE(user.find(text), std::string::npos) << text << "\n" << user;
    }
    std::string list = details(PackEntryId(m_strUid, kEngineers, kRoot, 0, MAPI_DISTLIST, 0));
    // Beyond the list's name, these show that the dialog really filled the member list and the
    // statement page from the provider.
    for (const char* text :
         {"== General ==", "== SQL ==", "Engineers", "Müller Anja", "people.title = 'Engineer'"}) {
        EXPECT_NE(list.find(text), std::string::npos) << text << "\n" << list;
    }
    std::string root = details(PackEntryId(m_strUid, kRoot, 0, 0, MAPI_ABCONT, 0));
    EXPECT_NE(root.find("== General =="), std::string::npos) << root;
    // The root's page has fields for the configuration file and the password, but neither value
    // may reach the output.
    EXPECT_EQ(root.find("people.mtp"), std::string::npos) << root;
    // On SQLite there is no password and the pointer is null, which must not be passed to find.
    if (Password()) {
        EXPECT_EQ(root.find(Password()), std::string::npos);
    }
}

PROVIDER_DRIVERS(PropertiesTest);

}  // namespace
}  // namespace providertest
