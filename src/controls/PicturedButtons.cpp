#include "controls/PicturedButtons.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <system_error>

// The resources live in a static library: register them before first use.
static void initControlIcons()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)done;
}

namespace {

const char* const kFilterName = "ButtonPictureProc";

// Stands in for the replaced window procedure: every event goes on to the
// button except paints, which are done here.
class ButtonPictureProc : public QObject {
public:
    ButtonPictureProc(QPushButton* button, QLabel* picture) : QObject(button), box(picture), m_button(button)
    {
        setObjectName(QLatin1String(kFilterName));
    }
    QPointer<QLabel> box; // PctOBJ

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_button || event->type() != QEvent::Paint)
            return false;
        paint(static_cast<QPaintEvent*>(event));
        return true;
    }

private:
    void paint(QPaintEvent* event)
    {
        const qreal dpr = m_button->devicePixelRatioF();
        const QSize size = m_button->size();
        QImage frame(size * dpr, QImage::Format_RGB32);
        frame.setDevicePixelRatio(dpr);
        frame.fill(m_button->palette().color(m_button->backgroundRole()));
        {
            QPainter p(&frame);
            QStyleOptionButton opt;
            opt.initFrom(m_button);
            opt.features = QStyleOptionButton::None;
            if (m_button->isFlat())
                opt.features |= QStyleOptionButton::Flat;
            if (m_button->menu())
                opt.features |= QStyleOptionButton::HasMenu;
            if (m_button->autoDefault() || m_button->isDefault())
                opt.features |= QStyleOptionButton::AutoDefaultButton;
            if (m_button->isDefault())
                opt.features |= QStyleOptionButton::DefaultButton;
            opt.state |= m_button->isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
            if (m_button->isChecked())
                opt.state |= QStyle::State_On;
            opt.text = m_button->text();
            opt.icon = m_button->icon();
            opt.iconSize = m_button->iconSize();
            m_button->style()->drawControl(QStyle::CE_PushButton, &opt, &p, m_button);

            const QPixmap pix = box ? box->pixmap() : QPixmap();
            // On a dark face an AND would blacken the picture away.
            if (!pix.isNull() && isDark(m_button->palette().color(QPalette::Button))) {
                paintRinged(p, opt, pix, size);
            } else if (!pix.isNull()) {
                // The picture box shows its picture on white; AND-ing white
                // keeps the button's pixels.
                const QSize picSize = pix.deviceIndependentSize().toSize();
                QImage picture(picSize, QImage::Format_RGB32);
                picture.fill(Qt::white);
                {
                    QPainter pp(&picture);
                    // A disabled button shows its picture greyed, as its caption is.
                    const QPixmap shown = m_button->isEnabled()
                                              ? pix
                                              : m_button->style()->generatedIconPixmap(QIcon::Disabled, pix, &opt);
                    pp.drawPixmap(QRect(QPoint(0, 0), picSize), shown);
                }
                const int y = fncButtonPictureTop(size.height(), picSize.height());
                // Only the part inside (client right - 7) x client bottom,
                // and only where the picture has pixels, is combined.
                const QRect source = QRect(0, 0, size.width() - 7, size.height()) & picture.rect();
                if (!source.isEmpty()) {
                    p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
                    p.drawImage(QPoint(5, y), picture, source);
                }
            }
        }
        QPainter screen(m_button);
        screen.drawImage(event->rect(), frame,
                         QRectF(QPointF(event->rect().topLeft()) * dpr, QSizeF(event->rect().size()) * dpr));
    }

    // The picture as it is (its white standing for the face, as in the AND),
    // ringed with the button text colour so that dark strokes still show.
    void paintRinged(QPainter& p, const QStyleOptionButton& opt, const QPixmap& pix, QSize size)
    {
        const QSize picSize = pix.deviceIndependentSize().toSize();
        QImage clear(picSize, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        {
            QPainter pp(&clear);
            pp.drawPixmap(QRect(QPoint(0, 0), picSize), pix);
        }
        for (int y = 0; y < clear.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(clear.scanLine(y));
            for (int x = 0; x < clear.width(); ++x)
                if ((line[x] & 0xffffffu) == 0xffffffu)
                    line[x] = 0;
        }
        // Greyed after the white is gone, so that the white stays clear.
        const QImage picture =
            m_button->isEnabled()
                ? clear
                : m_button->style()
                      ->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(clear), &opt)
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32);
        QImage ring(picSize, QImage::Format_ARGB32);
        ring.fill(m_button->palette().color(m_button->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                            QPalette::ButtonText));
        {
            QPainter rp(&ring);
            rp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            rp.drawImage(0, 0, picture);
        }
        const int y = fncButtonPictureTop(size.height(), picSize.height());
        p.save();
        p.setClipRect(QRect(5, 0, size.width() - 12, size.height()));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    p.drawImage(QPoint(5 + dx, y + dy), ring);
        p.drawImage(QPoint(5, y), picture);
        p.restore();
    }

    static bool isDark(const QColor& c) { return c.lightnessF() < 0.5; }

    QPushButton* m_button;
};

ButtonPictureProc* procOf(const QPushButton* button)
{
    return button ? button->findChild<ButtonPictureProc*>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace

namespace {
QImage readControlPicture(const QString& name)
{
    // Read as the PNG it is: left to guess, Qt loads every image format
    // plugin (and the libraries they link) before the window can show.
    QImageReader reader(QStringLiteral(":/controls/icons/%1.png").arg(name), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
} // namespace

QPixmap controlIcon(const QString& name)
{
    initControlIcons();
    return QPixmap::fromImage(readControlPicture(name));
}

QLabel* makePictureBox(QWidget* parent, const QString& name)
{
    initControlIcons();
    return makePictureBox(parent, name, readControlPicture(name));
}

QLabel* makePictureBox(QWidget* parent, const QString& name, const QImage& picture)
{
    auto* box = new QLabel(parent);
    box->setObjectName(name);
    box->setPixmap(QPixmap::fromImage(picture));
    box->hide();
    return box;
}

std::future<QHash<QString, QImage>> fncDecodeControlPictures(const QStringList& names)
{
    // Registered here, on the caller's thread, before the decoding thread reads them.
    initControlIcons();
    auto decode = [names] {
        QHash<QString, QImage> pictures;
        for (const QString& name : names)
            pictures.insert(name, readControlPicture(name));
        return pictures;
    };
    try {
        return std::async(std::launch::async, decode);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, decode);
    }
}

QString fncPadButtonCaption(const QString& caption, int buttonWidth, const QFontMetrics& metrics)
{
    const int margin = caption.contains(QLatin1Char('&')) ? 5 : 11;
    const int wanted = buttonWidth - margin;
    // The fewest leading blanks (at least one, at most the button's width in
    // pixels) that bring the caption to the wanted width. The width grows with
    // every blank, so the count is guessed from one blank's advance and then
    // checked: measured one blank at a time, the bars took milliseconds to lay out.
    const int most = std::max(buttonWidth, 1);
    const auto padded = [&](int blanks) { return QString(blanks, QLatin1Char(' ')) + caption; };
    const auto wideEnough = [&](int blanks) { return metrics.horizontalAdvance(padded(blanks)) >= wanted; };
    const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
    int blanks = 1;
    if (blank > 0) {
        const int missing = wanted - metrics.horizontalAdvance(padded(1));
        if (missing > 0)
            blanks = std::clamp(1 + (missing + blank - 1) / blank, 1, most);
    }
    while (blanks > 1 && wideEnough(blanks - 1))
        --blanks;
    while (blanks < most && !wideEnough(blanks))
        ++blanks;
    return padded(blanks);
}

namespace {
// A button's captions as the style lays them out, each text measured once:
// the width search asks about the same texts at every width it tries.
class CaptionLayout {
public:
    explicit CaptionLayout(const QPushButton* button)
        : button_(button), metrics_(button->font()), height_(std::max(button->height(), button->sizeHint().height()))
    {
        option_.initFrom(button);
    }

    const QFontMetrics& metrics() const { return metrics_; }

    // Whether the style draws text whole and clear of the picture at this width.
    bool fits(const QString& text, int width, int pictureWidth)
    {
        option_.rect = QRect(0, 0, width, height_);
        option_.text = text;
        const QRect contents = button_->style()->subElementRect(QStyle::SE_PushButtonContents, &option_, button_);
        const int textAdvance = advance(text);
        if (textAdvance > contents.width())
            return false;
        if (pictureWidth <= 0)
            return true;
        qsizetype blanks = 0;
        while (blanks < text.size() && text.at(blanks) == QLatin1Char(' '))
            ++blanks;
        const int glyphsLeft = contents.left() + (contents.width() - textAdvance) / 2 + advance(text.left(blanks));
        // The picture lies at 5; two pixels keep it off the first letter.
        return glyphsLeft >= 5 + pictureWidth + 2;
    }

private:
    int advance(const QString& text)
    {
        auto known = advances_.constFind(text);
        if (known == advances_.constEnd())
            known = advances_.insert(text, metrics_.horizontalAdvance(text));
        return *known;
    }

    const QPushButton* button_;
    const QFontMetrics metrics_;
    const int height_;
    QStyleOptionButton option_;
    QHash<QString, int> advances_;
};
} // namespace

int fncPicturedButtonWidth(const QPushButton* button, const QStringList& captions, int pictureWidth, int minimum)
{
    CaptionLayout layout(button);
    int width = std::max(minimum, 1);
    for (; width < minimum + 2000; ++width) {
        bool all = true;
        for (const QString& c : captions) {
            if (!layout.fits(c, width, pictureWidth) ||
                !layout.fits(fncPadButtonCaption(c, width, layout.metrics()), width, pictureWidth)) {
                all = false;
                break;
            }
        }
        if (all)
            break;
    }
    return width;
}

int fncButtonPictureTop(int clientHeight, int pictureHeight)
{
    return static_cast<int>(std::nearbyint(clientHeight / 2.0 - pictureHeight / 2.0));
}

void subAttachButtonPicture(QPushButton* button, QLabel* pictureBox)
{
    if (!button)
        return;
    if (pictureBox) {
        pictureBox->setFont(button->font());
        pictureBox->setAutoFillBackground(true);
        QPalette pal = pictureBox->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pictureBox->setPalette(pal);
        pictureBox->adjustSize();
        pictureBox->hide();
    }
    if (ButtonPictureProc* proc = procOf(button)) {
        // Attached already: a second filter would paint twice and pad the caption again.
        proc->box = pictureBox;
        button->update();
        return;
    }
    button->setText(fncPadButtonCaption(button->text(), button->width(), QFontMetrics(button->font())));
    auto* proc = new ButtonPictureProc(button, pictureBox);
    button->installEventFilter(proc);
    button->update();
}

void subDetachButtonPicture(QPushButton* button)
{
    if (ButtonPictureProc* proc = procOf(button)) {
        button->removeEventFilter(proc);
        delete proc;
        button->update();
    }
}

bool buttonPictureAttached(const QPushButton* button) { return procOf(button) != nullptr; }
