/*
 * Gives a list control two ways of asking for a context menu, mouse and keyboard. Both paths store
 * the screen position in m_ptRButton before the right click is reported, so a page that handles
 * the notification finds the position of this request there and not an earlier one.
 */
#include "PopupListCtrl.h"

bool IsContextMenuKey(UINT nChar, UINT nFlags) {
    return nChar == VK_APPS || (nChar == VK_F10 && (nFlags & MK_SHIFT) != 0);
}

void ReportRightClick(CWnd& control) {
    NMHDR hdr;
    hdr.pWndFrom = &control;
    hdr.idFrom = static_cast<UINT_PTR>(control.GetDlgCtrlID());
    hdr.code = NM_RCLICK;
    if (CWnd* page = control.GetParent()) {
        page->SendNotify(&hdr);
    }
}

void CPopupListCtrl::OnRButtonDown(UINT nFlags, CPoint point) {
    UINT where = 0;
    if (HitTest(point, &where) < 0 || (where & (LVHT_ONITEMICON | LVHT_ONITEMLABEL)) == 0) {
        return;
    }
    m_ptRButton = point;
    ClientToScreen(&m_ptRButton);
    CListCtrl::OnRButtonDown(nFlags, point);
}

void CPopupListCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!IsContextMenuKey(nChar, nFlags)) {
        CListCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    const int item = GetNextItem(-1, LVNI_SELECTED);
    CRect rect;
    // EnsureVisible comes first because it may scroll the list, which moves the label rectangle
    // read next.
    if (item >= 0 && EnsureVisible(item, false) && GetItemRect(item, &rect, LVIR_LABEL)) {
        m_ptRButton = CPoint(rect.left, rect.bottom);
        ClientToScreen(&m_ptRButton);
    } else {
        m_ptRButton = CPoint(-1, -1);
    }
    ReportRightClick(*this);
}
