// Photos into a 24-bit TIFF without tasks: colour JPEGs (and upright grey
// ones) are decoded straight into packed rows, turned by their EXIF
// orientation while decoded. Every
// page, read back with libtiff, must show what Qt's own reader shows of the
// source (turned upright), whatever the orientation, size or kind of JPEG.
#include "../platform/test_image_fixtures.h"
#include "FakeUi.h"
#include "Readers.h"
#include "basket/BasketList.h"
#include "basket/MultiPageWriter.h"
#include "editing/TaskList.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace fixtures;

namespace {

// Writes one TIFF page for each source picture and compares it, pixel by pixel, with Qt's reading
// of the same file. sources() lists the pictures, makeSource() puts them on disk, and the fixture
// supplies a main window whose basket receives them. Files, basket rows and TIFF pages share one
// index, so their order must stay the same. The whole run is repeated for each JobCase.
enum class Kind { Colour, Progressive, Grey, Cmyk, Png };

// Width and height are those stored in the file, before turning. Orientations 5 to 8 swap them, so
// 131 x 77 with orientation 6 shows as 77 x 131.
struct Source {
    Kind kind;
    int width, height;
    int orientation; // EXIF orientation, 0 for none
};

// Every orientation, on sizes that cross the decoder's bands of rows and
// columns, and widths whose packed rows are and are not 4-byte aligned.
const std::vector<Source>& sources()
{
    // Built once and kept, so the returned reference stays valid.
    static const std::vector<Source> list = {
        {Kind::Colour, 131, 77, 0},
        {Kind::Colour, 131, 77, 1},
        {Kind::Colour, 131, 77, 2},
        {Kind::Colour, 131, 77, 3},
        {Kind::Colour, 131, 77, 4},
        {Kind::Colour, 131, 77, 5},
        {Kind::Colour, 131, 77, 6},
        {Kind::Colour, 131, 77, 7},
        {Kind::Colour, 131, 77, 8},
        {Kind::Colour, 40, 70, 6},
        {Kind::Colour, 40, 70, 8},
        {Kind::Grey, 45, 30, 0},
        {Kind::Grey, 131, 77, 0},
        {Kind::Grey, 45, 30, 6},
        {Kind::Cmyk, 50, 34, 0},
        {Kind::Png, 33, 21, 0},
        // Several scans: the decoder holds the whole page's coefficients.
        {Kind::Progressive, 131, 77, 0},
        {Kind::Progressive, 131, 77, 6},
    };
    return list;
}

// Gives the program's exit code, or -1 when it cannot start, crashes or runs longer than 60
// seconds.
int run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// The picture is saved unturned and the orientation tag is added to the finished file. Checks here
// are EXPECT because ASSERT does not compile in a function that returns a value.
QString makeSource(const QString& folder, int index, const Source& s)
{
    const QString path = folder + QStringLiteral("/s%1.%2").arg(index).arg(s.kind == Kind::Png ? "png" : "jpg");
    switch (s.kind) {
    case Kind::Colour:
        saveQt(patternImage(s.width, s.height), path, "JPEG", 90);
        break;
    case Kind::Progressive: {
        QImageWriter writer(path, "JPEG");
        writer.setQuality(90);
        // Must be set before write(), which encodes the whole picture at once.
        writer.setProgressiveScanWrite(true);
        EXPECT_TRUE(writer.write(patternImage(s.width, s.height)));
        break;
    }
    case Kind::Grey:
        saveQt(patternImage(s.width, s.height).convertToFormat(QImage::Format_Grayscale8), path, "JPEG", 90);
        break;
    case Kind::Cmyk:
        // Needs the "convert" program on the machine. If it is missing, run() gives -1 and the
        // check fails.
        EXPECT_EQ(
            run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(s.width).arg(s.height),
                                            QStringLiteral("gradient:#d02020-#2040c0"), QStringLiteral("-colorspace"),
                                            QStringLiteral("CMYK"), path}),
            0);
        break;
    case Kind::Png:
        saveQt(patternImage(s.width, s.height), path, "PNG");
        break;
    }
    // 0 leaves the file without a tag, while 1 writes one that says upright. The list has both
    // cases.
    if (s.orientation != 0)
        tagJpeg(path, s.orientation);
    return path;
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct JobCase {
    const char* name;
    int compression;  // 0 none, 1 PackBits
    int colourFormat; // 0 24-bit, -1 as the source
};

class TiffPagesStraight : public ::testing::TestWithParam<JobCase> {
protected:
    void SetUp() override
    {
        w = std::make_unique<frmMain>();
        // A failure here skips the test body, but TearDown still runs and closes the window.
        ASSERT_FALSE(w->refused());
        // These settings are global, so they are reset to keep an earlier test's options out of
        // this one.
        SettingsRecord.MultiPageOptions = MultiPageOptionsType();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { w->close(); }
    std::unique_ptr<frmMain> w;
    QTemporaryDir dir;
};

TEST_P(TiffPagesStraight, ShowWhatTheSourceShowsUpright)
{
    const JobCase c = GetParam();
    std::vector<QString> files;
    for (size_t i = 0; i < sources().size(); ++i) {
        files.push_back(makeSource(dir.path(), int(i), sources()[i]));
        w->basketPane()->addBasketRow(QImage(), QFileInfo(files.back()).fileName(), files.back(), QString(), QString(),
                                      QString(), files.back());
    }
    const QString out = dir.filePath(QStringLiteral("out.tif"));
    // The final 0 leaves the tasks out, so the pages must match their sources.
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPageTiff, w->basketPane()->basket->rows(),
                                      w->editPane()->taskList->records(), out, nullptr, qint16(c.compression),
                                      qint16(c.colourFormat), 0));
    const std::vector<readers::TiffPage> pages = readers::tiffPages(out);
    // The loop below indexes pages by file, so a different count has to stop the test here.
    ASSERT_EQ(pages.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        QImageReader reader(files[i]);
        // Off by default in QImageReader. Without it the tagged sources would be expected
        // unturned.
        reader.setAutoTransform(true);
        // Read from the saved file and not from the pattern, so JPEG loss is in both pictures and
        // they can be compared exactly. A failed read stays null through the conversion and is
        // caught below.
        const QImage expected = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull());
        // Only a grey source written "as the source" keeps one sample per pixel. With 24-bit
        // output it gets three, and CMYK has three in both formats.
        const bool grey = sources()[i].kind == Kind::Grey && c.colourFormat == -1;
        EXPECT_EQ(pages[i].spp, grey ? 1 : 3);
        EXPECT_EQ(pages[i].bps, 8);
        EXPECT_EQ(pages[i].compression, c.compression == 1 ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
        const QImage got = readers::tiffImage(out, int(i));
        // Also catches a missing quarter turn, and keeps the pixel loop inside both images.
        ASSERT_EQ(got.size(), expected.size());
        // (-1, -1) means no difference. Both loops stop once x is 0 or more, so the first
        // differing pixel in reading order is kept.
        QPoint differs(-1, -1);
        for (int y = 0; y < got.height() && differs.x() < 0; ++y)
            for (int x = 0; x < got.width() && differs.x() < 0; ++x)
                if (got.pixel(x, y) != expected.pixel(x, y))
                    differs = QPoint(x, y);
        // The streamed text is evaluated only on failure, so pixel() is not asked for (-1, -1)
        // when the pages match.
        EXPECT_EQ(differs, QPoint(-1, -1)) << std::hex << got.pixel(differs) << " for " << expected.pixel(differs);
    }
}

INSTANTIATE_TEST_SUITE_P(Basket, TiffPagesStraight,
                         ::testing::Values(JobCase{"none", 0, 0}, JobCase{"packbits", 1, 0},
                                           JobCase{"asSource", 0, -1}),
                         [](const ::testing::TestParamInfo<JobCase>& i) { return std::string(i.param.name); });

} // namespace
