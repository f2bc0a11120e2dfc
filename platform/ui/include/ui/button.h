// CButton: push buttons, check boxes, radio buttons and group boxes. A
// click reaches the dialog as OnCommand(id, BN_CLICKED).
#pragma once

#include "ui/wnd.h"

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

class CButton : public CWnd {
public:
    // Check boxes and radio buttons: BST_CHECKED or BST_UNCHECKED.
    int GetCheck() const;
    void SetCheck(int nCheck);
    // Presses the button as a click would (the dialog gets BN_CLICKED);
    // nothing when it is disabled or hidden.
    void Click();
};
