/*
 * Provides bitmaps, device contexts and image lists on top of QPixmap and QPainter. A CBitmap
 * holds the pixels; selecting it into a CDC makes it the source from which BitBlt draws into
 * another DC that has a painter. CPaintDC gets a painter only while its own window is being
 * painted, whereas CClientDC just supplies a font for measuring. CImageList cuts bitmaps into
 * tiles of one fixed size and hands them out by index.
 */
#include "ui/graphics.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "internal.h"
#include "resources/resources.h"
#include "ui/application.h"
#include "ui/image_list.h"
#include "window_link.h"

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

bool CBitmap::LoadBitmap(UINT nIDResource) {
    const res::ImageResource* image = AfxFindImage(false, nIDResource);
    if (!image || !image->pData) {
        return false;
    }
    // Decoded into a new pixmap first, so a failed load keeps the image already held.
    auto pixmap = std::make_unique<QPixmap>();
    if (!pixmap->loadFromData(image->pData, static_cast<uint>(image->cbData), "PNG")) {
        return false;
    }
    m_pPixmap = std::move(pixmap);
    return true;
}

bool CBitmap::LoadFromPixmap(const QPixmap& pixmap) {
    if (pixmap.isNull()) {
        return false;
    }
    m_pPixmap = std::make_unique<QPixmap>(pixmap);
    return true;
}

bool CBitmap::DeleteObject() {
    const bool had = m_pPixmap != nullptr;
    m_pPixmap.reset();
    return had;
}

bool CBitmap::IsEmpty() const {
    return !m_pPixmap || m_pPixmap->isNull();
}

// Fills in width and height only. The result is the size of the structure, or 0 on failure.
int CBitmap::GetBitmap(BITMAP* pBitmap) const {
    if (IsEmpty() || !pBitmap) {
        return 0;
    }
    pBitmap->bmWidth = m_pPixmap->width();
    pBitmap->bmHeight = m_pPixmap->height();
    return static_cast<int>(sizeof(BITMAP));
}

CSize CBitmap::GetBitmapDimension() const {
    return IsEmpty() ? CSize() : CSize(m_pPixmap->width(), m_pPixmap->height());
}

// Hands out a reference to the held pixmap, which ends when the bitmap is reloaded or deleted;
// without one it refers to a shared null pixmap.
const QPixmap& CBitmap::Pixmap() const {
    static const QPixmap empty;
    return m_pPixmap ? *m_pPixmap : empty;
}

CDC::CDC() = default;
CDC::~CDC() = default;

// Takes over only the font widget, not the painter: the new DC can measure text and act as a
// source for BitBlt.
bool CDC::CreateCompatibleDC(CDC* pDC) {
    m_pFontWidget = pDC ? pDC->m_pFontWidget : nullptr;
    return true;
}

// Only the pointer is kept, so the bitmap must outlive its selection. The previous one is returned
// for the caller to restore.
CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
    CBitmap* previous = m_pSelected;
    m_pSelected = pBitmap;
    return previous;
}

bool CDC::BitBlt(int x, int y, int cx, int cy, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    if (dwRop != SRCCOPY || !m_pPainter || !pSrcDC || !pSrcDC->m_pSelected ||
        pSrcDC->m_pSelected->IsEmpty()) {
        return false;
    }
    m_pPainter->drawPixmap(x, y, pSrcDC->m_pSelected->Pixmap(), xSrc, ySrc, cx, cy);
    return true;
}

// The font comes from the painter, else from the widget, else the application default. The height
// is that of a line, so an empty text has width 0 but still a height.
CSize CDC::GetTextExtent(const std::string& text) const {
    const QFontMetrics fm =
        m_pPainter ? m_pPainter->fontMetrics()
                   : (m_pFontWidget ? m_pFontWidget->fontMetrics() : QFontMetrics(QFont()));
    return CSize(fm.horizontalAdvance(ui::detail::ToQ(text)), fm.height());
}

CPaintDC::CPaintDC(CWnd* pWnd) {
    QWidget* target = ui::detail::CurrentPaintWidget();
    QWidget* own = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    // Qt allows painting on a widget only during its paint event. If another widget is being
    // painted, no painter is made and BitBlt returns false.
    if (target && own && ui::detail::ClientWidget(own) == target) {
        m_pOwnPainter = std::make_unique<QPainter>(target);
        m_pPainter = m_pOwnPainter.get();
        m_pFontWidget = target;
    }
}

CPaintDC::~CPaintDC() {
    if (m_pOwnPainter) {
        m_pOwnPainter->end();
    }
}

CClientDC::CClientDC(CWnd* pWnd) {
    QWidget* w = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    m_pFontWidget = w ? ui::detail::ClientWidget(w) : nullptr;
}

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

// The tile size stays fixed until DeleteImageList; a second Create is refused. nInitial only
// reserves space.
bool CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int) {
    if (cx <= 0 || cy <= 0 || IsCreated()) {
        return false;
    }
    m_cx = cx;
    m_cy = cy;
    m_nFlags = nFlags;
    m_images.reserve(static_cast<std::size_t>(std::max(0, nInitial)));
    return true;
}

bool CImageList::DeleteImageList() {
    if (!IsCreated()) {
        return false;
    }
    m_images.clear();
    m_cx = m_cy = 0;
    return true;
}

// Returns the index of the first new tile. With m_cx 16, a bitmap 40 wide gives 40 / 16 = 2 tiles
// and its last 8 columns are dropped; one 10 wide gives a single tile, transparent on the right.
int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
    if (!IsCreated() || !pbmImage || pbmImage->IsEmpty() || pbmImage->Pixmap().height() != m_cy) {
        return -1;
    }
    // In this format a pixel is one 32-bit QRgb, which the scan line cast relies on, and it has
    // the alpha channel the mask needs.
    QImage source = pbmImage->Pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    if (m_nFlags & ILC_MASK) {
        const QRgb mask = qRgb(GetRValue(crMask), GetGValue(crMask), GetBValue(crMask));
        for (int y = 0; y < source.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
            for (int x = 0; x < source.width(); ++x) {
                // Alpha is left out of the comparison; a match becomes 0, which is fully
                // transparent.
                if ((line[x] & 0x00FFFFFF) == (mask & 0x00FFFFFF)) {
                    line[x] = 0;
                }
            }
        }
    }
    const int first = static_cast<int>(m_images.size());
    const int count = std::max(1, source.width() / m_cx);
    for (int i = 0; i < count; ++i) {
        QImage tile(m_cx, m_cy, QImage::Format_ARGB32);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        p.drawImage(0, 0, source, i * m_cx, 0, m_cx, m_cy);
        p.end();
        m_images.push_back(std::make_unique<QPixmap>(QPixmap::fromImage(tile)));
    }
    return first;
}

int CImageList::Add(HICON hIcon) {
    const QIcon icon = IconFromHandle(hIcon);
    if (!IsCreated() || icon.isNull()) {
        return -1;
    }
    m_images.push_back(std::make_unique<QPixmap>(icon.pixmap(QSize(m_cx, m_cy))));
    return static_cast<int>(m_images.size()) - 1;
}

int CImageList::GetImageCount() const {
    return static_cast<int>(m_images.size());
}

// An index outside the list, such as the -1 of a failed Add, gives a null pixmap.
QPixmap CImageList::GetImage(int nImage) const {
    if (nImage < 0 || nImage >= GetImageCount()) {
        return QPixmap();
    }
    return *m_images[static_cast<std::size_t>(nImage)];
}
