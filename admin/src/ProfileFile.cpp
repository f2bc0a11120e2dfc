/*
 * Connects the model's Serialize, which works in both directions, to files on disk through a
 * CArchive in store or load mode. Saving hands a callback to files::ReplaceFile, and the
 * callback's result tells whether the new contents are complete. Loading reads straight from the
 * file and empties the model if the read fails.
 */
#include "ProfileFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/replace.h"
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

}  // namespace

bool SaveProfileFile(const std::string& path, CDataManager& model, std::string& error) {
    auto serialize = [&](int fd, std::string* pError) {
        // The archive writes through a stream of its own on a copy of fd.
        const int copy = ::dup(fd);
        if (copy < 0) {
            return false;
        }
        FilePtr file(::fdopen(copy, "wb"));
        // fdopen takes over the descriptor only when it succeeds, so on failure the copy is closed
        // by hand.
        if (!file) {
            ::close(copy);
            return false;
        }
        CArchive archive(file.get(), CArchive::Mode::kStore, 4096);
        // Cleared so that an error code left by earlier work is not reported as the cause of this
        // failure.
        errno = 0;
        const bool serialized = model.Serialize(archive);
        const bool closed = archive.Close();
        if (!serialized || !closed) {
            // Kept now because the calls below, fclose among them, may change errno; it is
            // restored before returning.
            const int cause = errno;
            *pError = archive.GetErrorText();
            if (!pError->empty() && cause != 0) {
                *pError += " (" + ErrnoText(cause) + ")";
            }
            std::fclose(file.release());
            errno = cause;
            return false;
        }
        // fclose writes out what the stream still buffers, so a full disk may show only here.
        // release() keeps FilePtr from closing the stream again.
        return std::fclose(file.release()) == 0;
    };
    return files::ReplaceFile(path, files::NewFileMode(), serialize, &error);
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
        (void)archive.Close();  // a loading archive that read the model whole is sound
        return ProfileReadResult::kRead;
    }
    error = archive.GetErrorText();
    (void)archive.Close();  // the read has failed already
    model.CleanAllData();
    return ProfileReadResult::kInvalid;
}
