/*
 * Keeps profiles as files in one private folder: a main file with the ordinary data and, when
 * there are secure properties, a second file named by the generation number that the main file
 * records. Modify takes the profile's exclusive file lock, reads both files, lets a callback edit
 * the data and writes the secure file under the next generation before it replaces the main file,
 * which commits the pair. Read takes the same lock shared. Create, Delete, Read and Modify run
 * their bodies in GuardStore, which turns exceptions into a status. The text of a failure is kept
 * per thread for LastError.
 */
#include "mapi/profilestore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files/filesystem.h"
#include "files/replace.h"
#include "profileformat.h"

namespace mapi {
namespace {

// One string per thread, so a failure on one thread doesn't overwrite the message another is about
// to read.
thread_local std::string t_strLastError;

// Hands the status back so that a check can record its message and return in one statement.
StoreStatus Fail(StoreStatus status, const std::string& message) {
    t_strLastError = message;
    return status;
}

// Reads errno, so it has to run before a cleanup call such as close can change it.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " '" + path + "': " + std::strerror(errno);
}

std::string OctalMode(mode_t mode) {
    char buffer[8];
    // The mask drops the file type bits: a folder's 040775 prints as "0775". Four digits and the
    // NUL fit the buffer.
    std::snprintf(buffer, sizeof buffer, "%04o", static_cast<unsigned>(mode & 07777));
    return buffer;
}

// The longest file name the store makes for an encoded name of n bytes:
// "." + n + "." + 20 digits + ".secure" + ".new-XXXXXX" (a temporary file).
constexpr std::size_t kLongestSuffix = 1 + 1 + 20 + 7 + 11;

// The folder must be ours alone: a folder others can write lets them put
// their own profile, with their own module to load, in place of ours.
StoreStatus CheckFolder(std::string dir) {
    // Stops at one character so that "/" itself survives; "/a/p//" becomes "/a/p".
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();  // lstat follows "link/"
    }
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return Fail(StoreStatus::NotFound, SystemError("no profile folder", dir));
        }
        return Fail(StoreStatus::IoError, SystemError("cannot use profile folder", dir));
    }
    if (S_ISLNK(st.st_mode)) {
        return Fail(StoreStatus::AccessDenied,
                    "profile folder '" + dir + "' is a symbolic link; it must be a real folder");
    }
    if (!S_ISDIR(st.st_mode)) {
        return Fail(StoreStatus::AccessDenied, "profile folder '" + dir + "' is not a folder");
    }
    // Compares the effective uid, the one the kernel uses to decide file access.
    if (st.st_uid != geteuid()) {
        return Fail(StoreStatus::AccessDenied,
                    "profile folder '" + dir + "' is owned by uid " + std::to_string(st.st_uid) +
                        ", not by this user (uid " + std::to_string(geteuid()) + ")");
    }
    // 022 is the write bit of group and of others: 0755 passes, while 0775 leaves 020 and is
    // refused. Reading by others is let through here; the secure file has its own stricter test in
    // OpenStoreFile.
    if (st.st_mode & 022) {
        return Fail(StoreStatus::AccessDenied,
                    "profile folder '" + dir + "' may be written by group or others (mode " +
                        OctalMode(st.st_mode) + "); only its owner may write it");
    }
    return StoreStatus::Ok;
}

// Chooses the wording of messages and, for Secure, the stricter mode test and the secure mode of
// the parser.
enum class FileKind { Profile, Lock, Secure };

const char* KindName(FileKind kind) {
    switch (kind) {
        case FileKind::Profile:
            return "profile file";
        case FileKind::Lock:
            return "profile lock file";
        case FileKind::Secure:
            return "secure profile file";
    }
    return "file";
}

// Opens one of the store's files without following a link or waiting on a
// FIFO, and checks that it is a regular file of ours that no one else can
// change (nor read, for the secure file). NotFound when it does not exist;
// on Ok *pFd is the open file.
StoreStatus OpenStoreFile(const std::string& path, int flags, FileKind kind, int* pFd) {
    *pFd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    const std::string what = std::string(KindName(kind)) + " '" + path + "'";
    if (*pFd < 0) {
        // No message is recorded here because callers judge a missing file differently: ReadFiles
        // accepts a missing secure file but not a missing profile file, and FileLock turns it into
        // IoError.
        if (errno == ENOENT) {
            return StoreStatus::NotFound;
        }
        // With O_NOFOLLOW, open reports a symbolic link in the last path component as ELOOP.
        if (errno == ELOOP) {
            return Fail(StoreStatus::AccessDenied, what +
                                                       " is a symbolic link; it must be a "
                                                       "regular file of this user");
        }
        return Fail(StoreStatus::IoError,
                    SystemError(std::string("cannot open ") + KindName(kind), path));
    }
    // Examines the open descriptor rather than the path, so the checks hold for the very file that
    // will be read, even if the path is replaced meanwhile.
    struct stat st;
    std::string why;
    if (fstat(*pFd, &st) != 0) {
        why = std::string("cannot be examined: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
    } else if (st.st_uid != geteuid()) {
        why = "is owned by uid " + std::to_string(st.st_uid) + ", not by this user (uid " +
              std::to_string(geteuid()) + ")";
    } else if (kind == FileKind::Secure && (st.st_mode & 077)) {
        // Mode 0640 leaves 040 under the mask 077 and ends here, though the same mode is accepted
        // for a profile or lock file, where just the write bits count.
        why = "may be read by other users (mode " + OctalMode(st.st_mode) +
              "); it must be a regular file of mode 0600";
    } else if (st.st_mode & 022) {
        why = "may be written by group or others (mode " + OctalMode(st.st_mode) +
              "); only its owner may write it";
    }
    if (why.empty()) {
        return StoreStatus::Ok;
    }
    // The descriptor passes to the caller on Ok alone; on a refusal it is closed here and *pFd is
    // reset to -1.
    close(*pFd);
    *pFd = -1;
    return Fail(StoreStatus::AccessDenied, what + " " + why);
}

// Holds a flock on the profile's lock file for its lifetime.
class FileLock {
public:
    // Creates the lock file if needed and blocks until the lock is granted. A failure shows in
    // Status() alone, so callers must test it before they touch the profile.
    FileLock(const std::string& path, int operation) {
        m_status = OpenStoreFile(path, O_RDWR | O_CREAT, FileKind::Lock, &m_fd);
        if (m_status != StoreStatus::Ok) {
            if (m_status == StoreStatus::NotFound) {  // the folder went away
                m_status = Fail(StoreStatus::IoError, SystemError("cannot open lock file", path));
            }
            return;
        }
        // A signal can interrupt the wait, which is no failure; the loop then asks for the lock
        // again.
        while (flock(m_fd, operation) != 0) {
            if (errno == EINTR) {
                continue;
            }
            m_status = Fail(StoreStatus::IoError, SystemError("cannot lock", path));
            close(m_fd);
            m_fd = -1;
            return;
        }
    }
    ~FileLock() {
        if (m_fd >= 0) {
            close(m_fd);  // closing releases the flock
        }
    }
    // A copy would close the same descriptor a second time and could release the lock early.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Ok when the lock is held; otherwise the failure, already recorded.
    StoreStatus Status() const { return m_status; }

private:
    // Stays -1 unless the lock is held, which tells the destructor whether there is something to
    // close.
    int m_fd = -1;
    StoreStatus m_status = StoreStatus::IoError;
};

// Parses the open file fd (which it closes) into *pData.
StoreStatus ParseOpenFile(int fd, const std::string& path, FileKind kind, ProfileData* pData,
                          std::uint64_t* pGeneration) {
    // Once fdopen succeeds the stream owns fd, and fclose closes both; if it fails, fd is still
    // ours to close.
    std::FILE* file = fdopen(fd, "r");
    if (!file) {
        // The message is built before close, which may overwrite errno.
        std::string message = SystemError(std::string("cannot read ") + KindName(kind), path);
        close(fd);
        return Fail(StoreStatus::IoError, message);
    }
    std::string why;
    StoreStatus status = ParseStoreFile(file, kind == FileKind::Secure, pData, pGeneration, &why);
    std::fclose(file);
    if (status != StoreStatus::Ok) {
        return Fail(status, std::string(KindName(kind)) + " '" + path + "' " + why);
    }
    return StoreStatus::Ok;
}

// Creates the missing folders from the top down: "/a/b" tries "/a", then "/a/b". The search starts
// at at + 1 to step over a leading slash. An empty dir makes nothing and returns Ok, and
// CheckFolder then reports it as missing.
StoreStatus EnsureDirectory(const std::string& dir) {
    std::string path;
    std::size_t at = 0;
    while (at != std::string::npos) {
        at = dir.find('/', at + 1);
        path = dir.substr(0, at);
        if (path.empty()) {
            continue;
        }
        // EEXIST also covers something that is not a folder, so Create calls CheckFolder
        // afterwards. New folders get at most mode 0700; existing ones keep theirs.
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            return Fail(StoreStatus::IoError, SystemError("cannot create directory", path));
        }
    }
    return StoreStatus::Ok;
}

StoreStatus CheckName(const std::string& strName) {
    if (strName.empty()) {
        return Fail(StoreStatus::InvalidName, "a profile needs a name");
    }
    // Measures the encoded name, where a byte outside the plain set takes three. The suffix
    // allowance is 40, so with a NAME_MAX of 255 the encoded name may have 215 bytes: 71 such
    // bytes (213) fit, 72 (216) do not.
    if (EncodeFileName(strName).size() + kLongestSuffix > NAME_MAX) {
        return Fail(StoreStatus::InvalidName, "profile name of " + std::to_string(strName.size()) +
                                                  " bytes is too long for a file name");
    }
    return StoreStatus::Ok;
}

// The checks before any use of an existing profile: its name, then the
// folder (a missing folder holds no profile).
StoreStatus CheckProfile(const std::string& dir, const std::string& strName) {
    // The name is tested first because the later steps build paths from it.
    if (StoreStatus status = CheckName(strName); status != StoreStatus::Ok) {
        return status;
    }
    StoreStatus status = CheckFolder(dir);
    if (status == StoreStatus::NotFound) {
        return Fail(StoreStatus::NotFound, "no profile '" + strName + "'");
    }
    return status;
}

// The generation in a secure file's name "<name>.<G>.secure", when it is one.
bool SecureGeneration(const std::string& file, const std::string& prefix,
                      std::uint64_t* pGeneration) {
    const std::string suffix = ".secure";
    // Demands at least one character between prefix and suffix, which also keeps the length
    // computed below from wrapping. With prefix "work.", "work.12.secure" yields "12", while
    // "work.secure" is rejected here and matched by RemoveLeftovers itself.
    if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix)) {
        return false;
    }
    std::string digits = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    // The largest 64-bit value, 18446744073709551615, has 20 digits. Testing the characters first
    // matters because strtoull would accept a sign or leading blanks.
    if (digits.empty() || digits.size() > 20 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    *pGeneration = std::strtoull(digits.c_str(), nullptr, 10);
    return true;
}

// Given to RemoveLeftovers when no secure file is to be kept. Generations start at 1 and grow by
// one per write, so ordinary numbering stays far below this value.
constexpr std::uint64_t kNoGeneration = ~std::uint64_t{0};

// Turns an escaping exception into a failure of the store; a success clears
// the last error.
template <class Body>
StoreStatus GuardStore(Body&& body) noexcept {
    // Two levels are needed because Fail builds strings and may itself throw when memory is short.
    // The outer handler then returns the bare status, since an exception leaving this noexcept
    // function would end the process.
    try {
        try {
            StoreStatus status = body();
            if (status == StoreStatus::Ok) {
                t_strLastError.clear();
            }
            return status;
        } catch (const std::bad_alloc&) {
            return Fail(StoreStatus::IoError, "out of memory");
        } catch (...) {
            return Fail(StoreStatus::IoError, "unexpected failure");
        }
    } catch (...) {
        return StoreStatus::IoError;
    }
}

}  // namespace

// Linear search for the first match, or null. The pointer leads into the vector, so adding or
// removing services may invalidate it.
const ServiceRecord* ProfileData::FindService(const std::string& uid) const {
    for (const ServiceRecord& service : services) {
        if (service.uid == uid) {
            return &service;
        }
    }
    return nullptr;
}

// As with FindService, the result is null when nothing matches and lasts until the providers
// vector changes.
const ProviderRecord* ProfileData::FindProvider(const std::string& uid) const {
    for (const ProviderRecord& provider : providers) {
        if (provider.uid == uid) {
            return &provider;
        }
    }
    return nullptr;
}

// Touches no files; the folder is made by Create. A null pFileSystem selects the default one, and
// a given one must stay valid while the store is used, since just the pointer is kept.
ProfileStore::ProfileStore(std::string strDirectory, files::FileSystem* pFileSystem)
    : m_strDirectory(std::move(strDirectory)),
      m_pFileSystem(pFileSystem ? pFileSystem : &files::FileSystem::Default()) {}

// Refers to the calling thread's own string, which its next store call may change or clear, so
// copy the text to keep it.
const std::string& ProfileStore::LastError() {
    return t_strLastError;
}

// A variable that is set but empty counts as unset. Without HOME the result is relative to the
// current working directory.
std::string ProfileStore::DefaultDirectory() {
    if (const char* path = std::getenv("MT_MAPI_PROFILES"); path && *path) {
        return path;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        return std::string(config) + "/marrowby/mapi/profiles";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/marrowby/mapi/profiles";
}

// Encoding the name keeps the path inside the folder: "a/b" becomes "a%2Fb" and ".." becomes
// "%2E%2E". The suffix must bring its own dot.
std::string ProfileStore::PathOf(const std::string& strName, const char* suffix) const {
    return m_strDirectory + "/" + EncodeFileName(strName) + suffix;
}

std::string ProfileStore::SecurePathOf(const std::string& strName, std::uint64_t generation) const {
    // Generation 0 means the profile file records none; its secure file has no number in its name.
    // For "work", 0 gives "work.secure" and 7 gives "work.7.secure".
    if (generation == 0) {
        return PathOf(strName, ".secure");
    }
    return PathOf(strName, ("." + std::to_string(generation) + ".secure").c_str());
}

// Tells just whether the path can be examined: kind, owner and mode are left to OpenStoreFile, and
// a stat failure of whatever cause counts as absent.
bool ProfileStore::Exists(const std::string& strName) const {
    struct stat st;
    return !strName.empty() && stat(PathOf(strName, ".profile").c_str(), &st) == 0;
}

// The caller must hold the profile's lock, or a writer could replace the pair between the two
// opens.
StoreStatus ProfileStore::ReadFiles(const std::string& strName, ProfileData* pData,
                                    std::uint64_t* pGeneration) const {
    const std::string mainPath = PathOf(strName, ".profile");
    int fd = -1;
    StoreStatus status = OpenStoreFile(mainPath, O_RDONLY, FileKind::Profile, &fd);
    if (status == StoreStatus::NotFound) {
        return Fail(StoreStatus::NotFound, "no profile file '" + mainPath + "'");
    }
    if (status != StoreStatus::Ok) {
        return status;
    }
    // Filled locally and moved out at the end, so a failure in either file leaves the caller's
    // data as it was.
    ProfileData data;
    std::uint64_t generation = 0;
    status = ParseOpenFile(fd, mainPath, FileKind::Profile, &data, &generation);
    if (status != StoreStatus::Ok) {
        return status;
    }

    // The profile file has to be parsed first, since its generation gives the secure file's name.
    const std::string securePath = SecurePathOf(strName, generation);
    status = OpenStoreFile(securePath, O_RDONLY, FileKind::Secure, &fd);
    if (status == StoreStatus::Ok) {
        status = ParseOpenFile(fd, securePath, FileKind::Secure, &data, nullptr);
    }
    // A missing secure file is normal: WriteFiles makes none when the profile has no secure
    // properties.
    if (status != StoreStatus::Ok && status != StoreStatus::NotFound) {
        return status;
    }
    *pData = std::move(data);
    *pGeneration = generation;
    return StoreStatus::Ok;
}

// Needs the exclusive lock, because without it this could delete the secure file another writer
// has just written and not yet committed.
void ProfileStore::RemoveLeftovers(const std::string& strName, std::uint64_t keepGeneration) const {
    const std::string prefix = EncodeFileName(strName) + ".";
    // Encoded names hold no '.', so "<name>." begins this profile's files only.
    files::RemoveStaleTemporaries(m_strDirectory, [&](std::string_view target) {
        return target.substr(0, prefix.size()) == prefix;
    });
    // Cleaning up is best effort; a folder that can't be listed does not fail the operation.
    DIR* dir = opendir(m_strDirectory.c_str());
    if (!dir) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        std::string file = entry->d_name;
        std::uint64_t generation = 0;
        // The plain "<name>.secure" leaves generation at 0, matching SecurePathOf. With
        // keepGeneration 3, "work.secure" and "work.4.secure" go, "work.3.secure" stays, and
        // "work.profile" and "work.lock" are not matched.
        bool secure = file == prefix + "secure" || SecureGeneration(file, prefix, &generation);
        if (secure && generation != keepGeneration) {
            (void)m_pFileSystem->Remove(m_strDirectory + "/" + file);  // tried again next time
        }
    }
    closedir(dir);
}

// The caller must hold the exclusive lock and pass the generation it has just read, as that secure
// file has to survive until the commit.
StoreStatus ProfileStore::WriteFiles(const std::string& strName, const ProfileData& data,
                                     std::uint64_t generation) {
    // Must come before the write: if a killed write left "work.5.secure" and generation 5 now has
    // no secure properties, no new file would replace it and ReadFiles would take the old one as
    // current.
    RemoveLeftovers(strName, generation);
    // A fresh number leaves the old pair intact until the commit. From generation 4,
    // "work.5.secure" is written, then the profile file naming 5, then "work.4.secure" is removed;
    // a stop before the second step leaves 4 in force.
    const std::uint64_t next = generation + 1;
    const std::string securePath = SecurePathOf(strName, next);
    const std::string mainPath = PathOf(strName, ".profile");
    const bool secure = HasSecureProps(data);
    std::string error;
    if (secure &&
        !files::ReplaceFileContents(securePath, FormatSecure(data), 0600, &error, *m_pFileSystem)) {
        return Fail(StoreStatus::IoError, "cannot write '" + securePath + "': " + error);
    }
    if (!files::ReplaceFileContents(mainPath, FormatProfile(data, next), 0600, &error,
                                    *m_pFileSystem)) {
        if (secure) {
            (void)m_pFileSystem->Remove(securePath);  // unnamed by any profile file; swept later
        }
        return Fail(StoreStatus::IoError, "cannot write '" + mainPath + "': " + error);
    }
    // Committed. The previous secure file is no longer named; one that stays
    // is removed by the next write.
    (void)m_pFileSystem->Remove(SecurePathOf(strName, generation));
    return StoreStatus::Ok;
}

StoreStatus ProfileStore::Create(const std::string& strName) {
    return GuardStore([&]() -> StoreStatus {
        // Checking the name first avoids making folders for a name that will be refused.
        if (StoreStatus status = CheckName(strName); status != StoreStatus::Ok) {
            return status;
        }
        if (StoreStatus status = EnsureDirectory(m_strDirectory); status != StoreStatus::Ok) {
            return status;
        }
        if (StoreStatus status = CheckFolder(m_strDirectory); status != StoreStatus::Ok) {
            return status;
        }
        FileLock lock(PathOf(strName, ".lock"), LOCK_EX);
        if (lock.Status() != StoreStatus::Ok) {
            return lock.Status();
        }
        // Tested under the exclusive lock, so two processes creating the same name can't both find
        // it free.
        if (Exists(strName)) {
            return Fail(StoreStatus::Exists, "profile '" + strName + "' exists");
        }
        ProfileData data;
        data.strName = strName;
        // The new profile starts at generation 1, so a "<name>.1.secure" left by an earlier
        // profile of this name would otherwise be read as its own.
        RemoveLeftovers(strName, kNoGeneration);
        std::string error;
        const std::string mainPath = PathOf(strName, ".profile");
        if (!files::ReplaceFileContents(mainPath, FormatProfile(data, 1), 0600, &error,
                                        *m_pFileSystem)) {
            return Fail(StoreStatus::IoError, "cannot write '" + mainPath + "': " + error);
        }
        return StoreStatus::Ok;
    });
}

StoreStatus ProfileStore::Delete(const std::string& strName) {
    return GuardStore([&]() -> StoreStatus {
        if (StoreStatus status = CheckProfile(m_strDirectory, strName); status != StoreStatus::Ok) {
            return status;
        }
        FileLock lock(PathOf(strName, ".lock"), LOCK_EX);
        if (lock.Status() != StoreStatus::Ok) {
            return lock.Status();
        }
        std::string mainPath = PathOf(strName, ".profile");
        // The profile file goes first because it is what makes the profile exist. If the process
        // stops right after, the secure files are named by nothing and a later Create or Delete
        // sweeps them.
        if (unlink(mainPath.c_str()) != 0) {
            if (errno == ENOENT) {
                RemoveLeftovers(strName, kNoGeneration);  // of a create that was killed
                return Fail(StoreStatus::NotFound, "no profile '" + strName + "'");
            }
            return Fail(StoreStatus::IoError, SystemError("cannot delete", mainPath));
        }
        RemoveLeftovers(strName, kNoGeneration);
        // The lock file stays: another process may be waiting on it, and a new
        // file would let the next writer lock a different one.
        return StoreStatus::Ok;
    });
}

// Works from file names alone, without locks or opening the files, so a listed profile may still
// fail to read. An unusable folder gives an empty list, with the cause in LastError.
std::vector<std::string> ProfileStore::List() const {
    std::vector<std::string> names;
    if (CheckFolder(m_strDirectory) != StoreStatus::Ok) {
        return names;
    }
    DIR* dir = opendir(m_strDirectory.c_str());
    if (!dir) {
        return names;
    }
    const std::string suffix = ".profile";
    while (dirent* entry = readdir(dir)) {
        std::string file = entry->d_name;
        // The size test also skips a file called just ".profile", which would decode to an empty
        // name.
        if (file.size() <= suffix.size() ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        std::string name;
        // Files whose stem is not an encoded name are passed over: "a%2Fb.profile" lists as "a/b",
        // while "my file.profile" is skipped for its blank.
        if (DecodeFileName(file.substr(0, file.size() - suffix.size()), &name)) {
            names.push_back(name);
        }
    }
    closedir(dir);
    // readdir promises no order; sorting by bytes makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

StoreStatus ProfileStore::Read(const std::string& strName, ProfileData* pData) const {
    return GuardStore([&]() -> StoreStatus {
        if (StoreStatus status = CheckProfile(m_strDirectory, strName); status != StoreStatus::Ok) {
            return status;
        }
        // Asked before locking because FileLock creates its file, and a mistyped name would leave
        // a lock file behind. If the profile is deleted before the lock is granted, ReadFiles
        // reports NotFound.
        if (!Exists(strName)) {
            return Fail(StoreStatus::NotFound, "no profile '" + strName + "'");
        }
        // Shared, so readers don't hold each other up, while a writer has to wait until the pair
        // has been read.
        FileLock lock(PathOf(strName, ".lock"), LOCK_SH);
        if (lock.Status() != StoreStatus::Ok) {
            return lock.Status();
        }
        std::uint64_t generation = 0;
        return ReadFiles(strName, pData, &generation);
    });
}

StoreStatus ProfileStore::Modify(const std::string& strName,
                                 const std::function<bool(ProfileData&)>& edit) {
    return GuardStore([&]() -> StoreStatus {
        if (StoreStatus status = CheckProfile(m_strDirectory, strName); status != StoreStatus::Ok) {
            return status;
        }
        if (!Exists(strName)) {
            return Fail(StoreStatus::NotFound, "no profile '" + strName + "'");
        }
        // Taken before the read and held through the write, so that no other Modify can slip in
        // between and have its changes overwritten.
        FileLock lock(PathOf(strName, ".lock"), LOCK_EX);
        if (lock.Status() != StoreStatus::Ok) {
            return lock.Status();
        }
        ProfileData data;
        std::uint64_t generation = 0;
        if (StoreStatus status = ReadFiles(strName, &data, &generation);
            status != StoreStatus::Ok) {
            return status;
        }
        // The callback runs with the exclusive lock held and must not call Create, Delete, Read or
        // Modify for the same profile: they would open the lock file anew and wait on this lock
        // forever. Returning false drops the edits and still yields Ok. An exception from it
        // becomes IoError, with nothing written yet.
        if (!edit(data)) {
            return StoreStatus::Ok;
        }
        // Overrides whatever the file or the callback put there, so the stored name agrees with
        // the file name.
        data.strName = strName;
        return WriteFiles(strName, data, generation);
    });
}

}  // namespace mapi
