/*
 * Cuts the text at the selection, trims the two pieces and joins them around the token, working on
 * copies and keeping no state between calls.
 */
#include "TokenInsertion.h"

#include <algorithm>

std::string TrimWhiteSpace(const std::string& text) {
    constexpr const char* kWhiteSpace = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

TokenInsertion InsertTokenText(const std::string& text, std::size_t selStart, std::size_t selEnd,
                               const std::string& token, char separator) {
    selStart = std::min(selStart, text.size());
    selEnd = std::min(selEnd, text.size());
    if (selEnd < selStart) {
        std::swap(selStart, selEnd);
    }

    std::string before = text.substr(0, selStart);
    std::string after = text.substr(selEnd);
    if (!before.empty()) {
        before = TrimWhiteSpace(before);
        // A side of white space alone trims to nothing yet still gets its separator, and the
        // emptiness test keeps back() off an empty string.
        if (before.empty() || before.back() != separator) {
            before.push_back(separator);
        }
    }
    if (!after.empty()) {
        after = TrimWhiteSpace(after);
        if (after.empty() || after.front() != separator) {
            after.insert(after.begin(), separator);
        }
    }
    TokenInsertion result;
    // The 1 steps over the separator that starts `after`: token "=" at 1 in "a=b" with a blank
    // gives 2 + 1 + 1 = 4.
    result.nCaret = before.size() + token.size() + (after.empty() ? 0 : 1);
    result.strText = before + token + after;
    return result;
}
