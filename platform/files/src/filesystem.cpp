/*
 * Carries out the steps of a file replacement with plain POSIX calls, turning their -1 into false
 * and leaving errno for the caller to read. Callers see only the interface and share one stateless
 * instance, built on the first call of Default().
 */
#include "files/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace files {
namespace {

class PosixFileSystem final : public FileSystem {
public:
    int CreateTemporary(std::string* pPattern) override {
        // mkostemp fills in the name in place without changing its length, so the caller finds the
        // real name in its own string.
        return mkostemp(pPattern->data(), O_CLOEXEC);
    }
    bool Write(int fd, const void* pData, std::size_t size) override {
        const char* at = static_cast<const char*>(pData);
        while (size > 0) {
            ssize_t written = write(fd, at, size);
            if (written < 0) {
                // An interrupted call wrote nothing, so the same range is tried again.
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            at += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }
    bool SyncFile(int fd) override { return fsync(fd) == 0; }
    bool SetMode(int fd, mode_t mode) override { return fchmod(fd, mode) == 0; }
    bool Close(int fd) override { return close(fd) == 0; }
    bool Rename(const std::string& strFrom, const std::string& strTo) override {
        return rename(strFrom.c_str(), strTo.c_str()) == 0;
    }
    bool Remove(const std::string& strPath) override { return unlink(strPath.c_str()) == 0; }
    bool SyncFolder(const std::string& strFolder) override {
        int fd = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        bool ok = fsync(fd) == 0;
        // close may overwrite errno, so the cause left by fsync is kept across it.
        int cause = errno;
        close(fd);
        errno = cause;
        return ok;
    }
};

}  // namespace

FileSystem& FileSystem::Default() {
    static PosixFileSystem fileSystem;
    return fileSystem;
}

}  // namespace files
