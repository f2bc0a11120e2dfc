/*
 * Collects result text in one process-wide string, writes it to the standard output descriptor in
 * blocks, and formats tables and JSON lines. Print appends and calls Flush once 65536 bytes are
 * waiting. Nothing writes the remainder on its own, so a last Flush must come before the program
 * ends. PrintTable goes through Print, while JsonText only returns text for the caller to print.
 */
#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace mtab {
namespace {

std::string& Buffer() {
    static std::string buffer;
    return buffer;
}

void WriteAll(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // _Exit skips exit handlers and static destructors. EPIPE is seen here only when SIGPIPE
        // does not end the process first.
        if (n < 0 && errno == EPIPE) {
            std::_Exit(0);
        }
        if (n <= 0) {
            std::fprintf(stderr, "mtab: cannot write the output: %s\n", std::strerror(errno));
            std::_Exit(1);
        }
        // write may take only part of the text; the next round starts at the first unwritten byte.
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void Print(std::string_view text) {
    std::string& buffer = Buffer();
    buffer.append(text);
    if (buffer.size() >= 1 << 16) {
        Flush();
    }
}

void Flush() {
    std::string& buffer = Buffer();
    WriteAll(buffer);
    buffer.clear();
}

std::string JsonText(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PrintTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        if (widths.size() < row.size()) {
            widths.resize(row.size(), 0);
        }
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], fmt::detail::compute_width(fmt::string_view(row[i])));
        }
    }
    std::string line;
    for (const auto& row : rows) {
        line.clear();
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i + 1 < row.size()) {
                line += fmt::format("{:<{}}  ", row[i], widths[i]);
            } else {
                line += row[i];
            }
        }
        // An empty last cell would otherwise leave the padding of the column before it.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        line += '\n';
        Print(line);
    }
}

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

}  // namespace mtab
