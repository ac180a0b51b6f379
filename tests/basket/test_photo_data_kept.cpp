// What a photo carries besides its pixels, through the basket's single-page
// and multipage outputs: the camera's maker note (exiftool reads every value
// as in the source, or finds no note at all, never a garbled one) and the
// colour profile (libtiff, exiftool and qpdf read the source's bytes).
#include "../platform/test_image_fixtures.h"
#include "FakeUi.h"
#include "Readers.h"
#include "basket/BasketList.h"
#include "basket/MultiPageWriter.h"
#include "basket/SinglePageSave.h"
#include "editing/TaskList.h"
#include "engine/AppPaths.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

using namespace fixtures;

namespace {

// The make doubles as the file name, so a camera added to a test's list needs a photo named
// exactly like it in the cameras folder.
QString cameraPhoto(const char* make)
{
    return QStringLiteral(TEST_DATA_DIR "/cameras/") + QLatin1String(make) + QStringLiteral(".jpg");
}

class PhotoDataKept : public ::testing::Test {
protected:
    // The window is built first because the helpers work on its basket pane. The options are
    // assigned afterwards, so they hold whatever the construction left in the global settings.
    void SetUp() override
    {
        w = std::make_unique<frmMain>();
        ASSERT_FALSE(w->refused());
        dir = AppPath() + QStringLiteral("/kept");
        // The folder has a fixed name and is shared by the tests of this fixture, and singlePages
        // counts whatever lies in out. Files left from an earlier test would therefore be taken
        // for new output.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir + QStringLiteral("/out"));
        SinglePageOptionsType o;
        o.Separator1 = o.Separator2 = QStringLiteral("_");
        o.GenericName = QStringLiteral("Sample");
        o.CounterStart = QStringLiteral("[Starting 1]");
        o.Overwrite = 1;
        o.DestinationMode = 1;
        o.DestinationFolder = dir + QStringLiteral("/out/");
        SettingsRecord.SinglePageOptions = o;
        // A default record keeps multipage options set by an earlier test from leaking into this
        // one.
        SettingsRecord.MultiPageOptions = MultiPageOptionsType();
    }
    void TearDown() override
    {
        // The handler goes before the window closes, so a dialog raised by closing cannot call
        // back into a test that has ended.
        fakeUi().onDialog = nullptr;
        w->close();
    }
    // The row's name is the file name up to its first dot: /x/cut.jpg becomes "cut". The tests
    // look for that name in messages and in output file names.
    void addRow(const QString& pageFile)
    {
        w->basketPane()->addBasketRow(QImage(), QFileInfo(pageFile).baseName(), pageFile, QString(), QString(),
                                      QString(), pageFile);
    }
    // A PNG page without a profile.
    QString plainPage()
    {
        const QString path = dir + QStringLiteral("/plain.png");
        QImage img(12, 9, QImage::Format_RGB32);
        img.fill(qRgb(90, 160, 30));
        saveQt(img, path, "PNG");
        return path;
    }
    // The basket, one file per row, as TIFF (0) or PDF (1); the files written.
    QStringList singlePages(quint8 format)
    {
        // The format stays in the global settings after the call. The returned list holds the
        // whole out folder sorted by name, not in basket order, so a test that calls this twice
        // must empty the folder in between.
        SettingsRecord.SinglePageOptions.OutputFormat = format;
        EXPECT_TRUE(
            fncSaveSinglePage_MultiPage(w->basketPane()->basket->rows(), w->editPane()->taskList->records(), nullptr));
        // A run that is expected to report something cannot go through this helper, and messages
        // from an earlier run must have been cleared.
        EXPECT_TRUE(fakeUi().messages.empty());
        QStringList files;
        for (const QString& name : QDir(dir + QStringLiteral("/out")).entryList(QDir::Files, QDir::Name))
            files << dir + QStringLiteral("/out/") + name;
        return files;
    }
    // The basket as one document.
    QString document(quint8 kind, const char* name, int colourFormat = -1)
    {
        // The file goes beside out, not into it, so documents do not disturb the count in
        // singlePages. The checks are EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(fncWriteMultiPageFile(kind, w->basketPane()->basket->rows(), w->editPane()->taskList->records(),
                                          path, nullptr, 0, qint16(colourFormat), 0));
        EXPECT_TRUE(fakeUi().messages.empty());
        return path;
    }

    std::unique_ptr<frmMain> w;
    QString dir;
};

struct Camera {
    const char* make;
    // False does not demand that the note is missing: the output may then have no note or an
    // identical one.
    bool known; // Exiv2 decodes its note: the output must carry every value
};

// GoogleTest finds this overload by argument type and prints the make as the parameter. Without it
// the raw bytes of the struct would be printed, including a pointer that differs between runs.
void PrintTo(const Camera& c, std::ostream* os) { *os << c.make; }

class MakerNotes : public PhotoDataKept, public ::testing::WithParamInterface<Camera> {
protected:
    // carried: the output must hold the note; else it may also leave it out.
    void expectNotesOf(const QString& source, const QString& output, bool carried)
    {
        // Both files go through the same reader, and JSON objects compare by key and value, so the
        // order in which tags are printed does not matter.
        const QJsonObject before = readers::makerNotes(source), after = readers::makerNotes(output);
        if (carried) {
            // Checked apart from equality, since two empty results would also be equal.
            EXPECT_FALSE(after.isEmpty()) << "the maker note was left out";
            EXPECT_EQ(after, before) << QJsonDocument(after).toJson().toStdString();
        } else {
            // A note that cannot move intact is left out.
            EXPECT_TRUE(after.isEmpty() || after == before) << QJsonDocument(after).toJson().toStdString();
        }
        // Equal values are not enough: exiftool may still complain about how the note or the
        // PrintIM block is stored. This applies to outputs without a note as well.
        const QString said = readers::exiftoolWarnings(output);
        EXPECT_FALSE(said.contains(QStringLiteral("maker"), Qt::CaseInsensitive)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("PrintIM"), Qt::CaseInsensitive)) << said.toStdString();
    }
};

class ColourProfiles : public PhotoDataKept {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates dir, where the photo is written.
        PhotoDataKept::SetUp();
        profile = adobeRgbProfile();
        // An empty profile would let the later comparisons succeed with nothing carried over.
        ASSERT_GT(profile.size(), 128);
        photo = dir + QStringLiteral("/adobe.jpg");
        writeJpegWithProfile(photo, 24, 16, profile);
        // exiftool finds the profile in the photo as made.
        ASSERT_EQ(readers::exiftool({QStringLiteral("-icc_profile"), QStringLiteral("-b"), photo}), profile);
    }
    QByteArray profile;
    QString photo;
};

// The ColorSpace of each page's image, and the ICC stream behind it (null when none).
struct PdfImageSpace {
    // Handles belong to the QPDF object they came from, so that object must stay alive while they
    // are used.
    QPDFObjectHandle space;
    // Stays a default handle unless the space is an ICCBased array; isStream() is then false,
    // which the tests assert before reading the dictionary.
    QPDFObjectHandle icc;
    QByteArray data; // the image stream's data as stored
};

// Results follow page order, and within a page the order of image names. An index equals a page
// number only while each page has one image, so callers check the count first.
std::vector<PdfImageSpace> pdfImageSpaces(QPDF& pdf)
{
    std::vector<PdfImageSpace> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
        for (auto& [name, image] : page.getImages()) {
            PdfImageSpace s;
            s.space = image.getDict().getKey("/ColorSpace");
            // An ICC space is written as the two-element array [/ICCBased stream]. A device space
            // is a bare name such as /DeviceRGB and leaves icc unset.
            if (s.space.isArray() && s.space.getArrayNItems() == 2 &&
                s.space.getArrayItem(0).isNameAndEquals("/ICCBased"))
                s.icc = s.space.getArrayItem(1);
            // Raw data is taken before any filter is undone. For a JPEG image that is the JPEG
            // file itself, which can be compared with the source; decoded data would be pixels.
            const std::shared_ptr<Buffer> raw = image.getRawStreamData();
            // This constructor copies the bytes, so they remain valid when the buffer is released
            // at the end of the loop step.
            s.data = QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize()));
            out.push_back(s);
        }
    return out;
}

// Unlike the image data above, a profile is compared after decoding, because its stream may be
// compressed in the PDF. The bytes are copied out before the buffer goes.
QByteArray streamBytes(QPDFObjectHandle stream)
{
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_all);
    return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
}

} // namespace

// ---- Maker notes

TEST_P(MakerNotes, ReadBackAsInTheSourceFromASinglePageTiff)
{
    const QString photo = cameraPhoto(GetParam().make);
    ASSERT_TRUE(QFileInfo::exists(photo));
    // Guards the comparison below: Sony's photo must show no note and the other makes must show
    // one. For Canon both sides are false, for Sony both are true. If the reader failed and
    // returned nothing, the cases marked false could otherwise pass unnoticed.
    ASSERT_EQ(readers::makerNotes(photo).isEmpty(), QByteArray(GetParam().make) == "Sony");
    addRow(photo);
    const QStringList files = singlePages(0);
    ASSERT_EQ(files.size(), 1);
    expectNotesOf(photo, files.first(), GetParam().known);
    // The camera's other EXIF came along too.
    EXPECT_EQ(readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-Make"), files.first()}),
              readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-Make"), photo}));
}

TEST_P(MakerNotes, ReadBackAsInTheSourceFromAMultipageTiff)
{
    const QString photo = cameraPhoto(GetParam().make);
    ASSERT_TRUE(QFileInfo::exists(photo));
    addRow(photo);
    // The second row makes this a real two-page document, and the page count below shows that both
    // rows arrived.
    addRow(plainPage());
    const QString tiff = document(kMultiPageTiff, "camera.tif");
    ASSERT_EQ(readers::tiffPageCount(tiff), 2);
    // Document pages carry no Exif directory of their own, so no maker note.
    expectNotesOf(photo, tiff, false);
}

// Each make runs through both tests and ends their names, so it must be unique and made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Cameras, MakerNotes,
                         ::testing::Values(Camera{"Canon", true}, Camera{"Nikon", true}, Camera{"Minolta", true},
                                           Camera{"Olympus", true}, Camera{"Pentax", true}, Camera{"Panasonic", true},
                                           Camera{"Ricoh", false}, Camera{"Sanyo", false}, Camera{"Sony", false}),
                         [](const ::testing::TestParamInfo<Camera>& info) { return std::string(info.param.make); });

// The camera photos as one PDF: each page's image data is its file byte for
// byte (the page told from the file's head and end, the data read when the
// document is written). A photo cut short is left out and named, and a
// basket of only that photo writes no file.
TEST_F(PhotoDataKept, PdfOfCameraPhotosKeepsTheirBytesAndLeavesOutACutOne)
{
    // The order matters: rows are added in it and page i is later compared with makes[i].
    const char* makes[] = {"Canon", "Minolta", "Nikon", "Olympus", "Panasonic", "Pentax", "Ricoh", "Sanyo", "Sony"};
    const QByteArray whole = readBytes(cameraPhoto("Minolta"));
    const QString cut = dir + QStringLiteral("/cut.jpg");
    // Only the tail is dropped, so the file still begins as a valid JPEG and the damage shows at
    // its end.
    writeBytes(cut, whole.left(whole.size() - 300));
    for (const char* make : makes) {
        addRow(cameraPhoto(make));
        // The cut photo sits in the middle, as the fourth of ten rows. When it is left out,
        // Olympus must move up to index 3, so the comparison also catches a gap or a shifted page.
        if (QLatin1String(make) == QLatin1String("Nikon"))
            addRow(cut);
    }
    const QString path = dir + QStringLiteral("/cameras.pdf");
    // Called directly because document() expects no messages. Leaving out a page still counts as
    // success.
    EXPECT_TRUE(fncWriteMultiPageFile(kMultiPagePdf, w->basketPane()->basket->rows(),
                                      w->editPane()->taskList->records(), path, nullptr, 0, -1, 0));
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt, QStringLiteral("These pages could not be read and were left out:\r\ncut"));
    EXPECT_EQ(readers::qpdfCheck(path), QString());
    QPDF pdf;
    // Declared before pages and so destroyed after them, which keeps their handles usable.
    pdf.processFile(QFile::encodeName(path).constData());
    const std::vector<PdfImageSpace> pages = pdfImageSpaces(pdf);
    ASSERT_EQ(pages.size(), std::size(makes));
    // A plain truth check keeps whole photos out of the failure text; the make is printed instead.
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages[i].data == readBytes(cameraPhoto(makes[i]))) << makes[i];

    // Messages pile up across runs, so without this the count of one below would include the
    // earlier report.
    fakeUi().messages.clear();
    w->basketPane()->basket->clear();
    addRow(cut);
    const QString none = dir + QStringLiteral("/none.pdf");
    // The result is not checked; the absent file and the message are what count here.
    fncWriteMultiPageFile(kMultiPagePdf, w->basketPane()->basket->rows(), w->editPane()->taskList->records(), none,
                          nullptr, 0, -1, 0);
    EXPECT_FALSE(QFileInfo::exists(none));
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.startsWith(QStringLiteral("None of the pages")));
}

// ---- Colour profiles

TEST_F(ColourProfiles, TiffPagesCarryTheSourceProfile)
{
    addRow(photo);
    addRow(plainPage());
    const QStringList files = singlePages(0);
    ASSERT_EQ(files.size(), 2);
    // Picked by name because the folder listing does not follow the basket. If nothing matches,
    // value(0) gives an empty path and the checks below fail.
    const QString adobe = files.filter(QStringLiteral("adobe")).value(0);
    const QString plain = files.filter(QStringLiteral("plain")).value(0);
    EXPECT_EQ(readers::tiffIccProfile(adobe, 1), profile);
    EXPECT_EQ(readers::exiftool({QStringLiteral("-icc_profile"), QStringLiteral("-b"), adobe}), profile);
    // The plain page follows the photo in the same run, so this also shows that a profile does not
    // carry over to the next row.
    EXPECT_TRUE(readers::tiffIccProfile(plain, 1).isEmpty());

    const QString tiff = document(kMultiPageTiff, "pages.tif");
    ASSERT_EQ(readers::tiffPageCount(tiff), 2);
    EXPECT_EQ(readers::tiffIccProfile(tiff, 1), profile);
    EXPECT_EQ(readers::exiftool({QStringLiteral("-icc_profile"), QStringLiteral("-b"), tiff}), profile);
    // Pages count from 1 here, so 2 is the plain page, which must not inherit the profile of page
    // 1.
    EXPECT_TRUE(readers::tiffIccProfile(tiff, 2).isEmpty());
}

TEST_F(ColourProfiles, PdfImagesAreInTheSourceProfileAndJpegDataStaysAsItIs)
{
    const QString second = dir + QStringLiteral("/adobe2.jpg");
    // Same profile but another size, so the two photos differ in image data while their profile
    // can be shared.
    writeJpegWithProfile(second, 10, 30, profile);
    addRow(photo);
    addRow(plainPage());
    addRow(second);
    const QString path = document(kMultiPagePdf, "pages.pdf");
    EXPECT_EQ(readers::qpdfCheck(path), QString());

    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    std::vector<PdfImageSpace> pages = pdfImageSpaces(pdf);
    ASSERT_EQ(pages.size(), 3u);
    // The photos are rows 0 and 2; the plain page between them is checked on its own below.
    for (size_t i : {size_t(0), size_t(2)}) {
        ASSERT_TRUE(pages[i].icc.isStream()) << pages[i].space.unparse();
        QPDFObjectHandle dict = pages[i].icc.getDict();
        // /N is the number of colour components, three for RGB, and /Alternate names the space for
        // readers that do not use the profile.
        EXPECT_EQ(dict.getKey("/N").getIntValue(), 3);
        EXPECT_TRUE(dict.getKey("/Alternate").isNameAndEquals("/DeviceRGB"));
        EXPECT_EQ(streamBytes(pages[i].icc), profile);
    }
    // The JPEGs went in byte for byte; both use one profile stream.
    EXPECT_EQ(pages[0].data, readBytes(photo));
    EXPECT_EQ(pages[2].data, readBytes(second));
    // Equal object and generation numbers mean one and the same object, so the profile is stored
    // once and not merely twice with equal content.
    EXPECT_EQ(pages[0].icc.getObjGen(), pages[2].icc.getObjGen());
    // A page without a profile is as it was.
    EXPECT_TRUE(pages[1].space.isNameAndEquals("/DeviceRGB")) << pages[1].space.unparse();

    // The single-page PDF too.
    QDir(dir + QStringLiteral("/out")).removeRecursively();
    QDir().mkpath(dir + QStringLiteral("/out"));
    // Three rows are still in the basket; without this the run would write more than the single
    // file expected.
    w->basketPane()->basket->clear();
    addRow(photo);
    const QStringList files = singlePages(1);
    ASSERT_EQ(files.size(), 1);
    QPDF one;
    one.processFile(QFile::encodeName(files.first()).constData());
    std::vector<PdfImageSpace> images = pdfImageSpaces(one);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(images[0].icc.isStream()) << images[0].space.unparse();
    EXPECT_EQ(streamBytes(images[0].icc), profile);
    EXPECT_EQ(images[0].data, readBytes(photo));
}

// The source profile describes three RGB channels and cannot apply to an image with one grey
// channel, so it has to be dropped, not copied.
TEST_F(ColourProfiles, AGreyOutputTakesNoColourProfile)
{
    addRow(photo);
    const QString tiff = document(kMultiPageTiff, "grey.tif", 2);
    // Confirms that the page really came out grey; otherwise a missing profile would say nothing
    // about this case.
    ASSERT_EQ(readers::tiffPages(tiff).at(0).photo, PHOTOMETRIC_MINISBLACK);
    EXPECT_TRUE(readers::tiffIccProfile(tiff, 1).isEmpty());
    EXPECT_TRUE(readers::exiftool({QStringLiteral("-icc_profile"), QStringLiteral("-b"), tiff}).isEmpty());

    const QString path = document(kMultiPagePdf, "grey.pdf", 2);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    std::vector<PdfImageSpace> pages = pdfImageSpaces(pdf);
    ASSERT_EQ(pages.size(), 1u);
    // A bare device name rather than an ICCBased array means that the image does not refer to a
    // profile.
    EXPECT_TRUE(pages[0].space.isNameAndEquals("/DeviceGray")) << pages[0].space.unparse();
}
