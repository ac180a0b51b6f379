// The rectangle with grips driven by mouse event sequences over a bare image
// core: corners, grips and their threshold, hit codes and pointers, resizing,
// moving, the bounds of the preview and what stays drawn on the image.
#include "editing/RectSelection.h"
#include "engine/ImageCore.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct SelectionCase {
    const char* name;
    const char* script; // A arm, D x y press, M x y move, U release, C clear
    QRect bounds;       // null: unbounded
    qint16 state;
    QRect corners;  // QRect(QPoint(x1, y1), QPoint(x2, y2))
    unsigned grips; // bit g set: grip g visible
    qint16 hit;
    std::optional<Qt::CursorShape> cursor; // asked for by the last press or move
};

constexpr unsigned kCorners = 0x1E;       // grips 1 to 4
constexpr unsigned kAll = 0x1FE;          // grips 1 to 8
constexpr unsigned kSides = 0x1E | 0x180; // corners and left/right middles
constexpr unsigned kTopBottom = 0x1E | 0x60;

QRect c(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

// One sequence a line.
// clang-format off
const SelectionCase kCases[] = {
    // 10 wide: no top/bottom middles; 60 high: side middles at y = 70.
    {"narrow", "A; D 50 40; M 55 70; M 60 100; U", {}, 3, c(50, 40, 60, 100), kSides, 0, Qt::CrossCursor},
    {"width15", "A; D 100 100; M 115 116; U", {}, 3, c(100, 100, 115, 116), kSides, 0, Qt::CrossCursor},
    {"width16", "A; D 100 100; M 116 115; U", {}, 3, c(100, 100, 116, 115), kTopBottom, 0, Qt::CrossCursor},
    {"armedHover", "A; M 5 5", {}, 1, c(0, 0, 0, 0), 0, 0, Qt::CrossCursor},
    // Hover over grips of a forward rectangle.
    {"hoverGrip1", "A; D 10 10; M 50 40; U; M 11 9", {}, 3, c(10, 10, 50, 40), kAll, 1, Qt::SizeFDiagCursor},
    {"hoverGrip2", "A; D 10 10; M 50 40; U; M 49 12", {}, 3, c(10, 10, 50, 40), kAll, 2, Qt::SizeBDiagCursor},
    {"hoverGrip6", "A; D 10 10; M 50 40; U; M 30 41", {}, 3, c(10, 10, 50, 40), kAll, 6, Qt::SizeVerCursor},
    {"hoverGrip7", "A; D 10 10; M 50 40; U; M 10 25", {}, 3, c(10, 10, 50, 40), kAll, 7, Qt::SizeHorCursor},
    {"hoverInside", "A; D 10 10; M 50 40; U; M 20 20", {}, 3, c(10, 10, 50, 40), kAll, 9, Qt::SizeAllCursor},
    {"hoverFarColumn", "A; D 10 10; M 50 40; U; M 50 30", {}, 3, c(10, 10, 50, 40), kAll, 0, Qt::ArrowCursor},
    {"hoverOutside", "A; D 10 10; M 50 40; U; M 70 70", {}, 3, c(10, 10, 50, 40), kAll, 0, Qt::ArrowCursor},
    // Right to left, bottom to top: corners kept unordered, diagonals swap, inside still found.
    {"backwardGrip1", "A; D 100 100; M 40 60; U; M 100 100", {}, 3, c(100, 100, 40, 60), kAll, 1, Qt::SizeBDiagCursor},
    {"backwardGrip2", "A; D 100 100; M 40 60; U; M 40 100", {}, 3, c(100, 100, 40, 60), kAll, 2, Qt::SizeFDiagCursor},
    {"backwardInside", "A; D 100 100; M 40 60; U; M 97 97", {}, 3, c(100, 100, 40, 60), kAll, 9, Qt::SizeAllCursor},
    // Overlapping grips of a tiny rectangle: the higher number wins.
    {"tinyOverlap", "A; D 200 200; M 201 201; U; M 201 201", {}, 3, c(200, 200, 201, 201), kCorners, 4, Qt::SizeFDiagCursor},
    // Pressing inside and moving by (5, -3) moves the whole rectangle.
    {"move", "A; D 10 10; M 50 40; U; M 20 20; D 20 20; M 25 17; U", {}, 3, c(15, 7, 55, 37), kAll, 9, std::nullopt},
    {"moveStart", "A; D 10 10; M 50 40; U; M 20 20; D 20 20", {}, 5, c(10, 10, 50, 40), kAll, 9, Qt::SizeAllCursor},
    // A grip moves its edge only; a corner grip past the start corner crosses the corners.
    {"resizeSide", "A; D 10 10; M 50 40; U; M 50 25; D 50 25; M 70 30; U", {}, 3, c(10, 10, 70, 40), kAll, 8, std::nullopt},
    {"resizeCross", "A; D 10 10; M 50 40; U; M 50 40; D 50 40; M 0 5; U", {}, 3, c(10, 10, 0, 5), kCorners, 4, std::nullopt},
    // A press on a grip or inside works without a move first (where the last drag ended).
    {"pressGripUnmoved", "A; D 10 10; M 50 40; U; D 50 40; M 60 45; U", {}, 3, c(10, 10, 60, 45), kAll, 4, std::nullopt},
    {"pressGripStart", "A; D 10 10; M 50 40; U; D 50 40", {}, 4, c(10, 10, 50, 40), kAll, 4, Qt::SizeFDiagCursor},
    {"pressInsideUnmoved", "A; D 10 10; M 50 40; U; D 20 20; M 25 17; U", {}, 3, c(15, 7, 55, 37), kAll, 9, std::nullopt},
    {"resizeAgainUnmoved", "A; D 10 10; M 50 40; U; M 50 40; D 50 40; M 70 60; U; D 70 60; M 80 65; U", {}, 3, c(10, 10, 80, 65), kAll, 4, std::nullopt},
    // What the pointer passed over before does not count: the press is away from everything.
    {"pressAwayAfterHover", "A; D 10 10; M 50 40; U; M 50 40; D 90 90; M 120 5; U", {}, 3, c(10, 10, 50, 40), kAll, 0, std::nullopt},
    // A press away from the rectangle and its grips changes nothing; the grips come back.
    {"pressOutside", "A; D 10 10; M 50 40; U; M 90 90; D 90 90; M 120 5; U", {}, 3, c(10, 10, 50, 40), kAll, 0, std::nullopt},
    // On the preview the corners stay on the shown image (100 x 80; far edges allowed).
    {"boundedDraw", "A; D 90 70; M 150 -20; U", QRect(0, 0, 101, 81), 3, c(90, 70, 100, 0), kSides, 0, Qt::CrossCursor},
    {"boundedMove", "A; D 10 10; M 30 30; U; M 15 15; D 15 15; M 300 -50; U", QRect(0, 0, 101, 81), 3, c(80, 0, 100, 20), kAll, 9, std::nullopt},
    {"unboundedMove", "A; D 10 10; M 30 30; U; M 15 15; D 15 15; M 0 0; U", {}, 3, c(-5, -5, 15, 15), kAll, 9, std::nullopt},
    {"clear", "A; D 10 10; M 50 40; U; M 20 20; C", {}, 0, c(0, 0, 0, 0), 0, 9, Qt::SizeAllCursor},
    {"clearWhileDrawing", "A; D 10 10; M 50 40; C", {}, 0, c(0, 0, 0, 0), 0, 0, Qt::CrossCursor},
};
// clang-format on

class RectSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

// What the image must show: the outline (style 1) and two solid squares per visible grip.
QList<ImageCore::Outline> expectedOutlines(const RectSelection& s)
{
    QList<ImageCore::Outline> out;
    if (s.state() == RectSelection::kIdle || s.state() == RectSelection::kArmed)
        return out;
    out.append({QRect(QPoint(s.x1(), s.y1()), QPoint(s.x2() + 1, s.y2() + 1)), 1});
    if (s.state() != RectSelection::kShown)
        return out;
    for (int g = 1; g <= 8; ++g) {
        const SelectionGrip& h = s.grips()[g];
        if (!h.visible)
            continue;
        out.append({QRect(QPoint(h.x - 1, h.y - 1), QPoint(h.x + 2, h.y + 2)), 0});
        out.append({QRect(QPoint(h.x - 2, h.y - 2), QPoint(h.x + 3, h.y + 3)), 0});
    }
    return out;
}

bool sameSet(QList<ImageCore::Outline> a, QList<ImageCore::Outline> b)
{
    auto key = [](const ImageCore::Outline& o) {
        return std::tuple(o.style, o.corners.left(), o.corners.top(), o.corners.right(), o.corners.bottom());
    };
    auto less = [&](const ImageCore::Outline& x, const ImageCore::Outline& y) { return key(x) < key(y); };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return a == b;
}

TEST_P(RectSelectionTest, EventSequence)
{
    const SelectionCase& k = GetParam();
    ImageCore surface;
    surface.setOutlineStyle(1);
    RectSelection s(surface);
    if (!k.bounds.isNull())
        s.setBounds(k.bounds);
    std::optional<Qt::CursorShape> cursor;
    for (const QString& step : QString::fromLatin1(k.script).split(QLatin1Char(';'))) {
        const QStringList t = step.trimmed().split(QLatin1Char(' '));
        const QChar op = t[0].at(0);
        if (op == QLatin1Char('A'))
            s.arm();
        else if (op == QLatin1Char('D'))
            cursor = s.mouseDown(t[1].toInt(), t[2].toInt());
        else if (op == QLatin1Char('M'))
            cursor = s.mouseMove(t[1].toInt(), t[2].toInt());
        else if (op == QLatin1Char('U'))
            s.mouseUp();
        else if (op == QLatin1Char('C'))
            s.clear();
    }
    EXPECT_EQ(s.state(), k.state);
    EXPECT_EQ(s.corners(), k.corners);
    unsigned grips = 0;
    for (int g = 1; g <= 8; ++g)
        grips |= s.grips()[g].visible ? (1u << g) : 0u;
    EXPECT_EQ(grips, k.grips);
    EXPECT_EQ(s.hitGrip(), k.hit);
    EXPECT_EQ(cursor, k.cursor);
    EXPECT_TRUE(sameSet(surface.outlines(), expectedOutlines(s)));
    EXPECT_EQ(surface.OutlineStyle(), 1) << "the grips' solid style is put back";
}

INSTANTIATE_TEST_SUITE_P(Sequences, RectSelectionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Grip positions: the middles halve toward zero, also with negative corners.
TEST(RectSelectionGrips, MiddlesTruncateTowardZero)
{
    ImageCore surface;
    RectSelection s(surface);
    s.arm();
    s.mouseDown(-21, 10);
    s.mouseMove(0, 41);
    s.mouseUp();
    EXPECT_EQ(s.grips()[5].x, -10) << "(-21 + 0) / 2";
    EXPECT_EQ(s.grips()[7].y, 25);
    EXPECT_EQ(s.ordered(), QRect(-21, 10, 21, 31));
}

// Not drawn (the preview outside its rectangle mode): the corners still follow, the image stays clean.
TEST(RectSelectionGrips, UndrawnLeavesTheImageClean)
{
    ImageCore surface;
    RectSelection s(surface);
    s.setDrawn(false);
    s.arm();
    s.mouseDown(5, 5);
    s.mouseMove(40, 30);
    s.mouseUp();
    EXPECT_EQ(s.corners(), c(5, 5, 40, 30));
    EXPECT_TRUE(surface.outlines().isEmpty());
    s.clear();
    EXPECT_TRUE(surface.outlines().isEmpty());
}

} // namespace
