/*
 * Paints the task pane into one persistent image, either as a styled rendering of a named scheme
 * or as the plain classic look. paintPass reads the scheme, lays down the background, then draws
 * the special group, the normal groups and the details group in that order. Most elements go
 * through the shared record, which DrawThemePart reads; its Drawn flag tells the caller whether to
 * paint the plain version instead. The record, foreColor, bold and underline persist between
 * calls, so each routine depends on what the one before left. Once each item group's body is
 * painted it is copied to an underlay, from which DrawItem later restores a single item's
 * background.
 */
#include "controls/ExplorerBarPainter.h"

#include "controls/ExplorerBarLayout.h"
#include "controls/ReadableColours.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

using namespace explorerbar;

namespace {

// One value for all panes. A painter copies it into ColorScheme in DetectTheme, which paintPass
// calls first, so a change shows only from the next pass on.
QString g_visualStyle = SchemeNormalColor;

// Colours of our own rendering of a visual style, per scheme. Any scheme name we
// do not know gets the standard blue look.
struct StyleLook {
    // The lookFor tables fill these fields by position, four colours to a row, so a field added or
    // moved here must be added or moved in all three tables.
    QColor bgTop, bgBottom;
    // Normal group headers: the gradient runs from headFrom at the left to headTo at the right.
    // headHot is the caption colour for any state other than 1.
    QColor headFrom, headTo, headText, headHot;
    // The same four roles for the special group's header, whose gradient is also shaded by state.
    QColor specFrom, specTo, specText, specHot;
    QColor body, specialBody;
    QColor buttonCircle, buttonChevron, specialCircle, specialChevron;
};

// The tables are function statics, so the returned reference stays valid for the whole run and
// callers may hold on to it.
const StyleLook& lookFor(const QString& scheme)
{
    static const StyleLook blue{{123, 162, 231}, {99, 117, 214},  {255, 255, 255}, {198, 211, 247},
                                {33, 93, 198},   {66, 142, 255},  {0, 73, 181},    {41, 93, 206},
                                {255, 255, 255}, {198, 211, 247}, {214, 223, 247}, {239, 243, 255},
                                {255, 255, 255}, {33, 93, 198},   {98, 129, 219},  {255, 255, 255}};
    // The header and body colours of this look and of the homestead one are repeated as literals
    // in drawNormalHeader, DrawSpecialGroupHeader, paintBody and paintPanel. Change them together,
    // or a hosted panel will no longer match the body around it.
    static const StyleLook metallic{{196, 200, 212}, {177, 179, 200}, {255, 255, 255}, {214, 215, 224},
                                    {61, 61, 112},   {97, 97, 160},   {119, 119, 146}, {180, 182, 199},
                                    {255, 255, 255}, {230, 230, 240}, {240, 241, 245}, {240, 241, 245},
                                    {255, 255, 255}, {45, 45, 102},   {80, 80, 112},   {255, 255, 255}};
    static const StyleLook homestead{{204, 217, 173}, {165, 189, 132}, {255, 252, 236}, {224, 231, 184},
                                     {86, 102, 45},   {150, 168, 103}, {119, 140, 64},  {150, 168, 103},
                                     {255, 255, 255}, {224, 231, 184}, {246, 246, 236}, {246, 246, 236},
                                     {255, 255, 255}, {86, 102, 45},   {119, 140, 64},  {255, 255, 255}};
    if (scheme == SchemeMetallic)
        return metallic;
    if (scheme == SchemeHomeStead)
        return homestead;
    return blue;
}

// State 2 is hot and 3 is pressed; any other state keeps the colour. White cannot get lighter, so
// the white circles of the normal buttons change only when pressed.
QColor stateShade(const QColor& c, int state)
{
    if (state == 2)
        return c.lighter(112);
    if (state == 3)
        return c.darker(112);
    return c;
}

// A round button with a double chevron in a 17 x 17 cell at (x, y).
void drawRoundButton(QPainter& p, int x, int y, const QColor& circle, const QColor& chevron, bool up)
{
    // The caller's pen, brush and antialiasing come back through save and restore; callers draw on
    // with the same painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(chevron.lighter(150), 1));
    p.setBrush(circle);
    // The half-pixel offset centres the one-pixel outline on whole pixels, so a circle of diameter
    // 16 just fills the 17-pixel cell.
    p.drawEllipse(QRectF(x + 0.5, y + 0.5, 16, 16));
    QPen pen(chevron, 2);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (int k = 0; k < 2; ++k) {
        // The second chevron sits 4 pixels below the first. Pointing up, the tips are at y + 6.5
        // and y + 10.5; pointing down, at y + 9 and y + 13.
        const double cy = y + (up ? 7.5 : 5.5) + 4 * k;
        QPainterPath path;
        if (up) {
            path.moveTo(x + 5, cy + 2.5);
            path.lineTo(x + 8.5, cy - 1);
            path.lineTo(x + 12, cy + 2.5);
        } else {
            path.moveTo(x + 5, cy);
            path.lineTo(x + 8.5, cy + 3.5);
            path.lineTo(x + 12, cy);
        }
        p.drawPath(path);
    }
    p.restore();
}

// Header background of a style part: three horizontal gradient strips with
// bevelled top corners, like our own schemes draw theirs.
void bevelledGradient(QPainter& p, const QRect& r, const QColor& from, const QColor& to)
{
    // One fill per pixel column. Dividing by the full width means the end colour is approached but
    // not reached: a red running from 0 to 100 over 4 columns gives 0, 25, 50, 75. A width of zero
    // or less draws nothing.
    auto strip = [&](int left, int top, int width, int height) {
        for (int i = 0; i < width; ++i) {
            const double f = width > 0 ? double(i) / width : 0.0;
            const QColor c(int(from.red() + (to.red() - from.red()) * f),
                           int(from.green() + (to.green() - from.green()) * f),
                           int(from.blue() + (to.blue() - from.blue()) * f));
            p.fillRect(left + i, top, 1, height, c);
        }
    };
    // The strips overlap and each later one covers the rows below its own top. For a width of 100
    // the top row spans columns 2 to 97, the second 1 to 98 and the rest 0 to 99, which makes the
    // corners.
    strip(r.left() + 2, r.top(), r.width() - 4, r.height());
    strip(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 1);
    strip(r.left(), r.top() + 2, r.width(), r.height() - 2);
}

// Our rendering of one part of the visual style into r.
void themeBackground(QPainter& p, const QString& scheme, int part, int state, const QRect& r)
{
    const StyleLook& s = lookFor(scheme);
    switch (part) {
    // Despite its name this part is the backdrop of the whole pane: paintPass asks for it with the
    // full surface size.
    case EBP_HEADERBACKGROUND: {
        QLinearGradient g(0, r.top(), 0, r.bottom());
        g.setColorAt(0, s.bgTop);
        g.setColorAt(1, s.bgBottom);
        p.fillRect(r, g);
        break;
    }
    case EBP_NORMALGROUPBACKGROUND:
    case EBP_SPECIALGROUPBACKGROUND:
        p.fillRect(r, part == EBP_NORMALGROUPBACKGROUND ? s.body : s.specialBody);
        p.setPen(Qt::white);
        p.setBrush(Qt::NoBrush);
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height, so both are cut by one to keep the frame inside r.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        break;
    // State is not used here: a hot normal header shows only in its caption colour, while the
    // special header below also shades its gradient.
    case EBP_NORMALGROUPHEAD:
        bevelledGradient(p, r, s.headFrom, s.headTo);
        break;
    case EBP_SPECIALGROUPHEAD:
        bevelledGradient(p, r, stateShade(s.specFrom, state), stateShade(s.specTo, state));
        break;
    case EBP_NORMALGROUPCOLLAPSE:
    case EBP_NORMALGROUPEXPAND:
        // The 4-pixel inset centres the 17-pixel button in the 24-pixel area that drawHeaderButton
        // requests, and is the same inset it uses for the sheet pictures.
        drawRoundButton(p, r.left() + 4, r.top() + 4, stateShade(s.buttonCircle, state), s.buttonChevron,
                        part == EBP_NORMALGROUPCOLLAPSE);
        break;
    case EBP_SPECIALGROUPCOLLAPSE:
    case EBP_SPECIALGROUPEXPAND:
        drawRoundButton(p, r.left() + 4, r.top() + 4, stateShade(s.specialCircle, state), s.specialChevron,
                        part == EBP_SPECIALGROUPCOLLAPSE);
        break;
    // An unknown part paints nothing, yet DrawThemePart still reports it as drawn, so the plain
    // fallback does not step in.
    default:
        break;
    }
}

// Only state 1 counts as normal; hot and pressed share one colour.
QColor themeTextColour(const QString& scheme, int part, int state)
{
    const StyleLook& s = lookFor(scheme);
    if (part == EBP_SPECIALGROUPHEAD)
        return state == 1 ? s.specText : s.specHot;
    return state == 1 ? s.headText : s.headHot;
}

// Left edge of a part's content area within its rectangle.
int contentLeftMargin(int part) { return part == EBP_NORMALGROUPHEAD ? 12 : 0; }

// The button sheet: eight 17 x 17 cells, Metallic in the first row, HomeStead in the
// second; special-group buttons in columns 0 and 1, normal ones in 2 and 3; even
// columns point down (collapsed), odd ones up (expanded).
QImage makeButtonSheet()
{
    // Four columns and two rows of 17 pixels. drawHeaderButton picks cells by pixel offset (0, 17,
    // 34, 51 across and 0 or 17 down), so a change of cell size or order must be made there too.
    QImage sheet(68, 34, QImage::Format_RGB32);
    const StyleLook& met = lookFor(SchemeMetallic);
    const StyleLook& home = lookFor(SchemeHomeStead);
    QPainter p(&sheet);
    for (int row = 0; row < 2; ++row) {
        const StyleLook& s = row == 0 ? met : home;
        for (int col = 0; col < 4; ++col) {
            const bool special = col < 2;
            const int x = col * 17, y = row * 17;
            // Corners show the header's right end colour the button sits on.
            p.fillRect(x, y, 17, 17, special ? s.specTo : s.headTo);
            drawRoundButton(p, x, y, special ? s.specialCircle : s.buttonCircle,
                            special ? s.specialChevron : s.buttonChevron, col % 2 == 1);
        }
    }
    return sheet;
}

// One-pixel line from (x1, y1) towards (x2, y2), the end point left out.
void lineTo(QImage& img, int x1, int y1, int x2, int y2, QRgb colour)
{
    // Integer error stepping: dy is kept negative, and err tells which axis is behind. From (0, 0)
    // to (4, 2) it sets (0, 0), (1, 1), (2, 1) and (3, 2), then stops on reaching the end point.
    // Equal end points set nothing.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    while (!(x == x2 && y == y2)) {
        // Points outside the image are skipped one by one while the stepping goes on, so a line
        // that is partly outside keeps its slope.
        if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
            img.setPixel(x, y, colour);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

} // namespace

QString explorerbar::currentVisualStyleScheme() { return g_visualStyle; }

void explorerbar::setVisualStyleScheme(const QString& scheme)
{
    // An empty name means no visual style and is stored as Classic, so readers need to test for
    // one value only.
    g_visualStyle = scheme.isEmpty() ? SchemeClassic : scheme;
}

void explorerbar::drawFormattedText(QPainter& p, const QRect& rect, const QString& text, int dtFlags)
{
    // Vertical centring applies only together with DT_SINGLELINE; wrapped text starts at the top.
    int align = (dtFlags & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    align |= (dtFlags & DT_VCENTER) && (dtFlags & DT_SINGLELINE) ? Qt::AlignVCenter : Qt::AlignTop;
    QString shown = text;
    if (dtFlags & DT_SINGLELINE) {
        // Line breaks become spaces before the text is measured and shortened, so a caption with
        // several lines is elided as one.
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The width is measured with the painter's current font, so callers must set the font
        // before calling.
        if (dtFlags & DT_WORD_ELLIPSIS)
            shown = p.fontMetrics().elidedText(shown, Qt::ElideRight, std::max(0, rect.width()));
        p.drawText(rect, align | Qt::TextSingleLine, shown);
    } else {
        p.drawText(rect, align | ((dtFlags & DT_WORDBREAK) ? Qt::TextWordWrap : 0), shown);
    }
}

ExplorerBarPainter::ExplorerBarPainter(ExplorerBarModel& model) : m_(model), buttonSheet_(makeButtonSheet())
{
    font = QFont(QStringLiteral("Verdana"));
    // The record points at the member itself, not at its pixels, so it stays valid when resize
    // assigns a new image to surface_.
    record.TargetDC = &surface_;
}

void ExplorerBarPainter::resize(const QSize& size)
{
    // An unchanged size keeps the picture. Any other size starts from a blank window-coloured
    // image, so a full paintPass has to follow.
    if (surface_.size() == size)
        return;
    // At least 1 x 1, because a painter cannot work on an empty image.
    surface_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    surface_.fill(OleToColor(COLOR_WINDOW));
    underlay_ = surface_;
}

// Puts the two style flags on a copy, so the base font keeps its own settings. The flags are read
// at the moment of the call: set them first, then fetch the font.
QFont ExplorerBarPainter::currentFont() const
{
    QFont f = font;
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

void ExplorerBarPainter::invalidateRect(const QRect& r)
{
    // Only drawing on the pane's own surface is reported. While paintPanel has the record pointed
    // at its own image, the coordinates belong to that image and mean nothing to the pane.
    if (invalidate && record.TargetDC == &surface_)
        invalidate(r);
}

void ExplorerBarPainter::fillBox(QImage& target, int x1, int y1, int x2, int y2, const QColor& c)
{
    QPainter p(&target);
    // The corners may come in any order and both are included: x from 10 to 20 fills 11 columns.
    // Callers that pass Right and Bottom therefore paint one pixel past the exclusive edge.
    p.fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))), c);
}

void ExplorerBarPainter::outlineBox(QImage& target, int x1, int y1, int x2, int y2, const QColor& c)
{
    QPainter p(&target);
    p.setPen(QPen(c, 0));
    p.drawLine(x1, y1, x2, y1);
    p.drawLine(x2, y1, x2, y2);
    p.drawLine(x2, y2, x1, y2);
    p.drawLine(x1, y2, x1, y1);
}

void ExplorerBarPainter::DetectTheme() { ColorScheme = currentVisualStyleScheme(); }

bool ExplorerBarPainter::DrawThemePart()
{
    // Reports failure through both Drawn and the result; the header and body routines read Drawn
    // afterwards to choose the plain look.
    if (ColorScheme == SchemeClassic || !record.TargetDC || record.TargetDC->isNull()) {
        record.Drawn = false;
        return false;
    }
    record.Drawn = true;
    const QRect r(record.left, record.top, record.width, record.height);
    QPainter p(record.TargetDC);
    // Keeps the background and a caption that is too long within the part's rectangle.
    p.setClipRect(r);
    themeBackground(p, ColorScheme, record.PartId, record.StateId, r);
    if (!record.Text.isEmpty()) {
        const int contentLeft = r.left() + contentLeftMargin(record.PartId);
        // QRect takes inclusive corners, hence the final - 1. For a normal header at left 12,
        // width 200 and right margin 25, the text runs from 24 to 186, the same span
        // drawNormalHeader computes for the captions it draws itself.
        const QRect textRect(QPoint(contentLeft + record.TextIndent, r.top()),
                             QPoint(r.left() + r.width() - record.TextRightMargin - 1, r.bottom()));
        QColor colour;
        if (UseUxThemeText) {
            colour = themeTextColour(ColorScheme, record.PartId, record.StateId);
        } else {
            // Palette colours instead of the style's own: the special header has one fixed colour,
            // a normal one is softened in any state but 1.
            foreColor = record.PartId == EBP_SPECIALGROUPHEAD ? COLOR_HIGHLIGHTTEXT
                        : record.StateId == 1                 ? COLOR_HIGHLIGHT
                                                              : SoftColor(COLOR_HIGHLIGHT);
            colour = OleToColor(foreColor);
        }
        p.setFont(currentFont());
        p.setPen(colour);
        drawFormattedText(p, textRect, record.Text, record.TextFlags);
        // Back to button text, since the items that follow in a pass are drawn in whatever colour
        // the header leaves.
        if (!UseUxThemeText)
            foreColor = COLOR_BTNTEXT;
    }
    invalidateRect(r);
    return true;
}

bool ExplorerBarPainter::DoGradient(OleColor FromColor, OleColor ToColor, int DrawHorVer, int left, int top, int width,
                                    int height)
{
    // Empty strips are refused here, so gradientStrips need not check whether a header is wide or
    // high enough for its bevel.
    if (width <= 0 || height <= 0 || surface_.isNull())
        return false;
    int r1, g1, b1, r2, g2, b2;
    Long2RGB(ResolveOleColor(FromColor), r1, g1, b1);
    Long2RGB(ResolveOleColor(ToColor), r2, g2, b2);
    QPainter p(&surface_);
    const int steps = DrawHorVer == 0 ? width : height;
    // Colour runs from the first vertex to the second, which lies just past the rectangle.
    for (int i = 0; i < steps; ++i) {
        // Integer steps, rounded towards the start colour: from 255 to 224 over 100 columns,
        // column 50 gets 240 and the last one 225.
        const QColor c(r1 + (r2 - r1) * i / steps, g1 + (g2 - g1) * i / steps, b1 + (b2 - b1) * i / steps);
        if (DrawHorVer == 0)
            p.fillRect(left + i, top, 1, height, c);
        else
            p.fillRect(left, top + i, width, 1, c);
    }
    return true;
}

int ExplorerBarPainter::MeasureTextHeight(int left, int right, const QString& text) const
{
    // Bold widens text and can change the wrapping, so the flag must already have the value the
    // text will be drawn with.
    return FontTextMeasurer(font).textHeight(left, right, text, bold);
}

void ExplorerBarPainter::gradientStrips(const ExplorerRect& r, OleColor from, OleColor to)
{
    // Gives the same bevel as bevelledGradient, but takes palette or RGB colours and writes
    // straight to surface_, whatever the record's target is.
    const int w = r.Right - r.Left, h = r.Bottom - r.Top;
    DoGradient(from, to, 0, r.Left + 2, r.Top, w - 4, h);
    DoGradient(from, to, 0, r.Left + 1, r.Top + 1, w - 2, h - 1);
    DoGradient(from, to, 0, r.Left, r.Top + 2, w, h - 2);
}

void ExplorerBarPainter::ownHeaderText(const QRect& textRect, const QString& caption, OleColor colour)
{
    foreColor = colour;
    underline = false;
    bold = true;
    {
        QPainter p(&surface_);
        p.setFont(currentFont());
        p.setPen(OleToColor(foreColor));
        drawFormattedText(p, textRect, caption, DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS | DT_MODIFYSTRING);
    }
    // Leaves the state that item captions start from: button text, underlined, not bold.
    foreColor = COLOR_BTNTEXT;
    underline = true;
    bold = false;
}

// Text rectangle from left/right edges as the headers give them (right exclusive).
static QRect edges(int l, int t, int r, int b) { return QRect(l, t, std::max(0, r - l), std::max(0, b - t)); }

void ExplorerBarPainter::drawHeaderButton(const ExplorerGroup& g, int part, OleColor chevron, OleColor frame, int cellX,
                                          bool pictureInScheme, int pictureRow)
{
    // The button is placed from the content width, not from the header's right edge; 32 pixels
    // hold the 24-pixel area and 8 to its right.
    const int bl = m_.ContentWidth - 32, bt = g.HeaderRect.Top;
    record.PartId = part;
    record.StateId = g.HeaderState;
    record.left = bl;
    record.top = bt;
    record.width = 24;
    record.height = 24;
    // The record still holds the header's caption here; left in place, DrawThemePart would write
    // it over the button.
    record.Text.clear();
    if (pictureInScheme) {
        QPainter p(&surface_);
        p.drawImage(QPoint(bl + 4, bt + 4), buttonSheet_, QRect(cellX, pictureRow, 17, 17));
    } else {
        DrawThemePart();
    }
    // When the sheet picture was used, nothing has set Drawn in this call, so it still holds the
    // result of an earlier part. In a pass that is the styled background, which set it to true.
    if (!record.Drawn) {
        QRgb a, b;
        // Here a colours the bottom and right edges and b the left and top ones. Hot looks raised
        // with a light top left, pressed swaps the two to look sunken, and otherwise the frame has
        // one colour.
        if (g.HeaderState == 2) {
            a = OleToColor(COLOR_BTNSHADOW).rgb();
            b = OleToColor(COLOR_BTNHIGHLIGHT).rgb();
        } else if (g.HeaderState == 3) {
            a = OleToColor(COLOR_BTNHIGHLIGHT).rgb();
            b = OleToColor(COLOR_BTNSHADOW).rgb();
        } else {
            a = b = OleToColor(frame).rgb();
        }
        lineTo(surface_, bl + 4, bt + 20, bl + 20, bt + 20, a);
        lineTo(surface_, bl + 20, bt + 4, bl + 20, bt + 20, a);
        lineTo(surface_, bl + 4, bt + 4, bl + 4, bt + 20, b);
        lineTo(surface_, bl + 4, bt + 4, bl + 20, bt + 4, b);
        DrawChevron(surface_, bl, bt, g.Expanded, chevron);
    }
}

void ExplorerBarPainter::DrawChevron(QImage& target, int x, int y, bool expanded, OleColor colour)
{
    // Each row is one stroke as x1, y1, x2, y2, with the end point left out by lineTo. {9, 11, 13,
    // 7} sets (9, 11) to (12, 8) and {15, 11, 11, 7} meets it at (12, 8); the next pair one pixel
    // inside doubles the thickness. The last four strokes repeat the shape 4 pixels lower.
    static const int up[8][4] = {{9, 11, 13, 7},  {10, 11, 13, 8},  {15, 11, 11, 7},  {14, 11, 11, 8},
                                 {9, 15, 13, 11}, {10, 15, 13, 12}, {15, 15, 11, 11}, {14, 15, 11, 12}};
    static const int down[8][4] = {{9, 8, 13, 12},  {10, 8, 13, 11},  {15, 8, 11, 12},  {14, 8, 11, 11},
                                   {9, 12, 13, 16}, {10, 12, 13, 15}, {15, 12, 11, 16}, {14, 12, 11, 15}};
    const QRgb c = OleToColor(colour).rgb();
    const auto& lines = expanded ? up : down;
    for (const auto& l : lines)
        lineTo(target, x + l[0], y + l[1], x + l[2], y + l[3], c);
}

void ExplorerBarPainter::DrawGroupHeader(int g)
{
    ExplorerGroup* grp = m_.group(g);
    if (!grp || g < 1)
        return;
    drawNormalHeader(*grp, 12);
}

// The indent of 4 matters only in the plain look; the styled ones place this caption 12 pixels in,
// like any normal header.
void ExplorerBarPainter::DrawDetailsGroupHeader() { drawNormalHeader(m_.DetailsGroup, 4); }

// A normal or details group header; plainIndent places the caption when the
// style drew nothing and the header is painted plain.
void ExplorerBarPainter::drawNormalHeader(ExplorerGroup& grp, int plainIndent)
{
    // Fills the shared record, then takes one of two routes: HomeStead and Metallic paint the
    // gradient and caption directly, every other scheme goes through DrawThemePart. If Drawn is
    // false afterwards, the plain header is painted.
    const ExplorerRect& r = grp.HeaderRect;
    underline = false;
    bold = true;
    record.PartId = EBP_NORMALGROUPHEAD;
    record.StateId = grp.HeaderState;
    record.left = r.Left;
    record.top = r.Top;
    record.width = r.Right - r.Left;
    record.height = r.Bottom - r.Top;
    record.Text = grp.Caption;
    // paintPass leaves an indent of 32 in the record. Normal headers must clear it, since
    // contentLeftMargin already adds their 12 pixels.
    record.TextIndent = 0;
    const QRect textRect = edges(r.Left + 12, r.Top, r.Right - 25, r.Bottom);
    if (ColorScheme == SchemeHomeStead) {
        gradientStrips(r, RGBColor(255, 252, 236), RGBColor(224, 231, 184));
        ownHeaderText(textRect, grp.Caption, grp.Hovered ? COLOR_HIGHLIGHT : COLOR_3DDKSHADOW);
    } else if (ColorScheme == SchemeMetallic) {
        gradientStrips(r, RGBColor(255, 255, 255), RGBColor(214, 215, 224));
        ownHeaderText(textRect, grp.Caption, grp.Hovered ? COLOR_3DDKSHADOW : COLOR_BTNTEXT);
    } else {
        DrawThemePart();
    }
    if (!record.Drawn) {
        fillBox(surface_, r.Left, r.Top, r.Right, r.Bottom, OleToColor(COLOR_BTNFACE));
        ownHeaderText(edges(r.Left + plainIndent, r.Top, r.Right - 25, r.Bottom), grp.Caption, COLOR_BTNTEXT);
    }
    const bool picture = ColorScheme == SchemeMetallic || ColorScheme == SchemeHomeStead;
    // An expanded group shows the button that collapses it. The offsets 51 and 34 are the up and
    // down cells for normal groups in the button sheet.
    drawHeaderButton(grp, grp.Expanded ? EBP_NORMALGROUPCOLLAPSE : EBP_NORMALGROUPEXPAND, COLOR_BTNTEXT, COLOR_BTNFACE,
                     grp.Expanded ? 51 : 34, picture, ColorScheme == SchemeHomeStead ? 17 : 0);
    // One pixel more on the right and at the bottom, because the plain fill includes those edges.
    invalidateRect(edges(r.Left, r.Top, r.Right + 1, r.Bottom + 1));
}

void ExplorerBarPainter::DrawSpecialGroupHeader()
{
    ExplorerGroup& grp = m_.SpecialGroup;
    const ExplorerRect& r = grp.HeaderRect;
    underline = false;
    bold = true;
    record.PartId = EBP_SPECIALGROUPHEAD;
    record.StateId = grp.HeaderState;
    record.left = r.Left;
    record.top = r.Top;
    record.width = r.Right - r.Left;
    record.height = r.Bottom - r.Top;
    record.Text = grp.Caption;
    // Leaves room at the left for the 32-pixel icon. This part has no content margin of its own,
    // so the indent is the whole distance, equal to the + 36 in textRect.
    record.TextIndent = 36;
    const QRect textRect = edges(r.Left + 36, r.Top, r.Right - 25, r.Bottom);
    if (ColorScheme == SchemeMetallic) {
        gradientStrips(r, RGBColor(119, 119, 146), RGBColor(180, 182, 199));
        ownHeaderText(textRect, grp.Caption, grp.Hovered ? COLOR_BTNFACE : COLOR_BTNHIGHLIGHT);
    } else {
        DrawThemePart();
    }
    if (!record.Drawn) {
        fillBox(surface_, r.Left, r.Top, r.Right, r.Bottom, OleToColor(COLOR_HIGHLIGHT));
        ownHeaderText(textRect, grp.Caption, COLOR_HIGHLIGHTTEXT);
        // Replaces the button text colour that ownHeaderText left, so in the plain look the
        // group's items start out black.
        foreColor = RGBColor(0, 0, 0);
    }
    record.TextIndent = 0;
    drawHeaderButton(grp, grp.Expanded ? EBP_SPECIALGROUPCOLLAPSE : EBP_SPECIALGROUPEXPAND, COLOR_WINDOW,
                     COLOR_HIGHLIGHT, grp.Expanded ? 17 : 0, ColorScheme == SchemeMetallic, 0);
    if (!m_.SpecialIcon.isNull()) {
        QPainter p(&surface_);
        // Drawn last so that it lies over the header. It rises 8 pixels above the header's top,
        // which is why the rectangle reported below starts at Top - 8.
        p.drawImage(QRect(12, r.Top - 8, 32, 32), m_.SpecialIcon);
    }
    invalidateRect(edges(r.Left, r.Top - 8, r.Right + 1, r.Bottom + 1));
}

void ExplorerBarPainter::drawItemText(ExplorerRect rect, const QString& caption)
{
    // The height comes from the wrapped caption, not from the rectangle passed in, so bold and
    // font must be set before this call.
    rect.Bottom = rect.Top + MeasureTextHeight(rect.Left, rect.Right, caption);
    const QRect r = edges(rect.Left, rect.Top, rect.Right, rect.Bottom);
    {
        // The body under the text is the theme's own colour (or a picture) while the
        // text colour is the palette's: on a dark palette that would not read. The
        // hot and pressed colours are passing cues and stay as they are.
        QList<QColor> under;
        // The corners and the centre stand for the whole area. They are read before the caption is
        // drawn; DrawItem restores the body first on a single redraw, otherwise the old letters
        // would be sampled as background.
        const QRect area = r.intersected(surface_.rect());
        if (!area.isEmpty() && foreColor == COLOR_BTNTEXT)
            for (const QPoint& at :
                 {area.topLeft(), area.topRight(), area.center(), area.bottomLeft(), area.bottomRight()})
                under << surface_.pixelColor(at);
        QPainter p(&surface_);
        p.setFont(currentFont());
        p.setPen(under.isEmpty() ? OleToColor(foreColor) : fncReadableTextColour(under, {OleToColor(foreColor)}));
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, caption);
    }
    invalidateRect(r);
}

void ExplorerBarPainter::DrawItem(int group, int item, int state)
{
    // State 1 is normal, 2 hot, 3 pressed. State 0 is for the paint pass: it keeps the current
    // colour and does not restore the body, which has just been painted.
    switch (state) {
    case 1:
        foreColor = COLOR_BTNTEXT;
        break;
    case 2:
        foreColor = COLOR_HIGHLIGHT;
        break;
    case 3:
        foreColor = COLOR_GRADIENTACTIVECAPTION;
        break;
    default:
        break;
    }
    underline = true;
    bold = false;
    ExplorerGroup* g = group == SpecialGroupNumber ? &m_.SpecialGroup : (group >= 1 ? m_.group(group) : nullptr);
    // Item numbers start at 1, while the vector below starts at 0.
    if (!g || item < 1 || item > g->ItemCount())
        return;
    const ExplorerItem& it = g->Items[size_t(item - 1)];
    const ExplorerRect& ir = it.ItemRect;
    if (state != 0) {
        // A single redraw goes over the body as the pass left it, not over the old text.
        const QRect area = edges(ir.Left, ir.Top, std::max(ir.Right, m_.ContentWidth - 12), ir.Bottom + 1);
        QPainter p(&surface_);
        p.drawImage(area.topLeft(), underlay_, area);
    }
    // The caption starts 20 pixels in: 16 for the icon and a gap of 4. The place is kept free even
    // when no icon is drawn.
    drawItemText({ir.Left + 20, ir.Top, m_.ContentWidth - 12, ir.Bottom}, it.Caption);

    // Icon: a missing list or an index outside it leaves the caption alone.
    if (IconListKind == 1 && listImages && it.IconIndex >= 1 && it.IconIndex <= int(listImages->ListImages.size())) {
        QPainter p(&surface_);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRect(ir.Left, ir.Top, 16, 16), listImages->ListImages[size_t(it.IconIndex - 1)].Picture);
    } else if (IconListKind == 2 && indexedImages && it.IconIndex >= 1 && it.IconIndex <= indexedImages->ImageCount()) {
        QPainter p(&surface_);
        indexedImages->DrawImage(it.IconIndex, p, ir.Left, ir.Top);
    } else {
        // Leaving here keeps the state's colour in foreColor, while an item with an icon resets
        // it. passItem and the start of paintPass both allow for this.
        return;
    }
    foreColor = COLOR_BTNTEXT;
}

void ExplorerBarPainter::paintBody(int left, int top, int width, int height, int part, OleColor classicFrame)
{
    // Same two routes as the headers: Metallic and HomeStead are filled directly, the others use
    // DrawThemePart. If nothing was drawn, the body gets only a frame and the pane's background
    // shows through.
    record.PartId = part;
    record.StateId = 1;
    record.left = left;
    record.top = top;
    record.width = width;
    record.height = height;
    record.Text.clear();
    if (ColorScheme == SchemeMetallic || ColorScheme == SchemeHomeStead) {
        const QColor fill = ColorScheme == SchemeMetallic ? QColor(240, 241, 245) : QColor(246, 246, 236);
        fillBox(surface_, left, top, left + width - 1, top + height, fill);
        outlineBox(surface_, left, top, left + width - 1, top + height, Qt::white);
    } else {
        DrawThemePart();
    }
    // The plain frame lies on left + width and top + height, one pixel outside the given size;
    // bodyRect in paintPass is one larger each way to include it.
    if (!record.Drawn)
        outlineBox(surface_, left, top, left + width, top + height, OleToColor(classicFrame));
}

void ExplorerBarPainter::saveUnderlay(const QRect& area)
{
    // Area and target position are the same in both images, so they must have equal sizes before a
    // part is copied.
    if (underlay_.size() != surface_.size())
        underlay_ = surface_;
    // Must run after the body and its picture are painted and before the first item; otherwise
    // captions would be stored as background and show through later redraws.
    QPainter p(&underlay_);
    p.drawImage(area.topLeft(), surface_, area);
}

void ExplorerBarPainter::drawDetailsTexts()
{
    const ExplorerGroup& g = m_.DetailsGroup;
    const int t = g.HeaderRect.Bottom;
    const int s = surface_.width();
    underline = false;
    bold = true;
    QRect titleRect;
    if (m_.DetailsImage.isNull())
        titleRect = edges(m_.DetailsTextRect.Left, t + 11, s - 32, t + 68);
    else
        titleRect = edges(m_.DetailsTextRect.Left, t + 11 + (s - 128), s - 128, t + 11 + s);
    QPainter p(&surface_);
    p.setPen(OleToColor(foreColor));
    p.setFont(currentFont());
    drawFormattedText(p, titleRect, m_.DetailsTitle, DT_WORDBREAK);
    bold = false;
    // The painter holds a copy of the font, so clearing bold has no effect until the font is set
    // again.
    p.setFont(currentFont());
    const ExplorerRect& d = m_.DetailsTextRect;
    drawFormattedText(p, edges(d.Left, d.Top, d.Right, d.Bottom), m_.DetailsText, DT_WORDBREAK);
    invalidateRect(edges(d.Left, d.Top, d.Right, d.Bottom));
    // On a surface 128 pixels wide or less there is no room left for the picture and it is
    // skipped.
    if (!m_.DetailsImage.isNull() && s - 128 > 0)
        p.drawImage(QRect(64, t + 8, s - 128, s - 128), m_.DetailsImage);
}

void ExplorerBarPainter::passItem(int group, int item)
{
    // The item under the pointer stays hot through a repaint; the others take the
    // colour the header left.
    const ExplorerGroup* g = group == SpecialGroupNumber ? &m_.SpecialGroup : m_.group(group);
    if (g && g->Items[size_t(item - 1)].Hovered) {
        // Drawing the hot item changes foreColor. Without putting it back, the following items,
        // drawn with state 0, would come out highlighted too.
        const OleColor keep = foreColor;
        DrawItem(group, item, 2);
        foreColor = keep;
    } else {
        DrawItem(group, item, 0);
    }
}

void ExplorerBarPainter::paintPass(const std::function<void(int)>& paintChild,
                                   const std::function<void(int)>& hideChild)
{
    // Before the first resize to a real size there is no image to draw on.
    if (surface_.isNull())
        return;
    DetectTheme();
    record.TargetDC = &surface_;
    record.ClassName = QStringLiteral("Explorerbar");
    record.PartId = EBP_HEADERBACKGROUND;
    record.StateId = 1;
    record.left = 0;
    record.top = 0;
    record.width = surface_.width();
    record.height = surface_.height();
    record.Text.clear();
    // Indent, right margin and flags are defaults for the whole pass. The headers set their own
    // indent, but rely on the margin of 25 and the flags from here.
    record.TextIndent = 32;
    record.TextRightMargin = 25;
    record.TextFlags = DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS;
    // A single redraw may have left another colour behind; items start from button text.
    foreColor = COLOR_BTNTEXT;
    if (ColorScheme == SchemeClassic)
        surface_.fill(OleToColor(COLOR_WINDOW));
    else
        DrawThemePart();

    // Header.Right and BodyHeight are exclusive limits; the extra pixel takes in the frame lines,
    // so the underlay has the complete body.
    auto bodyRect = [](const ExplorerGroup& g) {
        return QRect(g.HeaderRect.Left, g.HeaderRect.Bottom, g.HeaderRect.Right - g.HeaderRect.Left + 1,
                     g.BodyHeight + 1);
    };

    if (m_.SpecialGroupVisible) {
        ExplorerGroup& g = m_.SpecialGroup;
        DrawSpecialGroupHeader();
        if (g.Expanded) {
            const int l = g.HeaderRect.Left, t = g.HeaderRect.Bottom, w = g.HeaderRect.Right - g.HeaderRect.Left;
            paintBody(l, t, w, g.BodyHeight, EBP_SPECIALGROUPBACKGROUND, COLOR_HIGHLIGHT);
            if (!m_.SpecialBackground.isNull() && w > 2 && g.BodyHeight > 2) {
                // Dark parts of the picture darken the body, white parts leave it.
                QPainter p(&surface_);
                // A bitwise AND of each colour channel: a body value of 214 under white (255)
                // stays 214, under black (0) it becomes 0. The picture is inset by one pixel to
                // spare the frame.
                p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
                p.drawImage(QRect(l + 1, t + 1, w - 2, g.BodyHeight - 2),
                            m_.SpecialBackground.convertToFormat(QImage::Format_RGB32));
            }
            saveUnderlay(bodyRect(g));
            for (int i = 1; i <= g.ItemCount(); ++i)
                passItem(SpecialGroupNumber, i);
        }
    }

    for (int gi = 1; gi <= m_.GroupCount(); ++gi) {
        DrawGroupHeader(gi);
        ExplorerGroup& g = m_.Groups[size_t(gi - 1)];
        // A group with a hosted panel gets neither body nor items here, only its header; the
        // callbacks take over and either one may be empty.
        if (g.Expanded && !g.Child) {
            paintBody(g.HeaderRect.Left, g.HeaderRect.Bottom, g.HeaderRect.Right - g.HeaderRect.Left, g.BodyHeight,
                      EBP_NORMALGROUPBACKGROUND, COLOR_BTNFACE);
            saveUnderlay(bodyRect(g));
            for (int i = 1; i <= g.ItemCount(); ++i)
                passItem(gi, i);
        } else if (g.Expanded && g.Child) {
            if (paintChild)
                paintChild(gi);
            // The callback may draw through this same painter and change the record's target; the
            // groups after it must go to the surface again.
            record.TargetDC = &surface_;
        } else if (g.Child) {
            if (hideChild)
                hideChild(gi);
        }
    }

    if (m_.DetailsGroupVisible) {
        ExplorerGroup& g = m_.DetailsGroup;
        DrawDetailsGroupHeader();
        if (g.Expanded) {
            paintBody(g.HeaderRect.Left, g.HeaderRect.Bottom, g.HeaderRect.Right - g.HeaderRect.Left, g.BodyHeight,
                      EBP_NORMALGROUPBACKGROUND, COLOR_BTNFACE);
            // No underlay is saved for this group: it holds texts and a picture, not items that
            // DrawItem could redraw singly.
            drawDetailsTexts();
        }
    }
}

QImage ExplorerBarPainter::paintPanel(const QSize& size, QColor* panelColour)
{
    // Uses the ColorScheme found by the last DetectTheme and does not look it up again, so a panel
    // matches the pane as last painted.
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(OleToColor(COLOR_WINDOW));
    const int w = img.width(), h = img.height();
    // Points the shared record at a local image. It must be set back before returning, or later
    // drawing would use an image that no longer exists; meanwhile invalidateRect stays silent.
    record.TargetDC = &img;
    record.left = 0;
    record.top = 0;
    record.width = w;
    record.height = h;
    record.PartId = EBP_NORMALGROUPBACKGROUND;
    record.StateId = 1;
    record.Text.clear();
    QColor colour;
    if (ColorScheme == SchemeMetallic || ColorScheme == SchemeHomeStead) {
        colour = ColorScheme == SchemeMetallic ? QColor(240, 241, 245) : QColor(246, 246, 236);
        fillBox(img, 0, 0, w - 1, h, colour);
        outlineBox(img, 0, 0, w - 1, h - 1, Qt::white);
    } else if (ColorScheme == SchemeClassic) {
        colour = OleToColor(COLOR_WINDOW);
        fillBox(img, 0, 0, w - 1, h, colour);
        outlineBox(img, 0, 0, w - 1, h - 1, OleToColor(COLOR_BTNFACE));
    } else {
        DrawThemePart();
        // The colour is read from the finished image, 4 pixels in to get past the white frame. On
        // tiny panels the point is limited to the last pixel: a size of 3 x 3 reads (2, 2).
        colour = img.pixelColor(std::min(4, w - 1), std::min(4, h - 1));
    }
    if (!record.Drawn)
        outlineBox(img, 0, 0, w, h, OleToColor(COLOR_BTNFACE));
    record.TargetDC = &surface_;
    if (panelColour)
        *panelColour = colour;
    return img;
}
