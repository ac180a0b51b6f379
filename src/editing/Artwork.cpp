// Frame, shadow, ornament and mask artwork, task icons and thumbnails, all
// painted here: the program ships no picture files for them.
#include "editing/Artwork.h"

#include "editing/TaskProcessor.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {

struct PieceSizes {
    QSize topLeft, topRight, bottomLeft, bottomRight, topMiddle, bottomMiddle, side;
};

// Sizes per set; fncDrawFrame's arithmetic depends on them.
PieceSizes sizesOf(int set)
{
    auto same = [](QSize corner, QSize middle, QSize side) {
        return PieceSizes{corner, corner, corner, corner, middle, middle, side};
    };
    switch (set) {
    case 0:
        return same({72, 54}, {144, 54}, {56, 170});
    case 1:
        return same({57, 42}, {40, 42}, {42, 39});
    case 2:
        return same({23, 21}, {18, 21}, {21, 12});
    case 3:
        return same({42, 28}, {24, 28}, {30, 31});
    case 4:
        return same({45, 15}, {31, 15}, {18, 34});
    case 5:
        return {{30, 45}, {17, 45}, {30, 19}, {17, 19}, {18, 45}, {18, 19}, {11, 18}};
    case 6:
        return same({21, 21}, {16, 21}, {21, 16});
    case 7:
        return same({70, 35}, {40, 35}, {35, 40});
    case 13:
    case 14:
        return same({18, 12}, {18, 12}, {12, 18});
    default:
        return same({18, 12}, {9, 12}, {12, 9});
    }
}

QImage blank(QSize size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// Moulding colours of the picture frames: outer light, body, inner shade.
struct Moulding {
    QColor light, body, shade;
};

Moulding mouldingOf(int set)
{
    static const QRgb bodies[8] = {0x8B5A2B, 0xC9A13B, 0xA7AAB0, 0x2F5D3A, 0x1F2F5C, 0x7A1F2B, 0x202020, 0xD2B27C};
    const QColor body = QColor::fromRgb(bodies[set & 7]);
    return {body.lighter(150), body, body.darker(200)};
}

// A straight moulding piece: the gradient runs across the frame, from the
// outer edge (at `outer`) to the photo.
QImage moulding(QSize size, int set, Qt::Edge outer)
{
    QImage img = blank(size);
    const Moulding m = mouldingOf(set);
    QPainter p(&img);
    QPointF from, to;
    const QRectF r(img.rect());
    switch (outer) {
    case Qt::TopEdge:
        from = r.topLeft();
        to = r.bottomLeft();
        break;
    case Qt::BottomEdge:
        from = r.bottomLeft();
        to = r.topLeft();
        break;
    case Qt::LeftEdge:
        from = r.topLeft();
        to = r.topRight();
        break;
    default:
        from = r.topRight();
        to = r.topLeft();
        break;
    }
    QLinearGradient g(from, to);
    g.setColorAt(0.0, m.shade);
    g.setColorAt(0.15, m.light);
    g.setColorAt(0.55, m.body);
    g.setColorAt(0.9, m.shade);
    g.setColorAt(1.0, m.shade.darker(150));
    p.fillRect(img.rect(), g);
    // A fine groove along the moulding.
    p.setPen(QPen(m.light, 1));
    if (outer == Qt::TopEdge || outer == Qt::BottomEdge) {
        const int y = outer == Qt::TopEdge ? size.height() * 2 / 5 : size.height() * 3 / 5;
        p.drawLine(0, y, size.width(), y);
    } else {
        const int x = outer == Qt::LeftEdge ? size.width() * 2 / 5 : size.width() * 3 / 5;
        p.drawLine(x, 0, x, size.height());
    }
    return img;
}

// A corner: the two mouldings meeting on the diagonal from the outer corner.
QImage mouldingCorner(QSize size, int set, Qt::Edge vertical, Qt::Edge horizontal)
{
    const QImage across = moulding(size, set, vertical);
    const QImage down = moulding(size, set, horizontal);
    QImage img = across;
    QPainter p(&img);
    const double w = size.width(), h = size.height();
    const QPointF outer(horizontal == Qt::LeftEdge ? 0 : w, vertical == Qt::TopEdge ? 0 : h);
    const QPointF inner(horizontal == Qt::LeftEdge ? w : 0, vertical == Qt::TopEdge ? h : 0);
    // The side moulding keeps the triangle between the diagonal and its own edge.
    QPainterPath side;
    side.moveTo(outer);
    side.lineTo(inner);
    side.lineTo(QPointF(outer.x(), inner.y()));
    side.closeSubpath();
    p.setClipPath(side);
    p.drawImage(0, 0, down);
    return img;
}

// Drop shadows fall to the right of the photo and below it, from its top and
// its left edge on; nothing lies above or left of it.
struct ShadowStyle {
    QColor colour;
    double strength; // alpha at the photo's edge
    bool soft;       // fades out to the outer edge, or a solid band across the margin
};

ShadowStyle shadowOf(int set)
{
    static const ShadowStyle styles[8] = {
        {QColor(40, 40, 40), 0.95, true}, {QColor(0, 0, 0), 0.97, true},     {QColor(96, 96, 96), 0.97, false},
        {QColor(40, 40, 80), 0.95, true}, {QColor(60, 60, 60), 0.97, false}, {QColor(90, 90, 90), 0.95, true},
        {QColor(0, 0, 0), 0.97, false},   {QColor(80, 40, 20), 0.95, true},
    };
    return styles[(set - 8) & 7];
}

// How far into the fade a point `depth` pixels from the photo's edge lies, in
// a margin `span` deep: 0 over the inner part, which keeps full strength, up
// to 1 at the outer edge.
double fadeAt(int depth, int span) { return std::max(0.0, double(depth) / std::max(1, span) - 0.3) / 0.7; }

// Alpha at fade position t. A solid band fills the whole margin.
double shadowAlpha(const ShadowStyle& s, double t)
{
    const double a = s.soft ? std::pow(1.0 - std::clamp(t, 0.0, 1.0), 2) : 1.0;
    return s.strength * a;
}

QRgb shadowPixel(const ShadowStyle& s, double t)
{
    return qRgba(s.colour.red(), s.colour.green(), s.colour.blue(), int(std::lround(255.0 * shadowAlpha(s, t))));
}

// A piece of the right strip (across its width) or the bottom strip (across
// its height). The first two pixels lie over the photo itself (the canvas
// grows two pixels less than the pieces); clearLeft columns stay clear, left
// of the photo.
QImage shadowPiece(QSize size, int set, bool right, int clearLeft)
{
    QImage img = blank(size);
    const ShadowStyle s = shadowOf(set);
    const int span = (right ? size.width() : size.height()) - 2;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = clearLeft; x < size.width(); ++x) {
            const int depth = (right ? x : y) - 2;
            if (depth >= 0)
                line[x] = shadowPixel(s, fadeAt(depth, span));
        }
    }
    return img;
}

// The bottom right piece: the bottom strip's end below the photo, the right
// strip's last two rows beside it and the corner square between the two
// strips, which the strips leave to this piece alone. The corner's fade runs
// with the distance from the strips' full-strength part, so it rounds the
// corner and meets each strip with the strip's own value along the seam.
QImage shadowCorner(QSize size, int set, int spanRight, int spanBottom)
{
    QImage img = blank(size);
    const ShadowStyle s = shadowOf(set);
    const int photoRight = size.width() - spanRight, photoBottom = size.height() - spanBottom;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int dx = x - photoRight, dy = y - photoBottom;
            if (dx >= 0 || dy >= 0)
                line[x] =
                    shadowPixel(s, std::hypot(fadeAt(std::max(dx, 0), spanRight), fadeAt(std::max(dy, 0), spanBottom)));
        }
    }
    return img;
}

QImage ornament(bool right, bool bottom)
{
    QImage img = blank({kOrnamentWidth, kOrnamentHeight});
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const Moulding m = mouldingOf(1); // gilded
    p.fillRect(img.rect(), mouldingOf(4).body);
    QPainterPath leaf;
    leaf.moveTo(9, 2);
    leaf.cubicTo(17, 8, 17, 19, 9, 25);
    leaf.cubicTo(1, 19, 1, 8, 9, 2);
    QRadialGradient g(QPointF(right ? 7 : 11, bottom ? 17 : 10), 12);
    g.setColorAt(0, m.light);
    g.setColorAt(1, m.shade);
    p.setBrush(g);
    p.setPen(QPen(m.shade, 1));
    p.drawPath(leaf);
    p.drawEllipse(QPointF(9, bottom ? 18 : 9), 2.5, 2.5);
    return img;
}

// Shapes the photo shows through; drawn without smoothing so the key colour
// black stays exact.
QImage maskPicture(int index)
{
    QImage img(kMaskWidth, kMaskHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QRectF area(60, 45, kMaskWidth - 120, kMaskHeight - 90);
    const QPointF c = area.center();
    QPainterPath shape;
    switch (index) {
    case 0:
        shape.addEllipse(area);
        break;
    case 1:
        shape.addRoundedRect(area, 80, 80);
        break;
    case 2:
        shape.addEllipse(c, 255, 255);
        break;
    case 3:
        shape.addPolygon(QPolygonF(
            {QPointF(c.x(), 20), QPointF(780, c.y()), QPointF(c.x(), 580), QPointF(20, c.y()), QPointF(c.x(), 20)}));
        break;
    case 4:
    case 6: {
        // A star of five points, or a hexagon.
        const int points = index == 4 ? 10 : 6;
        QPolygonF poly;
        for (int i = 0; i < points; ++i) {
            const double r = index == 4 ? (i % 2 ? 120.0 : 285.0) : 285.0;
            const double a = -M_PI / 2 + i * 2 * M_PI / points;
            poly << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        }
        shape.addPolygon(poly);
        shape.closeSubpath();
        break;
    }
    case 5:
        shape.moveTo(400, 545);
        shape.cubicTo(120, 360, 90, 120, 260, 80);
        shape.cubicTo(340, 62, 390, 120, 400, 160);
        shape.cubicTo(410, 120, 460, 62, 540, 80);
        shape.cubicTo(710, 120, 680, 360, 400, 545);
        break;
    default: {
        // Four overlapping circles: a cloud.
        shape.addEllipse(QPointF(280, 300), 190, 190);
        shape.addEllipse(QPointF(520, 300), 190, 190);
        shape.addEllipse(QPointF(400, 200), 170, 150);
        shape.addEllipse(QPointF(400, 400), 170, 150);
        shape.setFillRule(Qt::WindingFill);
        break;
    }
    }
    p.drawPath(shape);
    return img;
}

void makePieces(FrameArtwork& art, int set)
{
    const PieceSizes s = sizesOf(set);
    if (set < 8) {
        art.pTop_left[set] = mouldingCorner(s.topLeft, set, Qt::TopEdge, Qt::LeftEdge);
        art.pTop_middle[set] = moulding(s.topMiddle, set, Qt::TopEdge);
        art.pTop_right[set] = mouldingCorner(s.topRight, set, Qt::TopEdge, Qt::RightEdge);
        art.pleft[set] = moulding(s.side, set, Qt::LeftEdge);
        art.pRight[set] = moulding(s.side, set, Qt::RightEdge);
        art.pBottom_left[set] = mouldingCorner(s.bottomLeft, set, Qt::BottomEdge, Qt::LeftEdge);
        art.pBottom_middle[set] = moulding(s.bottomMiddle, set, Qt::BottomEdge);
        art.pBottom_right[set] = mouldingCorner(s.bottomRight, set, Qt::BottomEdge, Qt::RightEdge);
        return;
    }
    // Only the right side and the bottom row carry shadow. The right strip runs
    // from the photo's top (where the side pieces begin) down to the bottom
    // row, the bottom strip from the photo's left edge (a side piece's width
    // in) to the bottom right piece, which carries both strips' ends and the
    // corner square.
    art.pTop_left[set] = blank(s.topLeft);
    art.pTop_middle[set] = blank(s.topMiddle);
    art.pTop_right[set] = blank(s.topRight);
    art.pleft[set] = blank(s.side);
    art.pRight[set] = shadowPiece(s.side, set, true, 0);
    art.pBottom_left[set] = shadowPiece(s.bottomLeft, set, false, s.side.width());
    art.pBottom_middle[set] = shadowPiece(s.bottomMiddle, set, false, 0);
    art.pBottom_right[set] = shadowCorner(s.bottomRight, set, s.side.width() - 2, s.bottomLeft.height() - 2);
}

} // namespace

FrameArtwork& frmFrameDummy()
{
    static FrameArtwork* art = [] {
        auto* a = new FrameArtwork;
        for (int set = 0; set < kArtSets; ++set)
            makePieces(*a, set);
        a->left_top = ornament(false, false);
        a->right_top = ornament(true, false);
        a->left_bottom = ornament(false, true);
        a->right_bottom = ornament(true, true);
        for (int i = 0; i < kMaskCount; ++i)
            a->Mask[size_t(i)] = maskPicture(i);
        return a;
    }();
    return *art;
}

// ---------------------------------------------------------------- icons

namespace {

QImage drawTaskIcon(const QString& key)
{
    QImage img = blank({16, 16});
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 110), accent(210, 90, 30);
    p.setPen(QPen(ink, 1.4));
    p.setBrush(Qt::NoBrush);
    auto arrowHead = [&](QPointF tip, double angle) {
        const double a = angle * M_PI / 180.0;
        p.drawLine(tip, tip - QPointF(4 * std::cos(a - 0.5), 4 * std::sin(a - 0.5)));
        p.drawLine(tip, tip - QPointF(4 * std::cos(a + 0.5), 4 * std::sin(a + 0.5)));
    };
    if (key == QLatin1String("flip")) {
        p.drawLine(QPointF(8, 1), QPointF(8, 15));
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(6, 13), QPointF(1, 13)}));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({QPointF(10, 3), QPointF(10, 13), QPointF(15, 13)}));
    } else if (key == QLatin1String("rotate")) {
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 280 * 16);
        arrowHead(QPointF(12.8, 4.8), -60);
    } else if (key == QLatin1String("resize")) {
        p.drawRect(QRectF(1.5, 6.5, 8, 8));
        p.drawLine(QPointF(7, 9), QPointF(14, 2));
        arrowHead(QPointF(14, 2), -45);
    } else if (key == QLatin1String("blur")) {
        for (int i = 0; i < 3; ++i) {
            p.setBrush(QColor(40, 60, 110, 70 + 60 * i));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(8, 8), 7 - 2 * i, 7 - 2 * i);
        }
    } else if (key == QLatin1String("contrast")) {
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        QPainterPath half;
        half.moveTo(8, 1.5);
        half.arcTo(QRectF(1.5, 1.5, 13, 13), 90, 180);
        half.closeSubpath();
        p.fillPath(half, ink);
    } else if (key == QLatin1String("brightness")) {
        p.setBrush(QColor(250, 200, 40));
        p.drawEllipse(QPointF(8, 8), 3.5, 3.5);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(8 + 5 * std::cos(a), 8 + 5 * std::sin(a)),
                       QPointF(8 + 7 * std::cos(a), 8 + 7 * std::sin(a)));
        }
    } else if (key == QLatin1String("sharpen")) {
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(13, 15), QPointF(3, 15)}));
    } else if (key == QLatin1String("crop")) {
        p.drawPolyline(QPolygonF({QPointF(4, 1), QPointF(4, 12), QPointF(15, 12)}));
        p.drawPolyline(QPolygonF({QPointF(1, 4), QPointF(12, 4), QPointF(12, 15)}));
    } else if (key == QLatin1String("watermark")) {
        p.setBrush(QColor(40, 60, 110, 90));
        QPainterPath drop;
        drop.moveTo(8, 1);
        drop.cubicTo(14, 8, 13, 15, 8, 15);
        drop.cubicTo(3, 15, 2, 8, 8, 1);
        p.drawPath(drop);
    } else if (key == QLatin1String("text")) {
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(2, 3), QPointF(14, 3));
        p.drawLine(QPointF(8, 3), QPointF(8, 14));
    } else if (key == QLatin1String("invert")) {
        p.fillRect(QRectF(1, 1, 7, 14), Qt::black);
        p.fillRect(QRectF(8, 1, 7, 14), Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
    } else if (key == QLatin1String("canvas")) {
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.fillRect(QRectF(5, 5, 6, 6), accent);
    } else if (key == QLatin1String("frame")) {
        p.setPen(QPen(QColor(139, 90, 43), 3));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
    } else if (key == QLatin1String("mask")) {
        p.fillRect(QRectF(1, 1, 14, 14), ink);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(3, 4, 10, 8));
    } else if (key == QLatin1String("shadow")) {
        p.fillRect(QRectF(5, 5, 10, 10), QColor(0, 0, 0, 110));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 10, 10));
    } else if (key == QLatin1String("redeye")) {
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1.5, 4.5, 13, 7));
        p.setBrush(QColor(200, 20, 20));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
    } else {
        return {};
    }
    return img;
}

} // namespace

QIcon fncTaskIcon(const QString& iconKey)
{
    // Pictures, not icons, are kept: nothing of the window system outlives the application.
    static QHash<QString, QImage> pictures;
    auto it = pictures.constFind(iconKey);
    if (it == pictures.constEnd())
        it = pictures.insert(iconKey, drawTaskIcon(iconKey));
    return it->isNull() ? QIcon() : QIcon(QPixmap::fromImage(*it));
}

QImage fncFrameThumbnail(int artIndex)
{
    if (artIndex < 0 || artIndex >= kArtSets)
        return {};
    // A small landscape: sky over a meadow.
    QImage sample(160, 120, QImage::Format_RGB32);
    {
        QPainter p(&sample);
        QLinearGradient sky(0, 0, 0, 80);
        sky.setColorAt(0, QColor(90, 150, 220));
        sky.setColorAt(1, QColor(200, 225, 250));
        p.fillRect(QRect(0, 0, 160, 80), sky);
        p.fillRect(QRect(0, 80, 160, 40), QColor(80, 150, 70));
    }
    ImageCore box;
    box.setBitmapHandle(sample);
    box.setBackgroundColour(0xFFFFFF);
    fncDrawFrame(&box, qint16(artIndex), 1, artIndex == 4);
    const QImage framed =
        box.PictureObject().scaled(kArtThumbSize, kArtThumbSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage thumb = blank({kArtThumbSize, kArtThumbSize});
    QPainter p(&thumb);
    p.drawImage((kArtThumbSize - framed.width()) / 2, (kArtThumbSize - framed.height()) / 2, framed);
    return thumb;
}

QImage fncMaskThumbnail(int maskIndex)
{
    if (maskIndex < 0 || maskIndex >= kMaskCount)
        return {};
    const QImage small = frmFrameDummy().Mask[size_t(maskIndex)].scaled(kArtThumbSize, kArtThumbSize,
                                                                        Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage thumb = blank({kArtThumbSize, kArtThumbSize});
    QPainter p(&thumb);
    p.drawImage((kArtThumbSize - small.width()) / 2, (kArtThumbSize - small.height()) / 2, small);
    return thumb;
}
