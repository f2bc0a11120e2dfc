// What the profile store trusts: a folder and files of this user that no one
// else can change, opened without following links or waiting on a FIFO, and
// profile names that cannot reach outside the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "mapi/profilestore.h"
#include "storefiles.h"
#include "tempdir.h"

namespace {

using mapi::ProfileData;
using mapi::ProfileStore;
using mapi::StoredProp;
using mapi::StoreStatus;
using mapitest::TempDir;

// Both the uid and the gid the tests give files to. The expected messages and the setpriv command
// spell the same number out as 65534, so all of them change together.
constexpr uid_t kOtherUid = 65534;  // nobody
// Sixteen raw bytes, not hex text; the tests file their values in the sections map under this key.
const std::string kSection(16, '\x11');

StoredProp Text(std::uint32_t tag, std::string text) {
    return mapitest::StoredText(tag, std::move(text));
}

// A store folder holding profile "p" with an ordinary and a secure value.
class StoreTrustTest : public ::testing::Test {
protected:
    // Create has to come first, because Modify here edits an existing profile. A failed ASSERT in
    // SetUp also keeps the test body from running, so no test starts with half a store.
    void SetUp() override {
        m_strFolder = m_dir / "profiles";
        ASSERT_EQ(m_store.Create("p"), StoreStatus::Ok) << ProfileStore::LastError();
        ASSERT_EQ(m_store.Modify("p",
                                 [](ProfileData& data) {
                                     // The inner map is keyed by the property id alone, while the
                                     // value carries the full tag: 0x3001001E is id 0x3001 in the
                                     // upper half and type 0x001E in the lower.
                                     data.sections[kSection][0x3001] = Text(0x3001001E, "name");
                                     data.sections[kSection][0x67F0] = Text(0x67F0001E, "pw");
                                     return true;
                                 }),
                  StoreStatus::Ok);
        // Looked up only after the Modify, since it is that write which makes the file. The path
        // holds the write's number, so a test that writes again must call SecureFileOf again
        // rather than reuse this member.
        m_strSecure = mapitest::SecureFileOf(m_strFolder, "p");
        ASSERT_FALSE(m_strSecure.empty());
    }
    // Plain joining with one slash, because ExpectRefused searches the store's message for this
    // exact spelling of the path.
    std::string File(const std::string& name) const { return m_strFolder + "/" + name; }

    // Read and Modify are both refused with a message naming `path` and
    // holding `why`; the edit never runs.
    void ExpectRefused(const std::string& path, const std::string& why) {
        // The quotes make the match cover the whole path: a message about '/t/profiles/p.profile'
        // does not pass for one about '/t/profiles', as the closing quote would not fit.
        mapitest::ExpectRefused(m_store, "p", {"'" + path + "'", why});
    }

    // Must stay ahead of the members below: they are initialised in declaration order, and both
    // the folder path and the store are built from it.
    TempDir m_dir;
    std::string m_strFolder = m_dir / "profiles";
    ProfileStore m_store{m_dir / "profiles"};
    std::string m_strSecure;
};

TEST_F(StoreTrustTest, FolderOthersCanChangeIsRefused) {
    // One mode for group and others together, one for group alone and one for others alone; 0702
    // gives others write without read, so the write bit by itself has to be enough.
    for (mode_t mode : {0777, 0770, 0702}) {
        // The trace prints the mode in decimal, so a failure under 0702 is reported as 450.
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(m_strFolder.c_str(), mode), 0);
        ExpectRefused(m_strFolder, "may be written by group or others");
        EXPECT_EQ(m_store.Create("q"), StoreStatus::AccessDenied);
        // List has no status to return, so a refused folder shows as an empty list even though "p"
        // is still in it.
        EXPECT_TRUE(m_store.List().empty());
    }
    ASSERT_EQ(chmod(m_strFolder.c_str(), 0755), 0);  // readable by others is fine
    // The same store object that was refused three times must now succeed, so a refusal may not be
    // remembered once the folder's mode is right.
    ProfileData data;
    EXPECT_EQ(m_store.Read("p", &data), StoreStatus::Ok) << ProfileStore::LastError();
    EXPECT_TRUE(ProfileStore::LastError().empty());  // a success clears the last failure
}

TEST_F(StoreTrustTest, FolderThatIsALinkIsRefused) {
    // The link points at the good folder from SetUp, which leaves the link itself as the only
    // thing to refuse.
    ASSERT_EQ(symlink(m_strFolder.c_str(), (m_dir / "link").c_str()), 0);
    // With a trailing slash the system resolves the link and reports the folder behind it, so a
    // check that passes "link/" on unchanged would miss the link.
    for (const std::string& path : {m_dir / "link", m_dir / "link/"}) {
        SCOPED_TRACE(path);
        ProfileStore store(path);
        ProfileData data;
        EXPECT_EQ(store.Read("p", &data), StoreStatus::AccessDenied);
        // The quote directly after "link" means the message must name the path without its
        // trailing slash in both rounds.
        EXPECT_NE(ProfileStore::LastError().find(m_dir / "link' is a symbolic link"),
                  std::string::npos)
            << ProfileStore::LastError();
        EXPECT_EQ(store.Create("q"), StoreStatus::AccessDenied);
    }
}

TEST_F(StoreTrustTest, FilesOthersCanChangeOrThatAreLinksAreRefused) {
    // One way of spoiling one file: the path is both what tamper changes and what the message must
    // name, and the name only labels a failure.
    struct Case {
        const char* name;
        std::string path;
        std::function<void(const std::string&)> tamper;
        const char* why;
    };
    // The mode is captured by value because the returned function outlives this call. A failed
    // ASSERT inside it leaves only that function, not the test.
    auto chmodTo = [](mode_t mode) {
        return [mode](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), mode), 0); };
    };
    // Moves the contents to a copy beside the file and links to it, so reading through the link
    // would still give a valid file and only the link can be the cause of the refusal.
    auto linkToCopy = [](const std::string& path) {
        std::filesystem::copy_file(path, path + ".elsewhere");
        std::filesystem::remove(path);
        ASSERT_EQ(symlink((path + ".elsewhere").c_str(), path.c_str()), 0);
    };
    // The store's own files are tested bit by bit: 0606 has write for others only, 0620 write for
    // group only. The secure file's 0640 has no write bit for either, so there the group's read
    // bit alone must be enough.
    const Case cases[] = {
        {"profile file writable by others", File("p.profile"), chmodTo(0606),
         "may be written by group or others (mode 0606)"},
        {"profile file writable by group", File("p.profile"), chmodTo(0620),
         "may be written by group or others"},
        {"lock file writable by others", File("p.lock"), chmodTo(0666),
         "may be written by group or others"},
        {"secure file readable by group", m_strSecure, chmodTo(0640),
         "may be read by other users (mode 0640)"},
        {"profile file a link", File("p.profile"), linkToCopy, "is a symbolic link"},
        {"secure file a link", m_strSecure, linkToCopy, "is a symbolic link"},
        {"lock file a link", File("p.lock"), linkToCopy, "is a symbolic link"},
    };
    // All cases share one store, so each must put its file back before the next begins; otherwise
    // a later refusal could name the earlier file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string before = mapitest::ReadFile(File("p.profile"));
        // Taken before the tampering, as FileMode follows links and would afterwards report the
        // changed mode or that of the link's target.
        mode_t mode = mapitest::FileMode(c.path);
        c.tamper(c.path);
        ExpectRefused(c.path, c.why);
        EXPECT_EQ(mapitest::ReadFile(File("p.profile")), before);  // nothing written
        // Undo, so the next case starts from a trusted store.
        if (std::filesystem::is_symlink(c.path)) {
            // The copy made by linkToCopy goes back under the real name, so the chmod below acts
            // on a regular file again.
            std::filesystem::remove(c.path);
            std::filesystem::rename(c.path + ".elsewhere", c.path);
        }
        ASSERT_EQ(chmod(c.path.c_str(), mode), 0);
        ProfileData data;
        // Checks the undoing itself. If it did not work, the ASSERT ends the test here instead of
        // letting the remaining cases be refused for this one's reason.
        ASSERT_EQ(m_store.Read("p", &data), StoreStatus::Ok) << ProfileStore::LastError();
    }
}

TEST_F(StoreTrustTest, FolderAndFilesOfAnotherUserAreRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    // Only one of the four paths belongs to the other user at a time, so the path named in the
    // message shows that each is checked for itself.
    for (const std::string& path : {m_strFolder, File("p.profile"), File("p.lock"), m_strSecure}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(chown(path.c_str(), kOtherUid, kOtherUid), 0);
        ExpectRefused(path, "is owned by uid 65534, not by this user (uid 0)");
        // Back to root, who ran SetUp and so owned the path before; the next round needs it that
        // way.
        ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    }
}

// A profile another user planted names a module to load; the logon must
// refuse the profile before the module is opened.
TEST_F(StoreTrustTest, PlantedProfileOfAnotherUserIsNotRead) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "writing a file as another user needs root (setpriv)";
    }
    // Replacing a file takes write permission on its folder, not on the file, so this is all the
    // other user needs to swap p.profile.
    ASSERT_EQ(chmod(m_strFolder.c_str(), 0777), 0);
    // Starting from the profile's real contents keeps the planted file readable as a profile,
    // which leaves its owner as the reason to refuse it.
    std::string planted = mapitest::ReadFile(File("p.profile"));
    planted += "\n[service 22222222222222222222222222222222]\nname=X\ndll=/tmp/x/evil.so\n";
    mapitest::WriteFile(m_dir / "planted", planted);
    // The other uid has to pass through the test folder and read the planted file, hence search
    // permission here and read permission on the next line.
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((m_dir / "planted").c_str(), 0644), 0);
    // The other user replaces the profile file in a folder anyone may write.
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups cp '" +
                          (m_dir / "planted") + "' '" + File("p.profile.theirs") + "' && " +
                          "mv -f '" + File("p.profile.theirs") + "' '" + File("p.profile") + "'";
    // The copy is made by the other user and so belongs to uid 65534, and the rename keeps that
    // owner. The commands are joined by &&, so a zero status means that both steps worked.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // A folder left at 0777 would be refused itself, and the message would then name the folder
    // instead of the profile file.
    ASSERT_EQ(chmod(m_strFolder.c_str(), 0700), 0);  // even once the folder is private again
    ExpectRefused(File("p.profile"), "is owned by uid 65534");
}

// Each of the three files replaced by a FIFO: the store refuses it at once
// instead of waiting for a writer while it holds the profile's lock.
TEST_F(StoreTrustTest, FifoInPlaceOfAFileIsRefusedWithoutWaiting) {
    for (const std::string& path : {m_strSecure, File("p.profile"), File("p.lock")}) {
        SCOPED_TRACE(path);
        std::string saved = path + ".saved";
        std::filesystem::rename(path, saved);
        // Owned by this user with mode 0600, so nothing but the file type is wrong with it.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        // The read runs in a child because opening a FIFO for reading normally blocks until a
        // writer comes; the parent stays free to count the time and end the child.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ProfileStore store(m_strFolder);
            ProfileData data;
            bool refused =
                store.Read("p", &data) == StoreStatus::AccessDenied &&
                ProfileStore::LastError().find("is not a regular file") != std::string::npos;
            // _exit skips destructors and exit handlers, so the child does not clean up or report
            // on behalf of the test it was copied from. The result travels back as the exit code.
            _exit(refused ? 0 : 1);
        }
        int status = 0;
        pid_t done = 0;
        // 500 rounds of 10 ms give the child about five seconds; waitpid with WNOHANG returns 0
        // for as long as it is still running.
        for (int wait = 0; wait < 500 && done == 0; ++wait) {
            done = waitpid(child, &status, WNOHANG);
            if (done == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (done == 0) {
            kill(child, SIGKILL);
            // Collects the killed child, so it does not linger as a zombie while the next path is
            // tested.
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the store waited on the FIFO";
        } else {
            // The exit code means something only after a normal exit, so a child that crashed
            // fails the first half.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // The FIFO makes way for the real file, which the next round's store needs in order to get
        // as far as its own FIFO.
        std::filesystem::remove(path);
        std::filesystem::rename(saved, path);
    }
}

TEST_F(StoreTrustTest, FixedTemporaryNamesPlantedAsLinksAreNeverWritten) {
    mapitest::WriteFile(m_dir / "important.txt", "keep me");
    // The names the store once wrote through, the next generation's, and the
    // name of a profile written before generations were kept.
    for (const char* name : {"p.secure.new", "p.profile.new", "p.3.secure", "p.secure"}) {
        // A name already taken by a real file is left alone, since symlink would fail on it.
        if (!std::filesystem::exists(File(name))) {
            ASSERT_EQ(symlink((m_dir / "important.txt").c_str(), File(name).c_str()), 0);
        }
    }
    // The write must succeed in spite of the planted names, not merely be refused: the store has
    // to get round them.
    ASSERT_EQ(m_store.Modify("p",
                             [](ProfileData& data) {
                                 data.sections[kSection][0x67F0] = Text(0x67F0001E, "new pw");
                                 return true;
                             }),
              StoreStatus::Ok)
        << ProfileStore::LastError();
    EXPECT_EQ(mapitest::ReadFile(m_dir / "important.txt"), "keep me");
    std::string secure = mapitest::SecureFileOf(m_strFolder, "p");
    struct stat st;
    // lstat looks at the name itself. SecureFileOf would also match a leftover "p.3.secure" link,
    // and this check would then fail; "p.secure" it passes over, because its 8 characters are not
    // more than 1 + 7.
    ASSERT_EQ(lstat(secure.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ProfileData data;
    ASSERT_EQ(m_store.Read("p", &data), StoreStatus::Ok);
    EXPECT_EQ(data.sections[kSection][0x67F0].strBytes, "new pw");
}

TEST(StoreNames, HostileNamesStayInsideTheFolderOrAreRefused) {
    TempDir dir;
    ProfileStore store(dir / "profiles");
    // Path climbing, an absolute path, shell characters, a NUL, a leading dot and a long name. The
    // NUL case passes its length, 3 + 1 + 4 = 8, as the string would otherwise end after "nul".
    const std::vector<std::string> names = {
        "../escaped",
        "a/../../b",
        "/etc/passwd",
        "quote\"'`$(x)",
        std::string("nul\0byte", 8),
        ".hidden",
        std::string(200, 'n'),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(store.Create(name), StoreStatus::Ok) << ProfileStore::LastError();
        ASSERT_EQ(store.Modify(name,
                               [&](ProfileData& data) {
                                   // The name doubles as the value, so the same bytes must survive
                                   // both as a profile name and as stored text.
                                   data.sections[kSection][0x67F0] = Text(0x67F0001E, name);
                                   return true;
                               }),
                  StoreStatus::Ok);
        ProfileData data;
        ASSERT_EQ(store.Read(name, &data), StoreStatus::Ok);
        EXPECT_EQ(data.strName, name);
        EXPECT_EQ(data.sections[kSection][0x67F0].strBytes, name);
    }
    // List must return the original names in byte order, not the names of their files:
    // "../escaped", ".hidden", "/etc/passwd", "a/../../b", the n's, the NUL name, then the quote.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(store.List(), sorted);
    // Nothing outside the folder: the test folder holds the store's folder only.
    std::vector<std::string> outside;
    // Had "../escaped" been used as a path below "profiles", its file would turn up here as a
    // second entry.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        outside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(outside, std::vector<std::string>{"profiles"});

    // Eighty slashes are refused although 200 letters passed above, so the limit applies to the
    // name as written for the file, where a slash takes more than one character.
    for (const std::string& name : {std::string(64 * 1024, 'x'), std::string(80, '/')}) {
        EXPECT_EQ(store.Create(name), StoreStatus::InvalidName);
        EXPECT_NE(ProfileStore::LastError().find("too long for a file name"), std::string::npos);
        ProfileData data;
        // Reading gives the same status as creating, so a caller can tell an impossible name from
        // a profile that does not exist.
        EXPECT_EQ(store.Read(name, &data), StoreStatus::InvalidName);
    }
}

}  // namespace
