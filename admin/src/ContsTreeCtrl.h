// CContsTreeCtrl: the containers page's tree, which opens the item menu.
//
// A right-button press on an item's picture, label or state picture
// stores the press point (screen coordinates) in m_ptRButton, selects the
// item and lets the tree report the right click (NM_RCLICK) to the page;
// a press anywhere else is swallowed. The Menu key and Shift+F10 report a
// right click as well, with m_ptRButton at the selected item's bottom left
// corner, or (-1, -1) when nothing is selected.
//
// GUI thread only.
#pragma once

#include "ui/tree_ctrl.h"

class CContsTreeCtrl : public CTreeCtrl {
public:
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

    CPoint m_ptRButton;
};
