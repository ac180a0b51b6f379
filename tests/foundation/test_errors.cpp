/*
 * Follows an error from the place that raises it to the record kept of it, the report dialog and
 * the address opened to send it. A typical test puts a callback into the fake UI's onDialog, then
 * raises an error through trapErrors or skipErrors, or hands one to subGlobalErrorHandler. The
 * callback runs while the report is up, so it has to be set first. What it copies out is compared
 * afterwards with fncLastError() and the fake UI's lists of dialogs, messages and addresses.
 */
#include "ClippedTexts.h"
#include "FakeUi.h"
#include "engine/ImageCore.h"
#include "engine/LazyLibraries.h"
#include "foundation/ErrorHandling.h"
#include "foundation/ErrorReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct Shown {
    QString heading, application, trapping, line, routine, systemError;
};

// Finds each label by its object name. A label that is not there yields a text such as "<missing
// lblRoutine>", so the comparison fails with the name in its message and no null pointer is
// followed.
Shown labelsOf(QDialog* d)
{
    auto text = [d](const char* name) {
        auto* l = d->findChild<QLabel*>(name);
        return l ? l->text() : QString("<missing %1>").arg(name);
    };
    // Filled by position, so this order has to match the order of the fields in Shown.
    return {text("lblHeading"),    text("lblApplication"), text("lblTrappingString"),
            text("lblLineNumber"), text("lblRoutine"),     text("lblSystemError")};
}

// Pins the connection probe to online, so sending does not depend on the network of the machine.
// Teardown puts an empty probe back, because a test may install one that refers to its own local
// variables, which are gone once it returns.
class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        subInitErrorHandling();
        setOnlineProbe([] { return true; });
    }
    void TearDown() override { setOnlineProbe({}); }
};

} // namespace

TEST_F(ErrorReportTest, TrappedErrorIsRecordedAndShownWithItsLineAndRoutine)
{
    std::vector<Shown> shown;
    fakeUi().onDialog = [&](QDialog* d) {
        shown.push_back(labelsOf(d));
        return int(QDialog::Rejected);
    };
    TrappingString = "Saving a ZeradUvir file";
    int raisedAt = 0;
    const bool result = trapErrors("FrmMain.subSetup", [&]() -> bool {
        raisedAt = __LINE__ + 1;
        RAISE_ERROR(76, "Path not found");
        return true;
    });
    EXPECT_FALSE(result) << "a trapped function returns its default result";
    ASSERT_EQ(fakeUi().dialogs, QStringList{"frmErrorReport"});
    EXPECT_EQ(fncLastError().RoutineName, "FrmMain.subSetup");
    EXPECT_EQ(fncLastError().LineNumber, raisedAt);
    EXPECT_EQ(fncLastError().SystemError, "76 - Path not found");
    EXPECT_EQ(fncLastError().TrappingString, "Saving a ZeradUvir file");
    EXPECT_EQ(fncLastError().AppVersion, "1.1.268");

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].heading, "zeraduvir has encountered a problem");
    EXPECT_EQ(shown[0].application, "Velora ZeradUvir Desktop Edition 1.1.268");
    EXPECT_EQ(shown[0].trapping, "Saving a ZeradUvir file");
    EXPECT_EQ(fncLastError().SourceFile, "test_errors.cpp");
    // File and line are joined by a colon when the place of the raise is known; the report of an
    // error handed over without a file shows the bare number.
    EXPECT_EQ(shown[0].line, QStringLiteral("test_errors.cpp:%1").arg(raisedAt));
    EXPECT_EQ(shown[0].routine, "FrmMain.subSetup");
    EXPECT_EQ(shown[0].systemError, "76 - Path not found");
}

// The routine that trapped an error lives in another file than the raise: the
// report names the raise's own file, and that file's line is the raise.
TEST_F(ErrorReportTest, AnErrorRaisedInTheEngineNamesTheEngineFileAndLine)
{
    QString sent;
    std::vector<Shown> shown;
    fakeUi().onDialog = [&](QDialog* d) {
        if (auto* report = qobject_cast<frmErrorReport*>(d)) {
            shown.push_back(labelsOf(d));
            d->show();
            QTest::mouseClick(d->findChild<QPushButton*>("cmdSend"), Qt::LeftButton);
            sent = report->sentQuery();
        }
        return int(QDialog::Rejected);
    };
    trapErrors("frmMain.subAddEntryToListView", [] {
        ImageCore box;
        box.OpenImageFile(QStringLiteral("/nonexistent/zeraduvir/none.jpg"));
    });
    const ErrorRecord& e = fncLastError();
    EXPECT_EQ(e.RoutineName, "frmMain.subAddEntryToListView");
    ASSERT_TRUE(e.SourceFile.startsWith("engine/")) << e.SourceFile.toStdString();

    // From the data folder, not __FILE__: a compiler cache may make that relative.
    const QString root = QDir(QStringLiteral(TEST_DATA_DIR)).absoluteFilePath("../..");
    // SourceFile is relative to src, so a value such as "engine/x.cpp" is looked up as
    // src/engine/x.cpp below the root, which is two levels above the test data.
    QFile source(root + "/src/" + e.SourceFile);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
    const QList<QByteArray> lines = source.readAll().split('\n');
    ASSERT_GT(e.LineNumber, 0);
    ASSERT_LE(e.LineNumber, lines.size());
    EXPECT_TRUE(lines[e.LineNumber - 1].contains("RAISE_ERROR")) << lines[e.LineNumber - 1].toStdString();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].line, e.SourceFile + ':' + QString::number(e.LineNumber));
    EXPECT_EQ(shown[0].routine, "frmMain.subAddEntryToListView");

    const QUrlQuery q{QUrl(sent)};
    EXPECT_EQ(q.queryItemValue("SourceFile", QUrl::FullyDecoded), e.SourceFile);
    EXPECT_EQ(q.queryItemValue("ErrorLineNumber", QUrl::FullyDecoded), QString::number(e.LineNumber));
}

// The report shows every detail whole: a path in the engine's file name, a
// long system error, in the font it asks for (rarely installed off Windows)
// and in a larger one.
TEST_F(ErrorReportTest, TheReportShowsEveryDetailWhole)
{
    // Kept to be put back after each case, because the font belongs to the whole application.
    const QFont standard = QApplication::font();
    struct Case {
        const char* name;
        int points;
        QString message;
    } cases[] = {
        {"a short error", 0, QStringLiteral("Path not found")},
        {"a path that runs over two lines", 0,
         QStringLiteral("Cannot read /home/someone/Pictures/2026/Holidays in the mountains/IMG_20260812_143210.jpg: "
                        "Too many open files")},
        {"a larger font", 12,
         QStringLiteral("Cannot read /home/someone/Pictures/2026/Holidays/IMG_20260812_143210.jpg: Too many open "
                        "files")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.points) {
            QFont larger = standard;
            larger.setPointSize(c.points);
            QApplication::setFont(larger);
        }
        // Filled in advance: if no report comes up, the callback never replaces it, and the test
        // fails with this text where an empty list would pass.
        QStringList clipped{QStringLiteral("(no report shown)")};
        QSize size;
        fakeUi().dialogs.clear();
        fakeUi().onDialog = [&](QDialog* d) {
            d->show();
            clipped = clippedTexts(d);
            size = d->size();
            return int(QDialog::Rejected);
        };
        TrappingString = QStringLiteral("Trying to read/view selected image file");
        trapErrors(QStringLiteral("FrmMain.fncReadFileFromTheSelectedFolderEntry"),
                   [&] { RAISE_ERROR(75, c.message); });
        QApplication::setFont(standard);
        EXPECT_EQ(clipped.join(QStringLiteral(", ")).toStdString(), "");
        EXPECT_EQ(size.width(), 375) << "as wide as it was drawn";
        // The width is fixed while the height may grow, which is how two-line paths and larger
        // fonts find room.
        EXPECT_GE(size.height(), 450);
    }
}

TEST_F(ErrorReportTest, OtherExceptionsReachTheSinkWithLineZero)
{
    // Exceptions without a number of their own are given one: 5 with the text of what() or
    // "Unknown error", and 7 for std::bad_alloc. As bad_alloc is itself a std::exception, it has
    // to be told apart before the general case.
    const struct {
        std::function<void()> raise;
        QString systemError;
    } cases[] = {
        {[] { throw std::runtime_error("disk gone"); }, "5 - disk gone"},
        {[] { throw std::bad_alloc(); }, "7 - Out of memory"},
        {[] { throw 42; }, "5 - Unknown error"},
    };
    for (const auto& c : cases) {
        trapErrors("modX.subY", c.raise);
        EXPECT_EQ(fncLastError().SystemError, c.systemError);
        EXPECT_EQ(fncLastError().LineNumber, 0);
        EXPECT_TRUE(fncLastError().SourceFile.isEmpty());
        EXPECT_EQ(fncLastError().RoutineName, "modX.subY");
    }
}

// A library that cannot be loaded is the user's to mend: the package to
// install is told plainly each time work needs it, never reported nor
// recorded; a failure handed over while its message is on screen (the box
// lets a preview of the next file run) does not stack a second one.
TEST_F(ErrorReportTest, AMissingPackageIsToldPlainlyOncePerFailureAndNeverReported)
{
    clearLastError();
    const QString exiv2 = lazylibraries::missingPackageText("libexiv2-27");
    const QString tiff = lazylibraries::missingPackageText("libtiff6");
    auto fail = [](const QString& text) {
        trapErrors("frmMain.subPreview", [&] { RAISE_ERROR(kErrPackageMissing, text); });
    };
    fakeUi().onMessage = [&](const RecordedMessage& shown) {
        // The size check limits this to the first message. Without it, the message from the second
        // fail(exiv2) below would raise the two errors again.
        if (shown.prompt == exiv2 && fakeUi().messages.size() == 1) {
            fail(exiv2); // the same, while it is on screen
            fail(tiff);  // another package's
        }
    };
    fail(exiv2);
    fail(exiv2); // a later failure is told again
    EXPECT_TRUE(fakeUi().dialogs.isEmpty()) << fakeUi().dialogs.join(',').toStdString();
    EXPECT_TRUE(fncLastError().SystemError.isEmpty());
    std::vector<QString> prompts;
    for (const RecordedMessage& m : fakeUi().messages) {
        prompts.push_back(m.prompt);
        EXPECT_EQ(m.style, vbExclamation | vbOKOnly);
    }
    // Four failures, three messages: the repeat of exiv2 during its own message is dropped, tiff
    // gets one of its own, and the last exiv2 comes after the first was closed, so it is told
    // again.
    EXPECT_EQ(prompts, (std::vector<QString>{exiv2, tiff, exiv2}));
    EXPECT_EQ(exiv2, "The package libexiv2-27 is missing: install it with apt install libexiv2-27");
}

TEST_F(ErrorReportTest, SentAddressCarriesExactlyWhatWasTyped)
{
    // An address is trimmed, and a blank one is replaced by a default sender. The description is
    // passed on untouched, including blanks at its ends and text that already looks encoded, such
    // as %41.
    const struct {
        QString email, expectedSender, description;
    } cases[] = {
        {"", "user@zeraduvir.example", ""},
        {"   ", "user@zeraduvir.example", "plain"},
        {"  me+x@host.org \t", "me+x@host.org", "  a & b = c?\nline 2 #frag %41 +plus "},
        {"ü@ß.de", "ü@ß.de", "Ünïcödé € 漢字\n"},
    };
    for (const auto& c : cases) {
        fakeUi().clear();
        QString sentQuery;
        fakeUi().onDialog = [&](QDialog* d) {
            d->show();
            d->findChild<QLineEdit*>("txtEmail")->setText(c.email);
            d->findChild<QPlainTextEdit*>("txtUserDescription")->setPlainText(c.description);
            QTest::mouseClick(d->findChild<QPushButton*>("cmdSend"), Qt::LeftButton);
            EXPECT_FALSE(d->isVisible());
            if (auto* report = qobject_cast<frmErrorReport*>(d))
                sentQuery = report->sentQuery();
            return d->result();
        };
        TrappingString = "Saving to multipage file '/tmp/a&b=c.tif'";
        subGlobalErrorHandler("Bad file name & number", 52, 30, "modSaveOpenImageList.fncSaveImageBasket");

        ASSERT_EQ(fakeUi().openedUrls.size(), 1u);
        const QUrl url = fakeUi().openedUrls[0];
        EXPECT_EQ(url.scheme(), "http");
        EXPECT_EQ(url.host(), "support.zeraduvir.example");
        EXPECT_EQ(url.path(), "/cgi-bin/cgiemail/support/submitBug.txt");
        EXPECT_TRUE(url.fragment().isEmpty());
        const QUrlQuery q(url);
        const auto items = q.queryItems(QUrl::FullyDecoded);
        // The order counts, as the items are compared by position. No SourceFile appears, because
        // the handler was called with a line but no file.
        const std::vector<std::pair<QString, QString>> expected = {
            {"ApplicationName", "Velora ZeradUvir Desktop Edition"},
            {"EmailFrom", c.expectedSender},
            {"ApplicationVersion", "1.1.268"},
            {"RoutineName", "modSaveOpenImageList.fncSaveImageBasket"},
            {"ErrorLineNumber", "30"},
            {"StringMessage", "Saving to multipage file '/tmp/a&b=c.tif'"},
            {"Error", "52 - Bad file name & number"},
            {"UserDescription", c.description},
        };
        ASSERT_EQ(items.size(), qsizetype(expected.size())) << url.toString().toStdString();
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(items[i].first, expected[i].first);
            EXPECT_EQ(items[i].second, expected[i].second) << expected[i].first.toStdString();
        }
        EXPECT_EQ(sentQuery, url.toString(QUrl::FullyEncoded));

        // Read as the server's form decoder reads it ("+" is a blank there), the
        // values are still exactly what was typed.
        const QString sent = url.toString(QUrl::FullyEncoded);
        // Splitting at every & works only because one inside a value is sent as %26; an unescaped
        // one would give more pairs than expected and fail the count below.
        const QStringList pairs = sent.mid(sent.indexOf(QLatin1Char('?')) + 1).split(QLatin1Char('&'));
        ASSERT_EQ(pairs.size(), qsizetype(expected.size())) << sent.toStdString();
        for (size_t i = 0; i < expected.size(); ++i) {
            const QString pair = pairs[qsizetype(i)];
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            ASSERT_GT(eq, 0) << pair.toStdString();
            QByteArray value = pair.mid(eq + 1).toLatin1();
            // Has to come before the percent decoding: a typed plus travels as %2B and turns into
            // a plus only afterwards, so "me+x" survives. The other way round it would become "me
            // x".
            value.replace('+', ' ');
            EXPECT_EQ(pair.left(eq), expected[i].first);
            EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(value)), expected[i].second)
                << expected[i].first.toStdString();
        }
        EXPECT_TRUE(fakeUi().messages.empty());
    }
}

TEST_F(ErrorReportTest, CancelSendsNothing)
{
    // A value the report would not give, so the empty text at the end proves the callback ran and
    // asked.
    QString sentQuery = "not asked";
    fakeUi().onDialog = [&](QDialog* d) {
        d->show();
        QTest::mouseClick(d->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
        if (auto* report = qobject_cast<frmErrorReport*>(d))
            sentQuery = report->sentQuery();
        return d->result();
    };
    subGlobalErrorHandler("x", 1, 10, "frmA.subB");
    EXPECT_TRUE(fakeUi().openedUrls.empty());
    EXPECT_TRUE(fakeUi().messages.empty());
    EXPECT_TRUE(sentQuery.isEmpty());
}

// Return can press a dialog's default button, which here would send or cancel the report before
// the description was written.
TEST_F(ErrorReportTest, EnterInTheEmailBoxKeepsTheReportOpen)
{
    bool stillOpen = false;
    fakeUi().onDialog = [&](QDialog* d) {
        d->show();
        auto* email = d->findChild<QLineEdit*>("txtEmail");
        email->setFocus();
        QTest::keyClicks(email, "me@host.org");
        QTest::keyClick(email, Qt::Key_Return);
        stillOpen = d->isVisible();
        return int(QDialog::Rejected);
    };
    subGlobalErrorHandler("x", 1, 10, "frmA.subB");
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(fakeUi().openedUrls.empty());
}

TEST_F(ErrorReportTest, OfflineOrNoBrowserTellsTheUserInsteadOfClaimingSuccess)
{
    // Offline stops before any address is opened, hence 0. With a connection the address is handed
    // over once and refused, hence 1.
    const struct {
        bool online, browserTakesIt;
        const char* message;
        size_t urlsOpened;
    } cases[] = {
        {false, true, "No active internet connection detected on your system!", 0},
        {true, false, "No web browser could be started to send the report.", 1},
    };
    for (const auto& c : cases) {
        fakeUi().clear();
        // Refers to c of this round, so it is replaced in each round and by the teardown after the
        // last.
        setOnlineProbe([&] { return c.online; });
        fakeUi().openUrlResult = c.browserTakesIt;
        EXPECT_FALSE(fncSubmitURL("http://support.zeraduvir.example/x?a=1", "thanks"));
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        EXPECT_EQ(fakeUi().messages[0].prompt, c.message);
        EXPECT_EQ(fakeUi().messages[0].style, vbCritical);
        EXPECT_EQ(fakeUi().messages[0].title, AppCaption);
        EXPECT_EQ(fakeUi().openedUrls.size(), c.urlsOpened);
    }
}

TEST_F(ErrorReportTest, AnErrorWhileTheReportIsOpenFollowsItAndDoesNotNest)
{
    std::vector<Shown> shown;
    // depth is raised on entry and lowered on exit, so a report opened inside another would bring
    // maxDepth to 2.
    int depth = 0, maxDepth = 0;
    fakeUi().onDialog = [&](QDialog* d) {
        maxDepth = std::max(maxDepth, ++depth);
        shown.push_back(labelsOf(d));
        // Only the first report raises another error; otherwise each report would cause the next
        // without end.
        if (shown.size() == 1) {
            TrappingString = "Second activity";
            // Returns without showing a dialog; the error waits until the first report is done,
            // and until then the record stays that of the first.
            subGlobalErrorHandler("second", 2, 20, "frmB.subSecond");
            // The first report still describes the first error.
            EXPECT_EQ(fncLastError().RoutineName, "frmA.subFirst");
        }
        --depth;
        return int(QDialog::Rejected);
    };
    TrappingString = "First activity";
    // Comes back only after both reports have been shown, the second from within this same call.
    subGlobalErrorHandler("first", 1, 10, "frmA.subFirst");

    EXPECT_EQ(maxDepth, 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].routine, "frmA.subFirst");
    EXPECT_EQ(shown[0].trapping, "First activity");
    EXPECT_EQ(shown[1].routine, "frmB.subSecond");
    EXPECT_EQ(shown[1].systemError, "2 - second");
    EXPECT_EQ(shown[1].trapping, "Second activity");
    EXPECT_EQ(shown[1].line, "20");

    // The sink is usable again afterwards.
    subGlobalErrorHandler("third", 3, 0, "frmC.subThird");
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(ErrorReportTest, SkippedStatementDropsOnlyTheErrorsItExpects)
{
    std::vector<Shown> shown;
    fakeUi().onDialog = [&](QDialog* d) {
        shown.push_back(labelsOf(d));
        return int(QDialog::Rejected);
    };
    int raisedAt = 0;
    // skipErrors drops a run-time error whose number is in its list. A number outside the list and
    // exceptions of another kind are still reported, so a real failure is not swallowed with the
    // expected ones.
    const struct {
        const char* name;
        std::function<void()> raise;
        QString systemError; // empty: nothing reported
    } cases[] = {
        {"expected number", [] { RAISE_ERROR(481, "No image"); }, ""},
        {"other expected number", [] { RAISE_ERROR(53, "File not found"); }, ""},
        {"unexpected number",
         [&] {
             raisedAt = __LINE__ + 1;
             RAISE_ERROR(75, "Path/File access error");
         },
         "75 - Path/File access error"},
        {"not a run-time error", [] { throw std::runtime_error("vector too long"); }, "5 - vector too long"},
        {"out of memory", [] { throw std::bad_alloc(); }, "7 - Out of memory"},
        {"nothing raised", [] {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        // Nothing escapes: the handler's next statement runs in every case.
        skipErrors("FrmMain.subShowItem", {481, 53}, c.raise);
        if (c.systemError.isEmpty()) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].systemError, c.systemError);
        EXPECT_EQ(shown[0].routine, "FrmMain.subShowItem");
        if (c.systemError.startsWith("75")) {
            EXPECT_EQ(fncLastError().SourceFile, "test_errors.cpp");
    EXPECT_EQ(shown[0].line, QStringLiteral("test_errors.cpp:%1").arg(raisedAt));
        }
    }
}

TEST(ErrorReportQueryText, KeysStayInTheirOrderAndReservedCharactersAreEncoded)
{
    // Reserved characters in a value are percent-encoded: & as %26, = as %3D and a line break as
    // %0A, so "a&b=c" stays one value and cannot start a pair of its own. A negative line number
    // keeps its sign.
    ErrorReportFields f;
    f.ApplicationName = "A B";
    f.EmailFrom = "e";
    f.ApplicationVersion = "1.1.268";
    f.RoutineName = "r";
    f.ErrorLineNumber = -3;
    f.StringMessage = "s";
    f.Error = "5 - x";
    f.UserDescription = "a&b=c\n";
    EXPECT_EQ(fncErrorReportQuery(f),
              "http://support.zeraduvir.example/cgi-bin/cgiemail/support/submitBug.txt?"
              "ApplicationName=A%20B&EmailFrom=e&ApplicationVersion=1.1.268&RoutineName=r&ErrorLineNumber=-3"
              "&StringMessage=s&Error=5%20-%20x&UserDescription=a%26b%3Dc%0A");
}
