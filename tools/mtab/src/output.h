// Standard output for results: buffered, and a reader that went away
// (`mtab list ... | head -1`) ends the program quietly with status 0.
// Other write errors end it with status 1 and one line on stderr.
//
// Also the text-table and JSON helpers the commands share. Not safe across
// threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mtab {

// Appends to standard output (flushed in large blocks and at Flush).
void Print(std::string_view text);
// Writes what is buffered; see the header comment for errors.
void Flush();

// A JSON value as one line of text. Bytes that are not UTF-8 are replaced
// with U+FFFD, never thrown about.
std::string JsonText(const nlohmann::json& value);

// Prints rows as a table whose columns are padded to the widest cell by
// display width; the last column is not padded.
void PrintTable(const std::vector<std::vector<std::string>>& rows);

// True when fd is a terminal.
bool IsTerminal(int fd);

}  // namespace mtab
