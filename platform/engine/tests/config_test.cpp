// The alias configuration: where it is found and what it may hold.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Checks how the engine finds its configuration file and what it accepts in it. OpenWith writes a
// configuration into the fixture's environment, opens an alias read-only and gives back the result
// with its text; the tests on file contents go through it. The search tests instead build folders
// of engine.ini files, point the environment variables at them and see which alias
// DbiOpenDatabaseList yields first. Environment changes are held in ScopedEnv objects, so their
// scope decides how long a setting applies.
class ConfigTest : public EngineTest {
protected:
    // Writes `text` as the configuration and opens `alias`; returns the
    // result and its text.
    DBIResult OpenWith(const std::string& text, const char* alias, std::string* message) {
        testsupport::WriteFile(m_env.ConfigPath(), text);
        hDBIDb db = nullptr;
        DBIResult result = DbiOpenDatabase(alias, nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0,
                                           nullptr, nullptr, &db);
        *message = Text(result);
        // `db` starts as null, so a failed open, which leaves nothing to close, skips this.
        if (db != nullptr) {
            DbiCloseDatabase(&db);
        }
        return result;
    }
};

TEST_F(ConfigTest, MalformedConfigurationsGiveClearErrors) {
    struct Case {
        const char* text;
        const char* alias;
        DBIResult result;
        const char* message;
    } cases[] = {
        {"[alias staff]\ndriver = sqlite\npath = staff.db\n", "staff", 0, "Operation succeeded"},
        {"[alias staff]\ndriver sqlite\n", "staff", DBIERR_BADCONFIG,
         "Engine configuration is invalid: line 2: syntax error"},
        {"[alias pg]\ndriver = postgres\nhost = /tmp\npassword = hunter2\n", "pg", DBIERR_BADCONFIG,
         "Engine configuration is invalid: line 4: alias 'pg' stores a password; passwords "
         "are given when opening, never stored"},
        {"[alias x]\ndriver = oracle\n", "x", DBIERR_BADCONFIG,
         "Engine configuration is invalid: alias 'x' has unknown driver 'oracle'"},
        {"[alias x]\npath = x.db\n", "x", DBIERR_BADCONFIG,
         "Engine configuration is invalid: alias 'x' names no driver"},
        {"[alias x]\ndriver = sqlite\n", "x", DBIERR_BADCONFIG,
         "Engine configuration is invalid: alias 'x' has no path"},
        {"[alias x]\ndriver = sqlite\npath = a.db\n[alias y]\ndriver = sqlite\n"
         "[alias x]\ndriver = sqlite\n",
         "x", DBIERR_BADCONFIG, "Engine configuration is invalid: line 7: alias 'x' appears twice"},
        {"[alias x]\ndriver = sqlite\npath = a.db\npath = b.db\n", "x", DBIERR_BADCONFIG,
         "Engine configuration is invalid: line 4: alias 'x' sets 'path' twice"},
        {"[aliases]\ndriver = sqlite\n", "x", DBIERR_BADCONFIG,
         "Engine configuration is invalid: line 2: unknown section [aliases]"},
        {"[engine]\ndefault = nowhere\n", nullptr, DBIERR_BADCONFIG,
         "Engine configuration is invalid: default alias 'nowhere' is not defined"},
        {"[alias staff]\ndriver = sqlite\npath = staff.db\n", nullptr, DBIERR_NODEFAULTDB,
         "No default database configured: set default = <alias> in [engine] of "},
        // Alias names are matched exactly.
        {"[alias staff]\ndriver = sqlite\npath = staff.db\n", "Staff", DBIERR_UNKNOWNDB,
         "Unknown database alias: 'Staff' is not in "},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(OpenWith(c.text, c.alias, &message), c.result) << c.text;
        // Compares the beginning only, because some messages go on with text that differs per run,
        // as after "is not in ".
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.text << " gave: " << message;
    }
}

// "description = " is 14 bytes, and with 185 x's that makes 199, so a reader that cut the line
// there would see "host = /tmp/elsewhere" as the next line. The whole line is 220 bytes.
TEST_F(ConfigTest, LineTooLongForTheParserIsRefusedNotSplit) {
    // Split at the parser's limit, the tail would become a key of its own.
    const std::string text =
        "[alias pg]\ndriver = postgres\ndbname = staff\ndescription = " + std::string(185, 'x') +
        "host = /tmp/elsewhere\n";
    std::string message;
    EXPECT_EQ(OpenWith(text, "pg", &message), DBIERR_BADCONFIG);
    EXPECT_EQ(message, "Engine configuration is invalid: line 4 is longer than 199 bytes");
}

TEST_F(ConfigTest, RelativePathResolvesAgainstConfigurationFolder) {
    testsupport::TempDir elsewhere;
    std::string message;
    // With the working folder elsewhere, a path taken relative to it would find no staff.db; the
    // open succeeds if the configuration's folder is used.
    ASSERT_EQ(::chdir(elsewhere.Path().c_str()), 0);
    EXPECT_EQ(
        OpenWith("[engine]\ndefault = staff\n[alias staff]\ndriver = sqlite\npath = staff.db\n",
                 nullptr, &message),
        0)
        << message;
    // Leaves the temporary folder before `elsewhere` goes out of scope, so later tests do not
    // start inside it.
    ASSERT_EQ(::chdir("/"), 0);
}

// Two configurations exist at once, the fixture's and one under XDG_CONFIG_HOME, and the session
// mode decides which is read.
TEST_F(ConfigTest, SearchOrderFollowsTheSessionMode) {
    testsupport::TempDir xdg;
    ASSERT_EQ(::mkdir((xdg.Path() + "/marrowby").c_str(), 0755), 0);
    testsupport::WriteFile(xdg.Path() + "/marrowby/engine.ini",
                           "[alias fromxdg]\ndriver = sqlite\npath = " + m_env.StaffPath() + "\n");
    testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", xdg.Path().c_str());

    hDBISes session = nullptr;
    ASSERT_EQ(DbiGetCurrSession(&session), 0);
    std::uint32_t mode = 0;
    ASSERT_EQ(DbiGetProp(session, sesCFGMODE, &mode), 0);
    EXPECT_EQ(mode, cfgFROMALL);

    // Opens a new list at each call, so a changed mode takes effect. A failure comes back as text,
    // which makes the comparison show the error code.
    auto firstAlias = [] {
        hDBICur list = nullptr;
        DBIResult result = DbiOpenDatabaseList(&list);
        if (result != 0) {
            return "error " + std::to_string(result);
        }
        DBDesc desc{};
        result =
            DbiGetNextRecord(list, dbiNOLOCK, reinterpret_cast<unsigned char*>(&desc), nullptr);
        DbiCloseCursor(&list);
        return result == 0 ? std::string(desc.szName) : "error " + std::to_string(result);
    };
    EXPECT_EQ(firstAlias(), "staff");  // MT_ENGINE_CONFIG wins
    // This mode leaves out the explicit file, so the XDG folder is the first place left that has a
    // configuration.
    ASSERT_EQ(DbiSetProp(session, sesCFGMODE, cfgFROMXDG | cfgFROMDIRS), 0);
    EXPECT_EQ(firstAlias(), "fromxdg");
    EXPECT_EQ(DbiSetProp(session, sesCFGMODE, 8), DBIERR_INVALIDPARAM);
}

TEST_F(ConfigTest, SearchFollowsTheXdgBaseDirectoryRules) {
    // Folders a, b, c and home each may hold marrowby/engine.ini naming an
    // alias after its folder; each case says which one the engine reads.
    testsupport::TempDir root;
    // mkdir makes one level at a time, so the parent of `folder` must exist; that is why home is
    // created before home/.config is placed.
    auto place = [&](const std::string& folder) {
        std::string dir = root.Path() + "/" + folder;
        ::mkdir(dir.c_str(), 0755);
        ::mkdir((dir + "/marrowby").c_str(), 0755);
        testsupport::WriteFile(
            dir + "/marrowby/engine.ini",
            "[alias " + folder + "]\ndriver = sqlite\npath = " + m_env.StaffPath() + "\n");
    };
    for (const char* folder : {"a", "b", "c"}) {
        place(folder);
    }
    ::mkdir((root.Path() + "/home").c_str(), 0755);
    // The home file is renamed to engine.ini.off right after it is written; the cases that need it
    // rename it back for their own run.
    place("home/.config");
    ::rename((root.Path() + "/home/.config/marrowby/engine.ini").c_str(),
             (root.Path() + "/home/.config/marrowby/engine.ini.off").c_str());
    std::string r = root.Path();
    struct Case {
        std::string configHome;  // "-": unset
        std::string configDirs;  // "-": unset
        bool homeFile;           // $HOME/.config/marrowby/engine.ini exists
        std::string expected;    // the alias listed, or the error text
    } cases[] = {
        {r + "/a", r + "/b:" + r + "/c", true, "a"},
        {r + "/none", r + "/b:" + r + "/c", true, "b"},  // XDG_CONFIG_HOME set: no ~/.config
        {"-", r + "/none:" + r + "/c", true, "home/.config"},
        {"-", r + "/none:" + r + "/c", false, "c"},
        {"relative", "b:" + r + "/c", false, "c"},  // relative entries are ignored
        {r + "/none", r + "/none2", false,
         "Engine configuration not found: set MT_ENGINE_CONFIG or create one of " + r +
             "/none/marrowby/engine.ini, " + r + "/none2/marrowby/engine.ini"},
        {r + "/none", "-", false,
         "Engine configuration not found: set MT_ENGINE_CONFIG or create one of " + r +
             "/none/marrowby/engine.ini, /etc/xdg/marrowby/engine.ini"},
    };
    // Unset for the whole test, since an explicit file would win over every folder tried here.
    testsupport::ScopedEnv noExplicit("MT_ENGINE_CONFIG", nullptr);
    testsupport::ScopedEnv home("HOME", (r + "/home").c_str());
    std::string homeFile = r + "/home/.config/marrowby/engine.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configHome + " | " + c.configDirs);
        // Made anew on each pass, so one case's folders do not reach the next. "-" becomes a null
        // pointer, which unsets the variable.
        testsupport::ScopedEnv configHome("XDG_CONFIG_HOME",
                                          c.configHome == "-" ? nullptr : c.configHome.c_str());
        testsupport::ScopedEnv configDirs("XDG_CONFIG_DIRS",
                                          c.configDirs == "-" ? nullptr : c.configDirs.c_str());
        if (c.homeFile) {
            ::rename((homeFile + ".off").c_str(), homeFile.c_str());
        }
        hDBICur list = nullptr;
        DBIResult result = DbiOpenDatabaseList(&list);
        if (result == 0) {
            DBDesc desc{};
            result =
                DbiGetNextRecord(list, dbiNOLOCK, reinterpret_cast<unsigned char*>(&desc), nullptr);
            DbiCloseCursor(&list);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(std::string(desc.szName), c.expected);
        } else {
            std::string text = Text(result);
            // The error text lists temporary paths and may exceed DBIMAXMSGLEN. It then arrives
            // cut, and is checked as a beginning of the expected text.
            if (c.expected.size() <= static_cast<std::size_t>(DBIMAXMSGLEN)) {
                EXPECT_EQ(text, c.expected);
            } else {
                EXPECT_EQ(c.expected.rfind(text, 0), 0u) << text;
            }
        }
        // Hides the home file again, so that a following case with homeFile false does not find
        // it.
        if (c.homeFile) {
            ::rename(homeFile.c_str(), (homeFile + ".off").c_str());
        }
    }
}

TEST_F(ConfigTest, DatabaseListDescribesAliasesWithoutSecrets) {
    hDBICur list = nullptr;
    ASSERT_EQ(DbiOpenDatabaseList(&list), 0);
    std::vector<DBDesc> entries;
    DBDesc desc{};
    while (DbiGetNextRecord(list, dbiNOLOCK, reinterpret_cast<unsigned char*>(&desc), nullptr) ==
           0) {
        entries.push_back(desc);
    }
    // The loop has already met the end. A further read reports it again, and needs no record
    // buffer to do so.
    EXPECT_EQ(DbiGetNextRecord(list, dbiNOLOCK, nullptr, nullptr), DBIERR_EOF);
    ASSERT_EQ(DbiCloseCursor(&list), 0);
    // Closing also clears the caller's handle.
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[0].szDbType, "SQLITE");
    EXPECT_EQ(std::string(entries[0].szPhyName), m_env.StaffPath());
    EXPECT_STREQ(entries[1].szName, "pgstaff");
    EXPECT_STREQ(entries[1].szDbType, "POSTGRES");
    // Looks for one part, as the physical name of a PostgreSQL alias holds other connection
    // settings too.
    EXPECT_NE(std::string(entries[1].szPhyName).find("dbname=staff"), std::string::npos);
}

}  // namespace
}  // namespace enginetest
