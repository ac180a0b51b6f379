// The package writers over a real main window: the basket as a screensaver or
// slideshow, the previewed picture as a greeting. Packages are read back by
// the tests' own reader and by the player they carry.
#include "../platform/test_image_fixtures.h"
#include "DiskFixtures.h"
#include "FakeUi.h"
#include "editing/TaskList.h"
#include "editing/TaskRecord.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"
#include "engine/ImageOutput.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/PackageCommands.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "package_reader.h"
#include "packages/PackageDialogs.h"
#include "packages/PlayerPackages.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace fixtures;

namespace {

// The greeting dialog's style list.
QListWidget* styleList(QDialog& dialog) { return dialog.findChild<QListWidget*>(QStringLiteral("lstStyles")); }

} // namespace

namespace {

// Reads the player program that lies beside the test binary, so that the front of a package can be
// compared with it byte for byte.
QByteArray playerBytes(const char* kind)
{
    return testpkg::readFile(QCoreApplication::applicationDirPath() + QStringLiteral("/zeraduvir-player-") +
                             QLatin1String(kind));
}

// Hidden files are listed too, so a leftover part file with a dot name would show up. Sorting by
// name lets the tests compare whole lists.
QStringList filesIn(const QString& d) { return QDir(d).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// Runs a package with --dump-package and returns what it printed.
QJsonObject dump(const QString& package)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The package is a program of its own, and under the address sanitizer a leak found at exit
    // would turn its exit code non-zero and fail the check below.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(package, {QStringLiteral("--dump-package")});
    // These are EXPECT checks because ASSERT cannot be used in a function that returns a value. If
    // the run fails, the output parses to an empty object and the callers' own comparisons fail as
    // well.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Gives each test a real main window, a src folder for its pictures and an out folder for its
// packages. File dialogs are answered through the shared fake UI, and the lists of seen titles and
// dialogs tell a test what the command asked or reported.
class Packages : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = std::make_unique<frmMain>();
        // A fatal failure here makes the test framework skip the test body, while TearDown still
        // runs. By then the window exists, so closing it there is valid.
        ASSERT_FALSE(w->refused());
        src = AppPath() + QStringLiteral("/src");
        out = AppPath() + QStringLiteral("/out");
        QDir().mkpath(src);
        QDir().mkpath(out);
        // Both records are globals that outlive the window. Without the reset, a colour or text
        // set by one test would turn up in the option bytes of the next one's package.
        SaverOptions = {};
        EffectsOptions = {};
    }
    void TearDown() override
    {
        // The handler may refer to the fixture or to locals of the test body, which are gone by
        // now. It is dropped before the window closes, so no late dialog can reach it.
        fakeUi().onDialog = nullptr;
        w->close();
    }

    // Saves a picture of one flat colour in src and returns its full path. With a single colour,
    // the middle pixel is enough to recognise the picture after it has gone through a package.
    QString picture(const QString& name, QSize size, QColor colour, const char* format)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = src + QLatin1Char('/') + name;
        saveQt(img, path, format);
        return path;
    }
    void addRow(const QString& rowName, const QString& pageFile)
    {
        w->basketPane()->addBasketRow(QImage(), rowName, pageFile, QString(), QString(), QString(), pageFile);
    }
    // Answers the coming file dialogs in order: a path confirms it, "" cancels.
    void answerFileDialogs(QStringList paths)
    {
        // The handler stays installed after this function returns, so it shares ownership of the
        // queue. Copies of the handler would also draw from this one queue instead of each
        // starting at the first answer.
        auto queue = std::make_shared<std::deque<QString>>(paths.begin(), paths.end());
        fakeUi().onDialog = [this, queue](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            if (!fd) {
                // A dialog that is not a file dialog is noted by its object name and rejected.
                // This is how the tests see that an error report came up, and how often.
                seenDialogs << d->objectName();
                return int(QDialog::Rejected);
            }
            // The title is noted before the answer is chosen, so cancelled dialogs are counted
            // too.
            seenTitles << fd->windowTitle();
            // An empty path is used up as one Cancel, and an exhausted queue cancels as well. With
            // {keep, ""} the first dialog confirms keep and the second is cancelled, so a command
            // that asks again comes to an end.
            if (queue->empty() || queue->front().isEmpty()) {
                if (!queue->empty())
                    queue->pop_front();
                return int(QDialog::Rejected);
            }
            fd->selectFile(queue->front());
            queue->pop_front();
            return int(QDialog::Accepted);
        };
    }
    PackageWorkspace workspace() { return fncPackageWorkspace(w.get()); }

    std::unique_ptr<frmMain> w;
    QString src, out;
    // Both lists grow over the whole test. A test that makes several packages has to clear them
    // itself before it checks one run alone.
    QStringList seenTitles, seenDialogs;
};

} // namespace

TEST_F(Packages, SlideshowOfThreePicturesReadsBackAndPlays)
{
    // The three rows differ in file format, size and colour, so a swapped or repeated picture
    // cannot go unnoticed. The semicolon in the second name checks that the index entry is still
    // read correctly.
    addRow(QStringLiteral("Red"), picture(QStringLiteral("red.png"), {64, 40}, Qt::red, "PNG"));
    addRow(QStringLiteral("Gr;een"), picture(QStringLiteral("green.jpg"), {50, 70}, Qt::green, "JPEG"));
    addRow(QStringLiteral("Blue"), picture(QStringLiteral("blue.tif"), {30, 30}, Qt::blue, "TIFF"));
    SaverOptions.BackColor = 0x00112233;
    SaverOptions.Interval = 7;
    // The settings are global and other tests change them, so both are set here. With
    // ProcessEditingList at 0 the task list stays out and the pictures keep their own sizes.
    SettingsRecord.ScreenSaverOptions.Quality = 90;
    SettingsRecord.ScreenSaverOptions.ProcessEditingList = 0;

    // The name is given without an extension, and the slideshow must come out as show.exe.
    answerFileDialogs({out + QStringLiteral("/show")});
    quint8 type = kPackageSlideshow;
    MkSaver(type, workspace());
    EXPECT_EQ(seenTitles, QStringList{QStringLiteral("Save Slide As...")});
    EXPECT_TRUE(seenDialogs.isEmpty()) << "no error report";
    const QString path = out + QStringLiteral("/show.exe");
    // Comparing the whole listing also shows that no part file was left beside the package.
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("show.exe")});
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    EXPECT_TRUE(filesIn(AppTempFolder()).filter(QStringLiteral(".jpg")).isEmpty()) << "work JPEGs are removed";

    const QByteArray player = playerBytes("slide");
    // If the player could not be read it would be empty, and comparing the first 0 bytes of the
    // package with it would pass without testing anything.
    ASSERT_GT(player.size(), 1000);
    const testpkg::Package p = testpkg::parse(testpkg::readFile(path));
    EXPECT_EQ(p.bytes.left(player.size()), player);
    ASSERT_EQ(p.pictures.size(), 3u);
    // The extra 1 is the zero byte between the player and the first picture. The same single byte
    // separates each picture from the next and the last picture from the options.
    EXPECT_EQ(p.pictures[0].offset, player.size() + 1);
    const char* names[] = {"Red", "Gr;een", "Blue"};
    const QSize sizes[] = {{64, 40}, {50, 70}, {30, 30}};
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.pictures[i].name, names[i]);
        if (i > 0) {
            EXPECT_EQ(p.pictures[i].offset, p.pictures[i - 1].offset + p.pictures[i - 1].length + 1);
        }
        const QImage img = testpkg::decode(p.picture(i));
        ASSERT_FALSE(img.isNull()) << i;
        EXPECT_EQ(img.size(), sizes[i]);
        const QColor mid = img.pixelColor(img.width() / 2, img.height() / 2);
        // JPEG does not keep colours exactly, so the three channel differences may add up to 30.
        // Two of these pure colours differ by 255 + 255 = 510, so the allowance cannot hide a
        // mix-up.
        EXPECT_LE(std::abs(mid.red() - colours[i].red()) + std::abs(mid.green() - colours[i].green()) +
                      std::abs(mid.blue() - colours[i].blue()),
                  30)
            << i;
    }
    EXPECT_EQ(p.optionsOffset, p.pictures[2].offset + p.pictures[2].length + 1);
    // BackColor 0x00112233 is stored low byte first as 33 22 11 00, followed by the interval 7 as
    // 07 00.
    EXPECT_EQ(p.options(), QByteArray("\x33\x22\x11\x00\x07\x00", 6));

    // The player it carries reads the same.
    const QJsonObject d = dump(path);
    EXPECT_EQ(d[QStringLiteral("kind")].toString(), QStringLiteral("SLIDE"));
    // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53. The offsets
    // are therefore compared as 64-bit values and not through toInt.
    EXPECT_EQ(qint64(d[QStringLiteral("indexOffset")].toDouble()), p.indexOffset);
    EXPECT_EQ(d[QStringLiteral("options")].toObject()[QStringLiteral("BackColor")].toInt(), 0x00112233);
    EXPECT_EQ(d[QStringLiteral("options")].toObject()[QStringLiteral("Interval")].toInt(), 7);
    const QJsonArray pics = d[QStringLiteral("pictures")].toArray();
    ASSERT_EQ(pics.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject o = pics[i].toObject();
        EXPECT_EQ(o[QStringLiteral("name")].toString(), QString::fromStdString(p.pictures[size_t(i)].name));
        EXPECT_EQ(qint64(o[QStringLiteral("offset")].toDouble()), p.pictures[size_t(i)].offset);
        EXPECT_EQ(qint64(o[QStringLiteral("length")].toDouble()), p.pictures[size_t(i)].length);
        // An index line holds only name, offset and length. A correct width and height therefore
        // show that the player found the picture data and could decode it.
        EXPECT_EQ(o[QStringLiteral("width")].toInt(), sizes[i].width());
        EXPECT_EQ(o[QStringLiteral("height")].toInt(), sizes[i].height());
    }
}

TEST_F(Packages, RowsThatCannotBePutInStopThePackageAndCancelKeepsThePicturesDone)
{
    // This file is never created, while the next row's file exists but holds plain text. The two
    // rows fail for different reasons, and the report has to tell them apart.
    addRow(QStringLiteral("gone"), src + QStringLiteral("/missing.png"));
    QFile junk(src + QStringLiteral("/junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no picture");
    junk.close();
    addRow(QStringLiteral("junk"), junk.fileName());
    addRow(QStringLiteral("good"), picture(QStringLiteral("good.png"), {20, 10}, Qt::yellow, "PNG"));

    // Two of three pictures cannot go in: no package, one report naming both.
    answerFileDialogs({out + QStringLiteral("/a.scr")});
    // The last error is global, so it is cleared first. The report read below can then only come
    // from this run.
    clearLastError();
    quint8 type = kPackageScreensaver;
    MkSaver(type, workspace());
    // Two failed rows still give a single report, which is why the list holds exactly one name.
    EXPECT_EQ(seenDialogs, QStringList{QStringLiteral("frmErrorReport")});
    const QString report = fncLastError().SystemError;
    EXPECT_TRUE(report.contains(
        QStringLiteral("'gone': The picture '%1' no longer exists").arg(src + QStringLiteral("/missing.png"))))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("'junk': The picture '%1' cannot be read").arg(junk.fileName())))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("2 of 3 pictures"))) << report.toStdString();
    EXPECT_EQ(filesIn(out), QStringList());
    EXPECT_TRUE(filesIn(AppTempFolder()).filter(QStringLiteral(".jpg")).isEmpty()) << "work JPEGs are removed";
    testpkg::Package p;

    // Cancel seen at the first row: the package is still whole, with no picture.
    seenDialogs.clear();
    answerFileDialogs({out + QStringLiteral("/b.scr")});
    // A zero timer fires when events are next processed, so the flag goes up during MkSaver and
    // not before the command has started.
    QTimer::singleShot(0, [] { CancelRequested = true; });
    MkSaver(type, workspace());
    EXPECT_TRUE(seenDialogs.isEmpty());
    p = testpkg::parse(testpkg::readFile(out + QStringLiteral("/b.scr")));
    EXPECT_TRUE(p.pictures.empty());
    // With no picture the options record follows the player's zero byte directly, and its line is
    // the whole index.
    EXPECT_EQ(p.indexText, "OPTIONS;" + std::to_string(playerBytes("saver").size() + 1) + ";\r\n");
    // The flag must be down again afterwards, or the next job would start out cancelled.
    EXPECT_FALSE(CancelRequested);
}

TEST_F(Packages, ExistingFileIsReplacedOnlyByAFinishedPackage)
{
    addRow(QStringLiteral("one"), picture(QStringLiteral("one.png"), {16, 16}, Qt::red, "PNG"));
    const QString keep = out + QStringLiteral("/keep.scr");
    QFile f(keep);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the user's own file");
    f.close();
    quint8 type = kPackageScreensaver;

    // No, then Cancel in the dialog shown again: nothing is written.
    fakeUi().answers = {vbNo};
    // The first dialog confirms the existing file, and the No brings the dialog back, where the
    // empty path cancels. That makes two dialog titles but only one question.
    answerFileDialogs({keep, QString()});
    MkSaver(type, workspace());
    EXPECT_EQ(seenTitles.size(), 2);
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt, QStringLiteral("This File ('") + keep +
                                               QStringLiteral("') Already Exists!\r\nWould You Like To Overwrite It?"));
    EXPECT_EQ(fakeUi().messages[0].style, vbYesNo | vbQuestion);
    EXPECT_EQ(testpkg::readFile(keep), QByteArray("the user's own file"));

    // Yes, and the write fails at the end: the old file stays, no part is left.
    fakeUi().answers = {vbYes};
    answerFileDialogs({keep});
    // Both are set from inside the running command. The cancel keeps the picture out, so the
    // commit that is left to fail is the package's own.
    QTimer::singleShot(0, [] {
        CancelRequested = true;
        imageoutput::failNextCommitForTest();
    });
    MkSaver(type, workspace());
    EXPECT_EQ(testpkg::readFile(keep), QByteArray("the user's own file"));
    // The listing shows that the failed attempt left nothing beside the old file, not even under a
    // hidden name.
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("keep.scr")});
    EXPECT_EQ(seenDialogs, QStringList{QStringLiteral("frmErrorReport")});

    // Yes: replaced by the package. A name in capitals keeps its extension.
    fakeUi().answers = {vbYes};
    answerFileDialogs({keep});
    MkSaver(type, workspace());
    // One picture in the package shows that neither the cancel nor the forced failure of the round
    // before carries over to this one.
    EXPECT_EQ(testpkg::parse(testpkg::readFile(keep)).pictures.size(), 1u);
    answerFileDialogs({out + QStringLiteral("/LOUD.SCR")});
    MkSaver(type, workspace());
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/LOUD.SCR")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/LOUD.SCR.scr")));
}

// An existing three-picture slideshow is replaced only by one holding every
// picture: with a basket row's file gone (or unreadable) the old package
// stays byte for byte, and the report names the row that failed.
TEST_F(Packages, AnExistingSlideshowStaysWhenAPictureCannotGoIn)
{
    // The paths are kept in variables because the cases below spoil the second file while its row
    // stays in the basket.
    const QString one = picture(QStringLiteral("one.png"), {16, 16}, Qt::red, "PNG");
    const QString two = picture(QStringLiteral("two.jpg"), {16, 16}, Qt::green, "JPEG");
    const QString three = picture(QStringLiteral("three.png"), {16, 16}, Qt::blue, "PNG");
    addRow(QStringLiteral("one"), one);
    addRow(QStringLiteral("two"), two);
    addRow(QStringLiteral("three"), three);
    const QString show = out + QStringLiteral("/show.exe");
    fakeUi().answers = {vbYes};
    answerFileDialogs({show});
    quint8 type = kPackageSlideshow;
    MkSaver(type, workspace());
    ASSERT_EQ(testpkg::parse(testpkg::readFile(show)).pictures.size(), 3u);
    // The finished package is the reference for the runs that follow: its bytes and its mode must
    // both survive a failed replacement.
    const QByteArray before = testpkg::readFile(show);
    // lstat looks at the name itself and does not follow a link. The mask 07777 keeps the
    // permission bits with setuid, setgid and sticky, and drops the file type.
    auto modeOf = [](const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    };
    const mode_t modeBefore = modeOf(show);

    // The cases share one file and run in order. The first removes it, the second creates it again
    // with text that is no picture, and the greeting check after the loop relies on that last
    // state.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        QString expected;
    } cases[] = {
        {"a file gone", [&] { QFile::remove(two); },
         QStringLiteral("'two': The picture '%1' no longer exists").arg(two)},
        {"a file that is no picture",
         [&] {
             QFile f(two);
             // A failure here leaves only the lambda and not the test, so the checks in the loop
             // still run after it.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("not a picture any more");
         },
         QStringLiteral("'two': The picture '%1' cannot be read").arg(two)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        seenDialogs.clear();
        clearLastError();
        // The package exists in each round, so the replace question comes up again and needs a new
        // Yes. The dialogs and the last error are cleared for the same reason.
        fakeUi().answers = {vbYes};
        answerFileDialogs({show});
        MkSaver(type, workspace());
        EXPECT_EQ(seenDialogs, QStringList{QStringLiteral("frmErrorReport")});
        const QString report = fncLastError().SystemError;
        EXPECT_TRUE(report.contains(c.expected)) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("1 of 3 pictures"))) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("kept as it was"))) << report.toStdString();
        // Equal bytes and an equal mode show that the old package was left alone, and the listing
        // after them that no part file remains.
        EXPECT_EQ(testpkg::readFile(show), before);
        EXPECT_EQ(modeOf(show), modeBefore);
        EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("show.exe")});
    }
    // The player the old package carries still shows all three.
    EXPECT_EQ(dump(show)[QStringLiteral("pictures")].toArray().size(), 3);

    // A greeting alike: its one picture unreadable, the old greeting stays, one report says why.
    const QString greeting = out + QStringLiteral("/greeting.exe");
    // The first picture was never spoiled, so this call makes a good greeting for the later
    // attempt to leave in place.
    subMakeEffectExe(kGreetingSimple, greeting, one, false, workspace());
    const QByteArray oldGreeting = testpkg::readFile(greeting);
    ASSERT_EQ(testpkg::parse(oldGreeting).pictures.size(), 1u);
    seenDialogs.clear();
    clearLastError();
    subMakeEffectExe(kGreetingSimple, greeting, two, false, workspace());
    EXPECT_EQ(seenDialogs, QStringList{QStringLiteral("frmErrorReport")});
    EXPECT_TRUE(fncLastError().SystemError.contains(QStringLiteral("The picture '%1' cannot be read").arg(two)))
        << fncLastError().SystemError.toStdString();
    EXPECT_EQ(testpkg::readFile(greeting), oldGreeting);
}

// The disk fills up while the package is written: the message gives the
// system's reason, not "Unknown error", and no part of the package is left.
TEST_F(Packages, AFullDiskIsNamedAsTheCauseAndLeavesNothing)
{
    // The disk holds 1 << 20 = 1048576 bytes, so the test depends on the package being larger than
    // that.
    diskfixtures::SmallDisk disk(1 << 20);
    if (!disk.ok())
        GTEST_SKIP() << "needs a small disk of its own (mounting takes root)";
    addRow(QStringLiteral("one"), picture(QStringLiteral("one.png"), {16, 16}, Qt::red, "PNG"));
    answerFileDialogs({disk.path() + QStringLiteral("/full.scr")});
    clearLastError();
    quint8 type = kPackageScreensaver;
    MkSaver(type, workspace());
    EXPECT_EQ(seenDialogs, QStringList{QStringLiteral("frmErrorReport")});
    // Either wording is accepted: the system's own text for ENOSPC in the current locale, or the
    // fixed sentence.
    EXPECT_TRUE(fncLastError().SystemError.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))) ||
                fncLastError().SystemError.contains(QStringLiteral("The disk is full.")))
        << qPrintable(fncLastError().SystemError);
    EXPECT_FALSE(fncLastError().SystemError.contains(QStringLiteral("Unknown error")))
        << qPrintable(fncLastError().SystemError);
    EXPECT_EQ(filesIn(disk.path()), QStringList());
}

// A package that fails before its first picture (here at the end of an
// empty one) is reported under its own job, not the command before it.
TEST_F(Packages, AFailureBeforeAnyPictureIsReportedUnderThePackagesJob)
{
    // This stands for the text an earlier command left in the global. If the package job did not
    // set its own text before it can fail, the report would name the wrong job.
    TrappingString = QStringLiteral("Adding selected files to basket!");
    answerFileDialogs({out + QStringLiteral("/empty.scr")});
    clearLastError();
    // No row was added, so no picture is committed first and the forced failure hits the package
    // itself.
    imageoutput::failNextCommitForTest();
    quint8 type = kPackageScreensaver;
    MkSaver(type, workspace());
    EXPECT_EQ(seenDialogs, QStringList{QStringLiteral("frmErrorReport")});
    EXPECT_EQ(fncLastError().TrappingString, QStringLiteral("Loading Template..."));
    EXPECT_EQ(filesIn(out), QStringList());
}

// Each greeting carries its style's player and the options record as the
// dialog left it: fields of other styles keep the last greeting's values.
TEST_F(Packages, GreetingOptionsBytesForEachStyle)
{
    const QString photo = picture(QStringLiteral("photo.jpg"), {80, 60}, QColor(90, 140, 200), "JPEG");
    // The greeting is made from the previewed picture, so the test sets both the shown image and
    // its path by hand.
    w->previewPane()->ibMain->OpenImageFile(photo);
    w->previewPane()->PreviewedFilePath = photo;

    // One greeting: the row to pick in the style list, the player expected in the package, what is
    // entered in the dialog, and the option bytes that must result. The steps build on each other
    // because the options record is kept from one greeting to the next.
    struct Step {
        int style;
        const char* player;
        std::function<void(frmExecutable*)> set;
        QByteArray options;
    };
    const auto le32 = [](quint32 v) {
        return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF) + char((v >> 16) & 0xFF) + char(v >> 24);
    };
    // This is the start of the record: the length 6, the six letters and the text colour, 12 bytes
    // in all. The fields after it take 22 bytes, so with no clock set they are 22 zeros.
    const QByteArray raining = QByteArray("\x06\x00", 2) + "Happy!" + le32(0x0000FF);
    // The first two bytes are ClockType 0 and ShowDate 1. After them come the colours of the date,
    // digital clock, hour, minute and second hands, 2 + 5 * 4 = 22 bytes.
    const QByteArray clock =
        QByteArray("\x00\x01", 2) + le32(0x00AA00) + le32(0x010101) + le32(0x0000FF) + le32(0x00FF00) + le32(0xFF0000);
    // The order matters. The clock step expects the text of the step before it, and the last step
    // changes nothing yet expects both the text and the clock fields.
    const Step steps[] = {
        {0, "simple", [](frmExecutable*) {}, QByteArray(28, '\0')},
        {2, "fallingtext",
         [](frmExecutable* d) {
             d->txtRaining->setText(QStringLiteral("Happy!"));
             subSetButtonBackColor(d->cmdRollingTextColor, 0x0000FF);
         },
         raining + QByteArray(22, '\0')},
        {3, "clock",
         [](frmExecutable* d) {
             d->optClock[0]->click();
             d->chkDate->setChecked(true);
             subSetButtonBackColor(d->cmdDateColor, 0x00AA00);
             subSetButtonBackColor(d->cmdDigitalClockColor, 0x010101);
             subSetButtonBackColor(d->cmdHour, 0x0000FF);
             subSetButtonBackColor(d->cmdMinute, 0x00FF00);
             subSetButtonBackColor(d->cmdSecond, 0xFF0000);
             // The text is typed while the clock style is selected, yet the expected bytes still
             // hold Happy!. Only the text style may store this field.
             d->txtRaining->setText(QStringLiteral("not stored by the clock"));
         },
         raining + clock},
        {1, "watery", [](frmExecutable*) {}, raining + clock},
    };
    int n = 0;
    for (const Step& s : steps) {
        const QString target = out + QStringLiteral("/greeting") + QString::number(++n);
        // One handler serves both dialogs of the command, first the greeting's own and then the
        // file dialog. It refers to this round's target and step, so it is installed anew in each
        // round.
        fakeUi().onDialog = [&](QDialog* d) {
            if (auto* g = qobject_cast<frmExecutable*>(d)) {
                // The style is selected first, then the fields are filled in, and only then is
                // Create clicked. The dialog's own result is returned, so a refusal by the dialog
                // would reach the command.
                styleList(*g)->setCurrentRow(s.style);
                s.set(g);
                g->cmdCreate->click();
                return g->result();
            }
            auto* fd = qobject_cast<QFileDialog*>(d);
            // ASSERT cannot be used in a lambda that returns a value, so the failure is recorded
            // here and the null pointer is handled by the return below.
            EXPECT_NE(fd, nullptr);
            if (!fd)
                return int(QDialog::Rejected);
            EXPECT_EQ(fd->windowTitle(), QStringLiteral("Save IMAGE as Effect Executable"));
            fd->selectFile(target);
            return int(QDialog::Accepted);
        };
        // Triggering the menu action runs the whole command before it returns, so the file can be
        // read on the next line. The target was given without an extension, and .exe must have
        // been added.
        w->previewPane()->mnuSavePreviewAs[1]->trigger();
        const testpkg::Package p = testpkg::parse(testpkg::readFile(target + QStringLiteral(".exe")));
        const QByteArray player = playerBytes(s.player);
        EXPECT_EQ(p.bytes.left(player.size()), player) << s.player;
        ASSERT_EQ(p.pictures.size(), 1u) << s.player;
        EXPECT_EQ(p.pictures[0].name, "Single");
        EXPECT_EQ(testpkg::decode(p.picture(0)).size(), QSize(80, 60));
        EXPECT_EQ(p.options(), s.options) << s.player;
        // The style used last is kept in the settings as well as deciding which player goes in.
        EXPECT_EQ(SettingsRecord.GreetingOptions.Style, s.style);
    }
    // The files are numbered from 1, so the third is the clock greeting. Its player also reports
    // the text that an earlier style had stored.
    const QJsonObject d = dump(out + QStringLiteral("/greeting3.exe"));
    EXPECT_EQ(d[QStringLiteral("kind")].toString(), QStringLiteral("CLOCK"));
    EXPECT_EQ(d[QStringLiteral("options")].toObject()[QStringLiteral("RollingText")].toString(),
              QStringLiteral("Happy!"));
    EXPECT_EQ(d[QStringLiteral("options")].toObject()[QStringLiteral("HourColor")].toInt(), 0x0000FF);
    EXPECT_EQ(d[QStringLiteral("pictures")].toArray()[0].toObject()[QStringLiteral("width")].toInt(), 80);
}

TEST_F(Packages, GreetingRefusalsWriteNothing)
{
    const QString photo = picture(QStringLiteral("photo.png"), {20, 20}, Qt::red, "PNG");
    const QString target = out + QStringLiteral("/g.exe");

    // A text past its 16-bit length field.
    EffectsOptions.RollingText = QString(70000, QLatin1Char('x'));
    // 70000 characters do not fit the 16-bit length, whose limit is 65535. The user is told so in
    // a message box that names the limit, and no file is made.
    subMakeEffectExe(kGreetingRainingText, target, photo, true, workspace());
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("65535")));
    // The long text would stop the calls below as well, so the record is emptied before they are
    // made.
    EffectsOptions = {};

    // A picture that cannot be read: reported, nothing written.
    subMakeEffectExe(kGreetingSimple, target, src + QStringLiteral("/none.png"), true, workspace());
    EXPECT_FALSE(QFileInfo::exists(target));
    // The list covers the whole test so far. One entry means that the unreadable picture gave a
    // report and the overlong text did not.
    EXPECT_EQ(fakeUi().dialogs, QStringList{QStringLiteral("frmErrorReport")});

    // No to the replace question leaves the old file; Yes replaces it.
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    // The answers are used in order: the No goes to the first call below and the Yes to the
    // second.
    fakeUi().answers = {vbNo, vbYes};
    subMakeEffectExe(kGreetingSimple, target, photo, true, workspace());
    EXPECT_EQ(testpkg::readFile(target), QByteArray("old"));
    EXPECT_TRUE(fakeUi().messages.back().prompt.endsWith(QStringLiteral("Would You Like To Replace It?")));
    subMakeEffectExe(kGreetingSimple, target, photo, true, workspace());
    EXPECT_EQ(testpkg::parse(testpkg::readFile(target)).pictures.size(), 1u);
    // The old file was created as a plain file without execute permission, so the replacement must
    // have set it.
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("g.exe")});
}

// Notes whether each message box and dialog came on the window thread, and
// hands it on to the test's fake.
class ThreadNotingUi : public UiService {
public:
    // Holds one entry for each message box or dialog, in the order they came, so its length also
    // tells how many there were.
    std::vector<bool> onWindowThread;
    int messageBox(QWidget* owner, const QString& prompt, int style, const QString& title) override
    {
        note();
        return fakeUi().messageBox(owner, prompt, style, title);
    }
    int execDialog(QDialog* dialog) override
    {
        note();
        return fakeUi().execDialog(dialog);
    }
    bool openUrl(const QUrl& url) override { return fakeUi().openUrl(url); }

private:
    // The window thread is the one the application object belongs to. Comparing it with the
    // current thread shows whether a call came straight from a worker.
    void note() { onWindowThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread()); }
};

// A task failing on a picture while a package is made on its worker is
// reported as it always was, on the window thread; the picture still goes in.
// The slideshow and the greeting (one picture, tasks always applied) alike.
TEST_F(Packages, ATaskFailingDuringTheJobIsReportedOnTheWindowThread)
{
    TaskRecord rotate;
    rotate.code = kTaskRotate;
    rotate.param(1) = QStringLiteral("False");
    // This value is no number, which makes the task fail when it runs and not when it is added to
    // the list.
    rotate.param(2) = QStringLiteral("abc");
    rotate.param(3) = QStringLiteral("0");
    w->editPane()->taskList->append(rotate);
    const QString red = picture(QStringLiteral("red.png"), {40, 20}, Qt::red, "PNG");
    addRow(QStringLiteral("red"), red);
    // The targets are passed in directly, so no file dialog is expected. The handler is installed
    // to note and reject the error report.
    answerFileDialogs({});
    for (const bool greeting : {false, true}) {
        SCOPED_TRACE(greeting ? "greeting" : "slideshow");
        seenDialogs.clear();
        ThreadNotingUi ui;
        // The service is a local of this loop round and must be replaced by the shared fake before
        // the round ends, or a dangling pointer would stay registered. For the same reason no
        // check between the two calls may return early.
        setUiService(&ui);
        clearLastError();
        const QString target = out + (greeting ? QStringLiteral("/g.exe") : QStringLiteral("/t.exe"));
        if (greeting)
            subMakeEffectExe(kGreetingSimple, target, red, true, workspace());
        else
            EXPECT_EQ(fncWriteSaverPackage(kPackageSlideshow, target, workspace(), 90, 1, nullptr).pictures, 1);
        setUiService(&fakeUi());
        EXPECT_EQ(testpkg::parse(testpkg::readFile(target)).pictures.size(), 1u);
        EXPECT_EQ(fncLastError().RoutineName, QStringLiteral("subProcessPages"));
        EXPECT_TRUE(fncLastError().SystemError.startsWith(QStringLiteral("13 ")))
            << qPrintable(fncLastError().SystemError);
        // The failing task gives exactly one report in each round, and the next line checks that
        // this one call came on the window thread.
        EXPECT_EQ(seenDialogs, QStringList{QStringLiteral("frmErrorReport")});
        EXPECT_EQ(ui.onWindowThread, std::vector<bool>{true});
    }
}

// The task list reaches package pictures on request, stopping after the
// selected task; greetings always get it.
TEST_F(Packages, TaskListIsAppliedWithItsStopRule)
{
    // Each task leaves its own mark. The negative turns red into cyan, and the resize to 50
    // percent turns 40 by 20 into 20 by 10, so colour and size together tell which tasks ran.
    TaskRecord negative;
    negative.code = kTaskNegative;
    TaskRecord half;
    half.code = kTaskResize;
    half.param(1) = QStringLiteral("False");
    half.param(2) = QStringLiteral("50");
    w->editPane()->taskList->append(negative);
    w->editPane()->taskList->append(half);
    const QString red = picture(QStringLiteral("red.png"), {40, 20}, Qt::red, "PNG");
    addRow(QStringLiteral("red"), red);
    const QColor cyan(0, 255, 255);

    // In the last case the first task is selected, so the negative is applied and the resize after
    // it is not: the picture is cyan but still 40 by 20.
    struct Case {
        const char* name;
        quint8 process;
        bool selectFirst;
        QSize size;
        QColor colour;
    } cases[] = {
        {"not asked", 0, false, {40, 20}, Qt::red},
        {"every task", 1, false, {20, 10}, cyan},
        {"up to the selected task", 1, true, {40, 20}, cyan},
    };
    int n = 0;
    for (const Case& c : cases) {
        SettingsRecord.ScreenSaverOptions.ProcessEditingList = c.process;
        // The selection would otherwise carry over from the case before and move the point where
        // the list stops.
        w->editPane()->lvEdit->clearSelection();
        if (c.selectFirst)
            w->editPane()->lvEdit->topLevelItem(0)->setSelected(true);
        const QString target = out + QStringLiteral("/t") + QString::number(++n) + QStringLiteral(".scr");
        answerFileDialogs({target});
        quint8 type = kPackageScreensaver;
        MkSaver(type, workspace());
        const testpkg::Package p = testpkg::parse(testpkg::readFile(target));
        ASSERT_EQ(p.pictures.size(), 1u) << c.name;
        const QImage img = testpkg::decode(p.picture(0));
        EXPECT_EQ(img.size(), c.size) << c.name;
        const QColor mid = img.pixelColor(img.width() / 2, img.height() / 2);
        // Red and cyan differ by 3 * 255 = 765, so the allowance of 30 for JPEG cannot confuse
        // them.
        EXPECT_LE(std::abs(mid.red() - c.colour.red()) + std::abs(mid.green() - c.colour.green()) +
                      std::abs(mid.blue() - c.colour.blue()),
                  30)
            << c.name;
    }

    // With no task selected there is no early stop, so the greeting gets the resize too and its
    // picture must come out 20 by 10.
    w->editPane()->lvEdit->clearSelection();
    const QString greeting = out + QStringLiteral("/g.exe");
    subMakeEffectExe(kGreetingSimple, greeting, red, true, workspace());
    const testpkg::Package g = testpkg::parse(testpkg::readFile(greeting));
    ASSERT_EQ(g.pictures.size(), 1u);
    EXPECT_EQ(testpkg::decode(g.picture(0)).size(), QSize(20, 10));
}

// ---- a package run killed part-way

// The killed half: a slideshow of the pictures it is given; every commit waits,
// so it is killed with its package and a picture half made.
TEST(PackageKilled, DISABLED_WritesUntilKilled)
{
    // This half runs only in the child process that the next test starts, which passes the folders
    // in through the environment. The path is set before the window is made, so the window works
    // in the folder it was given.
    setAppPath(qEnvironmentVariable("PACKAGE_TEST_APP"));
    const QString src = qEnvironmentVariable("PACKAGE_TEST_SRC");
    frmMain w;
    ASSERT_FALSE(w.refused());
    for (const QString& name : QDir(src).entryList(QDir::Files))
        w.basketPane()->addBasketRow(QImage(), name, src + QLatin1Char('/') + name, QString(), QString(), QString(),
                                     src + QLatin1Char('/') + name);
    // Commits are held only from here on, after the window and its rows are ready, so what waits
    // is the work of the package run.
    filereplace::holdCommitsForTest();
    fncWriteSaverPackage(kPackageSlideshow, qEnvironmentVariable("PACKAGE_TEST_OUT"), fncPackageWorkspace(&w), 90, 0,
                         nullptr);
}

TEST(PackageKilled, NothingOfItOutlivesTheNextStart)
{
    const QString app = AppPath() + QStringLiteral("/app"), src = AppPath() + QStringLiteral("/src"),
                  out = AppPath() + QStringLiteral("/out");
    for (const QString& d : {app, src, out})
        QDir().mkpath(d);
    // Several pictures in different colours give the child something to work on. The red value is
    // 80 * i, so 0, 80 and 160.
    for (int i = 0; i < 3; ++i) {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(QColor(80 * i, 100, 40));
        saveQt(img, src + QStringLiteral("/p%1.png").arg(i), "PNG");
    }
    const QString temp = app + QStringLiteral("/temp");
    // System adds entries such as broken links, so the checks for an empty folder overlook less
    // than a plain file list would.
    auto files = [](const QString& d) { return QDir(d).entryList(QDir::Files | QDir::Hidden | QDir::System); };
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PACKAGE_TEST_APP"), app);
    env.insert(QStringLiteral("PACKAGE_TEST_SRC"), src);
    env.insert(QStringLiteral("PACKAGE_TEST_OUT"), out + QStringLiteral("/show.exe"));
    // Sends the child's general temporary files to this test's own folder, where a killed run
    // cannot litter the shared one.
    env.insert(QStringLiteral("TMPDIR"), AppPath());
    child.setProcessEnvironment(env);
    // The child's error output is passed through, so a failed check in it can be seen in this
    // test's log.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is this same test program. The filter picks the one disabled test, and the second
    // option is needed because it would be skipped without it.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PackageKilled.DISABLED_WritesUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    // Killed once the package and the first picture are on their way.
    QElapsedTimer clock;
    clock.start();
    // The wait goes on until there is both a file in out and a JPEG in the temp folder. It also
    // ends when the child has stopped or after 60 seconds, so a broken child cannot hang the test.
    while ((files(out).isEmpty() || files(temp).filter(QStringLiteral(".jpg")).isEmpty()) &&
           child.state() == QProcess::Running && clock.elapsed() < 60000)
        QThread::msleep(5);
    QThread::msleep(50);
    // A child that ended by itself could have tidied up, and the test would prove nothing. SIGKILL
    // cannot be caught, so none of the child's own clean-up code runs.
    ASSERT_EQ(child.state(), QProcess::Running) << "the package run ended before it could be killed";
    ::kill(pid_t(child.processId()), SIGKILL);
    // Waits for the killed process to be gone, so the session below does not start while the child
    // still exists.
    child.waitForFinished();
    // Requires that the killed run really left a file behind, since an empty folder would let the
    // last checks pass for the wrong reason.
    ASSERT_FALSE(files(out).isEmpty()) << "nothing to clean up: the test shows nothing";

    // Starting a session on the dead run's temp folder stands for the next start of the program.
    // It has to clear the unfinished package in out as well, although that lies outside the temp
    // folder.
    filereplace::startWorkSession(temp);
    filereplace::endWorkSession();
    // The session has already ended at this point, so the two empty lists cover whatever it may
    // have put there itself as well as the leavings of the killed run.
    EXPECT_EQ(files(out), QStringList());
    EXPECT_EQ(files(temp), QStringList());
}
