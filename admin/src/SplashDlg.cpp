/*
 * Shows a bitmap in a window of its size until a timer or a press ends it. Both ways out meet in
 * Close, which stops the timer before ending the dialog.
 */
#include "SplashDlg.h"

#include "resource.h"

CSplashDlg::CSplashDlg(CWnd* pParentWnd) : CDialog(IDD_SPLASH, pParentWnd) {}

bool CSplashDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_bitmap.LoadBitmap(IDB_SPLASH)) {
        return false;
    }
    BITMAP size;
    m_bitmap.GetBitmap(&size);
    // Sized before centring, because the centred position depends on the size.
    MoveWindow(0, 0, size.bmWidth, size.bmHeight);
    CenterWindow();
    m_nTimer = SetTimer(1, kTimerPeriod);
    return true;
}

void CSplashDlg::OnPaint() {
    CPaintDC dc(this);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap* previous = memory.SelectObject(&m_bitmap);
    const CSize size = m_bitmap.GetBitmapDimension();
    dc.BitBlt(0, 0, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
    // A bitmap must be selected out of the memory context before that context is destroyed.
    memory.SelectObject(previous);
}

void CSplashDlg::Close() {
    if (m_nTimer != 0) {
        KillTimer(m_nTimer);
    }
    // Zero marks that no timer runs, so a second Close skips KillTimer and a late tick with id 1
    // no longer matches.
    m_nTimer = 0;
    EndDialog(IDOK);
}

void CSplashDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == m_nTimer) {
        Close();
    }
}

bool CSplashDlg::PreTranslateMessage(MSG* pMsg) {
    switch (pMsg->message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            Close();
            return true;
        default:
            return CDialog::PreTranslateMessage(pMsg);
    }
}
