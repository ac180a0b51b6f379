#pragma once
// A one-line link label of our own. Its text colour fades toward the mouse
// colour while hovered and back to the idle colour afterwards; it can show a
// small arrow before the text and a rectangle around it while hovered. In
// caption-fade mode it shows black text on white and fades each new caption
// in: the old text fades to white, is replaced, and the new text fades to black.
//
// Colours are 32-bit values: 0x00BBGGRR, or 0x800000nn for system colour nn.
#include <QFont>
#include <QString>
#include <QWidget>
#include <QtGlobal>

class PropertyBag;
class QLabel;
class QLineEdit;
class QTimer;

class Hyperlink : public QWidget {
    Q_OBJECT
public:
    static constexpr qint32 DefaultForeColorIdle = 0;
    static constexpr qint32 DefaultForeColorMouse = 0x80FF;                      // orange
    static constexpr qint32 DefaultBackColor = static_cast<qint32>(0x8000000Fu); // button face
    static constexpr int DefaultSpeed = 50;
    static constexpr int CaptionFadeInterval = 1;

    explicit Hyperlink(QWidget* parent = nullptr);
    ~Hyperlink() override;

    // Hover on or off; nothing in caption-fade mode.
    void DoMouseActions(bool mouseIn);
    // Shows the mouse colour and fades back to the idle colour; unless
    // returnImmediately, runs pending events until the fade has ended.
    void DoMouseOutFade(bool returnImmediately);

    bool ShowRectangle() const { return m_showRectangle; }
    void setShowRectangle(bool on) { m_showRectangle = on; }
    qint32 ForeColorIdle() const { return m_foreColorIdle; }
    void setForeColorIdle(qint32 color);
    qint32 ForeColorMouse() const { return m_foreColorMouse; }
    void setForeColorMouse(qint32 color) { m_foreColorMouse = color; }
    qint32 BackColor() const { return m_backColor; }
    void setBackColor(qint32 color);
    QWidget* TextBoxHWND() const;
    int Alignment() const { return m_alignment; } // 0 left, 1 right, 2 centre
    void setAlignment(int alignment);
    QString Caption() const;
    void setCaption(const QString& caption);
    QFont Font() const;
    void setFont(const QFont& font);
    bool Enabled() const;
    void setLabelEnabled(bool enabled);
    int Speed() const;
    // A refused interval (below 1 or above 65535) shows "Invalid property value".
    void setSpeed(int milliseconds);
    bool ShowCarrot() const { return m_showCarrot; }
    void setShowCarrot(bool on);
    bool FadeChange() const { return m_fadeChange; }
    void setFadeChange(bool on);

    // Property bag: each property under its own key with its default, in a
    // fixed order; reading applies each through its setter.
    void WriteProperties(PropertyBag& bag) const;
    void ReadProperties(const PropertyBag& bag);

    // State for tests and the host.
    qint32 TextColor() const { return m_textColor; } // the label's current text colour
    bool MouseOver() const { return m_mouseIn; }
    bool FadingTowardIdle() const { return m_fadeToIdle; }
    bool CaptionFadingOut() const { return m_captionFadingOut; }
    bool ColorFadeRunning() const;
    bool CaptionFadeRunning() const;
    QLabel* label() const { return m_label; }

    // One step of each fade, as run by its timer.
    void stepColorFade();
    void stepCaptionFade();

    // Step of one channel toward its target: the distance divided by divisor,
    // halves rounded to even.
    static int fadeStep(int current, int target, int divisor);

Q_SIGNALS:
    void Click();
    void Change();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void hoverTest(const QPoint& pos);
    void setTextColor(qint32 color);
    void setLabelText(const QString& text);
    void layoutChildren();
    int blankWidth() const;

    QLabel* m_label = nullptr;    // Label1
    QWidget* m_shape = nullptr;   // Shape1
    QLabel* m_image1 = nullptr;   // Image1: arrow shown while idle
    QLabel* m_image2 = nullptr;   // Image2: ringed arrow shown while hovered
    QTimer* m_timer1 = nullptr;   // colour fade
    QTimer* m_timer2 = nullptr;   // caption fade
    QLineEdit* m_text1 = nullptr; // Text1

    qint32 m_foreColorIdle = DefaultForeColorIdle;
    qint32 m_foreColorMouse = DefaultForeColorMouse;
    qint32 m_backColor = DefaultBackColor;
    qint32 m_textColor = DefaultForeColorIdle;
    bool m_showRectangle = false;
    bool m_fadeToIdle = true;
    bool m_captionFadingOut = false;
    bool m_showCarrot = false;
    bool m_fadeChange = false;
    bool m_mouseIn = false;
    int m_alignment = 0;
    QString m_pendingCaption;
};
