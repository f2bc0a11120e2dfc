// How the profile store's two files commit together: a write that fails at
// any step, or a writer killed at any moment, leaves one whole generation,
// and the next write removes what the broken one left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "failingfilesystem.h"
#include "mapi/profilestore.h"
#include "storefiles.h"
#include "tempdir.h"

namespace {

using mapi::ProfileData;
using mapi::ProfileStore;
using mapi::StoredProp;
using mapi::StoreStatus;
using mapitest::TempDir;

const std::string kSection(16, '\x11');
constexpr std::uint32_t kPlainId = 0x3001, kSecureId = 0x67F0;

StoredProp Text(std::uint32_t id, std::string text) {
    return mapitest::StoredText(id << 16 | 0x001E, std::move(text));
}

// Sets the ordinary and the secure value to `value` in one write.
StoreStatus WriteBoth(ProfileStore& store, const std::string& value) {
    return store.Modify("p", [&](ProfileData& data) {
        data.sections[kSection][kPlainId] = Text(kPlainId, value);
        data.sections[kSection][kSecureId] = Text(kSecureId, value);
        return true;
    });
}

// The two values as the store reads them ("" when missing).
std::pair<std::string, std::string> ReadBoth(const ProfileStore& store) {
    ProfileData data;
    EXPECT_EQ(store.Read("p", &data), StoreStatus::Ok) << ProfileStore::LastError();
    return {data.sections[kSection][kPlainId].strBytes,
            data.sections[kSection][kSecureId].strBytes};
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a clean store holds for "p" after a write of generation G.
std::vector<std::string> CleanNames(const std::string& folder) {
    std::string secure = std::filesystem::path(mapitest::SecureFileOf(folder, "p")).filename();
    std::vector<std::string> names = {"p.lock", "p.profile", secure};
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StoreCommit, FailureAtEveryStepLeavesOneWholeGeneration) {
    int steps = 0;
    {
        TempDir dir;
        ProfileStore store(dir.Path());
        ASSERT_EQ(store.Create("p"), StoreStatus::Ok);
        ASSERT_EQ(WriteBoth(store, "old"), StoreStatus::Ok);
        filestest::FailingFileSystem counting;
        ProfileStore counted(dir.Path(), &counting);
        ASSERT_EQ(WriteBoth(counted, "new"), StoreStatus::Ok);
        steps = counting.Steps();
    }
    ASSERT_GE(steps, 14);  // two files of seven steps each, and the old file's removal
    for (int step = 1; step <= steps; ++step) {
        TempDir dir;
        ProfileStore store(dir.Path());
        ASSERT_EQ(store.Create("p"), StoreStatus::Ok);
        ASSERT_EQ(WriteBoth(store, "old"), StoreStatus::Ok);
        filestest::FailingFileSystem failing(step);
        ProfileStore faulty(dir.Path(), &failing);
        StoreStatus status = WriteBoth(faulty, "new");
        SCOPED_TRACE("step " + std::to_string(step) + ": " + failing.Calls()[step - 1]);
        if (status == StoreStatus::Ok) {
            EXPECT_EQ(ReadBoth(store), std::make_pair(std::string("new"), std::string("new")));
        } else {
            EXPECT_EQ(status, StoreStatus::IoError);
            EXPECT_NE(ProfileStore::LastError().find(dir.Path()), std::string::npos)
                << ProfileStore::LastError();
            EXPECT_EQ(ReadBoth(store), std::make_pair(std::string("old"), std::string("old")));
        }
        // The next write leaves nothing of the broken one behind.
        ASSERT_EQ(WriteBoth(store, "next"), StoreStatus::Ok);
        EXPECT_EQ(ReadBoth(store), std::make_pair(std::string("next"), std::string("next")));
        EXPECT_EQ(Names(dir.Path()), CleanNames(dir.Path()));
    }
}

TEST(StoreCommit, LeftoversOfBrokenWritesAreRemovedByTheNextWrite) {
    TempDir dir;
    ProfileStore store(dir.Path());
    ASSERT_EQ(store.Create("p"), StoreStatus::Ok);
    ASSERT_EQ(store.Create("q"), StoreStatus::Ok);
    ASSERT_EQ(WriteBoth(store, "one"), StoreStatus::Ok);
    for (const char* name : {".p.profile.new-AbC123", ".p.3.secure.new-xYz789", "p.1.secure",
                             "p.99.secure", "p.secure", ".q.profile.new-AbC123"}) {
        mapitest::WriteFile(dir / name, "left over");
    }
    ASSERT_EQ(WriteBoth(store, "two"), StoreStatus::Ok);
    std::vector<std::string> expected = CleanNames(dir.Path());
    for (const char* name : {".q.profile.new-AbC123", "q.lock", "q.profile"}) {
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.Path()), expected);  // another profile's files stay
    EXPECT_EQ(ReadBoth(store), std::make_pair(std::string("two"), std::string("two")));

    // A create killed before its rename leaves a temporary of a profile that
    // does not exist; deleting the name removes it.
    mapitest::WriteFile(dir / ".r.profile.new-AbC123", "left over");
    EXPECT_EQ(store.Delete("r"), StoreStatus::NotFound);
    expected.push_back("r.lock");  // every change takes the lock, even one finding nothing
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.Path()), expected);
}

TEST(StoreCommit, ProfileWrittenBeforeGenerationsKeepsItsSecureFile) {
    TempDir dir;
    mapitest::WriteFile(dir / "p.profile", "[profile]\nname=p\n");
    mapitest::WriteFile(dir / "p.secure",
                        "[section 11111111111111111111111111111111]\n67F0001E==old\n");
    ASSERT_EQ(chmod((dir / "p.profile").c_str(), 0600), 0);
    ASSERT_EQ(chmod((dir / "p.secure").c_str(), 0600), 0);
    ProfileStore store(dir.Path());
    EXPECT_EQ(ReadBoth(store).second, "old");
    ASSERT_EQ(WriteBoth(store, "new"), StoreStatus::Ok);
    EXPECT_EQ(ReadBoth(store), std::make_pair(std::string("new"), std::string("new")));
    EXPECT_EQ(Names(dir.Path()), CleanNames(dir.Path()));
}

// Writers killed at random moments: every read afterwards finds the two
// values of one write, never one of each.
TEST(StoreCommit, KilledWritersLeaveOneWholeGeneration) {
    constexpr int kKills = 100;
    TempDir dir;
    ProfileStore store(dir.Path());
    ASSERT_EQ(store.Create("p"), StoreStatus::Ok);
    ASSERT_EQ(WriteBoth(store, "0"), StoreStatus::Ok);
    std::mt19937 random(12345);
    // A writer killed before its first commit shows nothing; on a loaded
    // machine a child may need longer than the first pauses to get there,
    // so each round without a commit doubles the longest pause.
    int longestPause = 4000;  // microseconds
    std::string last = "0";
    int completed = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ProfileStore own(dir.Path());
            for (int i = 1;; ++i) {
                if (WriteBoth(own, std::to_string(kill) + "." + std::to_string(i)) !=
                    StoreStatus::Ok) {
                    _exit(1);
                }
            }
        }
        std::uniform_int_distribution<int> pause(0, longestPause);
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed";
        auto [plain, secure] = ReadBoth(store);
        ASSERT_EQ(plain, secure) << "after kill " << kill;
        if (plain != last) {
            ++completed;
        } else {
            longestPause = std::min(longestPause * 2, 256000);
        }
        last = plain;
    }
    EXPECT_GT(completed, 0);
    ASSERT_EQ(WriteBoth(store, "last"), StoreStatus::Ok);
    EXPECT_EQ(Names(dir.Path()), CleanNames(dir.Path()));
}

// Four processes write one shared counter and one of their own while a
// fifth creates and deletes other profiles in the same folder.
TEST(StoreCommit, ConcurrentWritersLoseNoUpdate) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitized runs look for memory faults and races, which a third of
    // the writes shows as well; every write there costs several times more.
    constexpr int kWriters = 4, kWrites = 1000;
#else
    constexpr int kWriters = 4, kWrites = 3000;
#endif
    TempDir dir;
    ProfileStore store(dir.Path());
    ASSERT_EQ(store.Create("p"), StoreStatus::Ok);
    auto counter = [](ProfileData& data, std::uint32_t id) -> std::int64_t& {
        StoredProp& prop = data.sections[kSection][id];
        prop.ulTag = id << 16 | 0x0014;
        return prop.lValue;
    };
    std::vector<pid_t> children;
    for (int writer = 0; writer <= kWriters; ++writer) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child != 0) {
            children.push_back(child);
            continue;
        }
        ProfileStore own(dir.Path());
        for (int i = 0; i < kWrites; ++i) {
            StoreStatus status = StoreStatus::Ok;
            if (writer == kWriters) {
                std::string other = "other" + std::to_string(i % 7);
                status = own.Create(other);
                if (status == StoreStatus::Exists) {
                    status = own.Delete(other);
                }
            } else {
                status = own.Modify("p", [&](ProfileData& data) {
                    ++counter(data, 0x6600);
                    ++counter(data, 0x6601 + writer);
                    return true;
                });
            }
            if (status != StoreStatus::Ok) {
                _exit(1);
            }
        }
        _exit(0);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ProfileData data;
    ASSERT_EQ(store.Read("p", &data), StoreStatus::Ok);
    EXPECT_EQ(data.sections[kSection][0x6600].lValue, kWriters * kWrites);
    for (int writer = 0; writer < kWriters; ++writer) {
        EXPECT_EQ(data.sections[kSection][0x6601 + writer].lValue, kWrites);
    }
}

}  // namespace
