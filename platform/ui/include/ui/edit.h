// CEdit: single-line and multi-line edit controls.
//
// Positions count bytes of the control's text as GetWindowText returns it
// (line breaks are one "\n"); a position inside a multi-byte character is
// taken as the start of that character.
#pragma once

#include <string>

#include "ui/wnd.h"

class CEdit : public CWnd {
public:
    // Selects [nStartChar, nEndChar); nEndChar -1 means to the end,
    // nStartChar -1 removes the selection. The caret stands at nEndChar and
    // is scrolled into view unless bNoScroll.
    void SetSel(int nStartChar, int nEndChar, bool bNoScroll = false);
    // The selection; start == end is the caret without a selection.
    void GetSel(int& nStartChar, int& nEndChar) const;
    // Replaces the selection by the text; the caret ends behind it.
    void ReplaceSel(const std::string& text);
    void SetReadOnly(bool bReadOnly = true);
    bool IsReadOnly() const;
    // Characters the user may type; 0 removes the limit.
    void LimitText(int nChars = 0);
    int GetLineCount() const;
    // Scrolls the caret into view.
    void ScrollCaret();
    bool IsMultiline() const;
    bool IsPassword() const;
};
