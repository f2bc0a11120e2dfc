// Replacing a whole file so that a reader, a crash or a full disk never
// leaves it half written, and another user's link never redirects the write.
//
// ReplaceFile writes the new contents to a temporary file in the target's
// own folder, named "." + name + ".new-" + six random characters and created
// with O_EXCL (an existing name or a symbolic link is never opened or
// followed), flushes it to disk, gives it the permission bits of the file it
// replaces (or newFileMode when there is none), and renames it over the
// target; the folder is then synced so that the rename itself is durable.
// Every failure before the rename removes the temporary file and leaves the
// target as it was. The temporary file is locked (flock) while it is written,
// so that a later replacement can tell a file a killed writer left behind
// from one another process is still writing, and removes the former first.
//
// Every call goes through a FileSystem (files/filesystem.h), the real one
// unless a test passes its own. The functions keep no state: any thread may
// call them, for different targets at once; two writers of one target must
// agree on a lock of their own (the last rename wins otherwise).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "files/filesystem.h"

namespace files {

// Writes the new contents into the open temporary file `fd`. Returns false on
// failure, with *pError set to the reason or left empty (errno then says it).
// It may write through its own stream on a dup() of fd; it must not close fd.
using ContentWriter = std::function<bool(int fd, std::string* pError)>;

// Replaces strPath as described above. Returns true once the new file has
// been renamed over strPath; a failure to sync the folder after that is not
// reported (some file systems cannot; the new file is in place). Returns
// false with a short reason in *pError ("No space left on device", or the
// writer's text) when anything before the rename fails; strPath is then
// untouched and no temporary file is left.
[[nodiscard]] bool ReplaceFile(const std::string& strPath, mode_t newFileMode,
                               const ContentWriter& write, std::string* pError,
                               FileSystem& fileSystem = FileSystem::Default());

// ReplaceFile with a writer that writes `contents`.
[[nodiscard]] bool ReplaceFileContents(const std::string& strPath, std::string_view contents,
                                       mode_t newFileMode, std::string* pError,
                                       FileSystem& fileSystem = FileSystem::Default());

// The permission bits open(2) would give a new file: 0666 less the process's
// umask, read without changing it (umask(2) can only read by setting, which
// would let another thread create a file under the wrong mask); 0644 when
// the mask cannot be read.
mode_t NewFileMode();

// Removes the temporary files in strFolder that a replacement of a target
// for which isTarget(name) answers true left behind when it was killed:
// regular files of this user named as above that no writer holds locked.
// Failures are ignored: a file that stays is tried again next time.
void RemoveStaleTemporaries(const std::string& strFolder,
                            const std::function<bool(std::string_view name)>& isTarget);

}  // namespace files
