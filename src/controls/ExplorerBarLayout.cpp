/*
 * Stacks the pane's groups from top to bottom and works out whether a scroll bar is needed. A
 * single running y moves through the special group, the normal groups and the details group, and
 * each rectangle is written into the model as it passes. The outer function repeats this pass
 * while the bar's visibility or the scroll offset changes, since a bar narrows the content and can
 * make captions wrap onto more lines. The model is both input and output, so its captions,
 * expanded flags and hosted panels must be up to date before the call.
 */
#include "controls/ExplorerBarLayout.h"

#include <QFontMetrics>
#include <algorithm>

using namespace explorerbar;

using namespace ExplorerLayoutMetrics;

FontTextMeasurer::FontTextMeasurer(const QFont& font) : normal_(font), bold_(font)
{
    normal_.setBold(false);
    bold_.setBold(true);
}

int FontTextMeasurer::textWidth(const QString& text, bool bold) const
{
    return QFontMetrics(bold ? bold_ : normal_).horizontalAdvance(text);
}

int FontTextMeasurer::textHeight(int left, int right, const QString& text, bool bold) const
{
    const QFontMetrics fm(bold ? bold_ : normal_);
    // A pane narrower than its margins would give a zero or negative width, so at least one pixel
    // is kept. The large rectangle height leaves room for the wrapped lines.
    const int width = std::max(1, right - left);
    return fm.boundingRect(QRect(0, 0, width, 32767), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text).height();
}

namespace {

// Places the items of an expanded group from y on; returns the y after the last gap.
int placeItems(ExplorerGroup& g, int y, int contentWidth, const ExplorerTextMeasurer& measure)
{
    for (ExplorerItem& item : g.Items) {
        item.ItemRect.Top = y;
        item.ItemRect.Left = ItemLeft;
        // The 56 is ItemTextLeft plus ItemTextRightMargin, so the right edge stops where the text
        // wraps. At a content width of 200, a caption 100 wide ends at 141 and one 300 wide at
        // 184.
        item.ItemRect.Right = std::min(measure.textWidth(item.Caption, false) + 1, contentWidth - 56) + ItemTextLeft;
        item.ItemRect.Bottom =
            y + measure.textHeight(ItemTextLeft, contentWidth - ItemTextRightMargin, item.Caption, false);
        y = item.ItemRect.Bottom + GapBetweenItems;
    }
    return y;
}

ExplorerRect headerAt(int y, int contentWidth)
{
    return {HeaderLeft, y, contentWidth - HeaderRightMargin, y + HeaderHeight};
}

} // namespace

int layoutOnce(ExplorerBarModel& model, int scaleWidth, int scaleHeight, int contentWidth,
               const ExplorerTextMeasurer& measure)
{
    model.ContentWidth = contentWidth;
    // Positions are plain ints: long content must not wrap around.
    int y = -model.ScrollOffset;

    if (model.SpecialGroupVisible) {
        ExplorerGroup& g = model.SpecialGroup;
        y += GapAboveSpecial;
        g.HeaderRect = headerAt(y, contentWidth);
        y = g.HeaderRect.Bottom;
        if (g.Expanded) {
            y += GapHeaderToItem;
            y = placeItems(g, y, contentWidth, measure);
            // Taken before the spacing below is added, so that spacing is not part of the body.
            // One item 16 high gives 10 + 16 + 8 + 8 = 42. A collapsed group skips this block and
            // keeps its earlier item rectangles and BodyHeight.
            g.BodyHeight = y - g.HeaderRect.Bottom + 8;
            y += 6;
        }
        y += 6;
    }

    for (ExplorerGroup& g : model.Groups) {
        y += GapAboveNormal;
        g.HeaderRect = headerAt(y, contentWidth);
        y = g.HeaderRect.Bottom;
        if (g.Expanded) {
            // Child becomes null when its widget is destroyed, and the group then lays out its
            // items again. The panel's current height is used, so it must be sized before the
            // pass.
            if (g.Child) {
                const int h = g.Child->height();
                y += h;
                g.BodyHeight = h;
                y -= 10;
            } else {
                y += GapHeaderToItem;
                y = placeItems(g, y, contentWidth, measure);
                g.BodyHeight = y - g.HeaderRect.Bottom + 12;
                y += 6;
            }
        }
        y += 12;
    }

    if (model.DetailsGroupVisible) {
        ExplorerGroup& g = model.DetailsGroup;
        y += GapAboveDetails;
        g.HeaderRect = headerAt(y, contentWidth);
        y = g.HeaderRect.Bottom;
        if (g.Expanded) {
            const bool picture = !model.DetailsImage.isNull();
            if (picture)
                y += 12 + scaleWidth - 128;
            // Measured against the full pane width, so this body height does not change when the
            // scroll bar appears; the title height t below does follow the content width.
            const int titleHeight = measure.textHeight(DetailsTextLeft, scaleWidth - 32, model.DetailsTitle, true);
            const int textHeight = measure.textHeight(DetailsTextLeft, scaleWidth - 32, model.DetailsText, false);
            g.BodyHeight = titleHeight + textHeight + 24;
            const int t = measure.textHeight(DetailsTextLeft, contentWidth - 24, model.DetailsTitle, true);
            // With the header ending at 100, no picture, and title and text 16 and 48 high,
            // BodyHeight is 88 and the rectangle runs from 128 to 208.
            model.DetailsTextRect = {DetailsTextLeft, y + t + 12, contentWidth - 24, y + 20 + g.BodyHeight};
            y = model.DetailsTextRect.Bottom;
            // Replaced only after the rectangle has used the text height, so that the body also
            // covers the picture.
            if (picture)
                g.BodyHeight = y - g.HeaderRect.Bottom - 12;
        }
    }

    // Adding the offset back makes the result independent of scrolling: content 500 high in a view
    // of 300, scrolled by 50, ends at 450 and gives 450 - 300 + 50 = 200.
    return y - scaleHeight + model.ScrollOffset;
}

ExplorerLayoutResult CalculateExplorerLayout(ExplorerBarModel& model, const ExplorerLayoutInput& input,
                                             const ExplorerTextMeasurer& measure)
{
    ExplorerLayoutResult r;
    bool barVisible = input.scrollBarVisible;
    model.ScrollOffset = std::max(0, input.scrollOffset);
    r.scrollLargeChange = input.scaleHeight;

    // Each re-run follows a change of the bar's visibility or a clamp of the offset;
    // the bound keeps a pathological text measurer from looping.
    for (int pass = 0; pass < 4; ++pass) {
        const int contentWidth = input.scaleWidth - (barVisible ? input.scrollBarWidth : 0);
        const int overflow = layoutOnce(model, input.scaleWidth, input.scaleHeight, contentWidth, measure);
        r.overflow = overflow;
        r.contentWidth = contentWidth;

        // Everything fits, so a bar or leftover offset is dropped and the pass repeated at full
        // width from the top. A pass that finds neither is final.
        if (overflow < 0) {
            if (barVisible || model.ScrollOffset != 0) {
                barVisible = false;
                model.ScrollOffset = 0;
                continue;
            }
            break;
        }
        if (overflow == 0) {
            r.scrollMaximum = 1;
            if (barVisible || model.ScrollOffset != 0) {
                barVisible = false;
                model.ScrollOffset = 0;
                continue;
            }
            break;
        }
        r.scrollMaximum = overflow;
        if (!barVisible && input.controlVisible) {
            barVisible = true;
            // Without updates the bar is reported as visible, but the rectangles and contentWidth
            // remain those of the wider pane.
            if (input.updatesEnabled)
                continue;
        }
        // Content that shrank below the scrolled position: scroll back to its end.
        if (model.ScrollOffset > overflow) {
            // With an offset of 150 and an overflow of 100, the view goes back to 100 and the
            // rectangles are placed again, as they were shifted by the old offset.
            model.ScrollOffset = overflow;
            continue;
        }
        break;
    }
    r.scrollBarVisible = barVisible;
    r.scrollOffset = model.ScrollOffset;
    return r;
}
