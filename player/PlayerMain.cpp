// The player that heads every package. It finds the trailer at the end of its
// own file, reads the index, the options and the pictures, and plays them as
// its kind says: SAVER, SLIDE, SIMPLE, WATERY, FALLINGTEXT or CLOCK.
// "--dump-package [file]" prints what it read as JSON instead.
#include "packages/PackageFormat.h"
#include "packages/clsDemoClock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <memory>

// The kind is linked into the program, not read from the package, so this constant alone decides
// which option layout the package's bytes are parsed with.
extern const char* const kPlayerKind;

namespace {

QString kind() { return QString::fromLatin1(kPlayerKind); }
// SLIDE shares the saver options and the slide timer with SAVER, but not its full screen or its
// closing on any input; those tests compare with SAVER alone.
bool isSaverKind() { return kind() == QLatin1String("SAVER") || kind() == QLatin1String("SLIDE"); }

// Colours are stored with red in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. A
// fourth byte is ignored.
QColor fromBgr(qint32 c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The file stays open for as long as the package is in use, because pictures are read from it on
// demand. Only one of saver and effects is filled, by kind; the other keeps its initial values.
struct LoadedPackage {
    std::unique_ptr<QFile> file;
    PackageContents contents;
    SaverOptionsType saver;
    EffectsOptionsType effects;
    bool optionsComplete = false;
};

// Returns false with error set when the file cannot be opened. Options that parse incompletely do
// not fail the load; they only leave optionsComplete false, which the dump reports.
bool loadPackage(const QString& path, LoadedPackage& package, QString& error)
{
    package.file = std::make_unique<QFile>(path);
    if (!package.file->open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read %1").arg(path);
        return false;
    }
    if (!fncReadPackage(*package.file, package.contents, &error))
        return false;
    if (isSaverKind())
        package.saver = fncParseSaverOptions(package.contents.options, &package.optionsComplete);
    else
        package.effects = fncParseEffectsOptions(package.contents.options, &package.optionsComplete);
    return true;
}

// Reads and decodes afresh on each call. A bad index or bytes that are no picture give a null
// image, which callers must test for.
QImage decodePicture(LoadedPackage& package, int index)
{
    if (index < 0 || index >= package.contents.pictures.size())
        return {};
    return QImage::fromData(fncReadPackagePicture(*package.file, package.contents.pictures[index]));
}

// Prints JSON on failure too, with an "error" entry, and returns 1, so a caller can parse the
// output either way.
int dumpPackage(const QString& path)
{
    LoadedPackage package;
    QString error;
    QJsonObject out;
    out[QStringLiteral("kind")] = kind();
    out[QStringLiteral("file")] = path;
    if (!loadPackage(path, package, error)) {
        out[QStringLiteral("error")] = error;
        std::fputs(QJsonDocument(out).toJson().constData(), stdout);
        return 1;
    }
    const PackageContents& c = package.contents;
    out[QStringLiteral("size")] = double(c.size);
    out[QStringLiteral("indexOffset")] = double(c.indexOffset);
    out[QStringLiteral("optionsOffset")] = double(c.optionsOffset);
    out[QStringLiteral("optionsLength")] = double(c.options.size());
    out[QStringLiteral("optionsComplete")] = package.optionsComplete;
    QJsonArray pictures;
    for (int i = 0; i < c.pictures.size(); ++i) {
        // Each picture is really decoded, so one that does not decode shows up as -1 by -1 while
        // the dump still returns 0.
        const QImage image = decodePicture(package, i);
        QJsonObject p;
        p[QStringLiteral("name")] = c.pictures[i].name;
        p[QStringLiteral("offset")] = double(c.pictures[i].offset);
        p[QStringLiteral("length")] = double(c.pictures[i].length);
        p[QStringLiteral("width")] = image.isNull() ? -1 : image.width();
        p[QStringLiteral("height")] = image.isNull() ? -1 : image.height();
        pictures.append(p);
    }
    out[QStringLiteral("pictures")] = pictures;
    QJsonObject o;
    if (isSaverKind()) {
        o[QStringLiteral("BackColor")] = package.saver.BackColor;
        o[QStringLiteral("Interval")] = package.saver.Interval;
    } else {
        const EffectsOptionsType& e = package.effects;
        o[QStringLiteral("RollingText")] = e.RollingText;
        o[QStringLiteral("RollingTextColor")] = e.RollingTextColor;
        o[QStringLiteral("ClockType")] = e.ClockType;
        o[QStringLiteral("ShowDate")] = e.ShowDate;
        o[QStringLiteral("DateColor")] = e.DateColor;
        o[QStringLiteral("DigitalClockColor")] = e.DigitalClockColor;
        o[QStringLiteral("HourColor")] = e.HourColor;
        o[QStringLiteral("MinuteColor")] = e.MinuteColor;
        o[QStringLiteral("SecondColor")] = e.SecondColor;
    }
    out[QStringLiteral("options")] = o;
    std::fputs(QJsonDocument(out).toJson().constData(), stdout);
    return 0;
}

// The largest rect of the picture's shape inside area, centred.
QRect fitted(const QSize& picture, const QRect& area)
{
    // An empty result means there is nothing to place; the clock then falls back to the whole
    // window.
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const QSize s = picture.scaled(area.size(), Qt::KeepAspectRatio);
    // A 400x300 picture in a 1000x600 area becomes 800x600 and starts at x = 100, leaving equal
    // bars at both sides.
    return QRect(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2, s.width(),
                 s.height());
}

// Shows one package. Saver kinds change the picture on slideTimer_; the others keep the first
// picture and repaint it with an effect on frameTimer_.
class PlayerWindow : public QWidget {
public:
    explicit PlayerWindow(LoadedPackage& package) : package_(package)
    {
        // Qt does not erase the window before painting, so paintEvent has to cover every pixel
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, moves arrive only while a button is held, and a SAVER would not close
        // when the mouse is merely moved.
        setMouseTracking(true);
        const QString k = kind();
        if (isSaverKind()) {
            // Seconds per picture: 7 gives 7000 ms, while 0 or 12 is out of range and falls back
            // to 3000 ms.
            interval_ = package_.saver.Interval >= 1 && package_.saver.Interval <= 9 ? package_.saver.Interval : 3;
            connect(&slideTimer_, &QTimer::timeout, this, [this] { showPicture(index_ + 1); });
            slideTimer_.start(interval_ * 1000);
        } else {
            connect(&frameTimer_, &QTimer::timeout, this, [this] {
                ++frame_;
                update();
            });
            // The clock repaints four times a second, so a new second shows with little delay; the
            // moving effects run at 25 frames a second.
            frameTimer_.start(k == QLatin1String("CLOCK") ? 250 : 40);
        }
        // Loaded here, before the window is shown, because main sizes the window from
        // pictureSize().
        showPicture(0);
        // Drops start up to one window height above the top, so they come in staggered. At 0.004
        // to 0.01 of the height per frame, one crosses the window in about 10 to 4 seconds.
        if (k == QLatin1String("FALLINGTEXT"))
            for (int i = 0; i < 14; ++i)
                drops_.push_back(Drop{QRandomGenerator::global()->bounded(1.0),
                                      -QRandomGenerator::global()->bounded(1.0),
                                      0.004 + QRandomGenerator::global()->bounded(0.006)});
    }

    QSize pictureSize() const { return picture_.size(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QString k = kind();
        const QColor back = isSaverKind() ? fromBgr(package_.saver.BackColor) : QColor(Qt::black);
        p.fillRect(rect(), back);
        // WATERY lays out its own picture area, so it leaves before the common fitting below.
        if (k == QLatin1String("WATERY")) {
            paintWatery(p);
            return;
        }
        const QRect target = fitted(picture_.size(), rect());
        if (k == QLatin1String("CLOCK")) {
            // The clock is drawn into the frame's pixels, so the frame is built off screen.
            QImage frame(size(), QImage::Format_RGB32);
            frame.fill(back);
            {
                // This painter must end before paintClock opens its own on the same image, since
                // an image takes one painter at a time; the inner block sees to that.
                QPainter fp(&frame);
                fp.setRenderHint(QPainter::SmoothPixmapTransform);
                if (!picture_.isNull())
                    fp.drawImage(target, picture_);
            }
            paintClock(frame, target.isEmpty() ? rect() : target);
            p.drawImage(0, 0, frame);
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!picture_.isNull())
            p.drawImage(target, picture_);
        if (k == QLatin1String("FALLINGTEXT")) {
            // The texts are cut off at the picture's edges and do not run into the bars around it.
            p.setClipRect(target);
            paintFallingText(p);
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Any key ends a SAVER; the windowed kinds close on Escape only and pass other keys on.
        if (kind() == QLatin1String("SAVER") || event->key() == Qt::Key_Escape)
            close();
        else
            QWidget::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent*) override
    {
        if (kind() == QLatin1String("SAVER"))
            close();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (kind() != QLatin1String("SAVER"))
            return;
        // The first report only tells where the mouse rests.
        const QPoint at = event->globalPosition().toPoint();
        if (!hasRest_) {
            rest_ = at;
            hasRest_ = true;
        } else if ((at - rest_).manhattanLength() > 4) {
            // The distance is measured from the first position, which is not updated, so slow
            // drift adds up too. A move of (2, 2) counts 4 and is ignored; (3, 2) counts 5 and
            // closes.
            close();
        }
    }

private:
    struct Drop {
        double x, y, speed; // fractions of the window
    };

    void showPicture(int index)
    {
        const int count = int(package_.contents.pictures.size());
        // Also keeps the modulo below from dividing by zero.
        if (count == 0)
            return;
        // The slide timer passes index_ + 1, so after the last of five pictures index 5 wraps to
        // 0.
        index_ = index % count;
        // One picture decoded at a time.
        picture_ = decodePicture(package_, index_);
        // The other kinds get a title without a picture name from main.
        if (isSaverKind())
            setWindowTitle(fncPlayerWindowTitle(kind(), package_.contents.pictures[index_].name));
        update();
    }

    void paintWatery(QPainter& p)
    {
        if (picture_.isNull())
            return;
        // In a 600-pixel-high window the reflection gets 200 rows and the picture is fitted into
        // the upper 400.
        const int reflection = height() / 3;
        const QRect top = fitted(picture_.size(), QRect(0, 0, width(), height() - reflection));
        // Scaled once per paint, as the reflection below copies its rows from this same image.
        const QImage shown = picture_.scaled(top.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(top.topLeft(), shown);
        // The reflection below: mirrored rows, each shifted by a travelling wave.
        const int rows = std::min(reflection, shown.height());
        for (int r = 0; r < rows; ++r) {
            const double depth = double(r) / std::max(rows, 1);
            // The sway grows from 2 pixels at the waterline to nearly 10 at the bottom. frame_
            // shifts the phase, and a full swing takes about 25 frames, or one second.
            const int shift = int(std::lround((2.0 + 8.0 * depth) * std::sin(r / 5.0 - frame_ * 0.25)));
            // Counts up from the last row at half speed or faster, depending on the height: with
            // 400 picture rows and 200 reflected ones, r = 0 reads row 399 and r = 199 reads row
            // 200. The source row therefore stays in the picture's lower half.
            const int srcRow = shown.height() - 1 - int(r * double(shown.height()) / std::max(rows * 2, 1));
            p.drawImage(QPoint(top.x() + shift, top.bottom() + 1 + r), shown, QRect(0, srcRow, shown.width(), 1));
        }
        p.fillRect(QRect(0, top.bottom() + 1, width(), height()), QColor(20, 60, 120, 90));
    }

    void paintFallingText(QPainter& p)
    {
        const QString text = package_.effects.RollingText;
        if (text.isEmpty())
            return;
        QFont f = font();
        f.setPixelSize(std::max(14, height() / 22));
        f.setBold(true);
        p.setFont(f);
        p.setPen(fromBgr(package_.effects.RollingTextColor));
        for (Drop& d : drops_) {
            p.drawText(QPointF(d.x * width(), d.y * height()), text);
            // Drops advance when painted, not on the timer, so an extra repaint, such as one from
            // resizing, moves them too.
            d.y += d.speed;
            if (d.y > 1.05) {
                // Restarts just above the top edge in a new column, so one drop is reused instead
                // of the list growing.
                d.y = -0.05;
                d.x = QRandomGenerator::global()->bounded(0.9);
            }
        }
    }

    // The clock sits in the picture's lower right corner.
    void paintClock(QImage& frame, const QRect& area)
    {
        const EffectsOptionsType& e = package_.effects;
        const QTime now = QTime::currentTime();
        // The radius is a seventh of the shorter side, at least 24. For a 1280x720 area it is 102,
        // the date takes 41 rows and the centre lands at (1161, 560), leaving a 16-pixel margin.
        const int r = std::max(24, std::min(area.width(), area.height()) / 7);
        const int dateHeight = e.ShowDate ? r / 4 + 16 : 0;
        const QPoint c(area.right() - r - 16, area.bottom() - r - 16 - dateHeight);
        QFont f = font();
        // Type 1 is the digital clock; every other value draws the dial.
        if (e.ClockType == 1) {
            QPainter p(&frame);
            f.setPixelSize(r / 2);
            f.setBold(true);
            p.setFont(f);
            p.setPen(fromBgr(e.DigitalClockColor));
            // The box ends at c.x() + r, where the dial's right edge would be, so both clock types
            // line up with the date.
            p.drawText(QRect(c.x() - 2 * r, c.y() - r / 2, 3 * r, r), Qt::AlignRight | Qt::AlignVCenter,
                       now.toString(QStringLiteral("HH:mm:ss")));
        } else {
            // The dial and hands go through the anti-aliased drawing class.
            {
                QPainter face(&frame);
                face.setRenderHint(QPainter::Antialiasing);
                face.setPen(Qt::NoPen);
                face.setBrush(QColor(0, 0, 0, 120));
                face.drawEllipse(c, r, r);
            }
            clsDemoClock clock;
            // The circles and lines go between this call and Array2Pic, and no QPainter is open on
            // the frame meanwhile.
            clock.DIB(&frame, &frame, frame.width(), frame.height());
            clock.CircleDIB(c.x(), c.y(), r, r, 0xC0C0C0, 1);
            clock.CircleDIB(c.x(), c.y(), r - 1, r - 1, 0xC0C0C0, 1);
            for (int h = 0; h < 12; ++h) {
                // Angles run clockwise from twelve, hence sine for x and minus cosine for y: h = 3
                // puts the mark straight to the right of the centre.
                const double a = h * M_PI / 6;
                clock.LineDIB(qint16(c.x() + std::lround(0.85 * r * std::sin(a))),
                              qint16(c.y() - std::lround(0.85 * r * std::cos(a))),
                              qint16(c.x() + std::lround(0.97 * r * std::sin(a))),
                              qint16(c.y() - std::lround(0.97 * r * std::cos(a))), 0xC0C0C0);
            }
            // turns is the fraction of a full circle from twelve and length a fraction of the
            // radius; thick adds a second line one pixel to the right.
            const auto hand = [&](double turns, double length, qint32 color, bool thick) {
                const double a = turns * 2 * M_PI;
                const int x2 = c.x() + int(std::lround(length * r * std::sin(a)));
                const int y2 = c.y() - int(std::lround(length * r * std::cos(a)));
                clock.LineDIB(qint16(c.x()), qint16(c.y()), qint16(x2), qint16(y2), color);
                if (thick)
                    clock.LineDIB(qint16(c.x() + 1), qint16(c.y()), qint16(x2 + 1), qint16(y2), color);
            };
            // The minutes carry the hour hand along: 15:30 gives 3.5 / 12, or 105 degrees.
            hand((now.hour() % 12 + now.minute() / 60.0) / 12.0, 0.5, e.HourColor, true);
            hand((now.minute() + now.second() / 60.0) / 60.0, 0.75, e.MinuteColor, true);
            hand(now.second() / 60.0, 0.9, e.SecondColor, false);
            clock.Array2Pic();
        }
        if (e.ShowDate) {
            QPainter p(&frame);
            f.setPixelSize(std::max(12, r / 4));
            f.setBold(true);
            p.setFont(f);
            p.setPen(fromBgr(e.DateColor));
            // Right-aligned to the dial's edge, so a long month name grows to the left and not out
            // of the picture.
            p.drawText(QRect(area.left(), c.y() + r + 4, c.x() + r - area.left(), dateHeight),
                       Qt::AlignRight | Qt::AlignTop, QDate::currentDate().toString(QStringLiteral("d MMMM yyyy")));
        }
    }

    // Borrowed: the package must outlive the window. main declares it first, so it is destroyed
    // last.
    LoadedPackage& package_;
    QImage picture_;
    int index_ = 0;
    int interval_ = 3;
    // Counts timer ticks; only the WATERY wave reads it.
    int frame_ = 0;
    QTimer slideTimer_, frameTimer_;
    std::vector<Drop> drops_;
    QPoint rest_;
    bool hasRest_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // Handled before any QApplication exists, so a dump needs no display.
        if (QByteArray(argv[i]) == "--dump-package") {
            QCoreApplication app(argc, argv);
            const QString path = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : app.applicationFilePath();
            return dumpPackage(path);
        }
    }

    QApplication app(argc, argv);
    LoadedPackage package;
    QString error;
    // A package that reads well but holds no pictures also ends here, with error empty, which
    // picks the shorter text.
    if (!loadPackage(app.applicationFilePath(), package, error) || package.contents.pictures.isEmpty()) {
        const QString text = error.isEmpty() ? QStringLiteral("This program holds no pictures to show.")
                                             : QStringLiteral("This program holds no pictures to show: ") + error;
        // Written before the message box, which waits for the user.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        QMessageBox::information(nullptr, QFileInfo(app.applicationFilePath()).fileName(), text);
        return 1;
    }

    PlayerWindow window(package);
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    const QString k = kind();
    if (k == QLatin1String("SAVER")) {
        window.setCursor(Qt::BlankCursor);
        window.showFullScreen();
    } else {
        QSize size;
        if (k == QLatin1String("SLIDE")) {
            size = screen.size() * 3 / 4;
        } else {
            window.setWindowTitle(fncPlayerWindowTitle(k, QString()));
            size = window.pictureSize().isEmpty() ? QSize(640, 480) : window.pictureSize();
            // Half as much height again gives the reflection its third: a 600x400 picture gets a
            // 600x600 window, of which paintWatery leaves 400 rows for the picture.
            if (k == QLatin1String("WATERY"))
                size.setHeight(size.height() * 3 / 2);
            // The minimum is applied last, so it wins over the screen limit.
            size = size.boundedTo(screen.size() * 9 / 10).expandedTo(QSize(320, 240));
        }
        window.resize(size);
        window.move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
        window.show();
    }
    return app.exec();
}
