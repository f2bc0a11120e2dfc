// The shared temporary folder, and small file helpers of the session tests.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/testsupport.h"

namespace mapitest {

using TempDir = testsupport::TempDir;

// Binary mode keeps every byte, and a file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the file held before.
inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Follows links. A failed stat returns a value no real mode can equal, since the mask stops at
// 07777.
inline unsigned FileMode(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return 0xFFFFFFFFu;
    }
    return st.st_mode & 07777;
}

}  // namespace mapitest
