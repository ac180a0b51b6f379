#include "controls/PicturedButtons.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

QImage shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A white picture with a black block in its top-left corner.
QPixmap blockPicture(QSize size, QSize block, bool transparentBackground = false)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(transparentBackground ? Qt::transparent : Qt::white);
    QPainter p(&img);
    p.fillRect(QRect(QPoint(0, 0), block), Qt::black);
    p.end();
    return QPixmap::fromImage(img);
}

struct Pair {
    QWidget host;
    QPushButton* pictured;
    QPushButton* plain;
    QLabel* box;

    Pair(QSize size, const QString& caption, const QPixmap& picture)
    {
        pictured = new QPushButton(caption, &host);
        plain = new QPushButton(&host);
        pictured->setGeometry(QRect(QPoint(0, 0), size));
        plain->setGeometry(QRect(QPoint(0, 0), size));
        box = new QLabel(&host);
        box->setPixmap(picture);
        subAttachButtonPicture(pictured, box);
        plain->setText(pictured->text()); // same padded caption, no picture
    }
};

// Every pixel of a equals b except inside block, where a is black.
void expectOnlyBlockBlack(const QImage& a, const QImage& b, const QRect& block)
{
    ASSERT_EQ(a.size(), b.size());
    int wrong = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb expected = block.contains(x, y) ? qRgb(0, 0, 0) : b.pixel(x, y);
            if (a.pixel(x, y) != expected && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << a.pixel(x, y) << " not "
                              << expected;
        }
}

} // namespace

TEST(PicturedButtons, CaptionIsPaddedJustEnough)
{
    struct Case {
        QString caption;
        int width;
        int margin;
    };
    const Case cases[] = {
        {"Save", 100, 11},
        {"&Open", 100, 5},
        {"Add to basket", 120, 11},
        {"A caption far wider than its button", 40, 11}, // wide already: one blank all the same
    };
    QPushButton probe;
    const QFontMetrics fm(probe.font());
    for (const Case& c : cases) {
        QWidget host;
        auto* button = new QPushButton(c.caption, &host);
        button->resize(c.width, 23);
        QLabel box(&host);
        subAttachButtonPicture(button, &box);
        const QString padded = button->text();
        SCOPED_TRACE(c.caption.toStdString());
        ASSERT_TRUE(padded.endsWith(c.caption));
        const qsizetype blanks = padded.size() - c.caption.size();
        ASSERT_GE(blanks, 1);
        EXPECT_EQ(padded.left(blanks), QString(blanks, ' '));
        if (fm.horizontalAdvance(" " + c.caption) < c.width - c.margin) {
            EXPECT_GE(fm.horizontalAdvance(padded), c.width - c.margin);
            EXPECT_LT(fm.horizontalAdvance(padded.mid(1)), c.width - c.margin);
        } else {
            EXPECT_EQ(blanks, 1);
        }
        EXPECT_TRUE(box.isHidden());
        EXPECT_EQ(box.font(), button->font());
    }
}

TEST(PicturedButtons, PictureIsAndedAtTheLeftVerticallyCentred)
{
    struct Case {
        int height;
        int top; // height / 2 - 8, halves to even
    };
    const Case cases[] = {{23, 4}, {27, 6}, {24, 4}, {30, 7}};
    for (const Case& c : cases) {
        Pair pair({90, c.height}, "Save", blockPicture({16, 16}, {6, 3}));
        SCOPED_TRACE(c.height);
        expectOnlyBlockBlack(shot(*pair.pictured), shot(*pair.plain), QRect(5, c.top, 6, 3));
    }
}

TEST(PicturedButtons, TransparentPartsLeaveTheButtonAlone)
{
    Pair pair({90, 23}, "Save", blockPicture({16, 16}, {4, 4}, true));
    expectOnlyBlockBlack(shot(*pair.pictured), shot(*pair.plain), QRect(5, 4, 4, 4));
}

TEST(PicturedButtons, PictureIsCutToTheCombinedRectangle)
{
    // All-black pictures larger than the button. The combined rectangle is
    // (width - 7) x height taken from the picture's top-left corner and laid
    // at (5, top): the last 2 columns stay as they were, and a tall picture
    // shows only its first rows.
    struct Case {
        QSize picture;
        QRect black;
    };
    const Case cases[] = {
        {{64, 16}, QRect(5, 2, 33, 16)}, // top 10 - 8 = 2
        {{64, 30}, QRect(5, 0, 33, 15)}, // top 10 - 15 = -5: rows 0..19 of the picture land at -5..14
    };
    for (const Case& c : cases) {
        Pair pair({40, 20}, "X", blockPicture(c.picture, c.picture));
        SCOPED_TRACE(c.picture.height());
        expectOnlyBlockBlack(shot(*pair.pictured), shot(*pair.plain), c.black);
    }
}

TEST(PicturedButtons, DetachedButtonPaintsPlainAndKeepsItsCaption)
{
    Pair pair({90, 23}, "Save", blockPicture({16, 16}, {6, 6}));
    const QString padded = pair.pictured->text();
    subDetachButtonPicture(pair.pictured);
    EXPECT_FALSE(buttonPictureAttached(pair.pictured));
    EXPECT_EQ(pair.pictured->text(), padded);
    EXPECT_EQ(shot(*pair.pictured), shot(*pair.plain));
}

TEST(PicturedButtons, LostPictureBoxPaintsPlain)
{
    Pair pair({90, 23}, "Save", blockPicture({16, 16}, {6, 6}));
    delete pair.box;
    EXPECT_EQ(shot(*pair.pictured), shot(*pair.plain));
}

TEST(PicturedButtons, AttachingAgainReplacesThePictureOnly)
{
    Pair pair({90, 23}, "Save", blockPicture({16, 16}, {6, 6}));
    const QString padded = pair.pictured->text();
    QLabel other(&pair.host);
    other.setPixmap(blockPicture({16, 16}, {2, 2}));
    subAttachButtonPicture(pair.pictured, &other);
    EXPECT_EQ(pair.pictured->text(), padded);
    expectOnlyBlockBlack(shot(*pair.pictured), shot(*pair.plain), QRect(5, 4, 2, 2));
    subDetachButtonPicture(pair.pictured);
    EXPECT_EQ(shot(*pair.pictured), shot(*pair.plain));
}

TEST(PicturedButtons, EveryPictureOfTheMainWindowIsInTheResources)
{
    const char* names[] = {
        "picSaveMultiPage", "picDetailFolder", "picThumbnailFolder", "picAddToQueue",   "picBrowseSettings",
        "picBrowseAbout",   "picPreviewView",  "picPreviewPrevious", "picPreviewNext",  "picPreviewType",
        "picPreviewSave",   "IconReset",       "IconOriginalImage",  "picBatchPrint",   "IconEditbar0",
        "IconEditbar1",     "IconEditbar2",    "IconEditbar3",       "picMetadataEdit", "picMetadataAdd",
        "picPreviewEdit",   "picPreviewPrint", "picTwainAcquire",    "picCapture",      "picSaveAppend",
        "imgQueue",         "imgMetadata",     "imgFolder",
    };
    for (const char* name : names) {
        const QPixmap pix = controlIcon(name);
        EXPECT_EQ(pix.size(), QSize(16, 16)) << name;
    }
    EXPECT_TRUE(controlIcon("noSuchPicture").isNull());
    std::unique_ptr<QLabel> box(makePictureBox(nullptr, "picAddToQueue"));
    EXPECT_EQ(box->objectName(), "picAddToQueue");
    EXPECT_TRUE(box->isHidden());
    EXPECT_EQ(box->pixmap().size(), QSize(16, 16));

    // Decoded on another thread: the same pictures, by name, an unknown one null.
    QStringList asked;
    for (const char* name : names)
        asked << name;
    asked << "noSuchPicture";
    const QHash<QString, QImage> decoded = fncDecodeControlPictures(asked).get();
    EXPECT_EQ(decoded.size(), asked.size());
    for (const char* name : names)
        EXPECT_EQ(QPixmap::fromImage(decoded.value(name)).toImage(), controlIcon(name).toImage()) << name;
    EXPECT_TRUE(decoded.value("noSuchPicture").isNull());
    std::unique_ptr<QLabel> decodedBox(makePictureBox(nullptr, "imgFolder", decoded.value("imgFolder")));
    EXPECT_EQ(decodedBox->objectName(), "imgFolder");
    EXPECT_TRUE(decodedBox->isHidden());
    EXPECT_EQ(decodedBox->pixmap().toImage(), controlIcon("imgFolder").toImage());
}

TEST(PicturedButtons, ADisabledButtonShowsItsPictureGreyed)
{
    Pair pair({90, 23}, "Save", blockPicture({16, 16}, {6, 3}));
    pair.pictured->setEnabled(false);
    pair.plain->setEnabled(false);
    const QImage image = shot(*pair.pictured);
    // The block is drawn, but not black: the disabled picture is lighter.
    const QRgb block = image.pixel(7, 5);
    EXPECT_NE(block, qRgb(0, 0, 0));
    EXPECT_LT(qGray(block), qGray(shot(*pair.plain).pixel(7, 5)));
    pair.pictured->setEnabled(true);
    EXPECT_EQ(shot(*pair.pictured).pixel(7, 5), qRgb(0, 0, 0));
}

TEST(PicturedButtons, OnADarkFaceThePictureKeepsItsColoursInsideARing)
{
    // A dark grey block on white: the AND would leave it as dark as the face.
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter(&img).fillRect(QRect(4, 4, 6, 6), QColor(70, 70, 70));
    const QColor face(50, 50, 50), ring(230, 230, 230);
    const struct {
        const char* name;
        bool enabled;
    } cases[] = {{"enabled", true}, {"disabled", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair({90, 24}, "Print", QPixmap::fromImage(img));
        QPalette pal = pair.host.palette();
        pal.setColor(QPalette::Button, face);
        pal.setColor(QPalette::Window, face);
        pal.setColor(QPalette::ButtonText, ring);
        pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 150, 150));
        pair.host.setPalette(pal);
        pair.pictured->setEnabled(c.enabled);
        pair.plain->setEnabled(c.enabled);
        const QImage a = shot(*pair.pictured), b = shot(*pair.plain);
        const int top = 4; // (24 - 16) / 2
        // The white of the picture leaves the face as it was.
        EXPECT_EQ(a.pixel(5 + 13, top + 13), b.pixel(5 + 13, top + 13));
        EXPECT_EQ(a.pixel(5 + 1, top + 1), b.pixel(5 + 1, top + 1));
        // The ring, one pixel wide, around the block.
        const QRgb ringShown = a.pixel(5 + 3, top + 5);
        EXPECT_EQ(ringShown, a.pixel(5 + 10, top + 7));
        EXPECT_EQ(ringShown, a.pixel(5 + 6, top + 3));
        EXPECT_GT(qGray(ringShown), 140);
        if (c.enabled) {
            EXPECT_EQ(ringShown, ring.rgb());
            EXPECT_EQ(a.pixel(5 + 6, top + 6), qRgb(70, 70, 70)); // the block as it is, not ANDed
        }
    }
}

TEST(PicturedButtons, WidthFitsEveryCaptionBesideThePicture)
{
    // The letters start two pixels past the 16-pixel picture at x 5.
    constexpr int lettersFrom = 5 + 16 + 2;
    const struct {
        QStringList captions;
        int minimum;
        int points;
    } cases[] = {
        {{"Thumbnails"}, 96, 9},
        {{"Thumbnails"}, 96, 14},
        {{"     Original", "     Optimized", "    Optimized"}, 90, 14},
        {{"  Best Fit", "  Actual Size"}, 40, 12},
        {{"Scan"}, 200, 14}, // wide already: the minimum stands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.captions.join('|').toStdString() + " at " + std::to_string(c.points));
        QWidget host;
        auto* button = new QPushButton(&host);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(c.points);
        button->setFont(f);
        const int width = fncPicturedButtonWidth(button, c.captions, 16, c.minimum);
        EXPECT_GE(width, c.minimum);
        button->resize(width, 40);
        const QFontMetrics fm(f);
        for (const QString& caption : c.captions) {
            // As set, and as padded on attaching.
            for (const QString& text : {caption, fncPadButtonCaption(caption, width, fm)}) {
                button->setText(text);
                QStyleOptionButton opt;
                opt.initFrom(button);
                opt.text = text;
                const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
                const int advance = fm.horizontalAdvance(text);
                EXPECT_LE(advance, contents.width()) << text.toStdString();
                const int blanks = int(text.size() - QString(text).remove(QRegularExpression("^ +")).size());
                const int letters = contents.left() + (contents.width() - advance) / 2 + fm.horizontalAdvance(text.left(blanks));
                EXPECT_GE(letters, lettersFrom) << text.toStdString();
            }
        }
        // One pixel less and some caption is cut or runs into the picture.
        if (width > c.minimum) {
            bool cut = false;
            for (const QString& caption : c.captions)
                for (const QString& text : {caption, fncPadButtonCaption(caption, width - 1, fm)}) {
                    QStyleOptionButton opt;
                    opt.initFrom(button);
                    opt.rect = QRect(0, 0, width - 1, 40);
                    opt.text = text;
                    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
                    const int advance = fm.horizontalAdvance(text);
                    const int blanks = int(text.size() - QString(text).remove(QRegularExpression("^ +")).size());
                    const int letters =
                        contents.left() + (contents.width() - advance) / 2 + fm.horizontalAdvance(text.left(blanks));
                    cut = cut || advance > contents.width() || letters < lettersFrom;
                }
            EXPECT_TRUE(cut);
        }
    }
}
