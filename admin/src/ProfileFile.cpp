#include "ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string ErrnoText(int code) {
    return std::strerror(code);
}

// The folder part of `path` ("." when it has none) and its last component.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool SaveProfileFile(const std::string& path, CDataManager& model, std::string& error) {
    std::string folder, name;
    SplitPath(path, folder, name);
    if (name.empty()) {
        error = ErrnoText(path.empty() ? ENOENT : EISDIR);
        return false;
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        error = ErrnoText(EISDIR);
        return false;
    }

    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    // From here on every failure removes the temporary file.
    struct Remover {
        const std::string* path;
        ~Remover() {
            if (path)
                ::unlink(path->c_str());
        }
    } remover{&temporary};

    FilePtr file(::fdopen(fd, "wb"));
    if (!file) {
        error = ErrnoText(errno);
        ::close(fd);
        return false;
    }
    CArchive archive(file.get(), CArchive::Mode::kStore, 4096);
    errno = 0;
    const bool serialized = model.Serialize(archive);
    const bool closed = archive.Close();
    if (!serialized || !closed) {
        const int cause = errno;
        error = archive.GetErrorText();
        if (error.empty()) {
            error = ErrnoText(cause ? cause : EIO);
        } else if (cause != 0) {
            error += " (" + ErrnoText(cause) + ")";
        }
        return false;
    }
    if (std::fflush(file.get()) != 0 || ::fsync(fd) != 0) {
        error = ErrnoText(errno);
        return false;
    }
    if (::fchmod(fd, exists ? (existing.st_mode & 07777) : NewFileMode()) != 0) {
        error = ErrnoText(errno);
        return false;
    }
    if (std::fclose(file.release()) != 0) {
        error = ErrnoText(errno);
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = ErrnoText(errno);
        return false;
    }
    remover.path = nullptr;
    return true;
}

ProfileReadResult LoadProfileFile(const std::string& path, CDataManager& model,
                                  std::string& error) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = ErrnoText(errno);
        return ProfileReadResult::kCannotOpen;
    }
    CArchive archive(file.get(), CArchive::Mode::kLoad, 4096);
    if (model.Serialize(archive)) {
        archive.Close();
        return ProfileReadResult::kRead;
    }
    error = archive.GetErrorText();
    archive.Close();
    model.CleanAllData();
    return ProfileReadResult::kInvalid;
}
