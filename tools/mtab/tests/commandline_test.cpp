// The command line itself: help, versions, usage errors, the password
// rule, --gui without a display, a reader that goes away.
#include <nlohmann/json.hpp>

#include "mtab_fixture.h"

namespace mtabtest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The empty first entry becomes plain `mtab --help`. The exit-code legend is looked for at each
// level, so a subcommand added to this table must print it in its help too.
TEST_F(MtabTest, HelpOnEveryLevelGoesToStdoutAndExitsZero) {
    const std::vector<std::vector<std::string>> levels = {
        {},
        {"profile"},
        {"profile", "create"},
        {"profile", "delete"},
        {"profile", "list"},
        {"service"},
        {"service", "add"},
        {"service", "configure"},
        {"hierarchy"},
        {"list"},
        {"resolve"},
        {"details"},
        {"sql"},
        {"export"},
    };
    for (std::vector<std::string> args : levels) {
        args.push_back("--help");
        Outcome outcome = Mtab(args);
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(outcome.nExit, 0) << outcome.strErr;
        EXPECT_THAT(outcome.strOut, HasSubstr("Usage: "));
        EXPECT_THAT(outcome.strOut, HasSubstr("3 not found, 4 ambiguous"));
        EXPECT_EQ(outcome.strErr, "");
    }
    Outcome version = Mtab({"--version"});
    EXPECT_EQ(version.nExit, 0);
    EXPECT_THAT(version.strOut, StartsWith("mtab "));
}

// Exit code 2 covers unknown options, unknown or missing subcommands and bad option values alike.
// Stdout must stay empty so that a script reading it cannot take an error message for data.
TEST_F(MtabTest, UsageErrorsExitTwoWithNothingOnStdout) {
    const std::vector<std::vector<std::string>> cases = {
        {"list", "Sales", "--bogus"},
        {"nonsense"},
        {},
        {"export", "Sales"},                     // --format missing
        {"export", "Sales", "--format", "xml"},  // not a format
        {"profile"},                             // subcommand missing
        // A password is never an argument: the process list would show it.
        {"service", "add", "--password", "secret"},
        {"service", "add", "--password=secret"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        Outcome outcome = Mtab(args);
        EXPECT_EQ(outcome.nExit, 2);
        EXPECT_EQ(outcome.strOut, "");
        EXPECT_THAT(outcome.strErr, StartsWith("mtab: "));
        // The message may name the rejected option but must not echo its value, whether that came
        // as a separate argument or after an equals sign.
        EXPECT_THAT(outcome.strErr, ::testing::Not(HasSubstr("secret")));
    }
}

// LaunchOf removes the display variables from the child. An abort would show up as 134, since
// ExitOf adds 128 to the signal number and SIGABRT is 6.
TEST_F(MtabTest, GuiWithoutADisplayExitsTwoInsteadOfAborting) {
    UseTestProvider();
    ASSERT_EQ(Mtab({"profile", "create", "p"}).nExit, 0);
    // No service is added in this test, so the container Test does not exist; the missing display
    // must still be what gets reported.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"details", "--gui", "Test"},
          std::vector<std::string>{"service", "add", "--service", "TESTAB", "--gui"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        Outcome outcome = Mtab(args);
        EXPECT_EQ(outcome.nExit, 2);
        EXPECT_THAT(outcome.strErr, HasSubstr("no display"));
    }
}

// The steps build on one store: p and q are created, q is deleted, then r is added, so the last
// call finds p and r.
TEST_F(MtabTest, ProfilesCreateListAndDelete) {
    EXPECT_EQ(Mtab({"profile", "create", "p"}).nExit, 0);
    Outcome again = Mtab({"profile", "create", "p"});
    EXPECT_EQ(again.nExit, 6);
    EXPECT_EQ(again.strErr, "mtab: profile create: profile 'p' exists: MAPI_E_COLLISION\n");
    EXPECT_EQ(Mtab({"profile", "create", "q"}).nExit, 0);
    Outcome list = Mtab({"profile", "list", "--json"});
    EXPECT_EQ(nlohmann::json::parse(list.strOut), nlohmann::json({"p", "q"}));
    EXPECT_EQ(Mtab({"profile", "delete", "nope"}).nExit, 3);
    EXPECT_EQ(Mtab({"profile", "delete", "q"}).nExit, 0);
    EXPECT_EQ(Mtab({"profile", "list"}).strOut, "p\n");
    // Two profiles and no --profile: the user must choose.
    EXPECT_EQ(Mtab({"profile", "create", "r"}).nExit, 0);
    EXPECT_EQ(Mtab({"hierarchy"}).nExit, 2);
}

TEST_F(MtabTest, ClosedStdoutEndsQuietly) {
    UseTestProvider();
    ASSERT_EQ(Mtab({"profile", "create", "p"}).nExit, 0);
    ASSERT_EQ(Mtab({"service", "add", "--service", "TESTAB", "--name", "Test"}).nExit, 0);
    // The profile and service above give the export something to write. RunProcess closes the
    // reading end right after the fork, and mtab must treat that as a normal end: exit 0, not 141
    // for a death by SIGPIPE.
    Launch launch = LaunchOf({"export", "Test", "--format", "csv"});
    launch.bCloseStdout = true;
    Outcome outcome = RunProcess(launch);
    EXPECT_EQ(outcome.nExit, 0);
    EXPECT_EQ(outcome.strErr, "");
}

}  // namespace
}  // namespace mtabtest
