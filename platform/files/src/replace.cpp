#include "files/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace files {
namespace {

// A temporary file is "." + target + kMarker + six random characters (what
// mkstemp puts for "XXXXXX"); the marker keeps a user's own hidden file such
// as ".sales.mtp.backup" from ever being taken for one.
constexpr std::string_view kMarker = ".new-";
constexpr std::size_t kRandomLength = 6;

// The folder part of strPath ("." when it has none) and its last component.
void SplitPath(const std::string& strPath, std::string* pFolder, std::string* pName) {
    std::size_t slash = strPath.find_last_of('/');
    if (slash == std::string::npos) {
        *pFolder = ".";
        *pName = strPath;
    } else {
        *pFolder = slash == 0 ? "/" : strPath.substr(0, slash);
        *pName = strPath.substr(slash + 1);
    }
}

bool IsRandomPart(std::string_view text) {
    if (text.size() != kRandomLength) {
        return false;
    }
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// The target a temporary file's name belongs to, or empty when the name is
// not one of ours.
std::string_view TargetOf(std::string_view entry) {
    const std::size_t suffix = kMarker.size() + kRandomLength;
    if (entry.size() < suffix + 2 || entry[0] != '.' ||
        entry.substr(entry.size() - suffix, kMarker.size()) != kMarker ||
        !IsRandomPart(entry.substr(entry.size() - kRandomLength))) {
        return {};
    }
    return entry.substr(1, entry.size() - suffix - 1);
}

// Whether the file at path is ours and no writer holds it.
bool IsAbandoned(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    bool abandoned = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                     flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return abandoned;
}

std::string Reason(const std::string& text, int cause) {
    if (!text.empty()) {
        return text;
    }
    return std::strerror(cause ? cause : EIO);
}

// Creates and locks the temporary file. A concurrent sweep may remove the
// new name between its creation and the lock; such a file is made again.
int CreateLockedTemporary(FileSystem& fileSystem, const std::string& pattern,
                          std::string* pTemporary) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        *pTemporary = pattern;
        int fd = fileSystem.CreateTemporary(pTemporary);
        if (fd < 0) {
            return -1;
        }
        struct stat st;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) {
            return fd;
        }
        (void)fileSystem.Close(fd);  // the file is gone or taken; a new name follows
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

mode_t NewFileMode() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask & 07777;
}

void RemoveStaleTemporaries(const std::string& strFolder,
                            const std::function<bool(std::string_view name)>& isTarget) {
    DIR* dir = opendir(strFolder.c_str());
    if (!dir) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        std::string_view target = TargetOf(entry->d_name);
        if (target.empty() || !isTarget(target)) {
            continue;
        }
        std::string path = strFolder + "/" + entry->d_name;
        if (IsAbandoned(path)) {
            (void)unlink(path.c_str());  // a file that stays is tried again next time
        }
    }
    closedir(dir);
}

bool ReplaceFile(const std::string& strPath, mode_t newFileMode, const ContentWriter& write,
                 std::string* pError, FileSystem& fileSystem) {
    std::string folder, name, ignored;
    std::string& error = pError ? *pError : ignored;
    error.clear();
    SplitPath(strPath, &folder, &name);
    if (name.empty()) {
        error = std::strerror(strPath.empty() ? ENOENT : EISDIR);
        return false;
    }
    struct stat existing;
    mode_t mode = newFileMode;
    if (stat(strPath.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            error = std::strerror(EISDIR);
            return false;
        }
        mode = existing.st_mode & 07777;
    }
    RemoveStaleTemporaries(folder, [&](std::string_view target) { return target == name; });

    std::string temporary;
    int fd = CreateLockedTemporary(
        fileSystem, folder + "/." + name + std::string(kMarker) + "XXXXXX", &temporary);
    if (fd < 0) {
        error = Reason({}, errno);
        return false;
    }
    errno = 0;
    std::string writerError;
    bool ok = write(fd, &writerError);
    if (!ok) {
        error = Reason(writerError, errno);
    }
    if (ok && !(fileSystem.SyncFile(fd) && fileSystem.SetMode(fd, mode))) {
        ok = false;
        error = Reason({}, errno);
    }
    // Closing releases the lock; the rename follows at once.
    if (!fileSystem.Close(fd) && ok) {
        ok = false;
        error = Reason({}, errno);
    }
    if (ok && !fileSystem.Rename(temporary, strPath)) {
        ok = false;
        error = Reason({}, errno);
    }
    if (!ok) {
        int cause = errno;
        (void)fileSystem.Remove(temporary);  // a file that stays is removed by the next save
        errno = cause;
        return false;
    }
    (void)fileSystem.SyncFolder(folder);  // the new file is in place either way
    return true;
}

bool ReplaceFileContents(const std::string& strPath, std::string_view contents, mode_t newFileMode,
                         std::string* pError, FileSystem& fileSystem) {
    return ReplaceFile(
        strPath, newFileMode,
        [&](int fd, std::string*) {
            return fileSystem.Write(fd, contents.data(), contents.size());
        },
        pError, fileSystem);
}

}  // namespace files
