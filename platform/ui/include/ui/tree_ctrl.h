// CTreeCtrl: the tree control.
//
// Items are named by HTREEITEM handles, valid until the item is deleted.
// Each item has a text, a picture index into the normal image list, 32-bit
// item data (kept as DWORD_PTR) and the states TVIS_BOLD and
// TVIS_EXPANDED. The template styles HasLines, HasButtons, LinesAtRoot,
// EditLabels and ShowSelectionAlways give the control its look and decide
// whether labels can be edited in place.
//
// Notifications to the dialog (OnNotify), each with the control as sender:
//   TVN_SELCHANGED       NMTREEVIEW: the selection changed, by the user or
//                        by SelectItem (sent before SelectItem returns);
//   TVN_BEGINLABELEDIT   NMTVDISPINFO: editing is about to start; a
//                        non-zero result refuses it;
//   TVN_ENDLABELEDIT     NMTVDISPINFO: editing ended; item.pszText is the
//                        new text, or null when cancelled (Escape); a
//                        non-zero result with a text sets the label to it;
//   TVN_KEYDOWN          NMTVKEYDOWN: a key press (F2 and Delete among
//                        them) before the tree processes it;
//   NM_DBLCLK            a double-click; a non-zero result stops the tree
//                        from expanding or collapsing the item;
//   NM_RCLICK            a right click (see CWnd::OnRButtonDown).
// While a label is edited, Enter ends the editing with the text and Escape
// cancels it; neither reaches the dialog's buttons. Moving the focus away
// ends the editing with the text.
#pragma once

#include <string>

#include "ui/image_list.h"
#include "ui/types.h"
#include "ui/wnd.h"

class CEdit;

struct TreeItemHandle;
using HTREEITEM = TreeItemHandle*;

// Special handles for InsertItem's parent and insert-after arguments.
extern const HTREEITEM TVI_ROOT;
extern const HTREEITEM TVI_FIRST;
extern const HTREEITEM TVI_LAST;
extern const HTREEITEM TVI_SORT;

inline constexpr UINT TVIS_SELECTED = 0x0002;
inline constexpr UINT TVIS_BOLD = 0x0010;
inline constexpr UINT TVIS_EXPANDED = 0x0020;

inline constexpr UINT TVE_COLLAPSE = 0x0001;
inline constexpr UINT TVE_EXPAND = 0x0002;
inline constexpr UINT TVE_TOGGLE = 0x0003;

inline constexpr UINT TVHT_NOWHERE = 0x0001;
inline constexpr UINT TVHT_ONITEMICON = 0x0002;
inline constexpr UINT TVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT TVHT_ONITEMINDENT = 0x0008;
inline constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
inline constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
inline constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
inline constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
inline constexpr UINT TVHT_ABOVE = 0x0100;
inline constexpr UINT TVHT_BELOW = 0x0200;
inline constexpr UINT TVHT_TORIGHT = 0x0400;
inline constexpr UINT TVHT_TOLEFT = 0x0800;

inline constexpr UINT TVC_UNKNOWN = 0x0000;
inline constexpr UINT TVC_BYMOUSE = 0x0001;
inline constexpr UINT TVC_BYKEYBOARD = 0x0002;

inline constexpr int TVN_SELCHANGED = -402;
inline constexpr int TVN_ITEMEXPANDING = -405;
inline constexpr int TVN_ITEMEXPANDED = -406;
inline constexpr int TVN_BEGINLABELEDIT = -410;
inline constexpr int TVN_ENDLABELEDIT = -411;
inline constexpr int TVN_KEYDOWN = -412;

struct TVITEM {
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    // The label; in TVN_ENDLABELEDIT the new text or null (cancelled). It
    // points into the control and is valid only during the notification.
    const char* pszText = nullptr;
    int iImage = 0;
    int iSelectedImage = 0;
    LPARAM lParam = 0;  // the item data
};

struct NMTREEVIEW {
    NMHDR hdr;
    UINT action = TVC_UNKNOWN;  // TVC_ value for TVN_SELCHANGED
    TVITEM itemOld;
    TVITEM itemNew;
    CPoint ptDrag;
};

struct NMTVDISPINFO {
    NMHDR hdr;
    TVITEM item;
};

struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

// The comparison of SortChildrenCB: the two items' data and lParamSort;
// negative when the first comes first.
using PFNTVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

struct TVSORTCB {
    HTREEITEM hParent = nullptr;
    PFNTVCOMPARE lpfnCompare = nullptr;
    LPARAM lParam = 0;
};

class CTreeCtrl : public CWnd {
public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    // Inserts an item under hParent (TVI_ROOT: at the top level) after
    // hInsertAfter (TVI_LAST, TVI_FIRST, TVI_SORT or a sibling). Returns
    // the new item, or null (no window, or hParent not an item).
    HTREEITEM InsertItem(const std::string& text, int nImage, int nSelectedImage,
                         HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(const std::string& text, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    // Deletes the item with everything below it. When the selection goes
    // with it, the tree selects the next sibling, else the previous one,
    // else the parent, and sends TVN_SELCHANGED.
    bool DeleteItem(HTREEITEM hItem);
    bool DeleteAllItems();
    int GetCount() const;

    std::string GetItemText(HTREEITEM hItem) const;
    bool SetItemText(HTREEITEM hItem, const std::string& text);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    bool SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    bool GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    bool SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    // TVIS_BOLD and TVIS_EXPANDED (and TVIS_SELECTED, read only) under
    // nStateMask. An item marked expanded shows the children it gets later.
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    bool SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    bool Expand(HTREEITEM hItem, UINT nCode);
    bool ItemHasChildren(HTREEITEM hItem) const;

    HTREEITEM GetRootItem() const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetSelectedItem() const;
    // Selects the item (null: no selection), sending TVN_SELCHANGED before
    // it returns when the selection changes; expands its ancestors.
    bool SelectItem(HTREEITEM hItem);
    bool EnsureVisible(HTREEITEM hItem);
    // The item's rectangle in client coordinates: the whole row, or with
    // bTextOnly the label only. False for an item that is not shown.
    bool GetItemRect(HTREEITEM hItem, CRect* pRect, bool bTextOnly) const;
    // The item at the point (client coordinates) and, in *pFlags, where on
    // it (TVHT_ONITEMICON, TVHT_ONITEMLABEL, TVHT_ONITEMSTATEICON,
    // TVHT_ONITEMINDENT, TVHT_ONITEMBUTTON, TVHT_ONITEMRIGHT) or
    // TVHT_NOWHERE. Null when the point is on no item's row.
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;

    // The normal image list (TVSIL_NORMAL); the list must outlive its use.
    // Returns the previous one.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    CImageList* GetImageList(int nImageListType) const;

    // Starts editing the item's label in place: sends TVN_BEGINLABELEDIT
    // and, unless refused, shows the editor with the label selected and
    // the focus in it. Returns the editor, valid until editing ends, or
    // null (no EditLabels style, refused, or no such item).
    CEdit* EditLabel(HTREEITEM hItem);
    // The editor while a label is edited, else null.
    CEdit* GetEditControl() const;
    // Ends editing now, with the text (bCancel false) or cancelled.
    bool EndEditLabelNow(bool bCancel);

    // Sorts the direct children of pSort->hParent (TVI_ROOT: the top
    // level) with the callback; deeper levels keep their order. The sort is
    // stable; expanded states and the selection are kept.
    bool SortChildrenCB(const TVSORTCB* pSort);

private:
    CImageList* m_pNormalImages = nullptr;
    CImageList* m_pStateImages = nullptr;
};
