// CSplashDlg: the picture shown over the main sheet when it first appears.
//
// The dialog takes the size of bitmap 161 and closes by itself after three
// seconds, or at once on any key press or mouse-button press; the press
// that closes it reaches no other window.
#pragma once

#include "ui/dialog.h"
#include "ui/graphics.h"

class CSplashDlg : public CDialog {
public:
    explicit CSplashDlg(CWnd* pParentWnd = nullptr);

    // Loads the bitmap, sizes and centres the window and starts the timer.
    // Without the bitmap it returns false and starts no timer: a key or a
    // mouse press then closes the splash.
    bool OnInitDialog() override;
    void OnPaint() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    bool PreTranslateMessage(MSG* pMsg) override;

    CBitmap m_bitmap;
    UINT_PTR m_nTimer = 0;

    static constexpr UINT kTimerPeriod = 3000;  // milliseconds

private:
    void Close();
};
