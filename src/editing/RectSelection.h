#pragma once
// A rectangle with eight grips drawn over an image box with its self-erasing
// outlines: dragged out, resized by a grip, moved from inside. No widget: the
// owner feeds it the mouse positions and applies the pointer it asks for.
// The preview's crop selection and the region picker both use it.
#include <QRect>
#include <QtGlobal>
#include <array>
#include <optional>

class ImageCore;

struct SelectionGrip {
    qint16 x = 0;
    qint16 y = 0;
    bool visible = false;
};

class RectSelection {
public:
    enum State : qint16 { kIdle = 0, kArmed = 1, kDrawing = 2, kShown = 3, kResizing = 4, kMoving = 5 };
    static constexpr qint16 kHitInside = 9;
    static constexpr int kMidGripMinSpan = 16; // mid-edge grips from this width (height) on
    static constexpr int kGripReach = 3;       // a grip is hit while |dx| and |dy| stay below this

    explicit RectSelection(ImageCore& surface) : surface_(surface) {}

    // Whether the outline and grips are drawn at all (the preview draws them
    // only in its rectangle mode). Takes effect at the next drawing.
    void setDrawn(bool on) { drawn_ = on; }
    // When set, every corner is kept inside this area (inclusive on all sides)
    // and a moved rectangle stops at its edges. Unset: corners go anywhere.
    void setBounds(const QRect& area) { bounds_ = area; }

    qint16 state() const { return state_; }
    // The next press starts a rectangle.
    void arm() { state_ = kArmed; }

    // Each returns the pointer shape to show, or nothing to leave it as it is.
    std::optional<Qt::CursorShape> mouseDown(int x, int y);
    std::optional<Qt::CursorShape> mouseMove(int x, int y);
    void mouseUp();
    // Removes whatever of the rectangle is drawn; idle, corners 0, no grips.
    // The hit code stays.
    void clear();

    qint16 x1() const { return x1_; }
    qint16 y1() const { return y1_; }
    qint16 x2() const { return x2_; }
    qint16 y2() const { return y2_; }
    // The corners as dragged, not put in order.
    QRect corners() const { return QRect(QPoint(x1_, y1_), QPoint(x2_, y2_)); }
    // Columns min(x1, x2) up to, not including, max(x1, x2); rows alike.
    QRect ordered() const;
    const std::array<SelectionGrip, 9>& grips() const { return grips_; } // 1 to 8 used
    qint16 hitGrip() const { return hitGrip_; }
    qint16 dragOffsetX() const { return dragOffsetX_; }
    qint16 dragOffsetY() const { return dragOffsetY_; }
    bool outlineShown() const { return outlineShown_; }
    bool gripsShown() const { return gripsShown_; }

private:
    QPoint bounded(int x, int y) const;
    // The grip (1 to 8), kHitInside or 0 at a position of the shown rectangle.
    qint16 hitAt(int x, int y) const;
    Qt::CursorShape cursorFor(qint16 hit) const;
    void calcGrips();
    void showOutline(bool on);
    void showGrips(bool on);

    ImageCore& surface_;
    bool drawn_ = true;
    QRect bounds_;
    qint16 state_ = kIdle;
    qint16 x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    std::array<SelectionGrip, 9> grips_{};
    qint16 hitGrip_ = 0;
    qint16 dragOffsetX_ = 0, dragOffsetY_ = 0;
    // What is on the image now, so that erasing never draws.
    bool outlineShown_ = false;
    QRect outlineAt_;
    bool gripsShown_ = false;
    std::array<SelectionGrip, 9> gripsAt_{};
};
