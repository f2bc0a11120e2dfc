// The one rule for comparing 8-bit strings without regard to case, and for
// upper-casing them. Strings are in the process locale's code page: UTF-8
// on these machines (also when the environment names no code page, as in
// the "C" locale), so "müller" matches "MÜLLER". A single-byte code page
// named by the environment (LC_ALL, LC_CTYPE, LANG) is folded byte by byte
// with that locale's rules. Bytes that are not valid UTF-8 compare as they
// are.
//
// Every function is safe across threads; the locale is read once.
#pragma once

#include <string>
#include <string_view>

namespace mapi {

// The case-folded form: two strings that differ only in case fold to the
// same bytes. For comparisons that repeat (a restriction over many rows),
// fold once and compare the folded forms.
std::string FoldCase(std::string_view text);
// The same into *pOut, whose storage is reused: folding one value after
// another into one string allocates only when a value is longer than any
// before it. text must not point into *pOut.
void FoldCaseInto(std::string_view text, std::string* pOut);

// The upper-case form, for display and keys.
std::string ToUpper(std::string_view text);

// Compares without regard to case: < 0, 0, > 0, ordering folded
// characters by code point.
int CompareIgnoreCase(std::string_view a, std::string_view b);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// True when needle occurs in haystack without regard to case (an empty
// needle always does).
bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle);

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

}  // namespace mapi
