/*
 * Turns right-button presses and the menu keys into one right-click report, with m_ptRButton
 * telling the page where to open its menu.
 */
#include "ContsTreeCtrl.h"

#include "PopupListCtrl.h"

void CContsTreeCtrl::OnRButtonDown(UINT nFlags, CPoint point) {
    UINT where = 0;
    HTREEITEM item = HitTest(point, &where);
    if (item == nullptr || (where & TVHT_ONITEM) == 0) {
        return;
    }
    // The point is stored before the base handler runs, because the page reads it while handling
    // the click.
    m_ptRButton = point;
    ClientToScreen(&m_ptRButton);
    SelectItem(item);
    CTreeCtrl::OnRButtonDown(nFlags, point);
}

void CContsTreeCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!IsContextMenuKey(nChar, nFlags)) {
        CTreeCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    HTREEITEM item = GetSelectedItem();
    CRect rect;
    if (item != nullptr && EnsureVisible(item) && GetItemRect(item, &rect, true)) {
        m_ptRButton = CPoint(rect.left, rect.bottom);
        ClientToScreen(&m_ptRButton);
    } else {
        m_ptRButton = CPoint(-1, -1);
    }
    ReportRightClick(*this);
}
