/*
 * Cuts typed names and display names into upper-cased words and grades how well the two lists
 * agree. Both sides pass through SplitWords, so case and the amount of white space do not count,
 * and each list has at least one element, which lets FirstWord and MatchName read the first
 * without a test. MatchName walks both lists in step and, at the first difference, goes over to a
 * search in order.
 */
#include "NameMatch.h"

#include "Conventions.h"
#include "mapi/textfold.h"

namespace mtadbk {
namespace {

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view text, std::size_t maxWords) {
    text = CutText(text, kMatchTextLimit);
    std::vector<std::string> words;
    std::size_t at = 0;
    while (words.size() < maxWords) {
        while (at < text.size() && IsWhite(text[at])) {
            ++at;
        }
        if (at == text.size()) {
            break;
        }
        std::size_t end = at;
        while (end < text.size() && !IsWhite(text[end])) {
            ++end;
        }
        words.push_back(mapi::ToUpper(text.substr(at, end - at)));
        at = end;
    }
    if (words.empty()) {
        words.emplace_back();
    }
    return words;
}

std::string FirstWord(std::string_view text) {
    return SplitWords(text, 1).front();
}

// Typed "john smith" against "John Q Smith": JOHN anchors, SMITH differs from Q, the search finds
// SMITH at index 2, and the answer is partial.
MatchResult MatchName(std::string_view typed, std::string_view rowName) {
    const std::vector<std::string> t = SplitWords(typed);
    const std::vector<std::string> r = SplitWords(rowName, kMaxRowWords);
    std::size_t i = 0;  // next row word
    std::size_t k = 0;  // current typed word
    bool anchored = false;
    if (t[0] == r[0]) {
        anchored = true;
        i = 1;
        k = 1;
        for (;;) {
            if (k == t.size()) {
                return i == r.size() ? kExactMatch : kPartialMatch;
            }
            if (i == r.size()) {
                return kPartialMatch;
            }
            if (t[k] != r[i]) {
                break;
            }
            ++i;
            ++k;
        }
    }
    // Each typed word is sought only behind the last one found. A missing word is passed over with
    // i left in place, but if it is the last typed word there is no match: "john x" fails against
    // "John Smith".
    for (;;) {
        if (i == r.size()) {
            return kNoMatch;
        }
        std::size_t j = i;
        while (j < r.size() && r[j] != t[k]) {
            ++j;
        }
        if (j < r.size()) {
            i = j + 1;
            if (++k == t.size()) {
                return kPartialMatch;
            }
            if (i < r.size()) {
                continue;
            }
            // The row is used up while typed words remain; that still counts as partial if the
            // first words agreed.
            return anchored ? kPartialMatch : kNoMatch;
        }
        if (++k == t.size()) {
            return kNoMatch;
        }
    }
}

}  // namespace mtadbk
