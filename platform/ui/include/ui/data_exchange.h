// Data exchange between a dialog's controls and its members.
//
// A dialog's DoDataExchange calls one DDX_ function per member. When the
// exchange reads the controls (m_bSaveAndValidate), a value that does not
// parse shows its message, gives the control the focus and marks the
// exchange failed; every later DDX_ call of the same exchange then does
// nothing, so members after the failing one keep their values. Calls on
// an identifier the dialog does not have do nothing.
//
// The messages are the platform's own: "Please enter an integer." for an
// integer field, with the exclamation icon and an OK button.
#pragma once

#include <string>

#include "ui/types.h"

class CWnd;
class QWidget;

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, bool bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    bool m_bSaveAndValidate;  // true: controls to members
    CWnd* m_pDlgWnd;

    // The control nIDC of the dialog, or null; remembered as the control
    // that gets the focus when validation fails.
    QWidget* PrepareCtrl(int nIDC);
    // Shows nothing; marks the exchange failed and focuses the control
    // last prepared.
    void Fail();
    bool Failed() const { return m_bFailed; }

private:
    bool m_bFailed = false;
    QWidget* m_pLastControl = nullptr;
};

// Binds a member control object to control nIDC (it gets the control's
// input from then on). On a failed or missing control it does nothing.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// The control's text.
void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);
// The control's text as a decimal integer (blanks around it allowed).
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// The index of the checked radio button in the group that starts with
// nIDC (-1 when none is checked).
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// A check box: 0 unchecked, 1 checked.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// Combo box: reading gives the selected entry's text (a drop-down list) or
// the edit field's text; writing selects the first entry that starts with
// the value, ignoring case (a drop-down with an edit field also shows the
// value when none does).
void DDX_CBString(CDataExchange* pDX, int nIDC, std::string& value);
// As DDX_CBString, but writing selects only an entry equal to the value,
// ignoring case.
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, std::string& value);
// Combo box: the selected index, -1 for none.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// List box: the selected entry's text (empty for none); writing selects
// the first entry that starts with the value, ignoring case.
void DDX_LBString(CDataExchange* pDX, int nIDC, std::string& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);

// Range check after a DDX_Text of an integer: outside [minVal, maxVal]
// shows "Enter an integer between %d and %d." and fails the exchange.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
