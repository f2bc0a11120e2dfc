// CImageList: pictures of one size for tree and list controls.
//
// Bitmaps are cut into pictures of the list's width, left to right; with
// ILC_MASK the pixels of the mask colour (pure green for the program's
// pictures) become transparent. The list owns copies of its pictures; a
// control shows them for as long as the list lives.
//
// GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "ui/graphics.h"
#include "ui/types.h"

class QPixmap;

inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR = 0x0000;
inline constexpr UINT ILC_COLOR4 = 0x0004;
inline constexpr UINT ILC_COLOR8 = 0x0008;
inline constexpr UINT ILC_COLOR16 = 0x0010;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;

class CImageList {
public:
    CImageList();
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Makes an empty list of cx x cy pictures. nInitial and nGrow are
    // capacity hints; the list grows as needed. False for a non-positive
    // size or when already created.
    bool Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    bool DeleteImageList();
    bool IsCreated() const { return m_cx > 0; }

    // Adds the pictures of a bitmap (as many as its width holds; a bitmap
    // narrower than cx gives one picture padded with transparency).
    // crMask is the colour made transparent when the list has ILC_MASK.
    // Returns the index of the first picture added, -1 on failure (no
    // list, empty bitmap, or a height other than cy).
    int Add(CBitmap* pbmImage, COLORREF crMask);
    // Adds an icon scaled to the list's size; -1 on failure.
    int Add(HICON hIcon);
    int GetImageCount() const;
    CSize GetImageSize() const { return {m_cx, m_cy}; }
    UINT GetFlags() const { return m_nFlags; }
    // Picture nImage, or an empty pixmap out of range.
    QPixmap GetImage(int nImage) const;

private:
    int m_cx = 0;
    int m_cy = 0;
    UINT m_nFlags = 0;
    std::vector<std::unique_ptr<QPixmap>> m_images;
};

// Image-list kinds of the tree and list controls.
inline constexpr int TVSIL_NORMAL = 0;
inline constexpr int TVSIL_STATE = 2;
inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr int LVSIL_STATE = 2;
