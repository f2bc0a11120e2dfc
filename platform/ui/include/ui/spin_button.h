// CSpinButtonCtrl: an up-down control that steps the integer in its buddy
// edit.
//
// Dialog templates have no up-down kind, so a dialog creates the control in
// its OnInitDialog with Create, naming its buddy. Before each step the
// dialog gets UDN_DELTAPOS (an NMUPDOWN with the position and the step);
// a non-zero result cancels the step. With UDS_SETBUDDYINT the buddy shows
// the new position; with UDS_ARROWKEYS the Up and Down keys in the buddy
// step as the arrows do.
#pragma once

#include "ui/types.h"
#include "ui/wnd.h"

inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

inline constexpr int UDN_DELTAPOS = -722;

struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;    // the position before the step
    int iDelta = 0;  // +1 up, -1 down
};

class CSpinButtonCtrl : public CWnd {
public:
    CSpinButtonCtrl();
    ~CSpinButtonCtrl() override;

    // Creates the control as control nID of the dialog pParentWnd. With
    // UDS_ALIGNRIGHT (or UDS_ALIGNLEFT) it takes its place at the buddy's
    // right (left) edge and the buddy narrows by its width; otherwise it
    // takes rect (dialog client pixels). pBuddy may be null. The dialog's
    // window destroys the control with itself.
    bool Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID,
                CWnd* pBuddy = nullptr);
    CWnd* GetBuddy() const;
    // The range; lower may be above upper (the arrows then count down).
    void SetRange(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const;
    // Sets the position (clamped to the range); returns the previous one.
    int SetPos(int nPos);
    // The position: the buddy's integer when it has one (clamped), else the
    // last one set.
    int GetPos() const;
    // Steps as a press of the up (+1) or down (-1) arrow does.
    void Step(int nDelta);

private:
    DWORD m_dwStyle = 0;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    CWnd* m_pBuddy = nullptr;
};
