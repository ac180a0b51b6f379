/*
 * Works out where the main window's panes and controls go, as plain numbers, and fits the preview
 * image into its container. computeMainLayout copies the current rectangles into a map, cuts the
 * window up splitter by splitter from the outside in, then lays out the contents of each pane. Its
 * steps talk to each other only through that map, by control name, so a step must come after those
 * whose rectangles it reads. Sizes that the pass doesn't compute, such as label heights and scroll
 * bar widths, must already be in the map. subFitImageBox stands apart from this and acts on real
 * widgets.
 */
#include "mainwindow/MainLayout.h"

#include "mainwindow/PreviewGeometry.h"

#include "controls/Splitter.h"
#include "engine/ImageCore.h"

#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cmath>

// nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5 gives
// 2 and 3.5 gives 4.
int roundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

QSize minimumWindowSize(double tppX, double tppY)
{
    // Rounded up so that the pixels cover the whole minimum: at 15 twips per pixel 8000 / 15 =
    // 533.3 becomes 534, and 6000 / 15 is 400. Neither scale may be zero.
    return QSize(static_cast<int>(std::ceil(8000.0 / tppX)), static_cast<int>(std::ceil(6000.0 / tppY)));
}

QSize fncMinimumWindowSizeForFont(const QSize& base, double fontPoints, const QSize& room)
{
    // Fonts up to 9 pt leave the base as it is; 18 pt doubles it, so 534 x 400 asks for 1068 x
    // 800.
    const double grow = std::max(1.0, fontPoints / 9.0);
    const QSize wanted(static_cast<int>(std::ceil(base.width() * grow)),
                       static_cast<int>(std::ceil(base.height() * grow)));
    // The order decides who wins: cut to the room first, then raised to base, so a screen smaller
    // than base still gets base.
    return wanted.boundedTo(room).expandedTo(base);
}

std::vector<QRect> fncSideButtonPlaces(int count, int height, int pitch, int button)
{
    std::vector<QRect> places;
    // With no buttons, or no pitch to divide by, the result is wholly empty, without even the
    // bar's rectangle. The clamp below also needs count to be at least 1.
    if (count <= 0 || pitch <= 0)
        return places;
    // For 7 buttons, height 100 and pitch 26: 100 / 26 gives 3 rows, (7 + 2) / 3 gives 3 columns.
    // Button 6 goes to column 2, row 0, at x = 2 + 52 = 54, and the bar is 80 x 78.
    const int rows = std::clamp(height / pitch, 1, count);
    const int columns = (count + rows - 1) / rows;
    for (int i = 0; i < count; ++i)
        places.emplace_back(2 + (i / rows) * pitch, 2 + (i % rows) * pitch, button, button);
    places.emplace_back(0, 0, 2 + columns * pitch, rows * pitch);
    return places;
}

namespace {

struct Placer {
    LayoutRects& r;
    QRect get(const QString& name) const
    {
        // Looked up with find, since operator[] would add an empty entry for an unknown name. Such
        // a name reads as a rectangle of width and height 0.
        auto it = r.find(name);
        return it == r.end() ? QRect() : it->second;
    }
    // A negative size leaves the control where it was.
    void place(const QString& name, int l, int t, int w, int h)
    {
        if (w < 0 || h < 0)
            return;
        r[name] = QRect(l, t, w, h);
    }
    void placeKeepHeight(const QString& name, int l, int t, int w) { place(name, l, t, w, get(name).height()); }
};

// What one splitter does with its two panes when it is resized.
void splitterPanes(Placer& p, const QString& splitter, int orientation, int position, const LayoutInput& in,
                   const QString& first, const QString& second)
{
    const QRect s = p.get(splitter);
    // SplitterGeometry works in twips: 800 pixels at 15 twips each go in as 12000, and the panes
    // are turned back into pixels below.
    const QSizeF extent(s.width() * in.twipsPerPixelX, s.height() * in.twipsPerPixelY);
    const QRectF bar = SplitterGeometry::moverRect(orientation, extent, position, in.splitterWidth);
    const auto panes = SplitterGeometry::paneRects(orientation, extent, bar, in.splitterWidth);
    if (!first.isEmpty()) {
        // An invalid first pane ends the step, so the second keeps its old rectangle too. An empty
        // name only skips its own pane.
        if (!panes.firstValid)
            return;
        const QRect px = SplitterGeometry::toPixels(panes.first, in.twipsPerPixelX, in.twipsPerPixelY);
        p.r[first] = px;
    }
    if (!second.isEmpty() && panes.secondValid)
        p.r[second] = SplitterGeometry::toPixels(panes.second, in.twipsPerPixelX, in.twipsPerPixelY);
}

} // namespace

LayoutRects computeMainLayout(const LayoutInput& in, const LayoutRects& current)
{
    LayoutRects rects = current;
    Placer p{rects};
    const bool edit = in.arrangement == Arrangement::EditMode;
    const bool alone = in.arrangement == Arrangement::PreviewAlone;

    // splMain, and what the splitters pass down by themselves.
    p.place("splMain", 0, 0, in.clientWidth, in.clientHeight - in.statusBarHeight);
    splitterPanes(p, "splMain", 1, in.mainPosition, in, edit ? QString() : QStringLiteral("splRight"),
                  QStringLiteral("splLeft"));
    // Reads the splRight that the call above has just placed. In edit mode that call left it
    // alone, so picBrowse is cut from the rectangle it had before the pass.
    splitterPanes(p, "splRight", 0, in.rightPosition, in, QStringLiteral("picBrowse"),
                  edit ? QString() : QStringLiteral("splView"));
    if (!edit && !alone)
        splitterPanes(p, "splView", 0, in.viewPosition, in, QStringLiteral("picView"), QStringLiteral("PicMetadata"));
    splitterPanes(p, "splLeft", 0, in.leftPosition, in, QStringLiteral("picFolder"), QStringLiteral("PicQueue"));

    // Browse pane.
    {
        const QRect pane = p.get("picBrowse");
        const int SW = pane.width(), SH = pane.height(), T = in.browseTabHeight;
        p.placeKeepHeight("lblBrowse", 0, 0, SW);
        const int lbl = p.get("lblBrowse").height();
        p.place("tbsBrowse", 2, lbl, SW - 2, SH - lbl);
        const QRect tbs = p.get("tbsBrowse");
        // With a pane of 300 x 200, a label of 20 and T of 24, the tab bar is 298 x 180 at top 20,
        // and this lands at top 49 with 292 x 148.
        p.place("picFileSystem", 4, tbs.top() + T + 5, tbs.width() - 6, tbs.height() - T - 8);
        const QRect fs = p.get("picFileSystem");
        p.place("ftvBrowse", 0, 0, fs.width(), fs.height());
        p.place("lvEdit", 4, tbs.top() + T + 5, tbs.width() - 6, tbs.height() - T - 8);
    }
    // Metadata pane.
    {
        const QRect pane = p.get("PicMetadata");
        const int SW = pane.width(), SH = pane.height(), T2 = in.metadataTabHeight;
        p.placeKeepHeight("lblMetadata", 0, 0, SW);
        const int lbl = p.get("lblMetadata").height();
        p.place("tbsMetadata", 0, lbl, SW - 20, SH - lbl);
        const QRect tbs = p.get("tbsMetadata");
        p.place("lvExif", 2, tbs.top() + T2 + 4, tbs.width() - 6, tbs.height() - T2 - 8);
        rects["lvIPTC"] = p.get("lvExif");
        QRect iptcBar = p.get("picIPTCBar");
        // Only the top follows the EXIF bar; left and size stay as they were.
        iptcBar.moveTop(p.get("picEXIFBar").top());
        rects["picIPTCBar"] = iptcBar;
    }
    // Folder pane.
    {
        const QRect pane = p.get("picFolder");
        const int SW = pane.width(), SH = pane.height();
        QRect lbl = p.get("lblFolder");
        lbl.setWidth(SW);
        rects["lblFolder"] = lbl;
        p.place("lvFolder", 2, lbl.height(), SW - 2, SH - lbl.height() - 2);
    }
    // Preview pane.
    {
        const int H = p.get("picToolbarPreview").height();
        const int vsbW = p.get("vsbView").width();
        const int hsbH = p.get("hsbView").height();
        // Edit mode hands the whole area down through splRight and splView to picView, overriding
        // what the splitters gave.
        if (edit) {
            const QRect m = p.get("splMain");
            p.place("splRight", 0, 0, m.width(), m.height());
            const QRect r = p.get("splRight");
            p.place("splView", 0, 0, r.width(), r.height());
            p.place("picView", 0, 0, in.clientWidth, in.clientHeight - in.statusBarHeight);
            const QRect v = p.get("picView");
            p.place("PicViewImage", 0, H, v.width() - vsbW - p.get("eb").width(), v.height() - H - hsbH);
        } else if (alone) {
            const QRect s = p.get("splView");
            p.place("picView", 0, 0, s.width(), s.height());
            const QRect v = p.get("picView");
            p.place("PicViewImage", 0, H, v.width() - vsbW - 10, v.height() - H - hsbH);
        } else {
            const QRect v = p.get("picView");
            p.place("PicViewImage", 1, H + 1, v.width() - vsbW - 1, v.height() - H - hsbH - 2);
        }
        const QRect img = p.get("PicViewImage");
        // left + width, not right(), which in QRect is one pixel less and would make the bar
        // overlap the image.
        p.place("vsbView", img.left() + img.width(), img.top(), vsbW, img.height());
        p.placeKeepHeight("hsbView", img.left(), img.top() + img.height(), img.width());
        if (edit) {
            const QRect vsb = p.get("vsbView");
            p.place("eb", vsb.left() + vsb.width(), img.top(), p.get("eb").width(), img.height());
        }
    }
    // Basket pane.
    {
        const QRect pane = p.get("PicQueue");
        const int SW = pane.width(), SH = pane.height();
        p.placeKeepHeight("lblQueue", 0, 0, SW);
        const QRect bar = p.get("picLiveBar");
        p.place("lvPages", bar.left() + bar.width(), bar.top() + 2, SW - bar.width() - 12,
                SH - p.get("lblQueue").height() - 2);
    }
    return rects;
}

void subFitImageBox(QWidget* container, QWidget* boxWidget, ImageCore* box, QScrollBar* horizontal,
                    QScrollBar* vertical)
{
    boxWidget->hide();
    const QSize area = container->contentsRect().size();
    const int SW = area.width();
    const int SH = area.height();
    // The whole area first, so that a fitted image takes its size from it.
    boxWidget->resize(SW, SH);
    // The box must know its area before shownSize is asked, as a fitted image is measured against
    // it.
    box->setBoxSize(SW, SH);
    const QSize shown = box->shownSize();
    const int W = shown.width();
    const int H = shown.height();
    // Ranges are ints: an image wider than 32767 pixels still scrolls to its end.
    // A larger image keeps its scroll position, so its offset stays -Value.
    const PreviewAxisFit h = fncFitPreviewAxis(SW, W, horizontal->value());
    const PreviewAxisFit v = fncFitPreviewAxis(SH, H, vertical->value());
    horizontal->setEnabled(h.enabled);
    vertical->setEnabled(v.enabled);
    horizontal->setRange(0, h.max);
    vertical->setRange(0, v.max);
    // Placed after the ranges: a value clamped by a new range must not move it again.
    boxWidget->setGeometry(h.position, v.position, W, H);
    boxWidget->show();
}
