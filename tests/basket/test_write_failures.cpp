// Every writer of a user's file on a full disk (a small tmpfs filled to the
// last byte) and with its final flush failing: the old file stays
// byte-identical, no work file is left, and the user reads the disk's own
// reason. A kill in the middle of an append leaves nothing after the next start.
#include "../platform/test_image_fixtures.h"
#include "DiskFixtures.h"
#include "FakeUi.h"
#include "basket/MultiPageWriter.h"
#include "controls/ListViewHelpers.h"
#include "foundation/BasketListFiles.h"
#include "foundation/FileSystem.h"
#include "foundation/SettingsRecord.h"
#include "metadata/ExifAttributeFiles.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>

using namespace fixtures;

namespace {

// Both tests that go through expectCleanFailure look for this sentence: a tmpfs with no room and
// an injected ENOSPC have to reach the user in the same words.
const QString kDiskFull = QStringLiteral("The disk is full.");

// Noise does not compress: every format's output is as large as the pixels.
QImage noise(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The seed fixes the picture: the same seed and size give the same pixels, and another seed
    // gives others. The writers rely on this to make round 1 differ from round 0.
    QRandomGenerator gen(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, gen.generate() | 0xFF000000u);
    return img;
}

// Names the files in folder itself, not in its subfolders, that are not expected. Hidden files
// count, as a work file may have a dot name; .filler is left out because SmallDisk::fill puts it
// there to use up the room.
QStringList leftovers(const QString& folder, const QStringList& expected)
{
    QStringList all = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    all.removeAll(QStringLiteral(".filler"));
    for (const QString& e : expected)
        all.removeAll(e);
    return all;
}

// A basket of PNG pages outside the disk under test.
struct Basket {
    std::vector<BasketItem> pages;
    std::vector<TaskRecord> tasks;
    // Pages are kept on disk and used again, so size counts only for a file that is not there yet:
    // if p0.png exists at 200 pixels, Basket(1) takes it as it is. Page i is drawn from seed i +
    // 1, so the pages differ from each other.
    explicit Basket(int count, int size = 120)
    {
        const QString folder = AppPath() + QStringLiteral("/pages");
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            const QString file = folder + QStringLiteral("/p%1.png").arg(i);
            if (!QFileInfo::exists(file))
                saveQt(noise(size, size, quint32(i + 1)), file, "png");
            BasketItem row;
            row.PageFile = file;
            pages.push_back(row);
        }
    }
};

// What a writer run ended with: the error's text or the message shown.
QString outcome(const std::function<void()>& run)
{
    // Messages from the old file's run or from an earlier writer would otherwise be taken for this
    // run's. A thrown error comes before any message; without one, the last message shown counts.
    fakeUi().clear();
    try {
        run();
    } catch (const RuntimeError& e) {
        return e.description();
    }
    return fakeUi().messages.empty() ? QStringLiteral("(no error)") : fakeUi().messages.back().prompt;
}

struct Writer {
    const char* name;
    // The ending matters: saveAs and pixels hand the core nothing but the path, and append reads
    // .pdf from it to choose the kind of document.
    const char* file;
    // Writes the target; `round` 0 makes the old file, 1 is the run under test.
    std::function<void(const QString& target, int round)> write;
    // The text that must carry the cause (empty: the writer reports by result only).
    std::function<QString(const QString& cause)> expected;
};

// Each writer must produce different bytes in round 1 than in round 0, or the byte comparison
// would also pass when the target had been replaced. Save as, for one, writes 200 x 200 noise from
// seed 7, then 201 x 200 from seed 8.
std::vector<Writer> writers()
{
    auto engineText = [](const QString& cause) { return cause; };
    auto saveAs = [](const QString& t, int round) {
        ImageCore core;
        core.setBitmapHandle(noise(200 + round, 200, quint32(round + 7)));
        core.SaveImageFile(t);
    };
    auto pixels = [](const QString& t, int round) {
        ImageCore core;
        core.setBitmapHandle(noise(140 + round, 140, quint32(round + 9)));
        core.writePixelsTo(t);
    };
    auto insertTiff = [](const QString& t, int round) {
        ImageCore core;
        core.setBitmapHandle(noise(130 + round, 130, quint32(round + 3)));
        // The round is also the last argument: 0 when the file is being made, 1 when it is already
        // there. insertPdf does the same.
        core.InsertIntoTiffFile(t, QString(), round);
    };
    auto insertPdf = [](const QString& t, int round) {
        ImageCore core;
        core.setBitmapHandle(noise(130 + round, 130, quint32(round + 5)));
        core.InsertIntoPdfFile(t, QString(), round);
    };
    // Returns the writer for one format. The page is first appended to the core and then written
    // out, so both calls have to be made on the same core.
    auto pending = [](bool pdf) {
        return [pdf](const QString& t, int round) {
            ImageCore core;
            core.setWorkFolder(AppTempFolder());
            core.setBitmapHandle(noise(150, 150 + round, quint32(round + 11)));
            if (pdf) {
                core.AppendPdfPage(1);
                core.WritePendingPdf(t);
            } else {
                core.AppendTiffPage(1);
                core.WritePendingTiff(t);
            }
        };
    };
    auto metadata = [](const QString& t, int round) {
        ImageCore core;
        if (round == 0) {
            core.setBitmapHandle(noise(160, 160, 21));
            core.SaveImageFile(t);
            return;
        }
        // The second run loads no new picture: it opens the old file and writes back to the same
        // path with 2000 characters of text added, so source and target are one file.
        core.OpenImageFile(t);
        core.setIptcText(120, QString(2000, QLatin1Char('c')));
        core.WriteMetadataToFile(t);
    };
    auto iptcFile = [](const QString& t, int round) {
        ImageCore core;
        core.setIptcText(120, QString(100 + round, QLatin1Char('i')));
        core.SaveIptcFile(t);
    };
    auto settings = [](const QString& t, int round) {
        // The path and the record are globals, not arguments. Each call sets both afresh, so only
        // the folder text differs between the rounds: 200 characters, then 201.
        SettingsFilePath = t;
        SettingsRecord = DefaultSettings();
        SettingsRecord.LastFolder.Path = QString(200 + round, QLatin1Char('s'));
        SaveSettings();
    };
    auto listFile = [](const QString& t, int round) {
        QStringList paths;
        for (int i = 0; i < 20 + round; ++i)
            paths << QStringLiteral("/photos/picture%1.jpg").arg(i);
        subWriteListFile(t, fncImageBasketBytes(paths));
    };
    auto attributeFile = [](const QString& t, int round) {
        clsFileEXIF file;
        // A refusal reported by result is turned into an exception, because outcome() sees only
        // exceptions and message boxes. The copy, multipage and append writers do the same.
        if (!file.OpenForWrite(t))
            throw RuntimeError(75, QStringLiteral("cannot open"));
        for (int i = 0; i < 10 + round; ++i)
            file.WriteEXIF(QStringLiteral("Artist"), QStringLiteral("someone %1").arg(i));
        file.closefile();
    };
    auto copy = [](const QString& t, int round) {
        const QString source = AppPath() + QStringLiteral("/source.bin");
        // The source lies under the program folder, not beside the target, so making it does not
        // use the room under test. It grows from 20000 bytes of 'a' to 60000 bytes of 'b'.
        writeBytes(source, QByteArray(20000 + round * 40000, char('a' + round)));
        if (!subCopyFile(source, t))
            throw RuntimeError(75, QStringLiteral("copy failed"));
    };
    // Round 0 writes a document of two pages, round 1 one of three to the same path. On failure
    // the text of the message box becomes the error's text, which outcome() hands back.
    auto multipage = [](quint8 kind) {
        return [kind](const QString& t, int round) {
            Basket basket(2 + round);
            if (!fncWriteMultiPageFile(kind, basket.pages, basket.tasks, t, nullptr, 0, -1, 0))
                throw RuntimeError(75, fakeUi().messages.back().prompt);
        };
    };
    auto append = [](const QString& t, int round) {
        Basket basket(2);
        if (round == 0) {
            const bool pdf = t.endsWith(QLatin1String(".pdf"));
            // ASSERT_TRUE leaves only this lambda, not the test. If no document was made, the
            // check for an empty old file in expectCleanFailure stops the case.
            ASSERT_TRUE(fncWriteMultiPageFile(pdf ? kMultiPagePdf : kMultiPageTiff, basket.pages, basket.tasks, t,
                                              nullptr, 0, -1, 0));
            return;
        }
        if (!fncAppendToMultiPageFile(basket.pages, basket.tasks, nullptr, t, 0, 1, 0, -1, 0))
            throw RuntimeError(75, fakeUi().messages.back().prompt);
    };
    // The expected text is built by the program's own message function around the cause, so a
    // change of wording there needs no change here.
    auto writeText = [](const QString& cause) { return fncWriteFailedMessage(cause); };
    auto appendText = [](const QString& cause) { return fncAppendFailedMessage(cause); };
    // The names are more than labels: the full disk test picks the writers with small output by
    // finding "file" in the name, or by the exact names "copy" and "metadata rewrite". Renaming a
    // row can change how much room it is given.
    return {
        {"save as TIFF", "doc.tif", saveAs, engineText},
        {"save as PNG", "doc.png", saveAs, engineText},
        {"save as JPEG", "doc.jpg", saveAs, engineText},
        {"save as PDF", "doc.pdf", saveAs, engineText},
        {"pixels TIFF", "pix.tif", pixels, engineText},
        {"pixels PNG", "pix.png", pixels, engineText},
        {"insert into TIFF", "ins.tif", insertTiff, engineText},
        {"insert into PDF", "ins.pdf", insertPdf, engineText},
        {"pending TIFF", "pend.tif", pending(false), engineText},
        {"pending PDF", "pend.pdf", pending(true), engineText},
        {"metadata rewrite", "photo.jpg", metadata, engineText},
        {"IPTC file", "data.ffo", iptcFile, engineText},
        {"settings file", "zeraduvir.settings", settings, engineText},
        {"list file", "basket.ibf", listFile, engineText},
        {"EXIF attribute file", "attributes.xiff", attributeFile, engineText},
        {"copy", "copy.bin", copy, {}},
        {"multipage TIFF", "multi.tif", multipage(kMultiPageTiff), writeText},
        {"multipage PDF", "multi.pdf", multipage(kMultiPagePdf), writeText},
        {"append to TIFF", "appended.tif", append, appendText},
        {"append to PDF", "appended.pdf", append, appendText},
    };
}

// The run under test fails, the old file is byte-identical, no work file stays, the cause is told.
void expectCleanFailure(const Writer& w, const QString& folder, const std::function<void()>& before)
{
    const QString target = folder + QLatin1Char('/') + QLatin1String(w.file);
    // The old file has to be written before before() runs, since that fills the disk or arms the
    // failing flush, either of which would hit this run instead.
    w.write(target, 0);
    const QByteArray old = readBytes(target);
    // Without this, a first run that wrote nothing would let the comparison below pass on two
    // empty results.
    ASSERT_FALSE(old.isEmpty());
    before();
    const QString text = outcome([&] { w.write(target, 1); });
    EXPECT_EQ(readBytes(target), old);
    EXPECT_TRUE(leftovers(folder, {QLatin1String(w.file)}).isEmpty())
        << leftovers(folder, {QLatin1String(w.file)}).join(QLatin1Char(' ')).toStdString();
    // An empty function, as the copy row has, means the writer gives no cause; then it is enough
    // that the run ended with some error or message.
    if (w.expected)
        EXPECT_TRUE(text.contains(w.expected(kDiskFull))) << text.toStdString();
    else
        EXPECT_NE(text, QStringLiteral("(no error)"));
}

TEST(WriteFailures, AFullDiskLeavesEveryTargetAsItWasAndSaysSo)
{
    // With nothing left, a new file fails at its first byte. With 24576 bytes left it can start
    // and then runs out partway: 141 x 140 pixels of noise alone hold 59220 bytes of colour.
    for (const qint64 leave : {qint64(0), qint64(24 * 1024)}) {
        for (const Writer& w : writers()) {
            SCOPED_TRACE(std::string(w.name) + ", bytes left: " + std::to_string(leave));
            // Each writer gets a fresh disk of 1 MiB, unmounted at the end of its turn, so the
            // filler and files of one case never take room from the next.
            diskfixtures::SmallDisk disk(1 << 20);
            // The skip ends the whole test at the first writer, not just this turn of the loop.
            // SmallDisk mounts only for root.
            if (!disk.ok())
                GTEST_SKIP() << "cannot mount a tmpfs here; the injected flush failure covers every writer";
            // Small outputs fit in what is left: they meet the full disk at its last byte.
            const bool small = QByteArray(w.name).contains("file") || QByteArray(w.name) == "copy" ||
                               QByteArray(w.name) == "metadata rewrite";
            expectCleanFailure(w, disk.path(), [&] { disk.fill(small ? 0 : leave); });
        }
    }
}

TEST(WriteFailures, AFailedFinalFlushLeavesEveryTargetAsItWasAndSaysSo)
{
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        // The failure is armed after the old file is written, so the flush it hits belongs to the
        // run under test. ENOSPC makes the cause the same sentence as on a really full disk.
        expectCleanFailure(w, dir.path(), [] { filereplace::failNextFlushForTest(ENOSPC); });
    }
}

// ---- kills

// The killed half: appends a long basket to the document it is given.
TEST(AppendKilled, DISABLED_AppendsUntilKilled)
{
    // NoWorkFileOutlivesTheNextStart starts this test in a child process and passes the document
    // and program folder through the environment. The DISABLED_ prefix keeps it out of ordinary
    // runs, where neither variable is set.
    const QString doc = qEnvironmentVariable("APPEND_TEST_DOC");
    ASSERT_FALSE(doc.isEmpty());
    // Must come before the work session and the basket, as both find their folders through the
    // program path; the basket then finds the 150 pages the parent moved there and draws none.
    setAppPath(qEnvironmentVariable("APPEND_TEST_APP"));
    filereplace::startWorkSession(AppTempFolder());
    // However fast the append, the kill comes before the document is replaced.
    filereplace::holdCommitsForTest();
    Basket basket(150, 200);
    fncAppendToMultiPageFile(basket.pages, basket.tasks, nullptr, doc, 0, 1, 0, -1, 0);
}

TEST(AppendKilled, NoWorkFileOutlivesTheNextStart)
{
    const QString docs = AppPath() + QStringLiteral("/docs");
    QDir().mkpath(docs);
    // The child's program folder: its work folder is where the next start looks.
    const QString app = AppPath() + QStringLiteral("/app");
    QDir().mkpath(app);
    {
        Basket pages(150, 200); // made here, so the child's time goes to appending
    }
    // The child looks for its pages under its own program folder. With the folder moved away, the
    // one-page basket below draws its p0.png anew.
    QDir().rename(AppPath() + QStringLiteral("/pages"), app + QStringLiteral("/pages"));
    for (const QString& ext : {QStringLiteral("tif"), QStringLiteral("pdf")}) {
        const QString doc = docs + QStringLiteral("/doc.") + ext;
        {
            Basket basket(1);
            ASSERT_TRUE(fncWriteMultiPageFile(ext == QLatin1String("pdf") ? kMultiPagePdf : kMultiPageTiff,
                                              basket.pages, basket.tasks, doc, nullptr, 0, -1, 0));
        }
        // Read once for all three kills: each has to leave the document as it was, and the next
        // one starts from it again.
        const QByteArray old = readBytes(doc);
        for (const int delay : {0, 150, 700}) {
            SCOPED_TRACE(ext.toStdString() + ", killed after " + std::to_string(delay) + " ms");
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("APPEND_TEST_DOC"), doc);
            env.insert(QStringLiteral("APPEND_TEST_APP"), app);
            // The killed child cannot remove its temporary folders: they go inside ours.
            env.insert(QStringLiteral("TMPDIR"), AppPath());
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=AppendKilled.DISABLED_AppendsUntilKilled"),
                         QStringLiteral("--gtest_also_run_disabled_tests")});
            ASSERT_TRUE(child.waitForStarted());
            // Killed once its work copy exists, at a different point of the run each time.
            QElapsedTimer clock;
            clock.start();
            // The work copy shows up as a file in docs that is neither document. Both names are
            // excluded because doc.tif is still there while the PDF has its turn. The wait also
            // ends when the child does, or after a minute.
            while (leftovers(docs, {QStringLiteral("doc.tif"), QStringLiteral("doc.pdf")}).isEmpty() &&
                   child.state() == QProcess::Running && clock.elapsed() < 60000)
                QThread::msleep(5);
            QThread::msleep(delay);
            ASSERT_EQ(child.state(), QProcess::Running) << "the append ended before it could be killed";
            ::kill(pid_t(child.processId()), SIGKILL);
            // The child must be gone before the next session starts, or it could still be holding
            // or writing its files.
            child.waitForFinished();

            // Plays the next start of the program on the folder the killed child worked in. The
            // session is closed again before the checks, so they see what a start and an end leave
            // behind.
            filereplace::startWorkSession(app + QStringLiteral("/temp"));
            filereplace::endWorkSession();
            EXPECT_EQ(readBytes(doc), old);
            EXPECT_TRUE(leftovers(docs, {QStringLiteral("doc.tif"), QStringLiteral("doc.pdf")}).isEmpty())
                << leftovers(docs, {}).join(QLatin1Char(' ')).toStdString();
            // Nothing is expected here, so any file left directly in the work folder fails the
            // case.
            EXPECT_TRUE(leftovers(app + QStringLiteral("/temp"), {}).isEmpty())
                << leftovers(app + QStringLiteral("/temp"), {}).join(QLatin1Char(' ')).toStdString();
        }
    }
}

} // namespace
