// The one file-replacement routine: a failure at any step keeps the old
// file and leaves no temporary behind; a killed writer's temporary is
// removed by the next replacement, one still being written is not.
#include "files/replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "failingfilesystem.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ReadFile;
using testsupport::WriteFile;

// The names in `dir`, sorted.
std::vector<std::string> Names(const testsupport::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified, so sorting is what lets the tests compare against
    // fixed lists. The order is by byte value, so names starting with '.' come before "f".
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the permission bits together with set-user-ID, set-group-ID and sticky. A failed stat
// gives 0xFFFF, which no masked mode can equal because the mask tops out at 0xFFF, so a missing
// file fails the comparison. It follows symbolic links.
unsigned Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

TEST(ReplaceFile, NewFileGetsTheGivenModeAnExistingOneKeepsItsOwn) {
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(files::ReplaceFileContents(dir / "new", "one", 0640, &error)) << error;
    EXPECT_EQ(ReadFile(dir / "new"), "one");
    EXPECT_EQ(Mode(dir / "new"), 0640u);

    WriteFile(dir / "old", "before");
    // 0604 differs from the 0600 passed below, so the mode check can tell a kept mode from the
    // given one.
    ASSERT_EQ(chmod((dir / "old").c_str(), 0604), 0);
    ASSERT_TRUE(files::ReplaceFileContents(dir / "old", "after", 0600, &error)) << error;
    EXPECT_EQ(ReadFile(dir / "old"), "after");
    EXPECT_EQ(Mode(dir / "old"), 0604u);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"new", "old"}));
}

TEST(ReplaceFile, NewFileModeFollowsTheUmaskWithoutChangingIt) {
    // The umask belongs to the whole process, so the old one is saved for restoring. With 027 a
    // mode of 0666 loses group write and all access for others: 0666 & ~027 = 0640. With 002 it
    // gives 0664.
    const mode_t saved = umask(027);
    EXPECT_EQ(files::NewFileMode(), 0640u);
    umask(002);
    EXPECT_EQ(files::NewFileMode(), 0664u);
    // umask returns the mask it replaces, so this one call restores the saved mask and shows that
    // NewFileMode left 002 in place.
    EXPECT_EQ(umask(saved), 002u);
}

// A first successful run counts the file system calls, then one run per call makes that call fail.
// A step added to the routine is therefore covered without editing the loop.
TEST(ReplaceFile, FailureAtEveryStepBeforeTheRenameKeepsTheOldFile) {
    testsupport::TempDir dir;
    WriteFile(dir / "f", "old contents");
    filestest::FailingFileSystem counting;
    std::string error;
    ASSERT_TRUE(files::ReplaceFileContents(dir / "f", "new contents", 0600, &error, counting));
    const int steps = counting.Steps();
    ASSERT_GE(steps, 6);
    for (int step = 1; step <= steps; ++step) {
        // Reset on each pass, because the counting run and a failing SyncFolder both leave the new
        // contents behind.
        WriteFile(dir / "f", "old contents");
        filestest::FailingFileSystem failing(step);
        bool replaced =
            files::ReplaceFileContents(dir / "f", "new contents", 0600, &error, failing);
        // Steps count from 1 and the recorded calls from 0.
        std::string call = failing.Calls()[step - 1];
        SCOPED_TRACE(call);
        if (call == "SyncFolder") {
            // After the rename the new file is in place whatever the folder does.
            EXPECT_TRUE(replaced);
            EXPECT_EQ(ReadFile(dir / "f"), "new contents");
        } else {
            EXPECT_FALSE(replaced);
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(ReadFile(dir / "f"), "old contents");
        }
        EXPECT_EQ(Names(dir), std::vector<std::string>{"f"});
    }
}

TEST(ReplaceFile, WriterFailureIsReportedWithItsReason) {
    testsupport::TempDir dir;
    WriteFile(dir / "f", "old");
    std::string error;
    EXPECT_FALSE(files::ReplaceFile(
        dir / "f", 0600,
        [](int, std::string* pError) {
            *pError = "the archive is full";
            return false;
        },
        &error));
    EXPECT_EQ(error, "the archive is full");
    EXPECT_FALSE(files::ReplaceFileContents(dir.Path(), "x", 0600, &error));
    EXPECT_EQ(error, std::strerror(EISDIR));
    EXPECT_EQ(ReadFile(dir / "f"), "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"f"});
}

TEST(ReplaceFile, LinkAtTheTargetIsReplacedNotFollowed) {
    testsupport::TempDir dir;
    WriteFile(dir / "victim", "important");
    ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "f").c_str()), 0);
    std::string error;
    ASSERT_TRUE(files::ReplaceFileContents(dir / "f", "new", 0600, &error)) << error;
    EXPECT_EQ(ReadFile(dir / "victim"), "important");
    EXPECT_EQ(ReadFile(dir / "f"), "new");
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report a regular file even if the
    // link were still there.
    ASSERT_EQ(lstat((dir / "f").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(ReplaceFile, KilledWritersTemporaryIsRemovedByTheNextReplacement) {
    testsupport::TempDir dir;
    WriteFile(dir / "f", "old");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)files::ReplaceFile(
            dir / "f", 0600,
            [](int fd, std::string*) {
                (void)!write(fd, "partial", 7);
                // SIGKILL cannot be caught, so no cleanup runs in the child and its partly written
                // temporary stays on disk.
                kill(getpid(), SIGKILL);
                return true;
            },
            nullptr);
        // Reached only if the child survives; the normal exit then fails the WIFSIGNALED check.
        // _exit also keeps the child from running the exit handlers inherited from the test
        // process.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(Names(dir).size(), 2u);  // f and the killed writer's temporary

    // A temporary another writer still holds, one of another target and
    // files that only look like temporaries stay.
    WriteFile(dir / ".f.new-Busy01", "in use");
    int busy = open((dir / ".f.new-Busy01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    // A flock lock belongs to the open file description, so it conflicts with a separate open of
    // the same file even within this process. The descriptor must stay open until the replacement
    // has returned, as closing it drops the lock.
    ASSERT_EQ(flock(busy, LOCK_EX), 0);
    WriteFile(dir / ".g.new-abc123", "other target");
    WriteFile(dir / ".f.new-short", "not a temporary");
    WriteFile(dir / ".f.backup", "the user's own");
    std::string error;
    ASSERT_TRUE(files::ReplaceFileContents(dir / "f", "new", 0600, &error)) << error;
    close(busy);
    EXPECT_EQ(ReadFile(dir / "f"), "new");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{".f.backup", ".f.new-Busy01", ".f.new-short",
                                                    ".g.new-abc123", "f"}));
}

TEST(ReplaceFile, AnotherUsersFileNamedLikeATemporaryIsLeftAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    testsupport::TempDir dir;
    WriteFile(dir / ".f.new-abc123", "theirs");
    // The name has the form of a temporary for "f" and no one holds a lock on it, so its owner is
    // what sets it apart from a killed writer's leftover.
    ASSERT_EQ(chown((dir / ".f.new-abc123").c_str(), 65534, 65534), 0);
    std::string error;
    ASSERT_TRUE(files::ReplaceFileContents(dir / "f", "new", 0600, &error)) << error;
    EXPECT_EQ(Names(dir), (std::vector<std::string>{".f.new-abc123", "f"}));
}

}  // namespace
