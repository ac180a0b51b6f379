// Folder rows without the window: which files are listed and in what order,
// the texts of each row in both views, odd files, and the read-ahead producer.
#include "../platform/test_image_fixtures.h"
#include "FakeUi.h"
#include "foundation/FileInfo.h"
#include "mainwindow/FolderListing.h"
#include "engine/FileNames.h"
#include "engine/ImageCore.h"
#include "engine/RuntimeError.h"
#include "qstring_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;

namespace {

// Checks how a folder becomes rows, without any window. fncFolderFileNames() and
// fncFolderFilePaths() find the files, fncReadFolderRow() turns one path and the view options into
// a FolderRow, and FolderRowProducer reads a whole list ahead and hands the rows out by index. A
// file that cannot be read does not stop a listing: its cause travels in the row, and
// FolderListErrors gathers such rows into one text. The fixtures are written into a temporary
// folder by each test, including names that are not UTF-8 and small files that declare huge
// pictures, for which decoding memory is bounded.
class FolderRowsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    void jpeg(const QString& name, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(qRgb(200, 30, 30));
        saveQt(img, path(name), "jpeg", 90);
    }
    void png(const QString& name, int w, int h)
    {
        // The alpha channel goes into the file even though every pixel is opaque, which is why
        // these PNGs are expected with 32 bits a pixel and the JPEGs with 24.
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(qRgba(0, 0, 255, 255));
        saveQt(img, path(name), "png");
    }
};

TEST_F(FolderRowsTest, ListsMatchingFilesOnceEachSortedByNameWhateverTheCase)
{
    // One byte of content is enough, because the listing goes by the name and does not open the
    // files. Of these 13 names, d.txt, noext and the hidden one must drop out.
    for (const char* name : {"b.JPG", "a.png", "C.tiff", "d.txt", "e.jpg.bak", "f.Psd", "g.wbmp", "h.pcx", "i.gif",
                             "j.BMP", "k.jpe", "noext", ".hidden.jpg"})
        writeBytes(path(name), "x");
    // A folder whose name matches a picture pattern must not be taken for a file.
    QDir(dir.path()).mkdir("sub.jpg");
    // C.tiff after b.JPG shows that case is ignored; sorted by character code, the capital C would
    // come first.
    const QStringList names = fncFolderFileNames(dir.path());
    // "*.jpg*" also takes a name that goes on after the extension.
    EXPECT_EQ(names, (QStringList{"a.png", "b.JPG", "C.tiff", "e.jpg.bak", "f.Psd", "g.wbmp", "h.pcx", "i.gif", "j.BMP",
                                  "k.jpe"}));
}

TEST_F(FolderRowsTest, AFolderThatCannotBeReadRaises)
{
    // The failure arrives as an exception, so a normal return, even with an empty list, has to
    // fail the test. An empty folder and a missing one must stay distinguishable.
    try {
        fncFolderFileNames(path("gone"));
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 76);
    }
}

TEST_F(FolderRowsTest, JoinsARootFolderWithoutADoubleSeparator)
{
    // The root already ends in a slash, whereas other folders need one added.
    EXPECT_EQ(fncJoinFolderPath("/", "a.jpg"), "/a.jpg");
    EXPECT_EQ(fncJoinFolderPath("/home/x", "a.jpg"), "/home/x/a.jpg");
}

TEST_F(FolderRowsTest, ThumbnailRowsCarrySourceSizeAndAnExactThumbnail)
{
    jpeg("wide.jpg", 300, 100);
    writeTiff(path("three.tif"), {colourPage(50, 40, qRgb(0, 255, 0)), greyPage(20, 20), greyPage(10, 10)});
    writeBytes(path("pic.pcx"), pcxBytes(30, 20));
    FolderListOptions opt;
    opt.viewMode = 0;
    opt.thumbWidth = 40;
    opt.thumbHeight = 30;

    const FolderRow wide = fncReadFolderRow(path("wide.jpg"), opt);
    ASSERT_TRUE(wide.listed);
    EXPECT_EQ(wide.resolution, "300 x 100 x 24");
    // The thumbnail has the size of the box, not of the picture: 300 x 100 shrinks by 40/300 to 40
    // x 13, which leaves about 8 white lines above and below.
    EXPECT_EQ(wide.thumbnail.size(), QSize(40, 30));
    EXPECT_EQ(wide.pages, 1);
    // Drawn fitted: white margins above and below the 40 x 13 picture.
    EXPECT_EQ(wide.thumbnail.pixel(20, 0), qRgb(255, 255, 255));
    // JPEG is lossy, so the red of 200, 30, 30 is checked with wide limits instead of exactly.
    EXPECT_GT(qRed(wide.thumbnail.pixel(20, 15)), 150);
    EXPECT_LT(qGreen(wide.thumbnail.pixel(20, 15)), 100);

    const FolderRow three = fncReadFolderRow(path("three.tif"), opt);
    ASSERT_TRUE(three.listed);
    EXPECT_EQ(three.pages, 3);
    // The size shown is that of the first page; the two smaller grey pages only add to the page
    // count.
    EXPECT_EQ(three.resolution, "50 x 40 x 24");

    const FolderRow pcx = fncReadFolderRow(path("pic.pcx"), opt);
    ASSERT_TRUE(pcx.listed);
    EXPECT_EQ(pcx.resolution, "30 x 20 x 8");
    EXPECT_EQ(pcx.pages, 1);
}

TEST_F(FolderRowsTest, DetailRowsCarryHeaderValuesAndTheFileFacts)
{
    jpeg("photo.jpg", 64, 48);
    png("blue.png", 20, 10);
    writeBytes(path("anim.gif"), gifBytes(12, 7));
    writeBytes(path("pic.pcx"), pcxBytes(30, 20));
    writeTiff(path("two.tiff"), {greyPage(16, 8), greyPage(16, 8)});
    // Big-endian TIFF: the header reader reads only little-endian ones.
    FolderListOptions opt;
    opt.viewMode = 3;
    struct Case {
        const char* name;
        const char* resolution;
        int pages;
    } cases[] = {
        {"photo.jpg", "64 x 48 x 24", 1}, {"blue.png", "20 x 10 x 32", 1}, {"anim.gif", "12 x 7 x 1", 1},
        {"pic.pcx", "30 x 20 x 8", 1},    {"two.tiff", "16 x 8 x 8", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderRow row = fncReadFolderRow(path(c.name), opt);
        ASSERT_TRUE(row.listed);
        EXPECT_EQ(row.resolution, c.resolution);
        EXPECT_EQ(row.pages, c.pages);
        // Details mode makes no thumbnail, so a null image here is normal and comes with an empty
        // errorText.
        EXPECT_TRUE(row.thumbnail.isNull());
        EXPECT_TRUE(row.errorText.isEmpty());
        EXPECT_EQ(row.path, path(c.name));
        EXPECT_EQ(row.displayName, c.name);
        // The expected texts come from a separate reading of the same file, so they do not depend
        // on locale or time zone.
        clsFileInfo info;
        ASSERT_TRUE(info.setFilePath(path(c.name)));
        EXPECT_EQ(row.sizeText, info.fSizeFormated(0));
        EXPECT_EQ(row.typeName, info.fType());
        EXPECT_EQ(row.dateModified, info.fDateModified());
        EXPECT_FALSE(row.dateCreated.isEmpty());
        // Reading a file can move its access time, so the test asks for a date without comparing
        // it.
        EXPECT_FALSE(row.dateAccessed.isEmpty());
    }
}

TEST_F(FolderRowsTest, ADamagedJpegGetsNoThumbnailRowButAReasonAndNoMessage)
{
    jpeg("good.jpg", 100, 80);
    QByteArray bytes = readBytes(path("good.jpg"));
    // The first half keeps the header with the size intact, so the damage only shows once the
    // picture data is decoded.
    writeBytes(path("cut.jpg"), bytes.left(bytes.size() / 2));
    FolderListOptions opt;
    const FolderRow cut = fncReadFolderRow(path("cut.jpg"), opt);
    EXPECT_FALSE(cut.listed);
    EXPECT_TRUE(cut.thumbnail.isNull());
    // One row is one file among many: a message box raised here would come up again for each
    // damaged file of a folder.
    EXPECT_TRUE(fakeUi().messages.empty());
    EXPECT_TRUE(fakeUi().dialogs.empty());
}

TEST_F(FolderRowsTest, AVanishedFileGetsNoRowAndNeverAnotherFilesFacts)
{
    jpeg("a.jpg", 10, 10);
    for (long mode : {0L, 3L}) {
        SCOPED_TRACE(mode);
        FolderListOptions opt;
        opt.viewMode = mode;
        // A row is read in two steps, pixels first and file facts second. Calling them apart
        // leaves a gap in which the file can disappear.
        FolderRow row = fncReadFolderRowPixels(path("a.jpg"), opt);
        ASSERT_TRUE(row.listed);
        const FolderRow other = fncReadFolderRow(path("a.jpg"), opt); // facts of a file read meanwhile
        ASSERT_TRUE(other.listed);
        QFile::rename(path("a.jpg"), path("moved.jpg"));
        // Filling in the facts may take back listed, so callers must look at it after this step
        // and not only after the pixels.
        subFillFolderRowFacts(row, opt);
        EXPECT_FALSE(row.listed);
        EXPECT_TRUE(row.displayName.isEmpty());
        EXPECT_TRUE(row.sizeText.isEmpty());
        // A file that has gone is dropped silently; with an error text it would be counted among
        // the unreadable ones.
        EXPECT_TRUE(row.errorText.isEmpty());
        // Puts the file back for the second view mode.
        QFile::rename(path("moved.jpg"), path("a.jpg"));
    }
}

// Names holding Latin-1 bytes: Qt shows them with U+FFFD and cannot open them by that text.
class NotUtf8NamesTest : public FolderRowsTest {
protected:
    const QString shown = QStringLiteral("caf") + QChar(QChar::ReplacementCharacter) + QStringLiteral(".jpg");
    // Every raw name made by rawJpeg(), kept for the destructor to remove.
    QList<QByteArray> raws;
    // A w x h JPEG under the name's own bytes.
    QByteArray rawJpeg(const QByteArray& name, int w, int h)
    {
        // Qt cannot write to a name it cannot express, so the picture is saved under a plain name
        // and then renamed by its bytes.
        jpeg(QStringLiteral("tmp.jpg"), w, h);
        const QByteArray raw = QFile::encodeName(dir.path()) + '/' + name;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ(::rename(QFile::encodeName(path("tmp.jpg")).constData(), raw.constData()), 0);
        raws << raw;
        return raw;
    }
    // Runs before the base class destroys dir, so the folder holds no such names by the time
    // QTemporaryDir clears it.
    ~NotUtf8NamesTest() override
    {
        for (const QByteArray& raw : raws)
            ::unlink(raw.constData()); // QTemporaryDir cannot remove them by name
    }
};

TEST_F(NotUtf8NamesTest, AreListedAndOpenInBothViewsThroughALinkOfOurs)
{
    jpeg("a.jpg", 10, 10);
    // In UTF-8 the byte E9 must be followed by continuation bytes; the dot after it makes the name
    // invalid.
    const QByteArray raw = rawJpeg("caf\xe9.jpg", 12, 7);
    EXPECT_EQ(fncFolderFileNames(dir.path()), (QStringList{"a.jpg", shown}));
    // Names are for showing and paths for opening. An ordinary file keeps its own path, while one
    // with an invalid name is reached through a link in fncNamesFolder().
    const QStringList paths = fncFolderFilePaths(dir.path());
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths.at(0), path("a.jpg"));
    const QString listed = paths.at(1);
    EXPECT_TRUE(listed.startsWith(fncNamesFolder() + QLatin1Char('/')));
    // The link carries the shown text as its own name, so code that takes the file name from the
    // path still displays the right one.
    EXPECT_EQ(QFileInfo(listed).fileName(), shown);
    EXPECT_EQ(fncShownPath(listed), path(shown));
    EXPECT_EQ(fncFolderFilePaths(dir.path()).at(1), listed) << "a second listing makes another link";
    for (long mode : {0L, 3L}) {
        SCOPED_TRACE(mode);
        FolderListOptions opt;
        opt.viewMode = mode;
        const FolderRow row = fncReadFolderRow(listed, opt);
        EXPECT_TRUE(row.listed);
        EXPECT_TRUE(row.errorText.isEmpty()) << row.errorText.toStdString();
        EXPECT_EQ(row.displayName, shown);
        struct stat st {};
        ASSERT_EQ(::stat(raw.constData(), &st), 0);
        // The size must be that of the file behind the link, not of the link itself.
        EXPECT_EQ(row.sizeBytes, qint64(st.st_size));
        EXPECT_EQ(row.thumbnail.isNull(), mode != 0);
        if (mode != 0)
            EXPECT_EQ(row.resolution, QStringLiteral("12 x 7 x 24"));
    }
    ImageCore core;
    core.OpenImageFile(listed);
    EXPECT_EQ(core.PixelWidth(), 12);
    EXPECT_EQ(core.PixelHeight(), 7);
    // A dialog hands back the shown text: it stands for the one file it matches.
    EXPECT_EQ(fncReachableFromShown(path(shown)), listed);
}

TEST_F(NotUtf8NamesTest, TwoNamesShownAlikeReachTheirOwnFiles)
{
    rawJpeg("caf\xe9.jpg", 5, 5);
    // E8 and E9 are both shown as U+FFFD, so the two files have the same shown name and only their
    // links keep them apart.
    rawJpeg("caf\xe8.jpg", 9, 3);
    const QStringList paths = fncFolderFilePaths(dir.path());
    ASSERT_EQ(paths.size(), 2);
    EXPECT_NE(paths.at(0), paths.at(1));
    // Which of the two comes first is left open, so the picture sizes, 5x5 and 9x3, tell in a set
    // whether both files were reached.
    QSet<QString> sizes;
    for (const QString& p : paths) {
        EXPECT_EQ(QFileInfo(p).fileName(), shown);
        ImageCore core;
        core.OpenImageFile(p);
        sizes.insert(QStringLiteral("%1x%2").arg(core.PixelWidth()).arg(core.PixelHeight()));
    }
    EXPECT_EQ(sizes, (QSet<QString>{"5x5", "9x3"}));
    // The shown text alone cannot tell them apart: it stays as it is, and opening it says why.
    EXPECT_EQ(fncReachableFromShown(path(shown)), path(shown));
    EXPECT_TRUE(fncMissingFileText(path(shown)).contains("not valid UTF-8"));
}

TEST_F(NotUtf8NamesTest, LinksWhoseFilesAreGoneAreForgottenAndTheRestKept)
{
    const QByteArray kept = rawJpeg("caf\xe9.jpg", 5, 5);
    const QByteArray gone = rawJpeg("gon\xe9.jpg", 5, 5);
    // Sorted by shown name, so index 0 is the kept file and index 1 the one about to be deleted.
    const QStringList paths = fncFolderFilePaths(dir.path());
    ASSERT_EQ(paths.size(), 2);
    // A file on a disk that is not plugged in: its whole folder is missing.
    QTemporaryDir unplugged;
    // The folder "sub" is never created, so here the file and its folder are both missing.
    const QByteArray away = QFile::encodeName(unplugged.path()) + "/sub/aw\xe0y.jpg";
    const QString awayLink = fncReachablePath(away);
    // isSymLink() looks at the link itself, so it is also true for one whose target does not
    // exist.
    ASSERT_TRUE(QFileInfo(awayLink).isSymLink());
    ::unlink(gone.constData());
    // A link goes when its file is missing from a folder that still exists. When the folder is
    // missing too, the disk may come back, so the link stays.
    fncForgetDeadNames(fncNamesFolder());
    EXPECT_TRUE(QFileInfo(paths.at(0)).isSymLink());
    EXPECT_FALSE(QFileInfo(paths.at(1)).isSymLink());
    EXPECT_FALSE(QFileInfo(QFileInfo(paths.at(1)).absolutePath()).exists()) << "its folder stays";
    EXPECT_TRUE(QFileInfo(awayLink).isSymLink()) << "a saved list may name it";
}

// When no link can be made the row keeps the shown name, and every reader says why it cannot open.
TEST_F(NotUtf8NamesTest, WithoutALinkTheRowIsNamedInTheReportAndOpeningIsRefused)
{
    const QByteArray raw = rawJpeg("caf\xe9.jpg", 10, 10);
    QDir(fncNamesFolder()).removeRecursively();
    // A plain file at this path prevents the folder from being created, so no link can be made.
    writeBytes(fncNamesFolder(), "in the way");
    const QStringList paths = fncFolderFilePaths(dir.path());
    // Removed straight after the listing, since other tests need to create their links in this
    // place.
    QFile::remove(fncNamesFolder());
    ASSERT_EQ(paths, QStringList{path(shown)});
    for (long mode : {0L, 3L}) {
        SCOPED_TRACE(mode);
        FolderListOptions opt;
        opt.viewMode = mode;
        const FolderRow row = fncReadFolderRow(paths.at(0), opt);
        // The row stays listed and carries an error at the same time, so listed alone does not
        // mean that the file can be opened.
        EXPECT_TRUE(row.listed);
        EXPECT_EQ(row.displayName, shown);
        EXPECT_TRUE(row.thumbnail.isNull());
        FolderListErrors errors;
        errors.add(row);
        EXPECT_TRUE(
            errors.description().startsWith("1 file could not be read:\n" + shown + ": the name is not valid UTF-8"))
            << errors.description().toStdString();
    }
    try {
        ImageCore core;
        core.OpenImageFile(paths.at(0));
        ADD_FAILURE() << "opened";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 53);
        EXPECT_TRUE(e.description().contains(paths.at(0)));
        EXPECT_TRUE(e.description().contains("not valid UTF-8"));
    }
    // The file itself is left as it was, under its own name.
    struct stat st {};
    ASSERT_EQ(::stat(raw.constData(), &st), 0);
}

TEST_F(FolderRowsTest, APanoramaListsInBothViews)
{
    // Fitted into 40 x 40, the height comes to 100 * 40 / 40000 = 0.1 pixel, which has to be
    // raised to one line or nothing would be drawn.
    jpeg("pano.jpg", 40000, 100);
    FolderListOptions thumbs;
    const FolderRow t = fncReadFolderRow(path("pano.jpg"), thumbs);
    ASSERT_TRUE(t.listed);
    EXPECT_EQ(t.resolution, "40000 x 100 x 24");
    ASSERT_EQ(t.thumbnail.size(), QSize(40, 40));
    EXPECT_NE(t.thumbnail.pixel(20, 20), qRgb(255, 255, 255)); // a line of picture, not a blank
    FolderListOptions details;
    details.viewMode = 3;
    EXPECT_EQ(fncReadFolderRow(path("pano.jpg"), details).resolution, "40000 x 100 x 24");
}

TEST_F(FolderRowsTest, ProducerHandsOutRowsInOrderWhateverTheThreadsFinishFirst)
{
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0'));
        // Each file has its own size, for example f03.png with 13 x 8, so a row handed out in the
        // wrong place shows in its resolution too.
        png(name, 10 + i, 5 + i);
        paths << path(name);
    }
    FolderListOptions opt;
    opt.viewMode = 3;
    FolderRowProducer producer(paths, opt, 4);
    for (int i = 0; i < paths.size(); ++i) {
        // The callback tells whether the row is still wanted. It always agrees here, so an empty
        // result could not be a withdrawn wish.
        const std::optional<FolderRow> row = producer.take(i, [] { return true; });
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->path, paths[i]);
        EXPECT_EQ(row->resolution, QStringLiteral("%1 x %2 x 32").arg(10 + i).arg(5 + i));
    }
}

TEST_F(FolderRowsTest, ACancelledProducerHandsOutNothingMore)
{
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("f%1.jpg").arg(i);
        jpeg(name, 200, 200);
        paths << path(name);
    }
    FolderRowProducer producer(paths, FolderListOptions{}, 2);
    ASSERT_TRUE(producer.take(0, [] { return true; }).has_value());
    // From here on take() must come back empty, even for a row that was already read ahead.
    producer.cancel();
    EXPECT_FALSE(producer.take(1, [] { return true; }).has_value());
    // A wish withdrawn while waiting ends the wait too.
    FolderRowProducer second(paths, FolderListOptions{}, 1);
    bool wanted = true;
    // The timer can only fire while this thread handles events, so the wish is withdrawn only if
    // take() lets events through while it waits.
    QTimer::singleShot(0, [&] { wanted = false; });
    int taken = 0;
    for (int i = 0; i < paths.size(); ++i)
        if (second.take(i, [&] { return wanted; }))
            ++taken;
    // Any refusal will do: how many rows are ready before the timer fires depends on the machine.
    EXPECT_LT(taken, paths.size());
}

// A 163-byte TIFF whose header claims 1 x 268,435,456 grey pixels in one
// uncompressed strip that the file does not hold.
QByteArray bombTiff()
{
    // The length is given because the signature ends in a zero byte, which a plain string
    // constructor would drop.
    QByteArray t("II*\0", 4);
    auto put16 = [&](quint16 v) { t.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) {
        put16(quint16(v & 0xFFFF));
        put16(quint16(v >> 16));
    };
    // Offset of the directory, which follows directly after the 8 header bytes.
    put32(8);
    // 2 to the power of 28; at one byte a pixel this is 256 MB.
    const quint32 huge = 268435456;
    const struct {
        quint16 tag, type;
        quint32 value;
    } entries[] = {{256, 4, 1},   {257, 4, huge}, {258, 3, 8},    {259, 3, 1},   {262, 3, 1},
                   {273, 4, 150}, {277, 3, 1},    {278, 4, huge}, {279, 4, huge}};
    put16(quint16(std::size(entries)));
    // Each entry takes 12 bytes: tag, type, a count of 1 and the value. The strip is said to start
    // at byte 150, so only 13 of its promised bytes exist.
    for (const auto& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        put32(e.value);
    }
    put32(0);
    // 8 header bytes, 2 for the count, 9 * 12 for the entries and 4 for the next offset make 122,
    // so 41 zero bytes are added.
    t.append(QByteArray(163 - int(t.size()), '\0'));
    return t;
}

// Peak resident memory since the last reset, in bytes (0 when the system cannot tell).
qint64 peakResidentBytes(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line reads like "VmHWM:  1234 kB". The field must include its colon, so that the number
    // comes first after trimming; times 1024 turns it into bytes.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

TEST_F(FolderRowsTest, DecompressionBombsInAFolderCostLittleMemoryAndAreReported)
{
    const QByteArray bomb = bombTiff();
    ASSERT_EQ(bomb.size(), 163);
    QStringList paths;
    for (int i = 0; i < 8; ++i) {
        paths << path(QStringLiteral("bomb%1.tif").arg(i));
        writeBytes(paths.last(), bomb);
    }
    png("good.png", 30, 20);
    paths << path("good.png");

    // Writing 5 here makes Linux set the peak back to the present use. Otherwise the peak of
    // earlier tests could hide any growth.
    QFile reset("/proc/self/clear_refs");
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        GTEST_SKIP() << "the peak memory cannot be reset here";
    // Closing flushes the buffered byte, so the reset has happened before the starting value is
    // read.
    reset.close();
    const qint64 before = peakResidentBytes("VmRSS:");
    FolderRowProducer producer(paths, FolderListOptions{}, 8);
    for (int i = 0; i < paths.size(); ++i) {
        const std::optional<FolderRow> row = producer.take(i, [] { return true; });
        ASSERT_TRUE(row.has_value());
        SCOPED_TRACE(row->path.toStdString());
        // The first eight paths are the bombs; the good picture after them shows that the listing
        // carries on.
        if (i < 8) {
            EXPECT_FALSE(row->listed);
            EXPECT_TRUE(row->errorText.contains("Damaged")) << row->errorText.toStdString();
        } else {
            EXPECT_TRUE(row->listed);
            EXPECT_EQ(row->resolution, "30 x 20 x 32");
        }
    }
    const qint64 peak = peakResidentBytes("VmHWM:");
    // The limit is 100 MB and each bomb claims 256 MB, so filling the memory for just one of them
    // would fail the test.
    EXPECT_LT(peak - before, 100LL << 20) << "peak grew by " << (peak - before) / 1024 / 1024 << " MB";
}

// A WBMP header (type 0) for width x height; multi-byte integers, 7 bits a byte.
QByteArray wbmpHeader(quint32 width, quint32 height)
{
    // The lowest 7 bits come last and all bytes before them carry the high bit: 16000 is 125 * 128
    // + 0 and becomes FD 00.
    auto multiByte = [](quint32 v) {
        QByteArray b(1, char(v & 0x7F));
        while (v >>= 7)
            b.prepend(char(0x80 | (v & 0x7F)));
        return b;
    };
    return QByteArray(2, '\0') + multiByte(width) + multiByte(height);
}

// A 1-bit BMP of width x height (width a multiple of 32), all palette entry 0 (black).
void writeMonoBmp(const QString& path, quint32 width, quint32 height)
{
    // BMP rows are padded to 4 bytes; a width that is a multiple of 32 needs no padding. 12000 x
    // 12000 gives 1500 bytes a row and 18,000,000 in all.
    const quint32 rowBytes = width / 8, data = rowBytes * height;
    QByteArray h("BM");
    auto le32 = [&](quint32 v) {
        for (int s = 0; s < 32; s += 8)
            h.append(char((v >> s) & 0xFF));
    };
    auto le16 = [&](quint16 v) { h.append(char(v & 0xFF)).append(char(v >> 8)); };
    // 62 is 14 bytes of file header, 40 of picture header and 8 for two palette entries, so it is
    // also the offset of the pixels written below.
    le32(62 + data);
    le32(0);
    le32(62);
    le32(40);
    le32(width);
    le32(height);
    le16(1);
    le16(1);
    le32(0);
    le32(data);
    le32(2835);
    le32(2835);
    le32(2);
    le32(0);
    le32(0x000000);
    le32(0xFFFFFF);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(h);
    // Growing the file fills it with zero bytes, which are all palette entry 0, without building
    // the pixels in memory.
    ASSERT_TRUE(f.resize(qint64(h.size()) + data));
}

// Files of a few kilobytes (or megabytes of one colour) that declare pictures
// of 256 million pixels: listed with thumbnails shrunk while the files are
// read, or, where no decoder shrinks the format, a placeholder naming the size.
TEST_F(FolderRowsTest, SmallFilesOfHugePicturesListWithThumbnailsOrPlaceholdersNamingTheirSize)
{
    if (QProcess::execute("vips", {"black", path("huge.png"), "16000", "16000"}) != 0 ||
        QProcess::execute("vips", {"black", path("huge.tif") + "[compression=deflate]", "16384", "16384"}) != 0)
        GTEST_SKIP() << "vips cannot make the fixtures";
    {
        // White upper half, black lower half (bit 1 is white).
        QFile f(path("huge.wbmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wbmpHeader(16000, 16000));
        // One row of 16000 pixels at 8 to the byte.
        const QByteArray white(2000, char(0xFF)), black(2000, '\0');
        for (int y = 0; y < 16000; ++y)
            ASSERT_EQ(f.write(y < 8000 ? white : black), 2000);
    }
    // 144 million pixels of a format no decoder here shrinks.
    writeMonoBmp(path("huge.bmp"), 12000, 12000);

    FolderListOptions opt;
    opt.thumbWidth = 40;
    opt.thumbHeight = 40;
    const struct {
        const char* name;
        const char* resolution;
        // 0 marks the picture that gets a placeholder. It cannot be mistaken for black, because
        // qRgb() sets the alpha bits.
        QRgb centre;
    } cases[] = {{"huge.png", "16000 x 16000 x 8", qRgb(0, 0, 0)},
                 {"huge.tif", "16384 x 16384 x 8", qRgb(0, 0, 0)},
                 {"huge.wbmp", "16000 x 16000 x 1", qRgb(0, 0, 0)},
                 {"huge.bmp", "12000 x 12000 x 1", 0}};
    FolderRowProducer producer(fncFolderFilePaths(dir.path()), opt, 4);
    ASSERT_EQ(producer.count(), 4);
    for (int i = 0; i < producer.count(); ++i) {
        const std::optional<FolderRow> row = producer.take(i, [] { return true; });
        ASSERT_TRUE(row.has_value());
        // Rows come in name order, not in the order of the table, so the case is looked up by
        // name. The result is used unchecked, so each file in the folder needs a case.
        const auto& c = *std::find_if(std::begin(cases), std::end(cases),
                                      [&](const auto& k) { return row->displayName == k.name; });
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(row->listed);
        // A placeholder is not a failure: the row is listed and nothing is reported.
        EXPECT_EQ(row->errorText, "");
        EXPECT_EQ(row->resolution, c.resolution);
        ASSERT_EQ(row->thumbnail.size(), QSize(40, 40));
        if (c.centre != 0) {
            // The pictures' own pixels: black, and the WBMP's white half above its black half.
            EXPECT_EQ(row->thumbnail.pixel(20, 30), c.centre);
            if (row->displayName == "huge.wbmp")
                EXPECT_EQ(row->thumbnail.pixel(20, 8), qRgb(255, 255, 255));
        } else {
            // The black BMP was not decoded: its placeholder is light, with the size written on it.
            EXPECT_GT(qGray(row->thumbnail.pixel(1, 1)), 200);
            // Counts dark pixels as a sign of writing, leaving out the two outermost lines so that
            // a border would not count.
            int dark = 0;
            for (int y = 2; y < 38; ++y)
                for (int x = 2; x < 38; ++x)
                    dark += qGray(row->thumbnail.pixel(x, y)) < 100;
            EXPECT_GT(dark, 10) << "no size written on the placeholder";
        }
    }
}

TEST(DecodeBudget, DecodesWaitWhileOthersHoldTheMemoryAndAnOversizedOneRunsAlone)
{
    DecodeBudget budget(100);
    ASSERT_TRUE(budget.acquire(60, [] { return true; }));
    // 60 + 50 does not fit: the second waits until its caller gives up.
    int asked = 0;
    // The callback agrees twice and refuses the third time, which ends the wait.
    EXPECT_FALSE(budget.acquire(50, [&] { return ++asked < 3; }));
    // A wait given up must leave the held amount as it was.
    EXPECT_EQ(budget.inUse(), 60);
    budget.release(60);
    // More than the whole budget: granted once nothing else is held, and it then holds everything.
    ASSERT_TRUE(budget.acquire(500, [] { return true; }));
    // The 500 is entered as 100, the whole budget, so even a request for 1 has to wait.
    EXPECT_EQ(budget.inUse(), 100);
    EXPECT_FALSE(budget.acquire(1, [&] { return ++asked < 5; }));
    // Released with the amount that was asked for. The same cap must apply as on acquiring, or the
    // use would end at -400 instead of 0.
    budget.release(500);
    EXPECT_EQ(budget.inUse(), 0);
}

TEST(FolderListErrors, OneReportForManyFiles)
{
    FolderListErrors errors;
    EXPECT_TRUE(errors.empty());
    FolderRow ok;
    // A row without an error text adds nothing, so callers may pass in every row.
    errors.add(ok);
    EXPECT_TRUE(errors.empty());
    for (int i = 0; i < 12; ++i) {
        FolderRow bad;
        bad.path = QStringLiteral("/x/bad%1.jpg").arg(i);
        bad.errorText = "Cannot load";
        // Only the first row has 481; the report takes its number from the first failure, not from
        // the last or the most frequent.
        bad.errorNumber = i == 0 ? 481 : 7;
        errors.add(bad);
    }
    EXPECT_EQ(errors.number(), 481);
    const QString text = errors.description();
    EXPECT_TRUE(text.startsWith("12 files could not be read:\nbad0.jpg: Cannot load\n"));
    // Ten files are named and the rest counted: 12 - 10 = 2. The lines show bad0.jpg without its
    // folder.
    EXPECT_TRUE(text.endsWith("(and 2 more)"));
}

} // namespace
