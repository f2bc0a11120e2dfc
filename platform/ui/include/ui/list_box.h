// CListBox: single-selection list boxes.
//
// A sorted box places every added entry by ui::CompareListText. With the
// Notify style, the user's selection changes and double-clicks reach the
// dialog as OnCommand(id, LBN_SELCHANGE) and OnCommand(id, LBN_DBLCLK);
// selections made by the program send nothing.
#pragma once

#include <string>

#include "ui/types.h"
#include "ui/wnd.h"

inline constexpr int LB_ERR = -1;

class CListBox : public CWnd {
public:
    int AddString(const std::string& text);
    int InsertString(int nIndex, const std::string& text);
    int DeleteString(int nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    std::string GetText(int nIndex) const;
    void GetText(int nIndex, std::string& text) const { text = GetText(nIndex); }
    int GetTextLen(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
    int FindStringExact(int nStartAfter, const std::string& text) const;
    int FindString(int nStartAfter, const std::string& text) const;
    int SelectString(int nStartAfter, const std::string& text);
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);
    bool IsSorted() const;
};
