// A FileSystem that answers the real calls but fails one chosen call, for
// tests that fail every step of a write in turn. Steps() counts the calls
// made so far, so a run with no failure tells how many steps there are.
// FailCall picks the call instead by its name and ordinal from then on ("the
// second Rename from now").
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include "files/filesystem.h"

namespace filestest {

class FailingFileSystem final : public files::FileSystem {
public:
    // Fails the nFailAt-th call (counting from 1); 0 fails none.
    explicit FailingFileSystem(int nFailAt = 0) : m_nFailAt(nFailAt) {}

    int Steps() const { return m_nSteps; }
    void FailCall(std::string strCall, int nth) {
        m_nFailAt = 0;
        m_strFailCall = std::move(strCall);
        m_nFailNth = nth;
    }
    // The name of each call made, in order ("Write", "Rename", ...).
    const std::vector<std::string>& Calls() const { return m_calls; }

    int CreateTemporary(std::string* pPattern) override {
        return Fails("CreateTemporary", EACCES) ? -1 : Real().CreateTemporary(pPattern);
    }
    bool Write(int fd, const void* pData, std::size_t size) override {
        return !Fails("Write", ENOSPC) && Real().Write(fd, pData, size);
    }
    bool SyncFile(int fd) override { return !Fails("SyncFile", EIO) && Real().SyncFile(fd); }
    bool SetMode(int fd, mode_t mode) override {
        return !Fails("SetMode", EPERM) && Real().SetMode(fd, mode);
    }
    bool Close(int fd) override {
        // A failed close still releases the descriptor, as close(2) does.
        bool fail = Fails("Close", EIO);
        return Real().Close(fd) && !fail;
    }
    bool Rename(const std::string& strFrom, const std::string& strTo) override {
        return !Fails("Rename", EXDEV) && Real().Rename(strFrom, strTo);
    }
    bool Remove(const std::string& strPath) override {
        return !Fails("Remove", EBUSY) && Real().Remove(strPath);
    }
    bool SyncFolder(const std::string& strFolder) override {
        return !Fails("SyncFolder", EIO) && Real().SyncFolder(strFolder);
    }

private:
    static files::FileSystem& Real() { return files::FileSystem::Default(); }
    bool Fails(const char* pszCall, int cause) {
        m_calls.push_back(pszCall);
        bool fail = ++m_nSteps == m_nFailAt;
        if (m_strFailCall == pszCall && --m_nFailNth == 0) {
            fail = true;
        }
        if (!fail) {
            return false;
        }
        errno = cause;
        return true;
    }

    int m_nFailAt;
    int m_nSteps = 0;
    std::string m_strFailCall;
    int m_nFailNth = 0;
    std::vector<std::string> m_calls;
};

}  // namespace filestest
