// Reading INI text with libinih, without its silent line splitting.
//
// libinih reads a line into a fixed buffer; the tail of a longer line is
// parsed as a line of its own, so text in a long value could become a key.
// ParseIniFile reads the lines itself and refuses a line that does not fit
// the buffer, or that holds a NUL byte (which would hide the rest of it),
// with its line number. Everything else is libinih's: sections, comments,
// continuation lines and the calls of the handler.
//
// Safe to call from any thread; the handler runs on the calling thread.
#pragma once

#include <cstdio>
#include <string>

namespace files {

// As libinih's handler: called per key; returns nonzero to go on, zero to
// mark the line as an error.
using IniHandler = int (*)(void* pUser, const char* pszSection, const char* pszName,
                           const char* pszValue);

// Parses `file` (open for reading; the caller closes it). Returns 0 when
// every line parsed, the number of the first line in error otherwise, -1
// when the file cannot be read, -2 when memory runs out. When the first error
// is a line too long or holding a NUL byte, *pReason (when given) says so
// ("line 7 is longer than 199 bytes"); it is left empty for a syntax error or
// a line the handler refused.
[[nodiscard]] int ParseIniFile(std::FILE* file, IniHandler handler, void* pUser,
                               std::string* pReason);

}  // namespace files
