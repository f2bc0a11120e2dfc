// The export formats, read back by outside parsers (python3-vobject,
// python3-ldap's ldif, csv with strict=True) from a fixture of awkward
// values.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "exporter.h"
#include "mapi/mapidefs.h"
#include "mapi/mapitags.h"
#include "mtab_fixture.h"
#include "mtprof32/PropTagTable.h"

namespace mtabtest {
namespace {

using mtab::Person;

// Appends whole copies of an 8-byte text, so the result can run past n but never ends inside a
// character. Long(200) is exactly 25 copies.
std::string Long(std::size_t n) {
    std::string text;
    while (text.size() < n) {
        text += "Zürich-";  // 2-byte characters land on every fold position
    }
    return text;
}

// The tests address these people by position: entry i is cards[i], records[i] and CSV row i + 1,
// and the row numbers in LDIF names count from one, so entry 4 is "row 5". Add new people at the
// end and raise the expected sizes.
std::vector<Person> Fixture() {
    std::vector<Person> people(7);
    people[0].values = {{PR_DISPLAY_NAME, "Smith, John; \"Jr\" \\ x"},
                        {PR_SURNAME, "Smith, John"},
                        {PR_GIVEN_NAME, "a;b"},
                        {PR_EMAIL_ADDRESS, "john@example.org"},
                        {PR_COMPANY_NAME, "Acme, Inc."},
                        {PR_DEPARTMENT_NAME, "R&D; Labs"},
                        {PR_TITLE, "line one\nline two"},
                        {PR_POSTAL_ADDRESS, "1 Main St\r\nSuite 2"}};
    // A leading space, colon or angle bracket is what LDIF cannot hold as plain text, and the long
    // locality forces vCard folding.
    people[1].values = {{PR_DISPLAY_NAME, " leading space"},
                        {PR_TITLE, ":colon"},
                        {PR_COMPANY_NAME, "<angle"},
                        {PR_LOCALITY, Long(200)}};
    people[2].values = {{PR_DISPLAY_NAME, "Müller Anja"}, {PR_EMAIL_ADDRESS, "anja@example.org"}};
    // The bytes ff and fe never occur in UTF-8, and c3 opens a two-byte character that '(' cannot
    // complete.
    people[3].values = {{PR_DISPLAY_NAME, std::string("Bytes \xff\xfe end")},
                        {PR_TITLE, std::string("\xc3(")}};
    people[4].values = {{PR_DISPLAY_NAME, ""}};  // an empty name
    people[5].values = {{PR_DISPLAY_NAME, "Müller Anja"}, {PR_EMAIL_ADDRESS, "anja2@example.org"}};
    people[6].values = {{PR_DISPLAY_NAME, "Müller Anja"}};  // repeated, and no address
    return people;
}

class FormatsTest : public MtabTest {
protected:
    // Writes the fixture with writer and parses the file with the script.
    nlohmann::json WriteAndParse(mtab::ExportWriter& writer, const std::string& kind,
                                 std::string* pBytes) {
        std::string path = m_home.File("export." + kind);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        mtab::Sink sink(file, true);
        writer.Begin(sink);
        for (const Person& person : Fixture()) {
            writer.Write(sink, person);
        }
        // Closing flushes the buffered output; ReadFile and the Python child both open the file by
        // its path and could otherwise see it cut short.
        std::fclose(file);
        *pBytes = testsupport::ReadFile(path);
        Launch launch;
        launch.args = {"/usr/bin/python3", MTAB_PARSER, kind, path};
        Outcome parsed = RunProcess(launch);
        EXPECT_EQ(parsed.nExit, 0) << parsed.strErr;
        return nlohmann::json::parse(parsed.strOut);
    }
};

TEST_F(FormatsTest, VCardValuesReadBackAndLinesKeepTheRules) {
    auto writer = mtab::MakeVCardWriter();
    std::string bytes;
    nlohmann::json parsed = WriteAndParse(*writer, "vcard", &bytes);
    const nlohmann::json& cards = parsed["cards"];
    ASSERT_EQ(cards.size(), 7u);
    EXPECT_EQ(cards[0]["FN"][0]["value"], "Smith, John; \"Jr\" \\ x");
    EXPECT_EQ(cards[0]["N"][0]["value"][0], "Smith, John");
    EXPECT_EQ(cards[0]["N"][0]["value"][1], "a;b");
    EXPECT_EQ(cards[0]["TITLE"][0]["value"], "line one\nline two");
    EXPECT_EQ(cards[0]["ORG"][0]["value"], nlohmann::json({"Acme, Inc.", "R&D; Labs"}));
    // The CR LF of the fixture's address comes back as a bare line feed here; CSV keeps both
    // characters.
    EXPECT_EQ(cards[0]["ADR"][0]["value"][2], "1 Main St\nSuite 2");
    EXPECT_EQ(cards[1]["FN"][0]["value"], " leading space");
    EXPECT_EQ(cards[1]["ADR"][0]["value"][3], Long(200));
    EXPECT_EQ(cards[2]["FN"][0]["value"], "Müller Anja");
    // Each invalid byte turns into one U+FFFD, which is EF BF BD in UTF-8, so two bad bytes give
    // two of them.
    EXPECT_EQ(cards[3]["FN"][0]["value"], "Bytes \xEF\xBF\xBD\xEF\xBF\xBD end");
    EXPECT_EQ(cards[4]["FN"][0]["value"], "");
    EXPECT_EQ(cards[6].count("EMAIL"), 0u);

    // The rules of 4.0 that a 3.0 parser does not check: CRLF only,
    // VERSION right after BEGIN, 75 octets a line, folds between
    // characters.
    EXPECT_EQ(bytes.find("\n"), bytes.find("\r\n") + 1);
    std::size_t lines = 0;
    const nlohmann::json& raw = parsed["raw_lines"];
    for (std::size_t i = 0; i < raw.size(); ++i) {
        std::string line = raw[i];
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_LE(line.size(), 75u) << line;
        if (line == "BEGIN:VCARD") {
            EXPECT_EQ(raw[i + 1], "VERSION:4.0");
        }
        if (!line.empty() && line[0] == ' ') {
            // A line starting with a space continues the one before, and its second byte is the
            // first one after the fold. Bytes of the form 10xxxxxx are the inner bytes of a
            // character: for ü (c3 bc), bc & c0 is 80 and fails, while c3 & c0 is c0 and passes.
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80)
                << "fold inside a character";
        }
        ++lines;
    }
    // Guards against a loop that checked nothing: seven cards must yield more than 28 lines.
    EXPECT_GT(lines, 7u * 4);
}

TEST_F(FormatsTest, LdifBase64ExactlyWhereTheGrammarWantsIt) {
    auto writer = mtab::MakeLdifWriter("ou=Sales,o=Marrowby Tessaline");
    std::string bytes;
    nlohmann::json records = WriteAndParse(*writer, "ldif", &bytes);
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(bytes.rfind("version: 1\n", 0), 0u);
    // A record is a pair of DN and attributes. The DN escapes comma, semicolon, quote and
    // backslash, while the cn attribute holds the name as it is.
    EXPECT_EQ(records[0][0], "cn=Smith\\, John\\; \\\"Jr\\\" \\\\ x,ou=Sales,o=Marrowby Tessaline");
    EXPECT_EQ(records[0][1]["cn"][0], "Smith, John; \"Jr\" \\ x");
    EXPECT_EQ(records[0][1]["title"][0], "line one\nline two");
    EXPECT_EQ(records[1][1]["cn"][0], " leading space");
    EXPECT_EQ(records[1][1]["title"][0], ":colon");
    EXPECT_EQ(records[1][1]["o"][0], "<angle");
    // After the b64: mark the script gives the value's bytes in hex. Here ff and fe survive,
    // unlike in vCard and CSV, where they are replaced.
    EXPECT_EQ(records[3][1]["cn"][0], "b64:427974657320fffe20656e64");  // bytes unchanged
    EXPECT_EQ(records[4][1]["cn"][0], "");
    // With an empty name there is no cn to build the DN from, so the row number stands in; index 4
    // is row 5.
    EXPECT_EQ(records[4][0], "description=row 5,ou=Sales,o=Marrowby Tessaline");
    EXPECT_EQ(records[3][0], "cn=Bytes \\ff\\fe end,ou=Sales,o=Marrowby Tessaline");
    // Unique DNs when a name repeats.
    std::set<std::string> dns;
    // insert reports false for a DN already seen. Entries 2, 5 and 6 share one display name and
    // must still differ.
    for (const nlohmann::json& record : records) {
        EXPECT_TRUE(dns.insert(record[0].get<std::string>()).second) << record[0];
    }
    // A repeated name gets the mail address as a second part of its RDN; entry 6 has no address
    // and gets its row number instead.
    EXPECT_EQ(records[5][0], "cn=Müller Anja+mail=anja2@example.org,ou=Sales,o=Marrowby Tessaline");
    // Exactly these lines are base64: non-ASCII, CR/LF, leading space, ':'
    // or '<' first.
    for (const char* line : {"dn:: ", "title:: bGluZSBvbmUKbGluZSB0d28=",
                             "cn:: IGxlYWRpbmcgc3BhY2U=", "title:: OmNvbG9u", "o:: PGFuZ2xl"}) {
        EXPECT_NE(bytes.find(std::string("\n") + line), std::string::npos) << line;
    }
    for (const char* line : {"\nmail: john@example.org\n", "\no: Acme, Inc.\n", "\ncn: \n"}) {
        EXPECT_NE(bytes.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(records[6][0], "cn=Müller Anja+description=row 7,ou=Sales,o=Marrowby Tessaline");
}

TEST_F(FormatsTest, CsvIsStrictWithTheHeaderOfTheTable) {
    auto writer = mtab::MakeCsvWriter();
    std::string bytes;
    nlohmann::json rows = WriteAndParse(*writer, "csv", &bytes);
    ASSERT_EQ(rows.size(), 8u);
    ASSERT_EQ(rows[0].size(), mtprof::kPropTagCount);
    for (std::size_t i = 0; i < mtprof::kPropTagCount; ++i) {
        EXPECT_EQ(rows[0][i], mtprof::kPropTagEntries[i].pszDisplayName);
    }
    // Finds a property's column by its place in the table, so the checks below survive a
    // reordering. A tag missing from the table yields column 0.
    auto column = [](std::uint32_t tag) {
        for (std::size_t i = 0; i < mtprof::kPropTagCount; ++i) {
            if (mtprof::kPropTagEntries[i].ulPropTag == tag) {
                return i;
            }
        }
        return std::size_t{0};
    };
    EXPECT_EQ(rows[1][column(PR_DISPLAY_NAME)], "Smith, John; \"Jr\" \\ x");
    EXPECT_EQ(rows[1][column(PR_COMPANY_NAME)], "Acme, Inc.");
    EXPECT_EQ(rows[1][column(PR_POSTAL_ADDRESS)], "1 Main St\r\nSuite 2");
    EXPECT_EQ(rows[2][column(PR_DISPLAY_NAME)], " leading space");
    EXPECT_EQ(rows[4][column(PR_DISPLAY_NAME)], "Bytes \xEF\xBF\xBD\xEF\xBF\xBD end");
    // The stray c3 is replaced; the '(' after it is a valid character of its own and stays.
    EXPECT_EQ(rows[4][column(PR_TITLE)], "\xEF\xBF\xBD(");
    // Quotes inside a field are doubled. This looks at the raw bytes because the parser has
    // already undone the doubling in rows.
    EXPECT_NE(bytes.find("\"Smith, John; \"\"Jr\"\" \\ x\""), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

}  // namespace
}  // namespace mtabtest
