// Engine start and stop through the user count, and the error texts.
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

namespace mtdb32test {
namespace {

// Opens and closes CBdeDatabase objects and watches the process-wide state they share: the user
// count g_nEngineUsers, the flag g_bEngineUp and the start count that InitCount reads from the
// engine. An open that takes the count from 0 to 1 starts the engine, and the close or destruction
// that brings it back to 0 stops it. Failed opens, reopens and sixteen threads at once have to
// keep that balance. The last two tests turn to GetErrorString, whose result lives in a buffer
// that belongs to the calling thread and is overwritten by that thread's next call.
class EngineUserTest : public ::testing::Test {
protected:
    testsupport::EngineEnvironment m_env;
};

TEST_F(EngineUserTest, FirstOpenStartsEngineAndLastCloseStopsIt) {
    ASSERT_EQ(g_nEngineUsers.load(), 0);
    ASSERT_FALSE(g_bEngineUp.load());
    // The start count runs for the life of the process, so earlier tests may have raised it; only
    // the difference from this value means anything.
    const std::uint32_t starts = InitCount();

    CBdeDatabase first, second, third;
    ASSERT_EQ(
        first.Open("staff", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr, nullptr), 0);
    ASSERT_EQ(
        second.Open("staff", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(InitCount(), starts + 1);
    EXPECT_EQ(g_nEngineUsers.load(), 2);

    // This close takes the count from 2 to 1, so the engine has to stay up for the second
    // database; the next one reaches 0 and stops it.
    EXPECT_EQ(first.Close(), 0);
    EXPECT_TRUE(g_bEngineUp.load());
    EXPECT_EQ(second.Close(), 0);
    EXPECT_FALSE(g_bEngineUp.load());
    EXPECT_EQ(g_nEngineUsers.load(), 0);

    // An open after a full stop is a first open again, hence a second start. The destructor of
    // this database gives the user back when the test ends.
    ASSERT_EQ(
        third.Open("staff", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(InitCount(), starts + 2);
    EXPECT_TRUE(g_bEngineUp.load());
}

TEST_F(EngineUserTest, FailedOpenLeavesUserCountUnchanged) {
    CBdeDatabase held;
    // The null name opens the configured default alias. This database keeps the count at 1, the
    // baseline for the failing open below.
    ASSERT_EQ(held.Open(nullptr, nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr, nullptr),
              0);
    ASSERT_EQ(g_nEngineUsers.load(), 1);

    CBdeDatabase failing;
    EXPECT_EQ(failing.Open("no-such-alias", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0,
                           nullptr, nullptr),
              DBIERR_UNKNOWNDB);
    EXPECT_FALSE(failing.IsOpen());
    EXPECT_EQ(g_nEngineUsers.load(), 1);
    // Closing a database that is not open reports an error and must not lower the count; otherwise
    // it would drop to 0 and stop the engine while the other database is still in use.
    EXPECT_EQ(failing.Close(), DBIERR_DBNOTOPEN);
    EXPECT_EQ(g_nEngineUsers.load(), 1);
}

TEST_F(EngineUserTest, FailedFirstOpenStopsEngineAgain) {
    CBdeDatabase failing;
    // With no other user, the failing open is itself the one that brings the engine up, so it also
    // has to give back its user and stop the engine.
    EXPECT_NE(failing.Open("no-such-alias", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0,
                           nullptr, nullptr),
              0);
    EXPECT_EQ(g_nEngineUsers.load(), 0);
    EXPECT_FALSE(g_bEngineUp.load());
}

TEST_F(EngineUserTest, ReopenClosesFirstAndDestructionReleases) {
    const std::uint32_t starts = InitCount();
    {
        CBdeDatabase database;
        ASSERT_EQ(database.Open("staff", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0, nullptr,
                                nullptr),
                  0);
        ASSERT_EQ(database.Open("staff", nullptr, dbiREADWRITE, dbiOPENSHARED, nullptr, 0, nullptr,
                                nullptr),
                  0);
        EXPECT_EQ(g_nEngineUsers.load(), 1);
        // The reopen closed the only user, so the engine went down and up again.
        EXPECT_EQ(InitCount(), starts + 2);
    }
    EXPECT_EQ(g_nEngineUsers.load(), 0);
    EXPECT_FALSE(g_bEngineUp.load());
    { CBdeDatabase closed; }
    // Constructing and destroying a database that was not opened leaves the start count alone:
    // only Open starts the engine.
    EXPECT_EQ(InitCount(), starts + 2);
}

TEST_F(EngineUserTest, ConcurrentFirstOpensStartEngineOnce) {
    constexpr int kThreads = 16;
    const std::uint32_t starts = InitCount();
    std::vector<CBdeDatabase> databases(kThreads);
    // Filled with a non-zero value so that a thread that stored no result cannot pass for a
    // successful open.
    std::vector<unsigned short> results(kThreads, 0xFFFF);
    // Holds the threads back until all 16 have arrived, so that their opens really compete for the
    // first start. A std::barrier resets itself after each phase, which lets the second group of
    // threads use it again.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while threads run. The rest
        // is captured by reference, which holds because the threads are joined before those locals
        // go away. Each thread touches only its own elements.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = databases[i].Open("staff", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr, 0,
                                           nullptr, nullptr);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], 0) << "thread " << i;
    }
    EXPECT_EQ(InitCount(), starts + 1);
    EXPECT_EQ(g_nEngineUsers.load(), kThreads);

    // Closing and reopening at once on every thread keeps the count balanced.
    threads.clear();
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread enters with its database open, and each round ends with it open again,
            // so the close after the loop is the one that balances the first open. The engine may
            // stop and start in between whenever the count happens to touch 0, so the number of
            // starts is not checked here.
            for (int round = 0; round < 20; ++round) {
                EXPECT_EQ(databases[i].Close(), 0);
                EXPECT_EQ(databases[i].Open("staff", nullptr, dbiREADONLY, dbiOPENSHARED, nullptr,
                                            0, nullptr, nullptr),
                          0);
            }
            EXPECT_EQ(databases[i].Close(), 0);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(g_nEngineUsers.load(), 0);
    EXPECT_FALSE(g_bEngineUp.load());
    // The engine's own record has to agree with the library's counters: it is down and holds no
    // open database.
    SYSInfo info{};
    DbiGetSysInfo(&info);
    EXPECT_EQ(info.bUp, 0);
    EXPECT_EQ(info.iOpenDatabases, 0u);
}

TEST_F(EngineUserTest, ErrorStringReusesOneBufferPerThread) {
    CBdeDatabase database;
    const char* first = database.GetErrorString(DBIERR_EOF);
    // Copied at once, because the next call on this thread overwrites the buffer.
    std::string firstText = first;
    const char* second = database.GetErrorString(DBIERR_DBNOTOPEN);
    // Compares the two addresses, not the texts: both calls return the same buffer.
    EXPECT_EQ(first, second);
    EXPECT_NE(firstText, std::string(second));
    EXPECT_EQ(std::string(second), "Database is not open");
    EXPECT_EQ(firstText, "At end of table");
}

TEST_F(EngineUserTest, ErrorStringsOfThreadsDoNotMix) {
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::vector<int> mismatches(kThreads, 0);
    std::vector<const char*> buffers(kThreads, nullptr);
    // Eight threads share four codes, so thread 0 and thread 4 ask for the same text while
    // neighbours ask for different ones. A buffer shared between neighbours would show up as a
    // mismatch.
    const unsigned short codes[] = {DBIERR_EOF, DBIERR_DBNOTOPEN, DBIERR_NOFIELDDESCS,
                                    DBIERR_READONLYDB};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            CBdeDatabase database;
            unsigned short code = codes[i % 4];
            // A private copy to compare with the 2000 later reads. This call comes before the
            // barrier, so each thread has already obtained its buffer when all of them are alive
            // together.
            std::string expected = database.GetErrorString(code);
            start.arrive_and_wait();
            for (int round = 0; round < 2000; ++round) {
                const char* text = database.GetErrorString(code);
                buffers[i] = text;
                if (expected != text) {
                    ++mismatches[i];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(mismatches[i], 0) << "thread " << i;
        // Compares each thread with the next and the last one with thread 0. Only addresses are
        // compared, since the threads that used the buffers have ended.
        EXPECT_NE(buffers[i], buffers[(i + 1) % kThreads]);
    }
}

}  // namespace
}  // namespace mtdb32test
