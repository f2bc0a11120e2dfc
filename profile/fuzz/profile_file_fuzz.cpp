// libFuzzer target: the file path of the profile reader against its memory
// path. Each input is read from memory and, through a regular file, with a
// read buffer of 1 to 64 bytes (chosen from the input's bytes), so that
// every item of the format is split across buffer refills somewhere. Both
// reads must agree on success, the error and its offset, the bytes
// consumed, and the model rebuilt (compared by writing both again).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mtprof32/Archive.h"
#include "mtprof32/DataManager.h"

namespace {

struct Outcome {
    bool bLoaded = false;
    bool bClosed = false;
    ArchiveError error = ArchiveError::kNone;
    std::uint64_t ulErrorOffset = 0;
    std::uint64_t ulPosition = 0;
    std::vector<std::uint8_t> model;  // the model written again
};

std::vector<std::uint8_t> Store(CDataManager& model) {
    CArchive archive;
    if (!model.Serialize(archive) || !archive.Close()) {
        std::abort();
    }
    return archive.GetStoredBytes();
}

Outcome Read(CArchive& archive) {
    CDataManager model;
    Outcome outcome;
    outcome.bLoaded = model.Serialize(archive);
    outcome.error = archive.GetError();
    outcome.ulErrorOffset = archive.GetErrorOffset();
    outcome.ulPosition = archive.GetPosition();
    outcome.bClosed = archive.Close();
    outcome.model = Store(model);
    return outcome;
}

bool operator==(const Outcome& a, const Outcome& b) {
    return a.bLoaded == b.bLoaded && a.bClosed == b.bClosed && a.error == b.error &&
           a.ulErrorOffset == b.ulErrorOffset && a.ulPosition == b.ulPosition && a.model == b.model;
}

// One file for the whole run, rewritten for every input; unlinked at once,
// so nothing is left behind however the run ends.
std::FILE* TheFile() {
    static std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        std::abort();
    }
    return file;
}

std::size_t BufferSize(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 16777619u;
    }
    return 1 + hash % 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CArchive memory(data, size);
    const Outcome fromMemory = Read(memory);

    std::FILE* file = TheFile();
    std::rewind(file);
    if (ftruncate(fileno(file), 0) != 0 || (size > 0 && std::fwrite(data, 1, size, file) != size) ||
        std::fflush(file) != 0) {
        std::abort();
    }
    std::rewind(file);
    CArchive archive(file, CArchive::Mode::kLoad, BufferSize(data, size));
    const Outcome fromFile = Read(archive);

    if (!(fromMemory == fromFile)) {
        std::abort();
    }
    // A refused input leaves the model empty on both paths.
    if (!fromMemory.bLoaded) {
        CDataManager empty;
        if (fromMemory.model != Store(empty)) {
            std::abort();
        }
    }
    return 0;
}
