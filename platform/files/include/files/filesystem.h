// The file-system calls a file replacement makes, behind one small
// interface, so that tests can fail any single step (a short write, a failed
// fsync, a rename that does not happen) and check what is left on disk.
//
// Each call returns true on success; on failure it returns false with errno
// set to the cause, as the system call would. Default() answers the real
// calls; it keeps no state and may be used from any thread. An instance a
// test derives is used by one thread unless it says otherwise.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace files {

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Creates a new file from *pPattern, whose name ends in "XXXXXX" (they are
    // replaced, as mkstemp does), with O_EXCL so that an existing name or a
    // symbolic link is never opened, mode 0600 and close-on-exec. Returns its
    // descriptor, or -1.
    [[nodiscard]] virtual int CreateTemporary(std::string* pPattern) = 0;
    // Writes all `size` bytes, retrying short writes.
    [[nodiscard]] virtual bool Write(int fd, const void* pData, std::size_t size) = 0;
    [[nodiscard]] virtual bool SyncFile(int fd) = 0;
    [[nodiscard]] virtual bool SetMode(int fd, mode_t mode) = 0;
    [[nodiscard]] virtual bool Close(int fd) = 0;
    [[nodiscard]] virtual bool Rename(const std::string& strFrom, const std::string& strTo) = 0;
    [[nodiscard]] virtual bool Remove(const std::string& strPath) = 0;
    // Makes the folder's entries (a rename into it) durable.
    [[nodiscard]] virtual bool SyncFolder(const std::string& strFolder) = 0;

    static FileSystem& Default();
};

}  // namespace files
