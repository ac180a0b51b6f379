/*
 * Turns mouse positions into a rectangle through a small state machine: an armed press starts
 * drawing, a release shows the grips, and a later press on a grip or inside starts resizing or
 * moving until the next release. The corners keep the order in which they were dragged, so x1 may
 * exceed x2. Outline and grips are erased by drawing them again at the same place, so each change
 * of the corners goes between an erase and a redraw, and the code remembers what is on the surface
 * and where.
 */
#include "editing/RectSelection.h"

#include "engine/ImageCore.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Inside: from the start corner included to the opposite corner excluded.
bool between(int v, int from, int to) { return to >= from ? (from <= v && v < to) : (to < v && v <= from); }
} // namespace

QPoint RectSelection::bounded(int x, int y) const
{
    // A null area means no limit. Otherwise both edges are included: an area starting at 0 and 100
    // wide turns x = 120 into 99.
    if (bounds_.isNull())
        return {x, y};
    return {std::clamp(x, bounds_.left(), bounds_.right()), std::clamp(y, bounds_.top(), bounds_.bottom())};
}

QRect RectSelection::ordered() const
{
    // The far edge is left out, so corners at 10 and 4 give left 4 and width 6, which is columns 4
    // to 9.
    const int left = std::min(x1_, x2_), right = std::max(x1_, x2_);
    const int top = std::min(y1_, y2_), bottom = std::max(y1_, y2_);
    return QRect(left, top, right - left, bottom - top);
}

std::optional<Qt::CursorShape> RectSelection::mouseDown(int x, int y)
{
    if (state_ == kArmed) {
        const QPoint p = bounded(x, y);
        x1_ = x2_ = qint16(p.x());
        y1_ = y2_ = qint16(p.y());
        // Drawn now, so that the first move's erase removes it rather than drawing it.
        showOutline(true);
        state_ = kDrawing;
    } else if (state_ == kShown) {
        // What the press is on, not what the pointer last passed over: a press
        // where the last drag ended comes without a move before it.
        hitGrip_ = hitAt(x, y);
        // The grips go away for the whole drag and come back, recalculated, in mouseUp.
        showGrips(false);
        if (hitGrip_ == kHitInside) {
            state_ = kMoving;
            // The distance from the first corner to the press is kept, so the rectangle does not
            // jump. Pressed at 30 with x1 at 10, it is 20; a move to 50 then puts x1 at 30.
            dragOffsetX_ = qint16(x - x1_);
            dragOffsetY_ = qint16(y - y1_);
            return Qt::SizeAllCursor;
        }
        state_ = kResizing; // with hit code 0 nothing will change
        if (hitGrip_ != 0)
            return cursorFor(hitGrip_);
    }
    return std::nullopt;
}

qint16 RectSelection::hitAt(int x, int y) const
{
    qint16 hit = 0;
    // Grips are tested before the inside, so a press on a grip resizes even where it overlaps the
    // rectangle. Reach 3 means at most 2 pixels away on each axis.
    for (int g = 1; g <= 8; ++g)
        if (grips_[g].visible && std::abs(grips_[g].x - x) < kGripReach && std::abs(grips_[g].y - y) < kGripReach)
            hit = qint16(g); // a later grip wins
    if (hit == 0 && between(x, x1_, x2_) && between(y, y1_, y2_))
        hit = kHitInside;
    return hit;
}

Qt::CursorShape RectSelection::cursorFor(qint16 hit) const
{
    // Grips 1 and 4 share one diagonal and 2 and 3 the other; the two shapes swap unless both
    // corner pairs run forward.
    const bool forward = x1_ < x2_ && y1_ < y2_;
    switch (hit) {
    case 0:
        return Qt::ArrowCursor;
    case kHitInside:
        return Qt::SizeAllCursor;
    case 1:
    case 4:
        return forward ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    case 2:
    case 3:
        return forward ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
    case 5:
    case 6:
        return Qt::SizeVerCursor;
    default:
        return Qt::SizeHorCursor;
    }
}

std::optional<Qt::CursorShape> RectSelection::mouseMove(int x, int y)
{
    switch (state_) {
    case kArmed:
        return Qt::CrossCursor;
    case kDrawing: {
        const QPoint p = bounded(x, y);
        showOutline(false);
        x2_ = qint16(p.x());
        y2_ = qint16(p.y());
        showOutline(true);
        return Qt::CrossCursor;
    }
    case kShown:
        hitGrip_ = hitAt(x, y);
        return cursorFor(hitGrip_);
    case kResizing: {
        const QPoint p = bounded(x, y);
        showOutline(false);
        const qint16 px = qint16(p.x()), py = qint16(p.y());
        // Each grip changes only its own coordinates. Nothing is reordered when one passes the
        // opposite side.
        switch (hitGrip_) {
        case 1:
            x1_ = px;
            y1_ = py;
            break;
        case 2:
            x2_ = px;
            y1_ = py;
            break;
        case 3:
            x1_ = px;
            y2_ = py;
            break;
        case 4:
            x2_ = px;
            y2_ = py;
            break;
        case 5:
            y1_ = py;
            break;
        case 6:
            y2_ = py;
            break;
        case 7:
            x1_ = px;
            break;
        case 8:
            x2_ = px;
            break;
        default:
            break;
        }
        showOutline(true);
        return std::nullopt;
    }
    case kMoving: {
        showOutline(false);
        // Width and height keep their sign. With an area from 0 to 99, a width of 30 lets x1 go
        // from 0 to 69, and -30 from 30 to 99. A rectangle larger than the area is not clamped,
        // since the lower limit would exceed the upper one.
        const int w = x2_ - x1_, h = y2_ - y1_;
        int nx = x - dragOffsetX_, ny = y - dragOffsetY_;
        if (!bounds_.isNull() && std::abs(w) <= bounds_.width() - 1 && std::abs(h) <= bounds_.height() - 1) {
            // The whole rectangle stays inside: its near corner may go only as far as its size allows.
            nx = std::clamp(nx, bounds_.left() - std::min(0, w), bounds_.right() - std::max(0, w));
            ny = std::clamp(ny, bounds_.top() - std::min(0, h), bounds_.bottom() - std::max(0, h));
        }
        x1_ = qint16(nx);
        x2_ = qint16(nx + w);
        y1_ = qint16(ny);
        y2_ = qint16(ny + h);
        showOutline(true);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void RectSelection::mouseUp()
{
    // A release while idle, armed or already shown changes nothing.
    if (state_ == kDrawing || state_ == kResizing || state_ == kMoving) {
        state_ = kShown;
        calcGrips();
        showGrips(true);
    }
}

void RectSelection::clear()
{
    showGrips(false);
    showOutline(false);
    state_ = kIdle;
    x1_ = y1_ = x2_ = y2_ = 0;
    for (SelectionGrip& g : grips_)
        g.visible = false;
}

void RectSelection::calcGrips()
{
    const int midX = (x1_ + x2_) / 2; // division truncates toward zero
    const int midY = (y1_ + y2_) / 2;
    // A span of 15 gets corner grips only; from 16 on the middle ones appear as well.
    const bool wide = std::abs(x2_ - x1_) >= kMidGripMinSpan;
    const bool tall = std::abs(y2_ - y1_) >= kMidGripMinSpan;
    auto set = [&](int g, int x, int y, bool visible) { grips_[g] = SelectionGrip{qint16(x), qint16(y), visible}; };
    set(1, x1_, y1_, true);
    set(2, x2_, y1_, true);
    set(3, x1_, y2_, true);
    set(4, x2_, y2_, true);
    set(5, midX, y1_, wide);
    set(6, midX, y2_, wide);
    set(7, x1_, midY, tall);
    set(8, x2_, midY, tall);
}

// The outline is drawn from (x1, y1) to (x2 + 1, y2 + 1); erased with the numbers it was drawn with.
void RectSelection::showOutline(bool on)
{
    // A repeated request must do nothing, because a second drawing would undo the first.
    if (on == outlineShown_)
        return;
    if (on) {
        // Asked only when turning on, so an outline already present can still be erased after
        // drawing was switched off.
        if (!drawn_)
            return;
        outlineAt_ = QRect(QPoint(x1_, y1_), QPoint(x2_ + 1, y2_ + 1));
    }
    surface_.DrawRectOutline(outlineAt_.left(), outlineAt_.top(), outlineAt_.right(), outlineAt_.bottom());
    outlineShown_ = on;
}

// Two solid squares around each visible grip.
void RectSelection::showGrips(bool on)
{
    if (on == gripsShown_)
        return;
    if (on) {
        if (!drawn_)
            return;
        // A copy is kept because calcGrips may change grips_ before these are erased.
        gripsAt_ = grips_;
    }
    // The squares use style 0; the previous style is put back so the outline keeps its own.
    const int style = surface_.OutlineStyle();
    surface_.setOutlineStyle(0);
    for (int g = 1; g <= 8; ++g) {
        const SelectionGrip& h = gripsAt_[g];
        if (!h.visible)
            continue;
        surface_.DrawRectOutline(h.x - 1, h.y - 1, h.x + 2, h.y + 2);
        surface_.DrawRectOutline(h.x - 2, h.y - 2, h.x + 3, h.y + 3);
    }
    surface_.setOutlineStyle(style);
    gripsShown_ = on;
}
