// mtab over the real provider and the sample mapping profile, on both
// databases: SQLite (the sample alias) and PostgreSQL (--alias pgstaff,
// logging in with --password-stdin).
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "mapi/profile.h"
#include "mtab_fixture.h"
#include "mtdb32/mtdb32.h"
#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"

namespace mtabtest {
namespace {

using ::testing::HasSubstr;

// Runs each test once per database driver, named by the parameter. SetUp leaves profile p with one
// configured service, so the tests need no --profile and start from a service count of one.
class SampleTest : public MtabTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        // Must precede the first Mtab call, since LaunchOf copies m_extraEnv into the child's
        // environment. It replaces the registry path in m_home, where these tests write nothing.
        m_extraEnv["MT_MAPI_SERVICES"] = MT_REGISTRY_PATH;
        ASSERT_EQ(Mtab({"profile", "create", "p"}).nExit, 0);
        Outcome add = Mtab(AddArgs(), Password());
        ASSERT_EQ(add.nExit, 0) << add.strErr;
    }
    bool Postgres() const { return GetParam() == "postgres"; }
    // Sent as one line for --password-stdin. For SQLite the string is empty, and RunProcess then
    // closes the child's stdin at once.
    std::string Password() const {
        return Postgres() ? testsupport::PostgresPassword() + "\n" : std::string();
    }
    std::vector<std::string> AddArgs(const std::string& file = MT_SAMPLE_DIR "/staff.mtp") const {
        std::vector<std::string> args = {"service", "add", "--config-file", file};
        if (Postgres()) {
            args.insert(args.end(), {"--alias", "pgstaff", "--password-stdin"});
        }
        return args;
    }
    // Suits commands expected to succeed. ResolveOnTheSample parses its own output because codes 3
    // and 4 are valid answers there.
    nlohmann::json Json(const std::vector<std::string>& args) {
        Outcome outcome = Mtab(args);
        EXPECT_EQ(outcome.nExit, 0) << outcome.strErr;
        return nlohmann::json::parse(outcome.strOut);
    }
    // The rows of a statement run straight through the database library:
    // the first two columns joined as the provider composes names.
    std::vector<std::string> RawNames(const std::string& sql) {
        CBdeDatabase database;
        std::string password = testsupport::PostgresPassword();
        EXPECT_EQ(
            database.Open(Postgres() ? "pgstaff" : "staff", nullptr, dbiREADONLY, dbiOPENSHARED,
                          Postgres() ? password.c_str() : nullptr, 0, nullptr, nullptr),
            0);
        CBdeSQLQuery query(&database);
        EXPECT_EQ(query.Open(sql.c_str()), 0) << sql;
        std::vector<std::string> names;
        // Any nonzero result ends the loop, an error as much as the end of the rows, so the caller
        // checks that names were found.
        while (query.GetNextRecord(dbiNOLOCK) == 0) {
            CBdeFieldValue surname, given;
            EXPECT_EQ(query.GetFieldValue(0, &surname), 0);
            EXPECT_EQ(query.GetFieldValue(1, &given), 0);
            // Surname, space, given name, as in "Calloway Priya"; the statement must therefore
            // select these two as its first columns.
            names.push_back(std::string(surname.m_pData) + " " + given.m_pData);
        }
        return names;
    }
    // Reads the profile store in this process instead of through mtab, so the count does not
    // depend on the program under test.
    size_t ServiceCount() {
        std::vector<mapi::ServiceInfo> services;
        EXPECT_EQ(mapi::ProfileAdmin(ProfilesDir(), MT_REGISTRY_PATH).ListServices("p", &services),
                  S_OK);
        return services.size();
    }
};

TEST_P(SampleTest, HierarchyIsTheTreeInOrderWithDepths) {
    nlohmann::json rows = Json({"hierarchy", "--json"});
    std::vector<std::pair<std::string, int>> seen;
    for (const nlohmann::json& row : rows) {
        seen.emplace_back(row["path"], row["depth"]);
    }
    // Each container is directly followed by what lies below it, and depth equals the number of
    // slashes: "Marrowby Tessaline/Sales/Sales Paris" has two.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Marrowby Tessaline", 0},
        {"Marrowby Tessaline/Management", 1},
        {"Marrowby Tessaline/Sales", 1},
        {"Marrowby Tessaline/Sales/Sales Paris", 2},
        {"Marrowby Tessaline/Engineering", 1},
        {"Marrowby Tessaline/Support", 1},
        {"Marrowby Tessaline/Finance", 1},
        {"Marrowby Tessaline/Contractors", 1},
    };
    EXPECT_EQ(seen, expected);
    // The 33 characters are the root line (19 with its newline), the Management line (13) and one
    // space of the next line's indent, which is two spaces a level.
    EXPECT_EQ(Mtab({"hierarchy"}).strOut.substr(0, 33), "Marrowby Tessaline\n  Management\n ");
}

TEST_P(SampleTest, ListIsTheContainersStatementRunRawInOrder) {
    for (const std::string& container :
         {std::string("Marrowby Tessaline/Sales"), std::string("Sales Paris"),
          std::string("Marrowby Tessaline/Engineering/Software Engineers")}) {
        SCOPED_TRACE(container);
        Outcome sql = Mtab({"sql", container});
        ASSERT_EQ(sql.nExit, 0) << sql.strErr;
        nlohmann::json members = Json({"list", container, "--json"});
        std::vector<std::string> names;
        for (const nlohmann::json& member : members) {
            // Nested lists are members too, but the statement yields people, so lists are left out
            // before comparing.
            if (member["kind"] == "user") {
                names.push_back(member["name"]);
            }
        }
        EXPECT_EQ(names, RawNames(sql.strOut));
        // Without this, a statement that returned nothing on both sides would pass as two equal
        // empty lists.
        EXPECT_FALSE(names.empty());
    }
    // Lists come first in a container.
    nlohmann::json engineering = Json({"list", "Engineering", "--json"});
    EXPECT_EQ(engineering[0]["kind"], "list");
    EXPECT_EQ(engineering[0]["name"], "Software Engineers");
}

TEST_P(SampleTest, SqlIsTheProfileLibrarysStatementAndTheRootHasNone) {
    // Loads the sample file through the profile library itself, to compare mtab's statement with
    // one produced without mtab.
    std::FILE* file = std::fopen(MT_SAMPLE_DIR "/staff.mtp", "rb");
    ASSERT_NE(file, nullptr);
    CDataManager model;
    {
        // The enclosing block ends the archive's life before fclose takes its file away.
        CArchive archive(file, CArchive::Mode::kLoad);
        ASSERT_TRUE(model.Serialize(archive));
    }
    std::fclose(file);
    // The id comes from the loaded model, so the test does not fix its number; a sample without
    // Sales would leave it 0.
    std::uint32_t sales = 0;
    for (int i = 0; i < model.m_Containers.GetSize(); ++i) {
        if (model.m_Containers[i]->m_strName == "Sales") {
            sales = model.m_Containers[i]->m_ulContainerId;
        }
    }
    Outcome sql = Mtab({"sql", "Sales"});
    EXPECT_EQ(sql.nExit, 0);
    EXPECT_EQ(sql.strOut, model.GenerateSQLStatement(sales) + "\n");

    Outcome root = Mtab({"sql", "Marrowby Tessaline"});
    EXPECT_EQ(root.nExit, 3);
    EXPECT_EQ(root.strOut, "");
}

TEST_P(SampleTest, ResolveOnTheSample) {
    // The third name differs from the second in the case of its first letter alone and must find
    // the same person.
    struct Case {
        std::string name;
        std::string status;
        std::string displayName;
    } cases[] = {
        {"Calloway", "resolved", "Calloway Priya"},
        {"Müller", "resolved", "Müller Anja"},
        {"müller", "resolved", "Müller Anja"},
        {"Novak", "ambiguous", ""},
        {"Nobody", "not found", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Mtab({"resolve", c.name, "--json"});
        nlohmann::json result = nlohmann::json::parse(outcome.strOut)[0];
        EXPECT_EQ(result["status"], c.status);
        if (c.status == "resolved") {
            EXPECT_EQ(outcome.nExit, 0);
            EXPECT_EQ(result["display_name"], c.displayName);
        } else if (c.status == "ambiguous") {
            EXPECT_EQ(outcome.nExit, 4);
            // A set, because the order of the candidates is left open; Novak fits two people and
            // both must be offered.
            std::set<std::string> names;
            for (const nlohmann::json& candidate : result["candidates"]) {
                names.insert(candidate["display_name"].get<std::string>());
            }
            EXPECT_EQ(names, (std::set<std::string>{"Novak Ivana", "Novak Tomáš"}));
        } else {
            EXPECT_EQ(outcome.nExit, 3);
        }
    }
}

TEST_P(SampleTest, DetailsOfAMailUserAListAndTheRoot) {
    Outcome user = Mtab({"details", "Calloway Priya"});
    ASSERT_EQ(user.nExit, 0) << user.strErr;
    // The expected pieces include line breaks, so they also pin which line follows a heading and
    // how deep a field is indented.
    for (const char* text :
         {"== General ==\nDisplay Name: Calloway Priya\n", "== Company ==\n",
          "  Tel. 1: +44 20 7946 0201\n", "== Person ==\n-- Name --\n  First: Priya\n"}) {
        EXPECT_THAT(user.strOut, HasSubstr(text));
    }
    Outcome list = Mtab({"details", "Marrowby Tessaline/Engineering/Software Engineers"});
    ASSERT_EQ(list.nExit, 0) << list.strErr;
    EXPECT_THAT(list.strOut, HasSubstr("  - Ishikawa Naomi\n"));
    EXPECT_THAT(list.strOut, HasSubstr("WHERE people.title = 'Software Engineer'"));
    Outcome root = Mtab({"details", "Marrowby Tessaline"});
    ASSERT_EQ(root.nExit, 0) << root.strErr;
    EXPECT_THAT(root.strOut, HasSubstr("Password: "));
    // The Password field appears with its label, but the value must not.
    EXPECT_EQ(root.strOut.find(testsupport::PostgresPassword()), std::string::npos);
}

TEST_P(SampleTest, NamesOfContainersAndEntries) {
    nlohmann::json rows = Json({"hierarchy", "--json"});
    // Row 2 is Sales, in the order that the hierarchy test fixes: the root, Management, Sales. Its
    // entry id must work as a name just like the path and the bare name.
    std::string sales = rows[2]["entryid"];
    for (const std::string& name :
         {std::string("Marrowby Tessaline/Sales"), std::string("Sales"), sales}) {
        SCOPED_TRACE(name);
        Outcome list = Mtab({"list", name});
        EXPECT_EQ(list.nExit, 0) << list.strErr;
        EXPECT_THAT(list.strOut, HasSubstr("Calloway Priya"));
    }
    EXPECT_EQ(Mtab({"list", "Marrowby Tessaline/Nowhere"}).nExit, 3);
    // A path may end in an entry instead of a container. An unknown last part gives 3 and a name
    // that fits two people gives 4, the same codes as resolve.
    EXPECT_EQ(Mtab({"details", "Sales/Calloway Priya"}).nExit, 0);
    EXPECT_EQ(Mtab({"details", "Sales/Nobody"}).nExit, 3);
    EXPECT_EQ(Mtab({"details", "Novak"}).nExit, 4);
}

TEST_P(SampleTest, FailedConfigurationLeavesNoServiceBehind) {
    ASSERT_EQ(ServiceCount(), 1u);
    // The file is never created, so the service can be added but not configured.
    Outcome missing = Mtab(AddArgs(m_home.File("missing.mtp")), Password());
    EXPECT_EQ(missing.nExit, 1);
    EXPECT_THAT(missing.strErr, HasSubstr("mtab: service add: cannot configure MTAB"));
    EXPECT_EQ(ServiceCount(), 1u);  // the failed one was taken out again
    if (Postgres()) {
        // The profile's own alias names the server too, so that no other
        // alias can stand in for the one whose password is wrong.
        std::string config = m_home.File("pg-only.ini");
        testsupport::WriteFile(
            config, "[alias staff]\ndriver = postgres\nhost = " + testsupport::PostgresSocketDir() +
                        "\nport = " + std::to_string(testsupport::PostgresPort()) +
                        "\ndbname = staff\nuser = " + testsupport::PostgresUser() + "\n");
        // Takes effect from the next Mtab call, because LaunchOf reads m_extraEnv anew for each
        // launch.
        m_extraEnv["MT_ENGINE_CONFIG"] = config;
        std::vector<std::string> args = {"service", "add", "--config-file",
                                         MT_SAMPLE_DIR "/staff.mtp", "--password-stdin"};
        Outcome wrong = Mtab(args, "not-the-password-xyz\n");
        EXPECT_EQ(wrong.nExit, 1);
        EXPECT_EQ(wrong.strOut.find("not-the-password-xyz"), std::string::npos);
        EXPECT_EQ(wrong.strErr.find("not-the-password-xyz"), std::string::npos);
        EXPECT_EQ(ServiceCount(), 1u);
        // The same arguments with the right password must work, which shows that the password was
        // what failed before.
        Outcome right = Mtab(args, Password());
        EXPECT_EQ(right.nExit, 0) << right.strErr;
        EXPECT_EQ(ServiceCount(), 2u);
    }
}

TEST_P(SampleTest, ExportsParseAndCountTheMembers) {
    for (const char* format : {"vcard", "ldif", "csv"}) {
        SCOPED_TRACE(format);
        std::string path = m_home.File(std::string("sales.") + format);
        Outcome outcome = Mtab({"export", "Sales", "--format", format, "-o", path});
        ASSERT_EQ(outcome.nExit, 0) << outcome.strErr;
        EXPECT_EQ(outcome.strErr, "");  // no progress into a pipe
        Launch launch;
        launch.args = {"/usr/bin/python3", MTAB_PARSER, format, path};
        Outcome parsed = RunProcess(launch);
        ASSERT_EQ(parsed.nExit, 0) << parsed.strErr;
        nlohmann::json data = nlohmann::json::parse(parsed.strOut);
        std::string kind = format;
        // The parsed formats nest differently: vCard cards sit under a key, CSV rows include the
        // header (7 - 1 = 6), and LDIF is a plain list of records.
        std::size_t count = kind == "vcard" ? data["cards"].size()
                            : kind == "csv" ? data.size() - 1
                                            : data.size();
        EXPECT_EQ(count, 6u);
    }
}

TEST_P(SampleTest, ExportProgressOnlyOnATerminal) {
    // The empty dialogue types nothing. Progress lands in strOut, since the terminal merges the
    // streams.
    Outcome terminal =
        MtabOnTerminal({"export", "Sales", "--format", "csv", "-o", m_home.File("t.csv")}, {});
    EXPECT_EQ(terminal.nExit, 0);
    EXPECT_THAT(terminal.strOut, HasSubstr("exported 6 of 6"));
    Outcome quiet = MtabOnTerminal(
        {"--quiet", "export", "Sales", "--format", "csv", "-o", m_home.File("q.csv")}, {});
    EXPECT_EQ(quiet.nExit, 0);
    EXPECT_EQ(quiet.strOut.find("exported"), std::string::npos);
}

// The parameter doubles as the suffix of the test's name, where googletest accepts letters, digits
// and underscores; the name of a new driver must keep to that.
INSTANTIATE_TEST_SUITE_P(Drivers, SampleTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace mtabtest
