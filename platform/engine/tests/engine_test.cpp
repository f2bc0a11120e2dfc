// Engine start and exit, handles after exit, and error texts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Checks the engine's life cycle as a caller sees it: starting and exiting, what handles answer
// once their owner is gone, and how error codes become text. The engine is state of the whole
// process, so a test that starts it here also exits it and leaves it down for the next one.
// StartTest supplies the configuration but starts nothing, which lets a test choose when DbiInit
// happens. Info() takes a snapshot of the engine's counters, starting from zeros.
SYSInfo Info() {
    SYSInfo info{};
    DbiGetSysInfo(&info);
    return info;
}

class StartTest : public ::testing::Test {
protected:
    testsupport::EngineEnvironment m_env;
};

TEST_F(StartTest, InitStartsOnceAndExitStops) {
    // The start count survives DbiExit, so tests run earlier in this process may have raised it;
    // only the difference from here is checked.
    const std::uint32_t starts = Info().iInitCount;
    EXPECT_EQ(DbiInit(300, nullptr), DBIERR_INVALIDVERSION);
    EXPECT_EQ(Info().bUp, 0);
    hDBIDb db = nullptr;
    EXPECT_EQ(DbiOpenDatabase("staff", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr,
                              nullptr, &db),
              DBIERR_NOTINITIALIZED);

    ASSERT_EQ(DbiInit(DBIINTFVER, nullptr), 0);
    // A second DbiInit succeeds but neither counts as a start nor nests: one DbiExit undoes both
    // calls, and the next answers DBIERR_NOTINITIALIZED.
    ASSERT_EQ(DbiInit(DBIINTFVER, nullptr), 0);
    EXPECT_EQ(Info().iInitCount, starts + 1);
    EXPECT_EQ(Info().bUp, 1);
    EXPECT_EQ(DbiExit(), 0);
    EXPECT_EQ(DbiExit(), DBIERR_NOTINITIALIZED);
    EXPECT_EQ(Info().bUp, 0);
}

TEST_F(StartTest, ExitClosesWhatIsStillOpen) {
    ASSERT_EQ(DbiInit(DBIINTFVER, nullptr), 0);
    hDBIDb db = nullptr;
    ASSERT_EQ(DbiOpenDatabase("staff", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr,
                              nullptr, &db),
              0);
    hDBICur cursor = nullptr;
    ASSERT_EQ(DbiQExecDirect(db, qrylangSQL, "SELECT surname FROM people", &cursor), 0);
    hDBICur aliases = nullptr;
    ASSERT_EQ(DbiOpenDatabaseList(&aliases), 0);
    EXPECT_EQ(Info().iOpenDatabases, 1u);
    // The two are the query's cursor and the alias list, which is a cursor too although it belongs
    // to no database.
    EXPECT_EQ(Info().iOpenCursors, 2u);

    ASSERT_EQ(DbiExit(), 0);
    EXPECT_EQ(Info().iOpenDatabases, 0u);
    EXPECT_EQ(Info().iOpenCursors, 0u);
    // The handles still held answer an error instead of reaching freed memory.
    EXPECT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, nullptr, nullptr), DBIERR_INVALIDHNDL);
    // A cursor whose engine is gone can still be closed with success, so callers may release
    // cursors late. A database handle cannot: its close reports the engine as down.
    EXPECT_EQ(DbiCloseCursor(&cursor), 0);
    EXPECT_EQ(DbiCloseCursor(&aliases), 0);
    EXPECT_EQ(DbiCloseDatabase(&db), DBIERR_NOTINITIALIZED);
}

TEST_F(StartTest, ClosingDatabaseOrphansItsCursors) {
    ASSERT_EQ(DbiInit(DBIINTFVER, nullptr), 0);
    hDBIDb db = nullptr;
    ASSERT_EQ(DbiOpenDatabase("staff", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr,
                              nullptr, &db),
              0);
    hDBICur cursor = nullptr;
    ASSERT_EQ(DbiQExecDirect(db, qrylangSQL, "SELECT surname FROM people", &cursor), 0);
    ASSERT_EQ(DbiCloseDatabase(&db), 0);
    EXPECT_EQ(db, nullptr);
    EXPECT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, nullptr, nullptr), DBIERR_INVALIDHNDL);
    // The orphan rejects reads but still has to be closed by its holder.
    EXPECT_EQ(DbiCloseCursor(&cursor), 0);
    EXPECT_EQ(DbiExit(), 0);
}

// The engine's own copy of a password is gone once the database is open,
// and was never where a core dump would hold it. The open runs in a child,
// so that nothing the scan itself allocates reuses freed memory first.
TEST_F(StartTest, EngineKeepsNoCopyOfThePassword) {
    // The forked child inherits this buffer as well, so the zero expected below also needs the
    // buffer itself to lie outside dumpable memory.
    CSecretBuffer password = testsupport::MakeSecret(40, 3);
    int opened[2];
    ASSERT_EQ(::pipe(opened), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test runner. It reports one byte, then sleeps with the
    // database open until it is killed.
    if (child == 0) {
        hDBIDb db = nullptr;
        char result = DbiInit(DBIINTFVER, nullptr) == 0 &&
                              DbiOpenDatabase("staff", nullptr, dbiREADONLY, dbiOPENSHARED,
                                              password.CStr(), 0, nullptr, nullptr, &db) == 0
                          ? 'y'
                          : 'n';
        (void)::write(opened[1], &result, 1);  // the parent sees a short read otherwise
        ::pause();
        ::_exit(0);
    }
    ::close(opened[1]);
    char result = 0;
    // Blocks until the child has finished its open, so the scan cannot run too early. With the
    // parent's write end closed, a child that dies first gives a read of 0 instead of a hang.
    ASSERT_EQ(::read(opened[0], &result, 1), 1);
    ::close(opened[0]);
    // The tail: a freed block keeps all but its first bytes.
    std::string_view tail(password.CStr() + 20, 20);
    // Has to come before the kill, while the child's memory still exists.
    std::size_t copies = testsupport::CountInDumpableMemory(child, tail);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Without a successful open, finding zero copies would prove nothing.
    EXPECT_EQ(result, 'y');
    EXPECT_EQ(copies, 0u);
}

TEST_F(StartTest, EveryCodeHasText) {
    // Kept by hand: a code added to the engine is checked only once it is listed here.
    const DBIResult codes[] = {
        DBIERR_NONE,        DBIERR_NOTINITIALIZED,  DBIERR_INVALIDHNDL,       DBIERR_INVALIDPARAM,
        DBIERR_NOMEMORY,    DBIERR_INVALIDVERSION,  DBIERR_NOTSUPPORTED,      DBIERR_BOF,
        DBIERR_EOF,         DBIERR_NOCURRREC,       DBIERR_STALERECORD,       DBIERR_NOCONFIG,
        DBIERR_BADCONFIG,   DBIERR_UNKNOWNDB,       DBIERR_NODEFAULTDB,       DBIERR_UNKNOWNDRIVER,
        DBIERR_CANTOPENDB,  DBIERR_INVALIDPASSWORD, DBIERR_SERVERUNAVAILABLE, DBIERR_SQLERROR,
        DBIERR_READONLYDB,  DBIERR_MULTIPLESTMTS,   DBIERR_NOSUCHTABLE,       DBIERR_EMPTYSTMT,
        DBIERR_DRIVERERROR, DBIERR_OUTOFRANGE,      DBIERR_DBNOTOPEN,         DBIERR_NOFIELDDESCS,
        DBIERR_NULINSQL,
    };
    for (DBIResult code : codes) {
        std::string text = Text(code);
        EXPECT_FALSE(text.empty()) << code;
        // "Engine error" begins the fallback for codes without a text, as the 0x7777 case below
        // shows, so finding it means the code has no entry.
        EXPECT_EQ(text.find("Engine error"), std::string::npos) << code;
    }
    EXPECT_EQ(Text(0x7777), "Engine error 0x7777");
}

TEST_F(StartTest, FailureDetailBelongsToItsThread) {
    ASSERT_EQ(DbiInit(DBIINTFVER, nullptr), 0);
    hDBIDb db = nullptr;
    ASSERT_EQ(DbiOpenDatabase("nowhere", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr,
                              nullptr, &db),
              DBIERR_UNKNOWNDB);
    std::string otherThread;
    // Joined before the comparison, so the string is complete. The other thread had no failure of
    // its own and gets the plain text, without the alias name.
    std::thread([&] { otherThread = Text(DBIERR_UNKNOWNDB); }).join();
    EXPECT_EQ(otherThread, "Unknown database alias");
    EXPECT_NE(Text(DBIERR_UNKNOWNDB).find("'nowhere'"), std::string::npos);
    // The detail goes with its own code only.
    EXPECT_EQ(Text(DBIERR_CANTOPENDB), "Cannot open database");
    EXPECT_EQ(DbiExit(), 0);
}

TEST_F(StartTest, LongDriverTextIsCutAtCharacterBoundary) {
    ASSERT_EQ(DbiInit(DBIINTFVER, nullptr), 0);
    std::string alias;
    // Each "ü" takes two bytes in UTF-8, so the name alone is 120 bytes and the message is too
    // long for the buffer.
    for (int i = 0; i < 60; ++i) {
        alias += "ü";
    }
    hDBIDb db = nullptr;
    ASSERT_EQ(DbiOpenDatabase(alias.c_str(), nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0,
                              nullptr, nullptr, &db),
              DBIERR_UNKNOWNDB);
    // Eight bytes more than the engine may use. They keep their 'X' unless it writes past the
    // DBIMAXMSGLEN characters and the terminator.
    char buffer[DBIMAXMSGLEN + 1 + 8];
    std::memset(buffer, 'X', sizeof buffer);
    ASSERT_EQ(DbiGetErrorString(DBIERR_UNKNOWNDB, buffer), 0);
    std::string text = buffer;
    EXPECT_LE(text.size(), static_cast<std::size_t>(DBIMAXMSGLEN));
    EXPECT_EQ(buffer[DBIMAXMSGLEN + 1], 'X');
    // No "ü" is split: the text ends in a complete character.
    std::size_t umlauts = 0;
    for (std::size_t at = text.find("ü"); at != std::string::npos; at = text.find("ü", at + 2)) {
        ++umlauts;
    }
    // The prefix is 25 bytes, so 50 whole umlauts would make 125. Half a character at the end
    // would add a byte and break the sum, and so would the closing quote, which shows that the
    // text really was cut.
    EXPECT_EQ(text.size(), std::string("Unknown database alias: '").size() + umlauts * 2);
    EXPECT_EQ(DbiExit(), 0);
}

}  // namespace
}  // namespace enginetest
