// CListCtrl: the report-style list control.
//
// Columns have a heading, a pixel width and left, right or centred
// alignment. Each item (row) has a text per column (column 0 is the item's
// own text, the others its subitems), 64-bit item data and the states
// LVIS_SELECTED and LVIS_FOCUSED. The rows live in a model the view reads
// on demand, so a list of a million rows fills and scrolls at the speed of
// the screen, not of the row count. Clicking anywhere on a row selects it
// (the whole row is the item's label for hit tests); the selection stays
// visible without the focus.
//
// Notifications to the dialog (OnNotify), each with the control as sender:
//   LVN_COLUMNCLICK   NMLISTVIEW with iSubItem the column: a header click
//                     (the list does not sort by itself);
//   LVN_ITEMCHANGED   NMLISTVIEW: an item's state changed (uChanged
//                     LVIF_STATE, uOldState, uNewState), by user or program;
//   LVN_KEYDOWN       NMLVKEYDOWN: a key press (Delete among them) before the
//                     list processes it;
//   NM_DBLCLK         NMITEMACTIVATE: a double-click (iItem -1 off items);
//   NM_CLICK          NMITEMACTIVATE: a left click;
//   NM_RCLICK         NMITEMACTIVATE: a right click (see OnRButtonDown).
#pragma once

#include <string>

#include "ui/image_list.h"
#include "ui/types.h"
#include "ui/wnd.h"

inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;

inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;

inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;

inline constexpr UINT LVNI_ALL = 0x0000;
inline constexpr UINT LVNI_FOCUSED = 0x0001;
inline constexpr UINT LVNI_SELECTED = 0x0002;

inline constexpr UINT LVHT_NOWHERE = 0x0001;
inline constexpr UINT LVHT_ONITEMICON = 0x0002;
inline constexpr UINT LVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
inline constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;

inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;

inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int LVN_COLUMNCLICK = -108;
inline constexpr int LVN_KEYDOWN = -155;

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    CPoint ptAction;
    LPARAM lParam = 0;  // the item data
};

struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    CPoint ptAction;  // client coordinates
    UINT uKeyFlags = 0;
};

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

// The comparison of SortItems: the two items' data and lParamSort;
// negative when the first comes first.
using PFNLVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    // Inserts a column at nCol (beyond the end: appended) with a heading,
    // alignment and width in pixels (-1: the heading's width). Returns its
    // index or -1.
    int InsertColumn(int nCol, const std::string& heading, int nFormat = LVCFMT_LEFT,
                     int nWidth = -1, int nSubItem = -1);
    bool DeleteColumn(int nCol);
    int GetColumnCount() const;
    int GetColumnWidth(int nCol) const;
    bool SetColumnWidth(int nCol, int cx);
    std::string GetColumnHeading(int nCol) const;
    int GetColumnFormat(int nCol) const;

    // Inserts a row at nItem (beyond the end: appended) with its text;
    // returns its index or -1.
    int InsertItem(int nItem, const std::string& text);
    int InsertItem(int nItem, const std::string& text, int nImage);
    bool DeleteItem(int nItem);
    bool DeleteAllItems();
    int GetItemCount() const;
    // Texts of column nSubItem (0: the item's own text); false for a bad
    // item or column.
    bool SetItemText(int nItem, int nSubItem, const std::string& text);
    std::string GetItemText(int nItem, int nSubItem) const;
    bool SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    // LVIS_SELECTED and LVIS_FOCUSED under nMask.
    bool SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    // The next item after nItem (-1: from the top) with the flags
    // (LVNI_SELECTED, LVNI_FOCUSED, LVNI_ALL); -1 when none.
    int GetNextItem(int nItem, UINT nFlags) const;
    int GetSelectedCount() const;
    int GetSelectionMark() const;
    bool EnsureVisible(int nItem, bool bPartialOK);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    bool GetItemRect(int nItem, CRect* pRect, int nCode) const;
    // The row at the point (client coordinates), -1 when none; *pFlags
    // tells LVHT_ONITEMICON, LVHT_ONITEMLABEL or LVHT_NOWHERE.
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;

    // Sorts the rows with the callback, which gets the two rows' item data
    // and dwData. The sort is stable; selection and focus move with their
    // rows.
    bool SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);

    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    CImageList* GetImageList(int nImageListType) const;
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    DWORD GetExtendedStyle() const;

private:
    CImageList* m_pSmallImages = nullptr;
    DWORD m_dwExStyle = LVS_EX_FULLROWSELECT;
};
