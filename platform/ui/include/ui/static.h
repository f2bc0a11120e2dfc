// CStatic: labels, icons and bitmaps.
#pragma once

#include "ui/graphics.h"
#include "ui/wnd.h"

class CStatic : public CWnd {
public:
    // Shows an icon or a bitmap instead of text; returns the previous one.
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
    // The control keeps a copy of the picture.
    void SetBitmap(const CBitmap& bitmap);
};
