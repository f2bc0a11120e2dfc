// Name resolution and ambiguous-name restrictions over rows whose display
// names each case chooses.
#include "providerfixture.h"

namespace providertest {
namespace {

// The fixture has a people table with one name column in place of the staff table, so these tests
// log on through LogonWithNames and not LogonFixture, whose mappings name columns this table
// lacks.
class LookupTest : public ProviderTest {
protected:
    LookupTest()
        : ProviderTest(
              "CREATE TABLE people (person_id INTEGER PRIMARY KEY, name TEXT, email TEXT);") {}

    // A fresh logon over exactly these display names, in this order.
    void LogonWithNames(const std::vector<std::string>& names) {
        // IDs restart at 1 after the delete, so the row for the nth name has the address
        // p<n>@example.com. The address therefore tells a test which row was chosen, even when two
        // names are alike.
        std::string sql = "DELETE FROM people;";
        int id = 1;
        for (const std::string& name : names) {
            std::string quoted;
            // A single quote inside an SQL string literal is written twice: O'Brien becomes
            // 'O''Brien'.
            for (char c : name) {
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            }
            sql += "INSERT INTO people VALUES (" + std::to_string(id) + ", '" + quoted + "', 'p" +
                   std::to_string(id) + "@example.com');";
            ++id;
        }
        ExecuteSql(sql);
        // The counter gives each call its own profile, names0, names1 and so on, because a test
        // with many cases calls this repeatedly against the same profile store.
        std::string profile = "names" + std::to_string(m_nProfiles++);
        // The edit runs on a model already filled for the staff table. Its mappings, containers
        // and sort order refer to surname, dept and other columns that do not exist here, so all
        // of them are replaced. The data source and the table name stay.
        std::string path = WriteMappingProfile(profile + ".mtp", [](CDataManager& model) {
            model.CleanPropsMap();
            model.CleanContainers();
            model.m_strOrderBy = "people.person_id";
            model.AddPropToMap(new CPropExp(113, PR_DISPLAY_NAME, "people.name"));
            model.AddPropToMap(new CPropExp(114, PR_EMAIL_ADDRESS, "people.email"));
            model.AddContainer(new CContExp(0, kContainerType, "Everyone", ""));
        });
        // The provider's logon belongs to the session, so it is let go before the session is
        // logged off. On the first call there is neither.
        m_logon.reset();
        if (m_session) {
            m_session->Logoff(0, 0, 0);
        }
        ASSERT_EQ(MakeMapiProfile(profile, path), S_OK);
        m_session = Logon(profile);
        m_logon = ProviderLogon(m_session.get());
        m_strUid = StoredUid(profile);
    }

    // An address list of one entry with the given values; freed with the
    // fixture.
    LPADRLIST OneEntry(std::vector<SPropValue> values) {
        // The list and the entry's value array are separate allocations, as FreePadrlist expects,
        // and as a resolver needs in order to swap the array for a longer one without touching the
        // list.
        LPADRLIST list = nullptr;
        EXPECT_EQ(MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<LPVOID*>(&list)), S_OK);
        list->cEntries = 1;
        // ScCountProps gives the size of the properties together with their strings, and
        // ScCopyProps packs both into one block. After that the entry no longer depends on the
        // caller's strings.
        ULONG cb = 0;
        EXPECT_EQ(ScCountProps(static_cast<int>(values.size()), values.data(), &cb), S_OK);
        LPVOID block = nullptr;
        EXPECT_EQ(MAPIAllocateBuffer(cb, &block), S_OK);
        ScCopyProps(static_cast<int>(values.size()), values.data(), block, nullptr);
        list->aEntries[0].cValues = static_cast<ULONG>(values.size());
        list->aEntries[0].rgPropVals = static_cast<LPSPropValue>(block);
        m_lists.push_back(list);
        return list;
    }
    // The value only borrows the text, which must live until OneEntry has copied it or, in a
    // restriction, until the call is over. Null is allowed and makes a string property without a
    // string.
    static SPropValue Text(ULONG tag, const char* text) {
        SPropValue value{};
        value.ulPropTag = tag;
        value.Value.lpszA = const_cast<char*>(text);
        return value;
    }

    // Resolves one typed name against the root container: the flag and the
    // resolved entry's e-mail address.
    std::pair<ULONG, std::string> Resolve(const std::string& typed, HRESULT expected = S_OK) {
        // The flag list runs parallel to the address list, one flag for each entry, so its count
        // is 1 here too.
        LPADRLIST list = OneEntry({Text(PR_DISPLAY_NAME, typed.c_str())});
        FlagList flags{1, {MAPI_UNRESOLVED}};
        EXPECT_EQ(OpenContainer(kRoot)->ResolveNames(nullptr, 0, list, &flags), expected);
        // The values are read from the list after the call, since resolving changes both the array
        // and its count. An entry left unresolved has no address, which is returned as an empty
        // string.
        LPSPropValue address = PpropFindProp(list->aEntries[0].rgPropVals,
                                             list->aEntries[0].cValues, PR_EMAIL_ADDRESS);
        return {flags.ulFlag[0], address ? address->Value.lpszA : ""};
    }

    // Frees each list together with the value array its entry holds at this point, which need not
    // be the one OneEntry allocated.
    ~LookupTest() override {
        for (LPADRLIST list : m_lists) {
            FreePadrlist(list);
        }
    }

    int m_nProfiles = 0;
    std::vector<LPADRLIST> m_lists;
};

// An exact name beats a longer match wherever it stands, so "Smith" picks p1 or p2 by content and
// not by order; two longer matches are ambiguous. Typed words may start at a later word of the row
// ("Smith" finds "John Smith") but must keep their order, and a typed "Johnny" does not match a
// shorter "John". Case is ignored, also for "ü". Blanks alone find the row with the empty name,
// while an empty typed name finds nothing.
TEST_P(LookupTest, MatchesWordByWord) {
    struct Case {
        const char* typed;
        std::vector<std::string> rows;
        ULONG flag;
        const char* address;  // of the resolved row
    } cases[] = {
        {"Smith", {"Smith", "Smith John"}, MAPI_RESOLVED, "p1@example.com"},
        {"Smith", {"Smith John", "Smith"}, MAPI_RESOLVED, "p2@example.com"},
        {"Smith", {"Smith A", "Smith B"}, MAPI_AMBIGUOUS, ""},
        {"Smith", {"John Smith"}, MAPI_RESOLVED, "p1@example.com"},
        {"Smith Johnny", {"Smith John"}, MAPI_UNRESOLVED, ""},
        {"John Smith", {"Smith John"}, MAPI_UNRESOLVED, ""},
        {"smith john", {"Smith John", "Smith Johnson"}, MAPI_RESOLVED, "p1@example.com"},
        {"müller", {"Müller Anja"}, MAPI_RESOLVED, "p1@example.com"},
        {"MÜLLER", {"Müller Anja"}, MAPI_RESOLVED, "p1@example.com"},
        {"", {"Smith"}, MAPI_UNRESOLVED, ""},
        {"   ", {"Smith", ""}, MAPI_RESOLVED, "p2@example.com"},
        {"Nobody", {"Smith"}, MAPI_UNRESOLVED, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed '") + c.typed + "'");
        LogonWithNames(c.rows);
        auto [flag, address] = Resolve(c.typed);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(address, c.address);
    }
}

TEST_P(LookupTest, LongNamesAndCharacterBoundaries) {
    // With its blank, each of the first ten words takes 3 bytes and each later one 4. The first
    // 259 bytes thus hold 67 whole words (30 + 57 * 4 = 258) and one letter of the next, which is
    // still more than the 64 words kept from the row.
    std::string words70, words130;
    for (int i = 0; i < 130; ++i) {
        std::string word = "w" + std::to_string(i);
        if (i < 70) {
            words70 += word + " ";
        }
        words130 += word + " ";
    }
    // The row keeps its first 64 words; a typed name with more words is
    // still read whole (up to its first 259 bytes).
    LogonWithNames({words70});
    EXPECT_EQ(Resolve(words130).first, MAPI_RESOLVED);
    // Byte 259 falls inside "ü": the cut ends before the character.
    std::string stem(258, 'x');
    // The typed name is 260 bytes, with "ü" in bytes 259 and 260. Dropping the whole character
    // leaves the 258 bytes of the row's name; keeping half of it would leave a longer word that
    // matches nothing.
    LogonWithNames({stem});
    EXPECT_EQ(Resolve(stem + "ü").first, MAPI_RESOLVED);
}

// The entry starts with four values, among them a second display name and an address type the row
// also supplies. The merged entry has ten: three kept in their old places and seven appended from
// the row.
TEST_P(LookupTest, MergesTheRowIntoTheEntry) {
    LogonWithNames({"Smith John"});
    LPADRLIST list = OneEntry({Text(PR_DISPLAY_NAME, "smith"), Text(PR_ADDRTYPE, "X400"),
                               Text(PR_DISPLAY_NAME, "second"), Text(PR_COMMENT, "kept")});
    FlagList flags{1, {MAPI_UNRESOLVED}};
    ASSERT_EQ(OpenContainer(kRoot)->ResolveNames(nullptr, 0, list, &flags), S_OK);
    EXPECT_EQ(flags.ulFlag[0], MAPI_RESOLVED);
    const ADRENTRY& entry = list->aEntries[0];
    std::vector<ULONG> tags;
    for (ULONG i = 0; i < entry.cValues; ++i) {
        tags.push_back(entry.rgPropVals[i].ulPropTag);
    }
    // The order is part of the check. The second display name is gone, the address type and the
    // comment keep their places, and the row's remaining properties follow.
    EXPECT_EQ(tags, (std::vector<ULONG>{PR_DISPLAY_NAME, PR_ADDRTYPE, PR_COMMENT, PR_INSTANCE_KEY,
                                        PR_ENTRYID, PR_RECORD_KEY, PR_SEARCH_KEY, PR_OBJECT_TYPE,
                                        PR_DISPLAY_TYPE, PR_EMAIL_ADDRESS}));
    // The typed display name wins over the row's "Smith John", whereas the address type is
    // overwritten by the row's.
    EXPECT_STREQ(entry.rgPropVals[0].Value.lpszA, "smith");
    EXPECT_STREQ(entry.rgPropVals[1].Value.lpszA, "SMTP");
    EXPECT_STREQ(entry.rgPropVals[2].Value.lpszA, "kept");
    EXPECT_EQ(entry.rgPropVals[4].Value.bin.cb, 44u);
    // The UID follows the four leading bytes of the identifier, hence offset 4 and length 16.
    EXPECT_EQ(BinaryOf(entry.rgPropVals[4]).substr(4, 16), m_strUid);
}

TEST_P(LookupTest, SkipsWhatIsNotItsToResolve) {
    LogonWithNames({"Smith"});
    SPropValue wide{};
    // This is the display name's property ID with the wide string type, so the entry has a name,
    // but not in the 8-bit form that is looked up.
    wide.ulPropTag = PROP_TAG(PT_UNICODE, 0x3001);
    wide.Value.lpszW = const_cast<wchar_t*>(L"Smith");
    LPADRLIST list = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(CbNewADRLIST(3), reinterpret_cast<LPVOID*>(&list)), S_OK);
    list->cEntries = 3;
    LPADRLIST one = OneEntry({Text(PR_DISPLAY_NAME, "Smith")});
    LPADRLIST two = OneEntry({wide});
    LPADRLIST three = OneEntry({Text(PR_DISPLAY_NAME, nullptr)});
    // These copies share the value arrays with the one-entry lists. That holds only while all
    // three entries are skipped: if one were resolved, its array could be replaced and the
    // one-entry list would keep the old pointer.
    list->aEntries[0] = one->aEntries[0];
    list->aEntries[1] = two->aEntries[0];
    list->aEntries[2] = three->aEntries[0];
    // FlagList declares room for one flag, so a list of three has to be allocated with the size
    // CbNewFlagList computes.
    FlagList* flags = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(CbNewFlagList(3), reinterpret_cast<LPVOID*>(&flags)), S_OK);
    flags->cFlags = 3;
    flags->ulFlag[0] = MAPI_RESOLVED;
    flags->ulFlag[1] = MAPI_UNRESOLVED;
    flags->ulFlag[2] = MAPI_UNRESOLVED;
    EXPECT_EQ(OpenContainer(kRoot)->ResolveNames(nullptr, 0, list, flags), S_OK);
    EXPECT_EQ(list->aEntries[0].cValues, 1u);  // already resolved: untouched
    EXPECT_EQ(flags->ulFlag[1], MAPI_UNRESOLVED);
    EXPECT_EQ(flags->ulFlag[2], MAPI_UNRESOLVED);
    // The entries belong to the one-entry lists; this list only borrowed them.
    MAPIFreeBuffer(list);
    MAPIFreeBuffer(flags);

    // Laid out like a flag list with two flags, against an address list of one entry. A mismatch
    // of the counts is refused as a whole.
    struct {
        ULONG cFlags;
        ULONG ulFlag[2];
    } wrongCount{2, {MAPI_UNRESOLVED, MAPI_UNRESOLVED}};
    EXPECT_EQ(OpenContainer(kRoot)->ResolveNames(nullptr, 0, one,
                                                 reinterpret_cast<LPFlagList>(&wrongCount)),
              MAPI_E_INVALID_PARAMETER);
    FlagList flag{1, {MAPI_UNRESOLVED}};
    EXPECT_EQ(OpenContainer(kRoot)->ResolveNames(nullptr, MAPI_UNICODE, one, &flag),
              MAPI_E_BAD_CHARWIDTH);
}

// A restriction on PR_ANR with RELOP_EQ asks for an ambiguous-name match, not for equality. Unlike
// ResolveNames above, it takes the words in any order and as beginnings: "smith john" finds "Smith
// John" and also "John Smithers".
TEST_P(LookupTest, AmbiguousNameRestrictions) {
    LogonWithNames({"Smith John", "Jones Bob", "John Smithers", "Brown"});
    ComPtr<IMAPITable> table = Contents(OpenContainer(kRoot).get());
    // Each call replaces the table's previous restriction, so the cases do not add up. A failure
    // comes back as a single text with the error code, which then shows in the failed comparison.
    auto restricted = [&](SRestriction* restriction) -> std::vector<std::string> {
        HRESULT hr = table->Restrict(restriction, 0);
        if (FAILED(hr)) {
            return {"error " + std::to_string(hr)};
        }
        return Column(*AllRows(table.get()), PR_DISPLAY_NAME);
    };
    // The leading blanks must not count as an empty word.
    SPropValue value = Text(PR_ANR, "  smith john");
    SRestriction anr{};
    anr.rt = RES_PROPERTY;
    anr.res.resProperty.relop = RELOP_EQ;
    anr.res.resProperty.ulPropTag = PR_ANR;
    anr.res.resProperty.lpProp = &value;
    EXPECT_EQ(restricted(&anr), (std::vector<std::string>{"Smith John", "John Smithers"}));

    // Each row has an entry identifier, so this half of the conjunction removes nothing and the
    // result must equal that of the name match alone.
    SRestriction exist{};
    exist.rt = RES_EXIST;
    exist.res.resExist.ulPropTag = PR_ENTRYID;
    SRestriction both[2] = {exist, anr};
    SRestriction conjunction{};
    conjunction.rt = RES_AND;
    conjunction.res.resAnd.cRes = 2;
    conjunction.res.resAnd.lpRes = both;
    EXPECT_EQ(restricted(&conjunction), (std::vector<std::string>{"Smith John", "John Smithers"}));

    // An equality test on the display name itself ignores case as well.
    SPropValue name = Text(PR_DISPLAY_NAME, "jones bob");
    SRestriction byName = anr;
    byName.res.resProperty.ulPropTag = PR_DISPLAY_NAME;
    byName.res.resProperty.lpProp = &name;
    EXPECT_EQ(restricted(&byName), (std::vector<std::string>{"Jones Bob"}));

    // All three name the ambiguous-name property but carry no usable 8-bit string: one has another
    // type, one is wide, and the last has the right value tag over a null pointer. Each must be
    // refused before the string is read.
    struct Bad {
        const char* name;
        ULONG tag;
        ULONG valueTag;
    } bad[] = {
        {"long", PROP_TAG(PT_LONG, 0x360C), PROP_TAG(PT_LONG, 0x360C)},
        {"wide", PROP_TAG(PT_UNICODE, 0x360C), PROP_TAG(PT_UNICODE, 0x360C)},
        {"unspecified, null string", PROP_TAG(PT_UNSPECIFIED, 0x360C), PR_ANR},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        SPropValue odd{};
        odd.ulPropTag = b.valueTag;
        odd.Value.lpszA = nullptr;
        // The members of the value share storage, so this replaces the null pointer just set; the
        // wide case is refused for its type and not for a missing string.
        if (PROP_TYPE(b.valueTag) == PT_UNICODE) {
            odd.Value.lpszW = const_cast<wchar_t*>(L"smith");
        }
        SRestriction wrong = anr;
        wrong.res.resProperty.ulPropTag = b.tag;
        wrong.res.resProperty.lpProp = &odd;
        EXPECT_EQ(table->Restrict(&wrong, 0), MAPI_E_INVALID_PARAMETER);
    }
}

PROVIDER_DRIVERS(LookupTest);

}  // namespace
}  // namespace providertest
