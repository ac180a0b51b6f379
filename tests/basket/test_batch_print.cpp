// Batch printing of the basket. The print dialog is answered with a PDF file as
// the printer; the whole run is one job, so that file holds every page printed,
// read back with qpdf. The pages print on a worker while the window answers.
#include "../platform/test_image_fixtures.h"
#include "FakeUi.h"
#include "JobLatch.h"
#include "basket/BasketItem.h"
#include "editing/TaskList.h"
#include "editing/TaskRecord.h"
#include "engine/AppPaths.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

using namespace fixtures;

namespace {

// One printed page as qpdf reads it.
struct Printed {
    double width = 0, height = 0; // MediaBox, points
    long long imageW = 0, imageH = 0;
};

// Every page of a printed PDF; empty when there is no file.
std::vector<Printed> readPrinted(const QString& path)
{
    std::vector<Printed> pages;
    if (!QFile::exists(path))
        return pages;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        Printed p;
        const auto box = page.getObjectHandle().getKey("/MediaBox").getArrayAsRectangle();
        p.width = box.urx - box.llx;
        p.height = box.ury - box.lly;
        for (auto& [name, image] : page.getImages()) {
            p.imageW = image.getDict().getKey("/Width").getIntValue();
            p.imageH = image.getDict().getKey("/Height").getIntValue();
        }
        pages.push_back(p);
    }
    return pages;
}

std::vector<long long> imageWidths(const std::vector<Printed>& pages)
{
    std::vector<long long> widths;
    for (const Printed& p : pages)
        widths.push_back(p.imageW);
    return widths;
}

// Watches the progress windows of a run: what they said and whether the box
// was asked for the dialog at each later page. Optionally presses Cancel when
// the bar reaches cancelAt.
class RunWatcher : public QObject {
public:
    explicit RunWatcher(ImageBox* box) : box_(box) { qApp->installEventFilter(this); }
    ~RunWatcher() override { qApp->removeEventFilter(this); }

    int cancelAt = 0;
    int windowsShown = 0;
    int maximum = 0;
    int lastValue = 0;
    QStringList messages;
    // Whether the box was asked for the dialog when each later page printed.
    QList<bool> dialogAsked;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* status = qobject_cast<frmStatus*>(watched);
        if (status && event->type() == QEvent::Show && !watched_.contains(status)) {
            watched_ << status;
            ++windowsShown;
            connect(status->pbQueue, &QProgressBar::valueChanged, this, [this, status](int v) {
                // The worker hands the progress to the window thread.
                EXPECT_EQ(QThread::currentThread(), qApp->thread());
                if (v < 2)
                    return;
                maximum = status->pbQueue->maximum();
                lastValue = v;
                messages << status->lblMessage->text();
                dialogAsked << box_->ShowPrintDialog();
                if (v == cancelAt)
                    status->cmdCancel->click();
            });
        }
        return false;
    }

private:
    ImageBox* box_;
    QList<QObject*> watched_;
};

class BatchPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = AppPath() + QStringLiteral("/printed");
        pics = AppPath() + QStringLiteral("/pics");
        QDir().mkpath(dir);
        QDir().mkpath(pics);
        form = std::make_unique<frmMain>();
        form->resize(1024, 700);
        form->show();
        QApplication::processEvents();
        SettingsRecord.PrintOptions = DefaultSettings().PrintOptions;
        watcher = std::make_unique<RunWatcher>(form->previewPane()->ibMain);
    }
    void TearDown() override
    {
        watcher.reset();
        form.reset();
    }

    // A basket row whose page file is a PNG of the given size.
    void addPage(const QString& fileName, int w, int h, const QString& title = QString())
    {
        const QString page = pics + QLatin1Char('/') + fileName;
        saveQt(markedImage(w, h), page, "PNG");
        BasketItem item;
        item.FileName = title.isEmpty() ? fileName : title;
        item.PageFile = page;
        item.SourcePath = page;
        item.Resolution = QStringLiteral("%1 X %2").arg(w).arg(h);
        item.TypeText = QStringLiteral("PNG");
        form->basketPane()->addBasketRow(QImage(), item);
    }

    // Answers the print dialog with print.pdf as the printer; adjust may
    // change the dialog's other choices.
    void confirmDialog(std::function<void(QPrinter*)> adjust = {})
    {
        QFile::remove(printed());
        fakeUi().onDialog = [this, adjust](QDialog* d) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread()) << "a dialog off the window thread";
            auto* dialog = qobject_cast<QPrintDialog*>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            QPrinter* printer = dialog->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(printed());
            if (adjust)
                adjust(printer);
            return int(QDialog::Accepted);
        };
    }

    QString printed() const { return dir + QStringLiteral("/print.pdf"); }
    // A picture the user looks at in the preview when a run starts; printing leaves it there.
    QString previewOther()
    {
        const QString path = pics + QStringLiteral("/looked-at.png");
        saveQt(markedImage(17, 13), path, "PNG");
        form->previewPane()->fncReadFile(path, form->previewPane()->ibMain);
        EXPECT_EQ(form->previewPane()->PreviewedFilePath, path);
        return path;
    }
    bool previewStays(const QString& path) const
    {
        return form->previewPane()->PreviewedFilePath == path && form->previewPane()->ibMain->PixelWidth() == 17 &&
               form->previewPane()->ibMain->PixelHeight() == 13;
    }
    // Whether any command that starts a basket job is offered.
    bool basketCommandOffered() const
    {
        return form->basketPane()->cmdSaveAs->isEnabled() || form->basketPane()->cmdsaveAppend->isEnabled() ||
               form->basketPane()->cmdBatchPrint->isEnabled() || form->basketPane()->cmdPagesNew->isEnabled();
    }
    bool statusWindowLeft() const { return form->findChild<frmStatus*>() != nullptr; }

    QString dir, pics;
    std::unique_ptr<frmMain> form;
    std::unique_ptr<RunWatcher> watcher;
};

bool landscape(const Printed& p) { return p.width > p.height; }

TEST_F(BatchPrintTest, PrintsEveryPageInBasketOrderWithOneDialogAndKeepsItsChoices)
{
    // Rows not in name order, one of them renamed.
    addPage("c-wide.png", 120, 60);
    addPage("a-tall.png", 50, 100, QStringLiteral("My title"));
    addPage("b-square.png", 70, 70);
    confirmDialog([](QPrinter* printer) {
        printer->setPageSize(QPageSize(QPageSize::A5));
        printer->setCopyCount(2);
    });

    const QString shown = previewOther();
    ASSERT_TRUE(form->basketPane()->cmdBatchPrint->isEnabled());
    form->basketPane()->cmdBatchPrint->click();

    EXPECT_EQ(fakeUi().dialogs, QStringList{QStringLiteral("PrintDialog")});
    EXPECT_TRUE(fakeUi().messages.empty());
    struct Expected {
        long long w, h;
        bool landscape;
    };
    const Expected expected[] = {{120, 60, true}, {50, 100, false}, {70, 70, false}};
    const QSizeF a5 = QPageSize(QPageSize::A5).size(QPageSize::Point);
    // One document on the printer chosen in the dialog, the pages in row order.
    const std::vector<Printed> pages = readPrinted(printed());
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const Printed* p = &pages[size_t(i)];
        EXPECT_EQ(p->imageW, expected[i].w);
        EXPECT_EQ(p->imageH, expected[i].h);
        EXPECT_EQ(landscape(*p), expected[i].landscape);
        // The paper chosen in the dialog holds for every page of the run.
        EXPECT_NEAR(std::min(p->width, p->height), a5.width(), 1.0);
        EXPECT_NEAR(std::max(p->width, p->height), a5.height(), 1.0);
    }
    EXPECT_EQ(watcher->windowsShown, 1);
    EXPECT_EQ(watcher->messages,
              (QStringList{QStringLiteral("Printing.. My title"), QStringLiteral("Printing.. b-square.png")}));
    EXPECT_EQ(watcher->dialogAsked, (QList<bool>{false, false}));
    EXPECT_EQ(watcher->maximum, 3);
    EXPECT_EQ(watcher->lastValue, 3);
    EXPECT_FALSE(statusWindowLeft());
    // The preview stays on what the user looked at.
    EXPECT_TRUE(previewStays(shown)) << form->previewPane()->PreviewedFilePath.toStdString();
    // The dialog's choices are kept for the next run.
    EXPECT_EQ(SettingsRecord.PrintOptions.PrintLongOptionC, qint32(QPageSize::A5) + 1);
    EXPECT_EQ(SettingsRecord.PrintOptions.PrintLongOptionB, 2);
    EXPECT_EQ(SettingsRecord.PrintOptions.PrintLongOptionA, -1);
}

TEST_F(BatchPrintTest, StoredOrientationAndPaperHoldForEveryPage)
{
    struct Case {
        qint32 orientation;
        QPageSize::PageSizeId paper;
        bool wideLandscape, tallLandscape;
    };
    const Case cases[] = {
        {-1, QPageSize::A4, true, false},
        {0, QPageSize::Letter, false, false},
        {1, QPageSize::A4, true, true},
    };
    addPage("wide.png", 90, 40);
    addPage("tall.png", 40, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        SettingsRecord.PrintOptions.PrintLongOptionA = c.orientation;
        SettingsRecord.PrintOptions.PrintLongOptionC = qint32(c.paper) + 1;
        confirmDialog();
        form->basketPane()->cmdBatchPrint_Click();
        const QSizeF paper = QPageSize(c.paper).size(QPageSize::Point);
        const bool expectLandscape[] = {c.wideLandscape, c.tallLandscape};
        const std::vector<Printed> pages = readPrinted(printed());
        ASSERT_EQ(pages.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const Printed* p = &pages[size_t(i)];
            EXPECT_EQ(p->imageW, i == 0 ? 90 : 40);
            EXPECT_EQ(landscape(*p), expectLandscape[i]);
            EXPECT_NEAR(std::min(p->width, p->height), paper.width(), 1.0);
            EXPECT_NEAR(std::max(p->width, p->height), paper.height(), 1.0);
        }
        EXPECT_EQ(SettingsRecord.PrintOptions.PrintLongOptionA, c.orientation);
    }
}

TEST_F(BatchPrintTest, OneRowGoesThroughTheDialogWithoutProgressWindow)
{
    addPage("only.png", 30, 20);
    confirmDialog([](QPrinter* printer) { printer->setColorMode(QPrinter::GrayScale); });
    form->basketPane()->cmdBatchPrint_Click();
    EXPECT_EQ(fakeUi().dialogs, QStringList{QStringLiteral("PrintDialog")});
    EXPECT_EQ(imageWidths(readPrinted(printed())), std::vector<long long>{30});
    EXPECT_EQ(watcher->windowsShown, 0);
    EXPECT_EQ(SettingsRecord.PrintOptions.PrintByteOptionB, 1);
}

TEST_F(BatchPrintTest, CancelledDialogPrintsNothingMore)
{
    addPage("one.png", 30, 20);
    addPage("two.png", 20, 30);
    SettingsRecord.PrintOptions.PrintLongOptionB = 3;
    fakeUi().onDialog = [](QDialog*) { return int(QDialog::Rejected); };
    const QString shown = previewOther();
    form->basketPane()->cmdBatchPrint_Click();
    EXPECT_EQ(fakeUi().dialogs, QStringList{QStringLiteral("PrintDialog")});
    EXPECT_FALSE(QFile::exists(printed()));
    EXPECT_EQ(watcher->windowsShown, 0);
    EXPECT_TRUE(fakeUi().messages.empty());
    EXPECT_EQ(SettingsRecord.PrintOptions.PrintLongOptionB, 3);
    EXPECT_TRUE(previewStays(shown)) << form->previewPane()->PreviewedFilePath.toStdString();
}

TEST_F(BatchPrintTest, CancelStopsBeforeTheNextPage)
{
    for (int cancelAt : {2, 4}) {
        SCOPED_TRACE(cancelAt);
        form->basketPane()->cmdPagesNew_Click();
        for (int i = 1; i <= 5; ++i)
            addPage(QStringLiteral("p%1.png").arg(i), 10 * i, 20);
        watcher->cancelAt = cancelAt;
        confirmDialog([](QPrinter* printer) { printer->setCopyCount(4); });
        const QString shown = previewOther();
        form->basketPane()->cmdBatchPrint_Click();
        std::vector<long long> expected;
        for (int i = 1; i <= cancelAt; ++i)
            expected.push_back(10 * i);
        EXPECT_EQ(imageWidths(readPrinted(printed())), expected);
        EXPECT_FALSE(CancelRequested);
        EXPECT_FALSE(statusWindowLeft());
        EXPECT_EQ(SettingsRecord.PrintOptions.PrintLongOptionB, 4);
        EXPECT_TRUE(previewStays(shown)) << form->previewPane()->PreviewedFilePath.toStdString();
    }
}

TEST_F(BatchPrintTest, UnreadablePagesAreSkippedAndNamed)
{
    struct Case {
        const char* name;
        int badRow; // 0-based
    };
    for (const Case c : {Case{"gone.png", 1}, Case{"garbage.tif", 1}, Case{"gone.png", 0}}) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(c.name)).arg(c.badRow).toStdString());
        form->basketPane()->cmdPagesNew_Click();
        fakeUi().clear();
        const QString bad = QString::fromLatin1(c.name);
        for (int i = 0; i < 3; ++i) {
            if (i == c.badRow)
                addPage(bad, 33, 33);
            else
                addPage(QStringLiteral("good%1.png").arg(i), 40 + i, 30);
        }
        if (bad.endsWith(QLatin1String(".png")))
            QFile::remove(pics + QLatin1Char('/') + bad);
        else
            writeBytes(pics + QLatin1Char('/') + bad, QByteArray("II*\0garbage", 11));
        confirmDialog();
        form->basketPane()->cmdBatchPrint_Click();

        // The dialog goes with the first page that can be printed.
        EXPECT_EQ(fakeUi().dialogs.count(QStringLiteral("PrintDialog")), 1);
        std::vector<long long> expected;
        for (int i = 0; i < 3; ++i)
            if (i != c.badRow)
                expected.push_back(40 + i);
        EXPECT_EQ(imageWidths(readPrinted(printed())), expected);
        ASSERT_FALSE(fakeUi().messages.empty());
        const RecordedMessage& m = fakeUi().messages.back();
        EXPECT_TRUE(m.prompt.contains(QStringLiteral("not printed"))) << m.prompt.toStdString();
        EXPECT_TRUE(m.prompt.endsWith(bad)) << m.prompt.toStdString();
        EXPECT_FALSE(statusWindowLeft());
    }
}

TEST_F(BatchPrintTest, EmptyBasketDoesNothing)
{
    SettingsRecord.PrintOptions.PrintLongOptionA = 1;
    SettingsRecord.PrintOptions.PrintRealOptionC = 50.0;
    const PrintOptionsType before = SettingsRecord.PrintOptions;
    form->previewPane()->ibMain->setPrintLongOptionB(7); // what the engine holds must not reach the record
    confirmDialog();
    form->basketPane()->cmdBatchPrint_Click();
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
    EXPECT_TRUE(fakeUi().messages.empty());
    EXPECT_EQ(SettingsRecord.PrintOptions, before);
    EXPECT_EQ(watcher->windowsShown, 0);
}

TEST_F(BatchPrintTest, ByteSettingOutOfRangeIsReportedAndStoresNothing)
{
    addPage("one.png", 30, 20);
    addPage("two.png", 20, 30);
    SettingsRecord.PrintOptions.PrintRealOptionA = 5.0;
    const PrintOptionsType before = SettingsRecord.PrintOptions;
    confirmDialog([this](QPrinter* printer) {
        printer->setCopyCount(3);
        form->previewPane()->ibMain->setPrintByteOptionA(300);
    });
    form->basketPane()->cmdBatchPrint_Click();
    EXPECT_EQ(fncLastError().RoutineName, QStringLiteral("FrmMain.cmdBatchPrint_Click"));
    EXPECT_TRUE(fakeUi().dialogs.contains(QStringLiteral("frmErrorReport")));
    EXPECT_EQ(SettingsRecord.PrintOptions, before);
    EXPECT_FALSE(statusWindowLeft());
    // The pages printed before the error still come out.
    EXPECT_EQ(imageWidths(readPrinted(printed())), (std::vector<long long>{30, 20}));
}

// The pages are loaded and painted on the job's own thread: held at its
// start, the window thread still delivers events, nothing is printed yet, and
// the commands that start another basket job are refused until the run ends.
TEST_F(BatchPrintTest, TheWindowAnswersWhileABasketPrintIsHeldAndRefusesASecondJob)
{
    constexpr int kPages = 6;
    for (int i = 0; i < kPages; ++i)
        addPage(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), 1200 + i, 900);
    form->previewPane()->ibMain->setPrintToPdfForTest(printed());
    bool offered = true, printedWhileHeld = true;
    JobLatch latch([&] {
        offered = basketCommandOffered();
        printedWhileHeld = QFileInfo::exists(printed());
    });
    form->basketPane()->cmdBatchPrint_Click();
    EXPECT_TRUE(latch.heldOffWindowThread()) << "the pages were printed on the window thread";
    EXPECT_TRUE(latch.windowAnsweredWhileHeld()) << "the window thread delivered nothing while the run was held";
    EXPECT_FALSE(offered) << "a second basket job could be started during the run";
    EXPECT_FALSE(printedWhileHeld) << "a page was printed before the job's thread started";
    // Offered again after it.
    EXPECT_TRUE(form->basketPane()->cmdSaveAs->isEnabled() && form->basketPane()->cmdsaveAppend->isEnabled() &&
                form->basketPane()->cmdBatchPrint->isEnabled() && form->basketPane()->cmdPagesNew->isEnabled());
    std::vector<long long> expected;
    for (int i = 0; i < kPages; ++i)
        expected.push_back(1200 + i);
    EXPECT_EQ(imageWidths(readPrinted(printed())), expected);
    EXPECT_EQ(watcher->lastValue, kPages);
    EXPECT_TRUE(fakeUi().messages.empty());
}

// Cancel clicked while the worker prints, not in step with any page: the run
// stops between pages, and the document holds the pages printed so far, in
// row order, as many as the progress window counted.
TEST_F(BatchPrintTest, CancelWhilePagesPrintKeepsThePagesPrintedSoFar)
{
    constexpr int kPages = 60;
    for (int i = 0; i < kPages; ++i)
        addPage(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), 300 + i, 200);
    form->previewPane()->ibMain->setPrintToPdfForTest(printed());
    int countedAtCancel = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* status = form->findChild<frmStatus*>();
        if (countedAtCancel == 0 && status && status->pbQueue->value() >= 3) {
            countedAtCancel = status->pbQueue->value();
            status->cmdCancel->click();
        }
    });
    timer.start();
    form->basketPane()->cmdBatchPrint_Click();
    timer.stop();
    ASSERT_GT(countedAtCancel, 0) << "the run ended before Cancel was clicked";
    const std::vector<long long> widths = imageWidths(readPrinted(printed()));
    ASSERT_GE(widths.size(), size_t(countedAtCancel));
    EXPECT_LT(widths.size(), size_t(kPages));
    EXPECT_EQ(widths.size(), size_t(watcher->lastValue));
    for (size_t i = 0; i < widths.size(); ++i)
        EXPECT_EQ(widths[i], 300 + qint64(i)) << "page " << i + 1;
    EXPECT_FALSE(CancelRequested);
    EXPECT_FALSE(statusWindowLeft());
}

// The pages print as the preview shows them: with the task list applied
// while the preview shows pages optimized, as loaded otherwise. A task that
// fails leaves its page as far as it got and is told once after the run.
TEST_F(BatchPrintTest, OptimizedPreviewPrintsThePagesWithTheirTasks)
{
    addPage("wide.png", 60, 20);
    addPage("tall.png", 20, 50);
    form->previewPane()->ibMain->setPrintToPdfForTest(printed());
    struct Case {
        int previewType; // 0 original, 1 optimized
        const char* angle;
        std::vector<std::pair<long long, long long>> sizes;
        bool told;
    };
    const Case cases[] = {
        {0, "90", {{60, 20}, {20, 50}}, false},
        {1, "90", {{20, 60}, {50, 20}}, false},
        {1, "abc", {{60, 20}, {20, 50}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.previewType).arg(QLatin1String(c.angle)).toStdString());
        TaskRecord rotate;
        rotate.code = kTaskRotate;
        rotate.TaskIconKey = fncTaskIconKey(kTaskRotate);
        rotate.param(1) = QStringLiteral("False");
        rotate.param(2) = QLatin1String(c.angle);
        rotate.param(3) = QStringLiteral("0");
        form->editPane()->taskList->replace({rotate});
        form->previewPane()->mnuPreviewType_Click(c.previewType);
        fakeUi().clear();
        QFile::remove(printed());
        form->basketPane()->cmdBatchPrint_Click();
        std::vector<std::pair<long long, long long>> sizes;
        for (const Printed& p : readPrinted(printed()))
            sizes.emplace_back(p.imageW, p.imageH);
        EXPECT_EQ(sizes, c.sizes);
        if (!c.told) {
            EXPECT_TRUE(fakeUi().messages.empty());
            continue;
        }
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        const QString summary = fakeUi().messages[0].prompt;
        EXPECT_TRUE(summary.contains(QStringLiteral("\r\nwide.png: task 1 \"Rotate\" - ")) &&
                    summary.contains(QStringLiteral("\r\ntall.png: task 1 \"Rotate\" - ")))
            << qPrintable(summary);
    }
}

} // namespace
