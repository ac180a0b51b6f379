/*
 * Draws a link label from child widgets and animates it with two timers. Mouse moves go through
 * hoverTest to DoMouseActions, which picks the fade direction and starts m_timer1; stepColorFade
 * then brings m_textColor nearer to its target on each tick and stops the timer on arrival. In
 * caption-fade mode hovering is ignored, and setCaption starts m_timer2, whose ticks fade the old
 * text out, swap it and fade the new one in. Both fades go on from m_textColor, which setTextColor
 * keeps in step with the label's palette.
 */
#include "controls/Hyperlink.h"

#include "controls/ExplorerBarColors.h"
#include "controls/PropertyBag.h"
#include "platform/UiService.h"

#include "AppInfo.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <cstdlib>

namespace {

// A QRgb has red above blue, the reverse of the control's 0x00BBGGRR. This is the same orange as
// DefaultForeColorMouse: 0x80FF has red 0xFF = 255 and green 0x80 = 128.
constexpr QRgb kArrowColor = qRgb(255, 128, 0);
constexpr QRgb kRectangleColor = qRgb(0xC0, 0xC0, 0xC0);

// Plain channel split: the absolute value of the colour, a system colour
// taken as it stands.
void channels(qint32 color, int& red, int& green, int& blue)
{
    // Widened to 64 bits first, because the absolute value of the lowest qint32 does not fit in 32
    // bits. 0x80FF splits into red 255, green 128, blue 0.
    const qint64 v = std::llabs(static_cast<qint64>(color));
    red = int(v % 256);
    green = int((v / 256) % 256);
    blue = int((v / 65536) % 256);
}

// Undoes channels() for plain colours; each part must already lie in 0 to 255, or it spills into
// its neighbour.
qint32 rgbValue(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }

QColor toQColor(qint32 color) { return explorerbar::OleToColor(static_cast<explorerbar::OleColor>(color)); }

// The hover rectangle: a light gray outline.
class HoverRectangle : public QWidget {
public:
    explicit HoverRectangle(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QColor(kRectangleColor));
        // A one-pixel pen draws one pixel past the rectangle's width and height, so without the -1
        // the right and bottom edges would fall outside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// A small orange arrow pointing right, 4 x 7 pixels.
QPixmap arrowPixmap()
{
    QImage img(4, 7, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Column x fills rows x to 6 - x, so the columns hold 7, 5, 3 and 1 pixels and the tip is at
    // (3, 3).
    for (int x = 0; x < 4; ++x)
        for (int y = x; y < 7 - x; ++y)
            img.setPixel(x, y, kArrowColor);
    return QPixmap::fromImage(img);
}

// The same arrow inside an orange ring, 11 x 11 pixels.
QPixmap ringedArrowPixmap()
{
    QImage img(11, 11, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(kArrowColor), 1.0));
    // The pen is centred on the line: a circle from 0.5 to 10.5 with a pen 1 wide just fills the
    // 11 pixels without being cut off.
    p.drawEllipse(QRectF(0.5, 0.5, 10, 10));
    // The painter must let go of the image before the pixels are written to it directly. The loop
    // draws columns 4 to 6 with 5, 3 and 1 pixels, centred on row 5.
    p.end();
    for (int x = 0; x < 3; ++x)
        for (int y = 3 + x; y < 8 - x; ++y)
            img.setPixel(4 + x, y, kArrowColor);
    return QPixmap::fromImage(img);
}

} // namespace

Hyperlink::Hyperlink(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held, and hovering would never start a
    // fade.
    setMouseTracking(true);
    setAutoFillBackground(true);

    m_shape = new HoverRectangle(this);
    m_shape->setObjectName(QStringLiteral("Shape1"));
    // Hidden explicitly, a child stays hidden when the control itself is shown.
    m_shape->hide();

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setAutoFillBackground(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setPixmap(arrowPixmap());
    m_image1->resize(4, 7);
    m_image1->hide();

    m_image2 = new QLabel(this);
    m_image2->setObjectName(QStringLiteral("Image2"));
    m_image2->setPixmap(ringedArrowPixmap());
    m_image2->resize(11, 11);
    m_image2->hide();

    // A move over a child is a move over the control at the same place.
    for (QWidget* w :
         {static_cast<QWidget*>(m_label), m_shape, static_cast<QWidget*>(m_image1), static_cast<QWidget*>(m_image2)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_text1 = new QLineEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->hide();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(DefaultSpeed);
    connect(m_timer1, &QTimer::timeout, this, &Hyperlink::stepColorFade);

    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(CaptionFadeInterval);
    connect(m_timer2, &QTimer::timeout, this, &Hyperlink::stepCaptionFade);

    // These calls use the label, the shape and both arrows, so they must follow their creation.
    // m_fadeChange is still false here, so the default colours are taken as they are.
    setBackColor(DefaultBackColor);
    setTextColor(m_foreColorIdle);
    layoutChildren();
}

Hyperlink::~Hyperlink() = default;

// ---- properties ------------------------------------------------------------

void Hyperlink::setForeColorIdle(qint32 color)
{
    // The caption fade ends in black, so another idle colour is not accepted in that mode.
    if (m_fadeChange)
        color = 0;
    setTextColor(color);
    m_foreColorIdle = color;
}

void Hyperlink::setBackColor(qint32 color)
{
    // The caption is swapped when the text has become white; it is invisible at that moment only
    // on a white background.
    if (m_fadeChange)
        color = 0xFFFFFF;
    m_backColor = color;
    // The label fills its own background, so it needs the same colour as the control or it would
    // stand out as a box.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_label)}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, toQColor(color));
        w->setPalette(pal);
    }
}

QWidget* Hyperlink::TextBoxHWND() const { return m_text1; }

void Hyperlink::setAlignment(int alignment)
{
    // The number is kept as given; one other than 1 or 2 is laid out like 0.
    m_alignment = alignment;
    switch (alignment) {
    case 1:
        m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case 2:
        m_label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    default:
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
    layoutChildren();
}

QString Hyperlink::Caption() const
{
    if (m_fadeChange)
        return m_label->text();
    // Outside caption-fade mode the label's text begins with the blank that setCaption puts there;
    // it is not part of the caption.
    return m_label->text().mid(1);
}

void Hyperlink::setCaption(const QString& caption)
{
    if (caption == m_label->text())
        return;
    if (m_fadeChange) {
        // The label keeps its old text until stepCaptionFade reaches white. A further caption set
        // before then replaces the pending one, so the latest is shown; one set while fading in
        // turns the fade round from the present colour.
        m_pendingCaption = caption;
        m_captionFadingOut = true;
        m_timer2->start();
        return;
    }
    setLabelText(QLatin1Char(' ') + caption);
    layoutChildren();
}

QFont Hyperlink::Font() const { return m_label->font(); }

void Hyperlink::setFont(const QFont& font)
{
    m_label->setFont(font);
    QWidget::setFont(font);
    layoutChildren();
}

bool Hyperlink::Enabled() const { return m_label->isEnabled(); }

// Acts on the label alone and leaves the control's own enabled state as it is.
void Hyperlink::setLabelEnabled(bool enabled) { m_label->setEnabled(enabled); }

int Hyperlink::Speed() const { return m_timer1->interval(); }

void Hyperlink::setSpeed(int milliseconds)
{
    // A zero interval would spin; beyond 65535 is not a timer interval.
    if (milliseconds < 1 || milliseconds > 65535) {
        MsgBox(QStringLiteral("Invalid property value"), vbCritical, QStringLiteral(APP_TITLE), this);
        return;
    }
    m_timer1->setInterval(milliseconds);
}

void Hyperlink::setShowCarrot(bool on)
{
    m_showCarrot = on;
    if (on) {
        m_image1->show();
        // The arrow and the hover rectangle exclude each other here: turning the arrow on clears
        // ShowRectangle, and turning it off does not bring that back.
        m_showRectangle = false;
    } else {
        m_image1->hide();
        m_image2->hide();
    }
    // In left alignment the arrow moves the label 11 pixels to the right, the width of the ringed
    // arrow.
    layoutChildren();
}

void Hyperlink::setFadeChange(bool on)
{
    if (on) {
        setShowCarrot(false);
        setForeColorIdle(0);
        setBackColor(0xFFFFFF);
    }
    // Stored last so that the two colours above are taken as given.
    m_fadeChange = on;
}

bool Hyperlink::ColorFadeRunning() const { return m_timer1->isActive(); }

bool Hyperlink::CaptionFadeRunning() const { return m_timer2->isActive(); }

// ---- property bag --------------------------------------------------------------

void Hyperlink::WriteProperties(PropertyBag& bag) const
{
    // The default font is that of the parent's window, or the application's without a parent.
    // ReadProperties works it out in the same way; keys and defaults must agree between the two.
    const QFont formFont = parentWidget() ? parentWidget()->window()->font() : QApplication::font();
    bag.WriteProperty(QStringLiteral("ForeColorIdle"), m_foreColorIdle, DefaultForeColorIdle);
    bag.WriteProperty(QStringLiteral("ForeColorMouse"), m_foreColorMouse, DefaultForeColorMouse);
    bag.WriteProperty(QStringLiteral("BackColor"), m_backColor, DefaultBackColor);
    bag.WriteProperty(QStringLiteral("Caption"), Caption(), objectName());
    bag.WriteProperty(QStringLiteral("Font"), Font(), formFont);
    bag.WriteProperty(QStringLiteral("Enabled"), Enabled(), true);
    bag.WriteProperty(QStringLiteral("Alignment"), m_alignment, 0);
    bag.WriteProperty(QStringLiteral("ShowRec"), m_showRectangle, false);
    bag.WriteProperty(QStringLiteral("Speed"), Speed(), DefaultSpeed);
    bag.WriteProperty(QStringLiteral("ShowCarrot"), m_showCarrot, false);
    bag.WriteProperty(QStringLiteral("FC"), m_fadeChange, false);
}

void Hyperlink::ReadProperties(const PropertyBag& bag)
{
    const QFont formFont = parentWidget() ? parentWidget()->window()->font() : QApplication::font();
    setForeColorIdle(bag.ReadProperty(QStringLiteral("ForeColorIdle"), DefaultForeColorIdle).toInt());
    setForeColorMouse(bag.ReadProperty(QStringLiteral("ForeColorMouse"), DefaultForeColorMouse).toInt());
    setBackColor(bag.ReadProperty(QStringLiteral("BackColor"), DefaultBackColor).toInt());
    setCaption(bag.ReadProperty(QStringLiteral("Caption"), objectName()).toString());
    setFont(bag.ReadProperty(QStringLiteral("Font"), formFont).value<QFont>());
    setLabelEnabled(bag.ReadProperty(QStringLiteral("Enabled"), true).toBool());
    setAlignment(bag.ReadProperty(QStringLiteral("Alignment"), 0).toInt());
    setShowRectangle(bag.ReadProperty(QStringLiteral("ShowRec"), false).toBool());
    setSpeed(bag.ReadProperty(QStringLiteral("Speed"), DefaultSpeed).toInt());
    // Comes after ShowRec, so that when both are set the arrow wins and the rectangle is cleared.
    setShowCarrot(bag.ReadProperty(QStringLiteral("ShowCarrot"), false).toBool());
    // Comes last: on a control not yet in caption-fade mode the caption above is then set at once
    // instead of being faded in, and black on white replaces the colours read before.
    setFadeChange(bag.ReadProperty(QStringLiteral("FC"), false).toBool());
}

// ---- hover and click -----------------------------------------------------------

void Hyperlink::DoMouseActions(bool mouseIn)
{
    // The caption fade writes m_textColor too; a colour fade running beside it would pull the text
    // the other way.
    if (m_fadeChange)
        return;
    m_mouseIn = mouseIn;
    if (mouseIn) {
        if (m_showRectangle && m_shape->isHidden())
            m_shape->show();
        // Only the direction changes, so a fade turned round halfway goes on from the present
        // colour without a jump. If the colour is already reached, the next tick finds nothing to
        // do and stops the timer.
        m_fadeToIdle = false;
        m_timer1->start();
        if (m_showCarrot) {
            m_image1->hide();
            m_image2->show();
        }
    } else {
        // Hidden whatever ShowRectangle says, so that the outline also goes if the property was
        // switched off while hovered.
        m_shape->hide();
        m_fadeToIdle = true;
        m_timer1->start();
        if (m_showCarrot) {
            m_image1->show();
            m_image2->hide();
        }
    }
}

void Hyperlink::DoMouseOutFade(bool returnImmediately)
{
    setTextColor(m_foreColorMouse);
    m_fadeToIdle = true;
    m_timer1->start();
    if (returnImmediately)
        return;
    // Events handled while waiting may delete the control, so self is tested before m_timer1 is
    // touched. WaitForMoreEvents sleeps between events instead of spinning.
    QPointer<Hyperlink> self(this);
    while (self && m_timer1->isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Hyperlink::hoverTest(const QPoint& pos)
{
    // While a button is held, moves keep coming from outside the control, hence the test. Both far
    // edges count as inside, one pixel more than rect() allows.
    const bool inside = pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height();
    DoMouseActions(inside);
}

void Hyperlink::mouseMoveEvent(QMouseEvent* event)
{
    hoverTest(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void Hyperlink::leaveEvent(QEvent* event)
{
    // Qt tells us when the pointer leaves; no need to hold the capture for it.
    if (m_mouseIn)
        DoMouseActions(false);
    QWidget::leaveEvent(event);
}

void Hyperlink::mouseReleaseEvent(QMouseEvent* event)
{
    // The label and the arrows pass their mouse events to us, so a click is
    // reported exactly once wherever on the control it lands. A release
    // after dragging off the control is no click.
    if (!rect().contains(event->position().toPoint())) {
        hoverTest(event->position().toPoint());
        return;
    }
    // A Click handler may delete the control; it is touched afterwards only if it still exists.
    // The point (1, 1) then counts as inside, which starts the hover state anew.
    QPointer<Hyperlink> self(this);
    Q_EMIT Click();
    if (self)
        hoverTest(QPoint(1, 1));
}

// ---- fades ---------------------------------------------------------------------

int Hyperlink::fadeStep(int current, int target, int divisor)
{
    return static_cast<int>(std::nearbyint(std::abs(current - target) / static_cast<double>(divisor)));
}

void Hyperlink::stepColorFade()
{
    // Fading back to idle is the slower way: a seventh of the distance per tick against a quarter.
    // From black to 0x80FF the first steps are 64 for red (63.75 rounded) and 32 for green, giving
    // 0x2040.
    const qint32 target = m_fadeToIdle ? m_foreColorIdle : m_foreColorMouse;
    const int divisor = m_fadeToIdle ? 7 : 4;
    int cur[3], tgt[3];
    channels(m_textColor, cur[0], cur[1], cur[2]);
    channels(target, tgt[0], tgt[1], tgt[2]);
    int step[3];
    for (int i = 0; i < 3; ++i)
        step[i] = fadeStep(cur[i], tgt[i], divisor);
    // Small distances round to a step of 0: up to 2 with divisor 4, up to 3 with divisor 7. The
    // fade would never arrive by steps alone, so the exact target is set here, which also keeps a
    // system colour as such.
    if (step[0] == 0 && step[1] == 0 && step[2] == 0) {
        m_timer1->stop();
        setTextColor(target);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (cur[i] == tgt[i])
            continue;
        cur[i] += tgt[i] < cur[i] ? -step[i] : step[i];
    }
    setUpdatesEnabled(false);
    setTextColor(rgbValue(cur[0], cur[1], cur[2]));
    setUpdatesEnabled(true);
}

void Hyperlink::stepCaptionFade()
{
    int r, g, b;
    channels(m_textColor, r, g, b);
    if (m_captionFadingOut) {
        // Black text needs 26 ticks to turn white, since blue rises by only 10; the qMin holds red
        // and green at 255 meanwhile.
        r = qMin(r + 20, 255);
        g = qMin(g + 30, 255);
        b = qMin(b + 10, 255);
        setTextColor(rgbValue(r, g, b));
        if (m_textColor == 0xFFFFFF) {
            m_captionFadingOut = false;
            setLabelText(m_pendingCaption);
        }
    } else {
        r -= 20;
        g -= 30;
        b -= 10;
        // The first channel to fall below zero ends the fade. From white that is green on the
        // ninth tick (255 - 270), and the text goes straight to black.
        if (r < 0 || g < 0 || b < 0 || (r == 0 && g == 0 && b == 0)) {
            setTextColor(0);
            m_timer2->stop();
        } else {
            setTextColor(rgbValue(r, g, b));
        }
    }
}

// ---- painting and layout ---------------------------------------------------------

void Hyperlink::setTextColor(qint32 color)
{
    m_textColor = color;
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, toQColor(color));
    m_label->setPalette(pal);
}

void Hyperlink::setLabelText(const QString& text)
{
    if (text == m_label->text())
        return;
    // Change is sent only for a text that differs; in caption-fade mode that is at the swap, not
    // when setCaption is called.
    m_label->setText(text);
    Q_EMIT Change();
}

int Hyperlink::blankWidth() const { return m_label->fontMetrics().horizontalAdvance(QLatin1Char(' ')); }

void Hyperlink::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void Hyperlink::layoutChildren()
{
    const int w = width();
    const int h = height();
    const int labelLeft = m_showCarrot ? m_image2->width() : 0;
    // Left and right: the label is as wide as its text; centred: as the control.
    const int textWidth = m_label->sizeHint().width();
    switch (m_alignment) {
    case 1:
        // With a control 200 wide, a text of 60 and a blank of 4, the label starts at 140 and the
        // rectangle at 136. A text wider than the control runs out on the left.
        m_label->setGeometry(w - textWidth, 0, textWidth, h);
        m_shape->setGeometry(w - (blankWidth() + textWidth), 0, blankWidth() + textWidth, h);
        break;
    case 2:
        m_label->setGeometry(0, 0, w, h);
        m_shape->setGeometry(0, 0, w, h);
        break;
    default:
        m_label->setGeometry(labelLeft, 0, textWidth, h);
        m_shape->setGeometry(0, 0, blankWidth() + textWidth, h);
        break;
    }
    m_image2->move(0, h / 2 - m_image2->height() / 2);
    // Both arrows share one centre, so swapping them on hover does not shift the picture. At
    // height 20 the ring is at (0, 5) and the small arrow at (3, 7).
    m_image1->move(m_image2->width() / 2 - m_image1->width() / 2, h / 2 - m_image1->height() / 2);
}
