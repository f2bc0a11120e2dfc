// A mail user as the exports see it: the values of its text properties,
// and the field names that the details pages give them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mtab {

// The values read from one mail user, by property tag; a property without
// a value is absent. The provider's "???" is no address and is dropped.
struct Person {
    std::map<std::uint32_t, std::string> values;

    // The value of tag, "" when absent.
    const std::string& Get(std::uint32_t ulTag) const;
};

// Every tag an export reads: PR_DISPLAY_NAME, PR_ADDRTYPE,
// PR_EMAIL_ADDRESS and the 38 mappable properties, each once.
const std::vector<std::uint32_t>& ExportTags();

// The length of the well-formed UTF-8 sequence starting at text[i], 0 when
// the bytes there are none.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i);
// True when text is well-formed UTF-8.
bool IsUtf8(const std::string& text);
// text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string ToUtf8(const std::string& text);

}  // namespace mtab
