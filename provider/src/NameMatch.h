// How typed names meet display names: word splitting and the word-by-word
// comparison of name resolution. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mtadbk {

// Longest text looked at, in bytes; a longer text is cut before the
// character that would cross it.
inline constexpr std::size_t kMatchTextLimit = 259;
// Words of a display name taken into account; later words are ignored.
inline constexpr std::size_t kMaxRowWords = 64;

// The upper-cased words of the first kMatchTextLimit bytes of text, split
// at white space (space, tab, line feed, vertical tab, form feed, carriage
// return); at most maxWords of them. A text without any word gives one
// empty word.
std::vector<std::string> SplitWords(std::string_view text, std::size_t maxWords = SIZE_MAX);

// The first word of SplitWords(text).
std::string FirstWord(std::string_view text);

enum MatchResult { kPartialMatch = 1, kNoMatch = 2, kExactMatch = 3 };

// Compares a typed name with a row's display name word by word: exact when
// both have the same words in the same order, partial when the typed words
// occur in the row's in order (the first word anchored, or all found after
// one another), no match otherwise.
MatchResult MatchName(std::string_view typed, std::string_view rowName);

}  // namespace mtadbk
