#include "files/inifile.h"

#include <ini.h>

#include <cerrno>

namespace files {
namespace {

struct LineReader {
    std::FILE* file = nullptr;
    int nLine = 0;
    int nRefused = 0;  // the line refused, 0 while none
    std::string strReason;
};

// libinih's reader: fills buffer with one line (its '\n' included when it
// fits) as fgets would, or answers null at the end of the file and at a
// line it must not see.
char* ReadLine(char* buffer, int size, void* stream) {
    auto* reader = static_cast<LineReader*>(stream);
    if (reader->nRefused || size < 2) {
        return nullptr;
    }
    int length = 0;
    int c = EOF;
    bool sawNul = false;
    while (length < size - 1 && (c = getc(reader->file)) != EOF) {
        sawNul = sawNul || c == '\0';
        buffer[length++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    if (length == 0) {
        return nullptr;
    }
    buffer[length] = '\0';
    ++reader->nLine;
    if (buffer[length - 1] != '\n' && length == size - 1) {
        // The buffer is full: the line fits only if it ends here.
        int next = getc(reader->file);
        if (next != EOF && next != '\n') {
            reader->nRefused = reader->nLine;
            reader->strReason = "line " + std::to_string(reader->nLine) + " is longer than " +
                                std::to_string(size - 1) + " bytes";
            return nullptr;
        }
    }
    if (sawNul) {
        reader->nRefused = reader->nLine;
        reader->strReason = "line " + std::to_string(reader->nLine) + " holds a NUL byte";
        return nullptr;
    }
    return buffer;
}

}  // namespace

int ParseIniFile(std::FILE* file, IniHandler handler, void* pUser, std::string* pReason) {
    if (pReason) {
        pReason->clear();
    }
    LineReader reader;
    reader.file = file;
    int result = ini_parse_stream(ReadLine, &reader, handler, pUser);
    if (std::ferror(file)) {
        return -1;
    }
    if (reader.nRefused && (result == 0 || result > reader.nRefused)) {
        if (pReason) {
            *pReason = reader.strReason;
        }
        return reader.nRefused;
    }
    return result;
}

}  // namespace files
