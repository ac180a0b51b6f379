#pragma once
// A pane divider of our own: a container holding two linked controls on each
// side of a draggable bar. Unlike QSplitter the linked controls can be
// unlinked and linked again (edit mode swaps panes this way), the bar's place
// is a percentage of the splitter's extent, and it is held within limits.
//
// Every length of the public interface is in twips (15 per pixel at 96 dpi),
// the unit the main window's layout uses inside its splitters.
#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>

class PropertyBag;
class SplitterBar;

// Pure geometry, in twips.
namespace SplitterGeometry {
// The bar's rectangle for a splitter of the given extent (Orientation 0: vertical bar).
QRectF moverRect(int orientation, QSizeF extent, int position, double barWidth);
// Position in percent after a drag to offset along an extent, or -1 when the
// offset is not strictly inside the limits (the bar then stays put).
int dragPosition(double extent, double offset, int splitterMin, int splitterMax);
// Rectangles of the first and second pane beside a bar at barRect; an empty
// optional-like result (width or height < 0) is reported by valid = false.
struct Panes {
    QRectF first;
    QRectF second;
    bool firstValid = false;
    bool secondValid = false;
};
Panes paneRects(int orientation, QSizeF extent, const QRectF& barRect, double barWidth);
// Pixel rectangle of a twips rectangle; edges are rounded separately so that
// rectangles that touch in twips also touch in pixels.
QRect toPixels(const QRectF& twips, double twipsPerPixelX, double twipsPerPixelY);
} // namespace SplitterGeometry

class Splitter : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultSplitterWidth = 70;
    static constexpr int DefaultSplitterPosition = 50;
    static constexpr int DefaultSplitterMax = 90;
    static constexpr int DefaultSplitterMin = 10;
    static constexpr quint32 DefaultSplitterColor = 0x8000000F; // system button face

    explicit Splitter(QWidget* parent = nullptr);
    ~Splitter() override;

    // Twips per screen pixel (1440 / logical dpi).
    static double twipsPerPixelX();
    static double twipsPerPixelY();

    QWidget* ContainerHwnd() const { return parentWidget(); }
    QWidget* hWnd() { return this; }

    // Enabled state of the bar only; QWidget::setEnabled would disable the panes too.
    bool Enabled() const;
    void setBarEnabled(bool enabled);

    void Refresh();

    QWidget* LeftOrTopControl() const { return m_first; }
    void setLeftOrTopControl(QWidget* control);
    QWidget* RightOrBottomControl() const { return m_second; }
    void setRightOrBottomControl(QWidget* control);

    int Orientation() const { return m_orientation; }
    void setOrientation(int orientation);
    int SplitterWidth() const { return m_splitterWidth; }
    void setSplitterWidth(int width);
    int SplitterPosition() const { return m_position; }
    void setSplitterPosition(int position);
    int SplitterMax() const { return m_max; }
    void setSplitterMax(int value);
    int SplitterMin() const { return m_min; }
    void setSplitterMin(int value);
    quint32 SplitterColor() const { return m_color; }
    void setSplitterColor(quint32 oleColor);

    // False inside a form designer: the linked controls are then never moved.
    bool userMode() const { return m_userMode; }
    void setUserMode(bool on) { m_userMode = on; }

    // Client size in twips.
    double ScaleWidth() const;
    double ScaleHeight() const;
    // Places a child of this splitter at a rectangle in twips; false (and
    // nothing moved) for a negative width or height or a foreign control.
    bool placeChild(QWidget* child, const QRectF& twips);

    // Bar and mover rectangles in twips (the widgets are picSplitter / picMover).
    QRectF barRect() const { return m_barRect; }
    QRectF moverRect() const { return m_moverRect; }
    bool dragging() const { return m_dragging; }

    // Property bag: write only what differs from the defaults; read each
    // property through its setter, limits before the position. Linked
    // controls are stored by objectName and found again with resolve
    // (default: a widget of that name in this splitter's window).
    void WriteProperties(PropertyBag& bag) const;
    void ReadProperties(const PropertyBag& bag, const std::function<QWidget*(const QString&)>& resolve = {});

    // Resolves an OLE colour (0x00BBGGRR or system colour 0x800000nn).
    static QColor oleColorToQColor(quint32 oleColor, const QPalette& palette);

Q_SIGNALS:
    void Resize();
    void SplitComplete();
    void SplitMove();
    void SplitBegin();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class SplitterBar;
    void placeMover();
    void setBarGeometry(const QRectF& twips);
    void setMoverGeometry(const QRectF& twips);
    void linkControl(QPointer<QWidget>& slot, QWidget* control);
    // Mouse on the bar; x, y in twips relative to the bar.
    void barPressed();
    void barMoved(bool buttonHeld, double x, double y);
    void barReleased();

    SplitterBar* m_bar = nullptr; // picSplitter
    QWidget* m_mover = nullptr;   // picMover
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    QRectF m_barRect;
    QRectF m_moverRect;
    int m_orientation = 0;
    int m_splitterWidth = DefaultSplitterWidth;
    int m_position = DefaultSplitterPosition;
    int m_max = DefaultSplitterMax;
    int m_min = DefaultSplitterMin;
    quint32 m_color = DefaultSplitterColor;
    bool m_userMode = true;
    bool m_dragging = false;
};
