// Result-code texts and the calling thread's last failure.
#ifndef ENGINE_SRC_ERRORS_H_
#define ENGINE_SRC_ERRORS_H_

#include <string>
#include <string_view>

#include "engine/dbitypes.h"

namespace engine {

// Records `code` with the driver's or the engine's `detail` as the calling
// thread's last failure and returns `code`.
[[nodiscard]] DBIResult Fail(DBIResult code, std::string_view detail = {});

// The fixed text of a code ("" when the code is unknown).
const char* BaseText(DBIResult code);

// The full text of `code`: its fixed text, followed by the detail of the
// thread's last failure when that failure had this code.
std::string ErrorText(DBIResult code);

// Copies `text` into a buffer of `size` bytes, zero-terminated, cutting at
// a UTF-8 character boundary.
void CopyText(std::string_view text, char* buffer, std::size_t size);

}  // namespace engine

#endif  // ENGINE_SRC_ERRORS_H_
