// Draws the administrator's pictures and writes them as PNG files:
//   splash161.png   the splash bitmap, 363 x 234, 256 colours
//   icon130_32.png  the application icon, 32 x 32, 16 colours
//   icon130_16.png  the same at 16 x 16
//   icon139_32.png  the sheet's small icon, 32 x 32, 16 colours
//   item151.png     the tree's root picture, 19 x 16, 16 colours
//   item152.png     a container, 19 x 16, 16 colours
//   item153.png     a distribution list, 19 x 16, 16 colours
// The three tree pictures are opaque: pure green marks their transparent
// pixels, as the tree's image list expects.
// The committed files under admin/res are this program's output; run it
// again (target mtadmin_pictures) only to change the pictures:
//   QT_QPA_PLATFORM=offscreen mtadmin_pictures <output folder>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <utility>

namespace {

// The sixteen colours of the classic VGA palette: every icon is reduced to
// them, as 16-colour icons are.
QList<QRgb> SixteenColours() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// A database drum: an upright cylinder in `rect`.
void DrawDrum(QPainter& p, const QRectF& rect, const QColor& body, const QColor& top) {
    const qreal lid = rect.height() / 4;
    QPainterPath path;
    path.moveTo(rect.left(), rect.top() + lid / 2);
    path.lineTo(rect.left(), rect.bottom() - lid / 2);
    path.arcTo(QRectF(rect.left(), rect.bottom() - lid, rect.width(), lid), 180, 180);
    path.lineTo(rect.right(), rect.top() + lid / 2);
    path.closeSubpath();
    p.setBrush(body);
    p.drawPath(path);
    p.setBrush(top);
    p.drawEllipse(QRectF(rect.left(), rect.top(), rect.width(), lid));
}

// An address book: a cover with a spine and index tabs, in `rect`.
void DrawBook(QPainter& p, const QRectF& rect, bool small) {
    p.setPen(QPen(Qt::black, small ? 1 : 1.5));
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(rect);
    const qreal spine = rect.width() / 6;
    p.setBrush(QColor(0, 128, 128));
    p.drawRect(QRectF(rect.left(), rect.top(), spine, rect.height()));
    if (!small) {
        p.setBrush(QColor(255, 255, 0));
        const qreal tab = rect.height() / 6;
        for (int i = 0; i < 4; ++i) {
            p.drawRect(
                QRectF(rect.right(), rect.top() + tab * (0.5 + 1.3 * i), rect.width() / 8, tab));
        }
    }
    p.setBrush(QColor(255, 255, 255));
    const QRectF label(rect.left() + spine + rect.width() * 0.15, rect.top() + rect.height() * 0.2,
                       rect.width() * 0.55, rect.height() * 0.22);
    p.drawRect(label);
}

QImage DrawIcon(int size, bool withDrum) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const qreal s = size / 32.0;
    DrawBook(p, QRectF(3 * s, 2 * s, 20 * s, 26 * s), size < 32);
    if (withDrum) {
        p.setPen(QPen(Qt::black, 1));
        DrawDrum(p, QRectF(17 * s, 15 * s, 13 * s, 15 * s), QColor(192, 192, 192),
                 QColor(255, 255, 255));
    }
    p.end();
    // Reduce to sixteen colours; fully transparent pixels stay transparent
    // through an alpha mask kept beside the palette image.
    QImage indexed = image.convertToFormat(QImage::Format_Indexed8, SixteenColours(),
                                           Qt::ThresholdDither | Qt::AvoidDither);
    QImage result = indexed.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (qAlpha(image.pixel(x, y)) < 128) {
                result.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    return result;
}

QImage DrawSplash() {
    QImage image(363, 234, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QLinearGradient sky(0, 0, 0, 234);
    sky.setColorAt(0, QColor(16, 40, 96));
    sky.setColorAt(1, QColor(70, 130, 180));
    p.fillRect(image.rect(), sky);

    // Rows of a table fanning out of a drum: the database becoming entries.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        p.setBrush(QColor(255, 255, 255, 40 + 25 * i));
        p.drawRoundedRect(QRectF(150 + 12 * i, 40 + 20 * i, 190 - 12 * i, 12), 3, 3);
    }
    p.setPen(QPen(QColor(20, 20, 40), 2));
    DrawDrum(p, QRectF(30, 40, 90, 110), QColor(190, 200, 215), QColor(240, 245, 255));
    p.setPen(QPen(QColor(20, 20, 40), 1.5));
    DrawBook(p, QRectF(95, 85, 60, 78), false);

    QFont title(QStringLiteral("DejaVu Sans"), 20, QFont::Bold);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 168, 363, 32), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Marrowby Tessaline"));
    QFont sub(QStringLiteral("DejaVu Sans"), 12);
    p.setFont(sub);
    p.setPen(QColor(255, 255, 200));
    p.drawText(QRect(0, 198, 363, 24), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Administrator"));
    p.end();
    // 256 colours, as the splash bitmap is.
    return image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
}

enum class TreePicture { Root, Container, DistList };

// A tree item's picture on pure green, reduced to sixteen colours.
QImage DrawTreePicture(TreePicture kind) {
    QImage image(19, 16, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    switch (kind) {
        case TreePicture::Root:
            DrawBook(p, QRectF(3, 1, 11, 13), true);
            break;
        case TreePicture::Container:
            // A folder with its tab.
            p.setBrush(QColor(255, 255, 0));
            p.drawRect(QRectF(2, 3, 6, 2));
            p.setBrush(QColor(128, 128, 0));
            p.drawRect(QRectF(2, 5, 14, 9));
            p.setBrush(QColor(255, 255, 0));
            p.drawRect(QRectF(4, 7, 13, 7));
            break;
        case TreePicture::DistList:
            // Two people, one behind the other.
            for (const auto& [x, colour] :
                 {std::pair<int, QColor>{8, QColor(0, 0, 128)}, {3, QColor(128, 0, 0)}}) {
                p.setBrush(QColor(255, 255, 255));
                p.drawEllipse(QRectF(x + 2, 2, 5, 5));
                p.setBrush(colour);
                p.drawRect(QRectF(x, 8, 9, 6));
            }
            break;
    }
    p.end();
    return image
        .convertToFormat(QImage::Format_Indexed8, SixteenColours(),
                         Qt::ThresholdDither | Qt::AvoidDither)
        .convertToFormat(QImage::Format_RGB32);
}

bool Save(const QImage& image, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!image.save(path, "PNG", 9)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    bool ok = Save(DrawSplash(), dir, "splash161.png");
    ok = Save(DrawIcon(32, true), dir, "icon130_32.png") && ok;
    ok = Save(DrawIcon(16, true), dir, "icon130_16.png") && ok;
    ok = Save(DrawIcon(32, false), dir, "icon139_32.png") && ok;
    ok = Save(DrawTreePicture(TreePicture::Root), dir, "item151.png") && ok;
    ok = Save(DrawTreePicture(TreePicture::Container), dir, "item152.png") && ok;
    ok = Save(DrawTreePicture(TreePicture::DistList), dir, "item153.png") && ok;
    return ok ? 0 : 1;
}
