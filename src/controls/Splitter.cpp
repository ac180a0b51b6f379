/*
 * Divides a widget into two panes with a draggable bar, working in twips and rounding to pixels
 * only when a child's geometry is set. The percentage m_position and the orientation give the
 * mover's rectangle; Refresh copies it to the bar and lays out the linked controls on either side,
 * so the mover is placed before Refresh is called. In a drag, SplitterBar passes mouse events to
 * its owner: only the mover follows the mouse, and the bar and panes catch up on release.
 */
#include "controls/Splitter.h"

#include "controls/PropertyBag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace SplitterGeometry {

// The bar starts at position percent of the extent, cut to a whole twip: 1005 wide at 33 gives
// 331.65, so 331. Orientation 1 stacks the panes; any other value sets them side by side.
QRectF moverRect(int orientation, QSizeF extent, int position, double barWidth)
{
    if (orientation == 1)
        return QRectF(0, std::trunc(extent.height() * position / 100.0), extent.width(), barWidth);
    return QRectF(std::trunc(extent.width() * position / 100.0), 0, barWidth, extent.height());
}

// Gives the percentage for a drag offset, or -1 unless it lies strictly between the limits. With
// extent 9000 and limits 10 and 90, offsets between 900 and 8100 pass, and 3000 gives 33. An
// extent of 0 makes both limits 0, so the division is not reached.
int dragPosition(double extent, double offset, int splitterMin, int splitterMax)
{
    const double upper = std::trunc(extent * splitterMax / 100.0);
    const double lower = std::trunc(extent * splitterMin / 100.0);
    if (!(upper > offset && lower < offset))
        return -1;
    // The percentage is taken as 100 / (extent / offset), truncated.
    return static_cast<int>(std::trunc(100.0 / (extent / offset)));
}

// The second pane gets what the bar leaves, which can be negative: 100 wide with a bar of 60 at 50
// leaves -10. Sizes are returned as computed; the flags tell which pane is usable.
Panes paneRects(int orientation, QSizeF extent, const QRectF& bar, double barWidth)
{
    Panes p;
    if (orientation == 1) {
        const double t = bar.top();
        p.first = QRectF(0, 0, extent.width(), t);
        p.second = QRectF(0, t + barWidth, extent.width(), extent.height() - t - barWidth);
    } else {
        const double l = bar.left();
        p.first = QRectF(0, 0, l, extent.height());
        p.second = QRectF(l + barWidth, 0, extent.width() - l - barWidth, extent.height());
    }
    p.firstValid = p.first.width() >= 0 && p.first.height() >= 0;
    p.secondValid = p.second.width() >= 0 && p.second.height() >= 0;
    return p;
}

// Rounds the edges, not the size, so rectangles that meet in twips also meet in pixels. At 15
// twips per pixel, left 100 and width 100 give edges 7 and 13; a neighbour at 200 starts at 13
// too.
QRect toPixels(const QRectF& r, double tppX, double tppY)
{
    const int left = static_cast<int>(std::lround(r.left() / tppX));
    const int top = static_cast<int>(std::lround(r.top() / tppY));
    const int right = static_cast<int>(std::lround((r.left() + r.width()) / tppX));
    const int bottom = static_cast<int>(std::lround((r.top() + r.height()) / tppY));
    return QRect(left, top, right - left, bottom - top);
}

} // namespace SplitterGeometry

// The visible bar: painted in the splitter colour, and the place where drags start.
class SplitterBar : public QWidget {
public:
    explicit SplitterBar(Splitter* owner) : QWidget(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("picSplitter"));
    }
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), color);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::NoButton)
            m_owner->barPressed();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPointF pos = e->position();
        // Positions are relative to the bar. They stay comparable through a drag because barMoved
        // shifts only the mover, not the bar under the mouse.
        m_owner->barMoved(e->buttons() != Qt::NoButton, pos.x() * Splitter::twipsPerPixelX(),
                          pos.y() * Splitter::twipsPerPixelY());
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_owner->m_dragging)
            m_owner->barReleased();
    }

private:
    Splitter* m_owner;
};

namespace {
// A twip is 1/1440 inch, so 96 dpi gives 15 per pixel, also the fallback without a screen or a
// positive dpi.
double twipsPerPixel(bool horizontal)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? (horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY()) : 96.0;
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}
} // namespace

// Both child widgets must exist before the last two calls, which set the bar's colour and cursor
// and the first rectangles of bar and mover.
Splitter::Splitter(QWidget* parent) : QWidget(parent)
{
    m_bar = new SplitterBar(this);
    m_mover = new QWidget(this);
    m_mover->setObjectName(QStringLiteral("picMover"));
    m_mover->setAutoFillBackground(true);
    QPalette pal = m_mover->palette();
    pal.setColor(QPalette::Window, oleColorToQColor(0x808080, pal));
    m_mover->setPalette(pal);
    m_mover->hide();
    setSplitterColor(DefaultSplitterColor);
    setOrientation(0);
}

Splitter::~Splitter() = default;

double Splitter::twipsPerPixelX() { return twipsPerPixel(true); }
double Splitter::twipsPerPixelY() { return twipsPerPixel(false); }

double Splitter::ScaleWidth() const { return width() * twipsPerPixelX(); }
double Splitter::ScaleHeight() const { return height() * twipsPerPixelY(); }

bool Splitter::Enabled() const { return m_bar->isEnabled(); }
void Splitter::setBarEnabled(bool enabled) { m_bar->setEnabled(enabled); }

// Refuses a null control, one since moved to another parent, or a negative size, and then moves
// nothing.
bool Splitter::placeChild(QWidget* child, const QRectF& twips)
{
    if (!child || child->parentWidget() != this || twips.width() < 0 || twips.height() < 0)
        return false;
    child->setGeometry(SplitterGeometry::toPixels(twips, twipsPerPixelX(), twipsPerPixelY()));
    return true;
}

void Splitter::setBarGeometry(const QRectF& twips)
{
    m_barRect = twips;
    m_bar->setGeometry(SplitterGeometry::toPixels(twips, twipsPerPixelX(), twipsPerPixelY()));
}

void Splitter::setMoverGeometry(const QRectF& twips)
{
    m_moverRect = twips;
    m_mover->setGeometry(SplitterGeometry::toPixels(twips, twipsPerPixelX(), twipsPerPixelY()));
}

void Splitter::placeMover()
{
    setMoverGeometry(
        SplitterGeometry::moverRect(m_orientation, QSizeF(ScaleWidth(), ScaleHeight()), m_position, m_splitterWidth));
}

// Takes the mover's rectangle as the truth, so a caller that changes a setting must place the
// mover first or the bar keeps its old place. Without m_userMode the linked controls are left
// alone.
void Splitter::Refresh()
{
    setBarGeometry(m_moverRect);
    if (!m_userMode)
        return;
    const auto panes =
        SplitterGeometry::paneRects(m_orientation, QSizeF(ScaleWidth(), ScaleHeight()), m_barRect, m_splitterWidth);
    // A splitter smaller than its bar gives negative sizes: stop there, what
    // was placed stays placed.
    if (m_first) {
        if (!panes.firstValid)
            return;
        placeChild(m_first, panes.first);
    }
    if (m_second && panes.secondValid)
        placeChild(m_second, panes.second);
}

void Splitter::linkControl(QPointer<QWidget>& slot, QWidget* control)
{
    slot = control;
    // The linked controls lie inside the splitter, whose client coordinates
    // the layout uses.
    if (control && control->parentWidget() != this) {
        // setParent hides the widget it moves, so one that was not hidden is shown again.
        const bool wasHidden = control->isHidden();
        control->setParent(this);
        if (!wasHidden)
            control->show();
    }
    // A newly added child is stacked above its siblings and could cover the bar.
    if (control)
        m_bar->raise();
    Refresh();
}

void Splitter::setLeftOrTopControl(QWidget* control) { linkControl(m_first, control); }
void Splitter::setRightOrBottomControl(QWidget* control) { linkControl(m_second, control); }

// Places bar and mover but not the panes, which keep their old layout until the next Refresh.
void Splitter::setOrientation(int orientation)
{
    m_orientation = orientation;
    m_bar->setCursor(orientation == 1 ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    setBarGeometry(
        SplitterGeometry::moverRect(m_orientation, QSizeF(ScaleWidth(), ScaleHeight()), m_position, m_splitterWidth));
    setMoverGeometry(m_barRect);
}

void Splitter::setSplitterWidth(int width)
{
    m_splitterWidth = width;
    placeMover();
    Refresh();
}

void Splitter::setSplitterPosition(int position)
{
    if (position > m_max)
        position = m_max;
    if (position < m_min)
        position = m_min;
    m_position = position;
    placeMover();
    Refresh();
}

// Values outside 0 to 100 land just inside the range: -5 becomes 1 and 120 becomes 99. A result
// below the minimum then becomes one more than it, so with a minimum of 20, -5 ends as 21.
void Splitter::setSplitterMax(int value)
{
    if (value < 0)
        value = 1;
    else if (value > 100)
        value = 99;
    if (value < m_min)
        value = m_min + 1;
    m_max = value;
    placeMover();
    Refresh();
}

void Splitter::setSplitterMin(int value)
{
    if (value > 100)
        value = 99;
    else if (value < 0)
        value = 1;
    if (value > m_max)
        value = m_max - 1;
    m_min = value;
    placeMover();
    Refresh();
}

void Splitter::setSplitterColor(quint32 oleColor)
{
    m_color = oleColor;
    m_bar->color = oleColorToQColor(oleColor, palette());
    m_bar->update();
}

// With the top bit set, the low byte is a system colour index mapped to a palette role; otherwise
// red is in the lowest byte, so 0x0000FF is pure red.
QColor Splitter::oleColorToQColor(quint32 c, const QPalette& pal)
{
    if (c & 0x80000000u) {
        switch (c & 0xFF) {
        case 1:
        case 5:
            return pal.color(QPalette::Base); // desktop, window
        case 8:
            return pal.color(QPalette::WindowText);
        case 13:
            return pal.color(QPalette::Highlight);
        case 14:
            return pal.color(QPalette::HighlightedText);
        case 16:
            return pal.color(QPalette::Mid); // button shadow
        case 18:
            return pal.color(QPalette::ButtonText);
        case 20:
            return pal.color(QPalette::Light); // 3-D highlight
        case 21:
            return pal.color(QPalette::Dark); // 3-D dark shadow
        default:
            return pal.color(QPalette::Button); // button face and the rest
        }
    }
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void Splitter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Handlers called directly see the new ScaleWidth and ScaleHeight, but bar and panes still at
    // their old places.
    Q_EMIT Resize();
    placeMover();
    Refresh();
}

void Splitter::barPressed()
{
    setMoverGeometry(m_barRect);
    m_mover->show();
    m_mover->raise();
    m_dragging = true;
    Q_EMIT SplitBegin();
}

// The rounded offset only decides the percentage; the mover takes the exact place. With the bar at
// 3000, the mouse at 750 and extent 9000, the mover goes to 3750 and m_position becomes 41. The
// bar lands at 3750 on release, but the next placeMover works from 41 percent and gives 3690.
void Splitter::barMoved(bool buttonHeld, double x, double y)
{
    if (!buttonHeld || !m_dragging)
        return;
    const bool vertical = m_orientation == 1;
    const double barStart = vertical ? m_barRect.top() : m_barRect.left();
    const double mouse = vertical ? y : x;
    const double offset = std::nearbyint(barStart + mouse); // halves to even
    const double extent = vertical ? ScaleHeight() : ScaleWidth();
    const int position = SplitterGeometry::dragPosition(extent, offset, m_min, m_max);
    // Outside the limits the mover stays at its last accepted place, yet SplitMove is still
    // emitted.
    if (position >= 0) {
        if (vertical)
            setMoverGeometry(QRectF(0, barStart + mouse, ScaleWidth(), m_splitterWidth));
        else
            setMoverGeometry(QRectF(barStart + mouse, 0, m_splitterWidth, ScaleHeight()));
        // Stored as it is: the drag already kept it within the limits.
        m_position = position;
    }
    Q_EMIT SplitMove();
}

void Splitter::barReleased()
{
    m_dragging = false;
    setBarGeometry(m_moverRect);
    m_mover->hide();
    Refresh();
    Q_EMIT SplitComplete();
}

void Splitter::WriteProperties(PropertyBag& bag) const
{
    // Controls are saved by object name. A destroyed or unnamed one gives an empty name, which
    // equals the default and is not written.
    const auto name = [](const QPointer<QWidget>& w) { return w ? w->objectName() : QString(); };
    bag.WriteProperty(QStringLiteral("Enabled"), Enabled(), true);
    bag.WriteProperty(QStringLiteral("LeftOrTopControl"), name(m_first), QString());
    bag.WriteProperty(QStringLiteral("Orientation"), m_orientation, 0);
    bag.WriteProperty(QStringLiteral("RightOrBottomControl"), name(m_second), QString());
    bag.WriteProperty(QStringLiteral("SplitterPosition"), m_position, DefaultSplitterPosition);
    bag.WriteProperty(QStringLiteral("SplitterMax"), m_max, DefaultSplitterMax);
    bag.WriteProperty(QStringLiteral("SplitterMin"), m_min, DefaultSplitterMin);
    bag.WriteProperty(QStringLiteral("SplitterColor"), m_color, DefaultSplitterColor);
    bag.WriteProperty(QStringLiteral("SplitterWidth"), m_splitterWidth, DefaultSplitterWidth);
}

// Linked controls are found by name, through resolve when given, else among the window's
// descendants. An absent name gives null, which unlinks the slot.
void Splitter::ReadProperties(const PropertyBag& bag, const std::function<QWidget*(const QString&)>& resolve)
{
    const auto find = [&](const QString& objectName) -> QWidget* {
        if (objectName.isEmpty())
            return nullptr;
        if (resolve)
            return resolve(objectName);
        QWidget* top = window();
        return top == this ? findChild<QWidget*>(objectName) : top->findChild<QWidget*>(objectName);
    };
    setBarEnabled(bag.ReadProperty(QStringLiteral("Enabled"), true).toBool());
    setLeftOrTopControl(find(bag.ReadProperty(QStringLiteral("LeftOrTopControl"), QString()).toString()));
    setRightOrBottomControl(find(bag.ReadProperty(QStringLiteral("RightOrBottomControl"), QString()).toString()));
    setSplitterColor(bag.ReadProperty(QStringLiteral("SplitterColor"), DefaultSplitterColor).toUInt());
    setSplitterWidth(bag.ReadProperty(QStringLiteral("SplitterWidth"), DefaultSplitterWidth).toInt());
    setSplitterMax(bag.ReadProperty(QStringLiteral("SplitterMax"), DefaultSplitterMax).toInt());
    setSplitterMin(bag.ReadProperty(QStringLiteral("SplitterMin"), DefaultSplitterMin).toInt());
    // Read after both limits, because setSplitterPosition clamps to them.
    setSplitterPosition(bag.ReadProperty(QStringLiteral("SplitterPosition"), DefaultSplitterPosition).toInt());
    setOrientation(bag.ReadProperty(QStringLiteral("Orientation"), 0).toInt());
    setSplitterColor(m_color);
    // The orientation is applied last and does not lay out the panes itself;
    // lay them out now so they never sit across the bar.
    Refresh();
}
