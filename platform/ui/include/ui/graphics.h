// Pictures and painting: icons, bitmaps from the resource modules, and the
// device contexts a window paints with.
//
// Images are PNG files embedded in the binary (res::ImageResource). A
// CBitmap holds one picture; an icon handle (HICON) names an icon that the
// application object owns until the end of the process. A device context
// (CDC) paints on a window only inside that window's OnPaint (CPaintDC);
// CClientDC measures text in a window's font; a memory context made with
// CreateCompatibleDC holds a selected bitmap as the source of BitBlt.
//
// GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/types.h"
#include "ui/wnd.h"

class QIcon;
class QPixmap;
class QPainter;

// The icon behind a handle (an empty icon for null).
QIcon IconFromHandle(HICON hIcon);

struct BITMAP {
    int bmWidth = 0;
    int bmHeight = 0;
};

class CBitmap {
public:
    CBitmap();
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Loads bitmap resource nIDResource. False (and the object empty) when
    // no module has it or its bytes are not a valid PNG file.
    bool LoadBitmap(UINT nIDResource);
    // Takes a picture given directly (tests, drawn pictures).
    bool LoadFromPixmap(const QPixmap& pixmap);
    // Frees the picture; the object is empty afterwards.
    bool DeleteObject();
    bool IsEmpty() const;
    // Fills the size; returns 0 when empty.
    int GetBitmap(BITMAP* pBitmap) const;
    CSize GetBitmapDimension() const;
    // The picture (an empty pixmap when the object is empty).
    const QPixmap& Pixmap() const;

private:
    std::unique_ptr<QPixmap> m_pPixmap;
};

inline constexpr DWORD SRCCOPY = 0x00CC0020;

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Makes this a memory context compatible with pDC (which may be null).
    bool CreateCompatibleDC(CDC* pDC);
    // Selects a bitmap into a memory context; returns the previous one.
    CBitmap* SelectObject(CBitmap* pBitmap);
    // Copies the cx x cy pixels at (xSrc, ySrc) of pSrcDC's selected bitmap
    // to (x, y). Only SRCCOPY is supported; false otherwise, or when this
    // context cannot paint or the source has no bitmap.
    bool BitBlt(int x, int y, int cx, int cy, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    // The size of the text in the context's font.
    CSize GetTextExtent(const std::string& text) const;
    // The painter of a context that can paint, else null.
    QPainter* Painter() const { return m_pPainter; }

protected:
    QPainter* m_pPainter = nullptr;
    QWidget* m_pFontWidget = nullptr;
    CBitmap* m_pSelected = nullptr;
};

// Paints on a window inside its OnPaint.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

private:
    std::unique_ptr<QPainter> m_pOwnPainter;
};

// Measures in a window's font. It cannot paint (Painter() is null).
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
};
