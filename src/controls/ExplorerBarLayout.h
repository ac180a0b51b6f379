#pragma once
// The layout pass of the task pane as a pure function: rectangles of headers,
// items and the details text, body heights and the scroll range, from the model,
// the pane's size and a text-measuring interface.
#include "controls/ExplorerBarModel.h"

class QFont;

// Measures captions the way the pane draws them.
class ExplorerTextMeasurer {
public:
    virtual ~ExplorerTextMeasurer() = default;
    // Width of one line of text.
    virtual int textWidth(const QString& text, bool bold) const = 0;
    // Height of text word-wrapped between left and right.
    virtual int textHeight(int left, int right, const QString& text, bool bold) const = 0;
};

// The measurer of a real font.
class FontTextMeasurer final : public ExplorerTextMeasurer {
public:
    explicit FontTextMeasurer(const QFont& font);
    int textWidth(const QString& text, bool bold) const override;
    int textHeight(int left, int right, const QString& text, bool bold) const override;

private:
    QFont normal_;
    QFont bold_;
};

// Constants of the pass, in pixels.
namespace ExplorerLayoutMetrics {
constexpr int HeaderLeft = 8;
constexpr int HeaderRightMargin = 8;
constexpr int HeaderHeight = 24;
constexpr int GapAboveSpecial = 16;
constexpr int GapAboveNormal = 10;
constexpr int GapAboveDetails = 8;
constexpr int GapHeaderToItem = 10;
constexpr int ItemLeft = 20;
constexpr int ItemTextLeft = 40;
constexpr int ItemTextRightMargin = 16;
constexpr int GapBetweenItems = 8;
constexpr int DetailsTextLeft = 20;
constexpr int ScrollSmallChange = 4;
constexpr int WheelStep = 32;
} // namespace ExplorerLayoutMetrics

struct ExplorerLayoutInput {
    int scaleWidth = 0;
    int scaleHeight = 0;
    int scrollBarWidth = 0;
    bool scrollBarVisible = false;
    int scrollOffset = 0;
    bool controlVisible = true; // the bar is only shown on a visible pane
    bool updatesEnabled = true; // a newly shown bar is laid out again only while painting
};

struct ExplorerLayoutResult {
    bool scrollBarVisible = false;
    int scrollMaximum = 1;
    int scrollLargeChange = 0;
    int scrollSmallChange = ExplorerLayoutMetrics::ScrollSmallChange;
    int scrollOffset = 0;
    int overflow = 0; // how far the content reaches below the view, unscrolled
    int contentWidth = 0;
};

// One pass at fixed scroll-bar visibility: writes every rectangle into the model
// and returns the overflow.
int layoutOnce(ExplorerBarModel& model, int scaleWidth, int scaleHeight, int contentWidth,
               const ExplorerTextMeasurer& measure);

// The whole pass: lays out, then decides the scroll bar, laying out again when
// its visibility changes the usable width or the scroll offset had to be clamped.
ExplorerLayoutResult CalculateExplorerLayout(ExplorerBarModel& model, const ExplorerLayoutInput& input,
                                             const ExplorerTextMeasurer& measure);
