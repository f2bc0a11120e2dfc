// Reading and writing a whole profile file for the administrator.
//
// A save never damages the file it replaces: the new contents are written to
// a temporary file in the same folder, flushed to disk and then renamed over
// the old name (files::ReplaceFile), so a failure at any point leaves the
// previous file as it was, and a save removes the temporary files that an
// earlier save, killed part-way, left beside it. A read that fails part-way leaves the model empty
// rather than half filled.
#pragma once

#include <string>

class CDataManager;

// Writes `model` to `path` as described above. Returns true on success. On
// failure returns false, removes the temporary file, leaves any existing
// file at `path` untouched and puts a short English reason into `error`
// ("No such file or directory", "the disk is full", ...). An existing file
// keeps its permission bits; a new one gets the usual ones for the umask.
[[nodiscard]] bool SaveProfileFile(const std::string& path, CDataManager& model,
                                   std::string& error);

enum class [[nodiscard]] ProfileReadResult{
    kRead,        // the whole profile was read into the model
    kCannotOpen,  // the file could not be opened for reading; nothing was read
    kInvalid,     // the file opened but is not a profile; the model is empty
};

// Reads the profile at `path` into `model`, which the caller has emptied.
// On kInvalid and kCannotOpen `error` holds the reason and the model holds
// nothing of the file.
ProfileReadResult LoadProfileFile(const std::string& path, CDataManager& model, std::string& error);
