// CPopupListCtrl: a report list that opens its page's context menu.
//
// A right-button press off an item's icon or label is ignored entirely (no
// selection change, no right click reported); one on an item stores the
// press point, in screen coordinates, in m_ptRButton and is then processed
// as usual, which selects the item and reports the right click (NM_RCLICK)
// to the page. The Menu key and Shift+F10 report a right click too, with
// m_ptRButton at the selected item's bottom left corner, or (-1, -1) when
// nothing is selected, so the page's menu opens beside the list.
//
// GUI thread only.
#pragma once

#include "ui/list_ctrl.h"

class CPopupListCtrl : public CListCtrl {
public:
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

    CPoint m_ptRButton;
};

// Reports a right click (NM_RCLICK) of `control` to its dialog, as a
// context-menu key does.
void ReportRightClick(CWnd& control);

// True for the keys that ask for a context menu: the Menu key, Shift+F10.
bool IsContextMenuKey(UINT nChar, UINT nFlags);
