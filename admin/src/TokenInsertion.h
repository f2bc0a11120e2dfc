// The text side of inserting a token into an SQL expression box: what the
// box holds and where its caret stands after the token has replaced the
// selection. CAdminApp::InsertToken applies the result to the edit control.
#pragma once

#include <cstddef>
#include <string>

struct TokenInsertion {
    std::string strText;  // the box's new text
    std::size_t nCaret;   // caret position in strText, an empty selection
};

// `text` without white space (blank, tab, line feed, vertical tab, form
// feed, carriage return) at either end.
std::string TrimWhiteSpace(const std::string& text);

// Replaces text[selStart, selEnd) by `token`. The text before the selection
// and the text after it are each stripped of white space at both ends (so a
// run of white space or line breaks next to the insertion point shrinks to
// nothing, and so does white space at the very ends of the expression); a
// non-empty side then gets `separator` next to the token unless it already
// ends (before) or starts (after) with it. The caret stands behind the
// token, and behind the separator that follows it when text follows.
// Positions count bytes; a selection outside the text is clamped to it and
// a reversed one is put in order. White space is blank, tab, line feed,
// vertical tab, form feed and carriage return.
TokenInsertion InsertTokenText(const std::string& text, std::size_t selStart, std::size_t selEnd,
                               const std::string& token, char separator);
