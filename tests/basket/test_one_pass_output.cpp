// Basket output as one job: pages inserted into an existing document in one
// pass (a failure at any step leaves the document as it was), and Cancel in
// a long job stopping at the page it was pressed on. Results are read back
// with libtiff and qpdf.
#include "../platform/test_image_fixtures.h"
#include "FakeUi.h"
#include "Readers.h"
#include "basket/BasketList.h"
#include "basket/MultiPageWriter.h"
#include "basket_fixtures.h"
#include "editing/TaskList.h"
#include "engine/AppPaths.h"
#include "engine/ImageOutput.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

using namespace fixtures;

namespace {

QString folder()
{
    const QString dir = AppPath() + QStringLiteral("/onepass");
    QDir().mkpath(dir);
    return dir;
}

// The width of every page's image, in page order, as libtiff or qpdf reads it.
std::vector<long long> pageWidths(const QString& path)
{
    std::vector<long long> widths;
    if (!path.endsWith(QLatin1String(".pdf"))) {
        for (const readers::TiffPage& p : readers::tiffPages(path))
            widths.push_back(p.w);
        return widths;
    }
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
            for (auto& [name, image] : page.getImages())
                widths.push_back(image.getDict().getKey("/Width").getIntValue());
    } catch (const std::exception&) {
        widths.clear();
    }
    return widths;
}

// Work files of any writer, beside the target or in the work folder.
QStringList workFiles()
{
    QStringList found;
    for (const QString& dir : {folder(), AppTempFolder()})
        for (const QString& name : QDir(dir).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden))
            found << name;
    return found;
}

// A page of its own width: PNG pages are decoded, JPEG pages may go into a PDF as they are.
QString page(int width, const char* format)
{
    QImage img(width, 24, QImage::Format_RGB32);
    img.fill(qRgb(width * 3 % 256, 90, 160));
    const QString path = folder() + QStringLiteral("/page%1.").arg(width) + QString::fromLatin1(format).toLower();
    saveQt(img, path, format);
    return path;
}

void addRow(frmMain* w, const QString& file)
{
    w->basketPane()->addBasketRow(QImage(), QFileInfo(file).completeBaseName(), file, QString(), QString(), QString(),
                                  file);
}

class OnePassOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = std::make_unique<frmMain>();
        ASSERT_FALSE(w->refused());
        SettingsRecord.MultiPageOptions = MultiPageOptionsType();
    }
    void TearDown() override
    {
        imageoutput::failInsertionStepForTest(0);
        w->close();
    }
    // A two-page document of widths 11 and 12 at path, made by another box.
    static void makeDocument(const QString& path) { writeDocument(path, {11, 12}, 9); }
    std::unique_ptr<frmMain> w;
};

struct InsertCase {
    const char* file;
    quint8 appendMode;
    std::vector<long long> expected;
};

class FailingInsertion : public OnePassOutput, public ::testing::WithParamInterface<InsertCase> {};

// Every step of the insertion fails in turn (opening the work copy, each
// page, the relink or write, the commit): each time the document is byte for
// byte what it was and no work file stays. Then the run that nothing stops
// puts the pages where they belong.
TEST_P(FailingInsertion, LeavesTheDocumentAsItWasAtEveryStep)
{
    const InsertCase c = GetParam();
    const QString path = folder() + QLatin1Char('/') + QLatin1String(c.file);
    makeDocument(path);
    const QByteArray before = readBytes(path);
    ASSERT_FALSE(before.isEmpty());
    addRow(w.get(), page(31, "PNG"));
    addRow(w.get(), page(37, "JPEG"));
    addRow(w.get(), page(47, "PNG"));

    int failed = 0;
    bool done = false;
    for (int step = 1; step <= 20 && !done; ++step) {
        SCOPED_TRACE("failing step " + std::to_string(step));
        fakeUi().clear();
        imageoutput::failInsertionStepForTest(step);
        QProgressBar progress;
        done = fncAppendToMultiPageFile(w->basketPane()->basket->rows(), w->editPane()->taskList->records(), &progress,
                                        path, 0, c.appendMode, 0, -1, 0);
        imageoutput::failInsertionStepForTest(0);
        if (done)
            break;
        ++failed;
        EXPECT_EQ(readBytes(path), before);
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(progress.isVisible());
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        // The format text, then the file and the engine's reason.
        const QString told = fakeUi().messages[0].prompt;
        EXPECT_TRUE(
            told.startsWith(fncAppendFailedMessage() + QStringLiteral("\r\n\r\n'") + path + QStringLiteral("': ")))
            << told.toStdString();
    }
    ASSERT_TRUE(done);
    // Opening, the three pages and the end were each made to fail.
    EXPECT_GT(failed, 4);
    EXPECT_EQ(pageWidths(path), c.expected);
    if (path.endsWith(QLatin1String(".pdf"))) {
        EXPECT_EQ(readers::qpdfCheck(path), QString());
    }
    EXPECT_TRUE(workFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Basket, FailingInsertion,
                         ::testing::Values(InsertCase{"front.tif", 0, {31, 37, 47, 11, 12}},
                                           InsertCase{"back.tif", 1, {11, 12, 31, 37, 47}},
                                           InsertCase{"front.pdf", 0, {31, 37, 47, 11, 12}},
                                           InsertCase{"back.pdf", 1, {11, 12, 31, 37, 47}}));

// Cancel pressed while page 120 of 200 is done: the job takes no further
// page, and the pages done are in row order.
struct CancelCase {
    const char* file;
    bool append;
};

class CancelInLongJob : public OnePassOutput, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelInLongJob, EndsAtThePageItWasPressedOn)
{
    const CancelCase c = GetParam();
    const QString path = folder() + QLatin1Char('/') + QLatin1String(c.file);
    if (c.append)
        makeDocument(path);
    // Widths that change from row to row: pages read ahead still come out in row order.
    std::vector<QString> files;
    for (int width = 10; width < 60; ++width)
        files.push_back(page(width, "PNG"));
    std::vector<long long> expected;
    for (int i = 0; i < 200; ++i) {
        addRow(w.get(), files[size_t(i * 7 % 50)]);
        if (i < 120)
            expected.push_back(10 + i * 7 % 50);
    }
    frmStatus status(w.get());
    int highest = 0;
    QObject::connect(status.pbQueue, &QProgressBar::valueChanged, &status, [&](int v) {
        highest = std::max(highest, v);
        if (v == 120)
            status.cmdCancel->click();
    });
    const bool tiff = !path.endsWith(QLatin1String(".pdf"));
    const bool ok = c.append
                        ? fncAppendToMultiPageFile(w->basketPane()->basket->rows(), w->editPane()->taskList->records(),
                                                   status.pbQueue, path, 0, 1, 0, -1, 0)
                        : fncWriteMultiPageFile(tiff ? kMultiPageTiff : kMultiPagePdf, w->basketPane()->basket->rows(),
                                                w->editPane()->taskList->records(), path, status.pbQueue, 0, -1, 0);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(CancelRequested);
    EXPECT_EQ(highest, 120);
    if (c.append)
        expected.insert(expected.begin(), {11, 12});
    EXPECT_EQ(pageWidths(path), expected);
    EXPECT_TRUE(workFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Basket, CancelInLongJob,
                         ::testing::Values(CancelCase{"long.tif", false}, CancelCase{"long.pdf", false},
                                           CancelCase{"longer.tif", true}, CancelCase{"longer.pdf", true}));

} // namespace
