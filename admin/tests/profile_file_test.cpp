// Saving and reading whole profile files: the new file is written beside
// the old one and renamed over it, so a failed write keeps the old file;
// a file that is not a profile leaves the model empty.
#include "ProfileFile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AdminTestSupport.h"
#include "mtprof32/DataManager.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte as stored. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    // An existing file is cut to nothing first. The temporary stream closes at the end of this
    // statement, so the bytes can be read back at once.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Files other than the profile in `folder`: a failed save must leave no
// temporary file behind.
int OtherFiles(const fs::path& folder, const fs::path& keep) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Paths are compared as written, not resolved, so `keep` must be built from the same
        // `folder` value. The comparison adds 1 for each other entry.
        count += entry.path() != keep;
    }
    return count;
}

class ProfileFileTest : public testing::Test {
protected:
    // googletest makes a new fixture object for each test, so every test starts with its own
    // folder.
    struct Folder {
        testsupport::TempDir dir;
        fs::path Path() const { return dir.Path(); }
    } m_Folder;
};

TEST_F(ProfileFileTest, SaveReplacesTheFileAndReadsBackTheSameModel) {
    CDataManager model;
    admintest::FillSampleProfile(model, "staff");
    const fs::path path = m_Folder.Path() / "sales.mtp";
    WriteBytes(path, "old contents");
    ::chmod(path.c_str(), 0640);

    std::string error;
    ASSERT_TRUE(SaveProfileFile(path.string(), model, error)) << error;
    EXPECT_EQ(ReadBytes(path), admintest::StoredBytes(model));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits. A file newly created with 0666 under a umask of 022 would
    // have 0644, so 0640 shows that the mode was carried over.
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
    EXPECT_EQ(OtherFiles(m_Folder.Path(), path), 0);

    CDataManager again;
    ASSERT_EQ(LoadProfileFile(path.string(), again, error), ProfileReadResult::kRead) << error;
    // The models are compared through their stored bytes, which covers everything that is written
    // to a profile.
    EXPECT_EQ(admintest::StoredBytes(again), admintest::StoredBytes(model));
}

TEST_F(ProfileFileTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const fs::path path = m_Folder.Path() / "kept.mtp";
    const std::string old = "the profile saved before";
    WriteBytes(path, old);

    // A model far larger than the file-size limit set below, so that the
    // write itself fails part-way (EFBIG), as a full disk would make it.
    CDataManager model;
    admintest::FillSampleProfile(model, "staff");
    model.m_strOrderBy = std::string(100000, 'x');

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, which the save
    // can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // The result is only kept here and checked after the limit and the handler are restored, since
    // the limit covers every file the process writes, including a test log.
    const bool saved_ok = SaveProfileFile(path.string(), model, error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved_ok);
    // These words are the system's own text for EFBIG.
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(OtherFiles(m_Folder.Path(), path), 0);
}

TEST_F(ProfileFileTest, SaveRemovesTheTemporaryAKilledSaveLeft) {
    const fs::path path = m_Folder.Path() / "kept.mtp";
    WriteBytes(path, "the profile saved before");
    CDataManager model;
    admintest::FillSampleProfile(model, "staff");
    model.m_strOrderBy = std::string(100000, 'x');

    // The file-size limit kills the child part-way through its write, as a
    // kill -9 would, leaving its temporary file behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Soft and hard limit are both lowered, as the child never needs them back. The parent's
        // limits are not affected.
        struct rlimit limit {
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The default action of SIGXFSZ also dumps core, so the core size is set to 0 to keep the
        // child from writing one.
        struct rlimit noCore {
            0, 0
        };
        ::setrlimit(RLIMIT_CORE, &noCore);
        // A child inherits ignored signals, so the default action is set explicitly; otherwise the
        // save could fail and return instead of being killed.
        std::signal(SIGXFSZ, SIG_DFL);
        std::string error;
        (void)SaveProfileFile(path.string(), model, error);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Had the save returned, the child would have ended through _exit(0) and this check would stop
    // the test.
    ASSERT_TRUE(WIFSIGNALED(status));
    // Confirms the starting point: without a leftover file the later count of 0 would prove
    // nothing.
    ASSERT_EQ(OtherFiles(m_Folder.Path(), path), 1);

    std::string error;
    ASSERT_TRUE(SaveProfileFile(path.string(), model, error)) << error;
    EXPECT_EQ(OtherFiles(m_Folder.Path(), path), 0);
    EXPECT_EQ(ReadBytes(path), admintest::StoredBytes(model));
}

TEST_F(ProfileFileTest, SaveIntoMissingFolderOrOntoFolderFails) {
    CDataManager model;
    std::string error;
    EXPECT_FALSE(SaveProfileFile((m_Folder.Path() / "no/such/dir/p.mtp").string(), model, error));
    EXPECT_FALSE(error.empty());
    // Cleared so that the message of the first failure cannot satisfy the second check.
    error.clear();
    fs::create_directory(m_Folder.Path() / "folder.mtp");
    EXPECT_FALSE(SaveProfileFile((m_Folder.Path() / "folder.mtp").string(), model, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ProfileFileTest, InvalidProfileLeavesTheModelEmpty) {
    CDataManager model;
    admintest::FillSampleProfile(model, "staff");
    const std::string good = admintest::StoredBytes(model);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The last case gives its length, 19, because the bytes contain zeros; without it the string
    // would end at the first zero, after 6 bytes.
    const Case cases[] = {
        {"empty file", ""},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"unknown class", std::string("\x05Staff\x00\x01\x00\xFF\xFF\x01\x00\x04\x00XExp", 19)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_Folder.Path() / "bad.mtp";
        WriteBytes(path, c.bytes);
        CDataManager loaded;
        std::string error;
        EXPECT_EQ(LoadProfileFile(path.string(), loaded, error), ProfileReadResult::kInvalid);
        EXPECT_FALSE(error.empty());
        // An empty model is stored as ten zero bytes, so anything kept from the part read before
        // the failure would show here.
        EXPECT_EQ(admintest::StoredBytes(loaded), std::string(10, '\0'))
            << "nothing of the file stays";
    }
}

TEST_F(ProfileFileTest, MissingFileCannotBeOpened) {
    CDataManager model;
    std::string error;
    // A file that cannot be opened has its own result, apart from kInvalid for one that opens but
    // does not parse.
    EXPECT_EQ(LoadProfileFile((m_Folder.Path() / "absent.mtp").string(), model, error),
              ProfileReadResult::kCannotOpen);
    EXPECT_TRUE(model.m_Containers.empty());
}

}  // namespace
