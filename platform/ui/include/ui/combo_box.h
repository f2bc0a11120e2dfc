// CComboBox: drop-down lists and drop-downs with an edit field.
//
// A sorted box (the template's Sorted style) places every added entry by
// ui::CompareListText. Each entry carries 64-bit item data. A selection the
// user makes reaches the dialog as OnCommand(id, CBN_SELCHANGE); selections
// made by the program send nothing.
#pragma once

#include <string>

#include "ui/types.h"
#include "ui/wnd.h"

inline constexpr int CB_ERR = -1;

class CComboBox : public CWnd {
public:
    // Adds an entry (in sorted place when sorted, else at the end) and
    // returns its index, CB_ERR without a window.
    int AddString(const std::string& text);
    // Inserts at nIndex (-1: the end), also in a sorted box.
    int InsertString(int nIndex, const std::string& text);
    // Returns the number of entries left, CB_ERR for a bad index.
    int DeleteString(int nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // -1 removes the selection; returns the index, CB_ERR when out of range.
    int SetCurSel(int nSelect);
    // The entry's text, empty for a bad index.
    std::string GetLBText(int nIndex) const;
    void GetLBText(int nIndex, std::string& text) const { text = GetLBText(nIndex); }
    int GetLBTextLen(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
    // First entry after nStartAfter (-1: from the top, wrapping around)
    // equal to the text (FindStringExact) or starting with it
    // (FindString), ignoring case; CB_ERR when none.
    int FindStringExact(int nStartAfter, const std::string& text) const;
    int FindString(int nStartAfter, const std::string& text) const;
    // Selects what FindString finds; returns its index or CB_ERR.
    int SelectString(int nStartAfter, const std::string& text);
    bool IsSorted() const;
};
