// Output jobs on their worker thread: the window thread keeps its event loop
// while a long job runs, Cancel leaves a file the user had as it was, and a
// page that fails is still told as before. Files are read back with qpdf and
// libtiff.
#include "FakeUi.h"
#include "Readers.h"
#include "JobLatch.h"
#include "basket/MultiPageWriter.h"
#include "editing/TaskRecord.h"
#include "foundation/StatusWindow.h"
#include "engine/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

QString folder(const char* name)
{
    const QString dir = AppPath() + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(dir);
    return dir;
}

// count small JPEG pages, each row named after its file.
std::vector<BasketItem> jpegPages(const QString& dir, int count)
{
    std::vector<BasketItem> rows;
    for (int i = 0; i < count; ++i) {
        QImage img(24 + i % 7, 16, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 37 % 360, 200, 220));
        const QString name = QStringLiteral("p%1.jpg").arg(i);
        const QString path = dir + QStringLiteral("/pages/") + name;
        QDir().mkpath(dir + QStringLiteral("/pages"));
        EXPECT_TRUE(img.save(path, "JPG"));
        rows.push_back(BasketItem{name, path, QString(), QString(), QString(), path, QString()});
    }
    return rows;
}

TaskRecord negative()
{
    TaskRecord t;
    t.code = kTaskNegative;
    t.TaskIconKey = fncTaskIconKey(kTaskNegative);
    return t;
}

// Notes whether each message box was shown on the window thread.
class ThreadNotingUi : public FakeUi {
public:
    std::vector<bool> onWindowThread;
    int messageBox(QWidget* owner, const QString& prompt, int style, const QString& title) override
    {
        onWindowThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        return FakeUi::messageBox(owner, prompt, style, title);
    }
};

struct UiScope {
    explicit UiScope(UiService* ui) { setUiService(ui); }
    ~UiScope() { setUiService(&fakeUi()); }
};

} // namespace

// The pages are decoded, inverted and encoded on the job's own thread: held
// at its start, the window thread still delivers events, and no page was done
// before it (the progress window still shows none).
TEST(WorkerJobs, TheWindowThreadAnswersWhileAPdfJobIsHeldAndNoPageIsDoneOnIt)
{
    constexpr int kPages = 12;
    const QString dir = folder("responsive");
    const std::vector<BasketItem> rows = jpegPages(dir, kPages);
    const QString out = dir + QStringLiteral("/long.pdf");
    frmStatus status;
    status.show();
    int doneWhileHeld = -1;
    bool fileWhileHeld = true;
    JobLatch latch([&] {
        doneWhileHeld = status.pbQueue->value();
        fileWhileHeld = QFileInfo::exists(out);
    });
    const bool ok = fncWriteMultiPageFile(kMultiPagePdf, rows, {negative()}, out, status.pbQueue, 0, -1, 1);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(latch.heldOffWindowThread()) << "the job ran on the window thread";
    EXPECT_TRUE(latch.windowAnsweredWhileHeld()) << "the window thread delivered nothing while the job was held";
    EXPECT_EQ(doneWhileHeld, 0) << "pages were done before the job's thread started";
    EXPECT_FALSE(fileWhileHeld);
    EXPECT_EQ(readers::pdfPageCount(out), kPages);
    EXPECT_EQ(status.pbQueue->value(), kPages);
    EXPECT_TRUE(fakeUi().messages.empty());
}

// Cancel pressed while page 3 shows: the file the user had stays byte for
// byte, and nothing of the job is left beside it.
TEST(WorkerJobs, CancelAfterAFewPagesLeavesAnExistingTargetAsItWas)
{
    struct Case {
        const char* name;
        quint8 kind;
        const char* file;
    };
    const Case cases[] = {{"pdf", kMultiPagePdf, "kept.pdf"}, {"tiff", kMultiPageTiff, "kept.tif"}};
    const QString dir = folder("cancel");
    const std::vector<BasketItem> rows = jpegPages(dir, 300);
    for (const Case& c : cases) {
        const QString target = dir + QLatin1Char('/') + QLatin1String(c.file);
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the user's own document, not a job's part of one");
        }
        const QByteArray before = readers::fileBytes(target);
        frmStatus status;
        status.show();
        int highest = 0;
        QObject::connect(status.pbQueue, &QProgressBar::valueChanged, &status, [&](int v) {
            highest = std::max(highest, v);
            if (v == 3)
                status.cmdCancel->click();
        });
        EXPECT_TRUE(fncWriteMultiPageFile(c.kind, rows, {}, target, status.pbQueue, 0, -1, 0)) << c.name;
        EXPECT_EQ(highest, 3) << c.name << ": the job stops before the next page";
        EXPECT_FALSE(CancelRequested) << c.name;
        EXPECT_EQ(readers::fileBytes(target), before) << c.name;
        const QStringList beside = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(beside, QStringList{QLatin1String(c.file)}) << c.name;
        QFile::remove(target);
    }
}

// A page that cannot be read, and a task that fails on every page, are told
// once after the job, on the window thread, with the texts the window thread
// job gave; the other pages are written.
TEST(WorkerJobs, APageThatFailsIsToldAsBefore)
{
    const QString dir = folder("failing");
    std::vector<BasketItem> rows = jpegPages(dir, 2);
    const QString damaged = dir + QStringLiteral("/pages/damaged.jpg");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xFF\xD8\xFF\xE0 not a picture", 18));
    }
    rows.insert(rows.begin() + 1,
                BasketItem{QStringLiteral("damaged"), damaged, QString(), QString(), QString(), damaged, QString()});
    TaskRecord rotate;
    rotate.code = kTaskRotate;
    rotate.param(1) = QStringLiteral("False");
    rotate.param(2) = QStringLiteral("abc");
    rotate.param(3) = QStringLiteral("0");
    struct Case {
        const char* name;
        std::vector<TaskRecord> tasks;
    };
    const Case cases[] = {{"damaged page", {}}, {"damaged page and a failing task", {rotate}}};
    const QString skipped = QStringLiteral("These pages could not be read and were left out:\r\ndamaged");
    for (const Case& c : cases) {
        ThreadNotingUi ui;
        UiScope scope(&ui);
        const QString out = dir + QStringLiteral("/out.pdf");
        frmStatus status;
        ASSERT_TRUE(fncWriteMultiPageFile(kMultiPagePdf, rows, c.tasks, out, status.pbQueue, 0, -1, 1)) << c.name;
        EXPECT_EQ(readers::pdfPageCount(out), 2) << c.name;
        ASSERT_EQ(ui.messages.size(), c.tasks.empty() ? 1u : 2u) << c.name;
        EXPECT_EQ(ui.messages[0].prompt, skipped) << c.name;
        EXPECT_EQ(ui.messages[0].style, vbExclamation) << c.name;
        if (!c.tasks.empty()) {
            const QString summary = ui.messages[1].prompt;
            EXPECT_TRUE(summary.startsWith(QStringLiteral("The editing tasks could not all be applied.")))
                << qPrintable(summary);
            EXPECT_TRUE(summary.contains(QStringLiteral("\r\np0.jpg: task 1 \"Rotate\" - ")) &&
                        summary.contains(QStringLiteral("\r\np1.jpg: task 1 \"Rotate\" - ")))
                << qPrintable(summary);
        }
        EXPECT_EQ(std::count(ui.onWindowThread.begin(), ui.onWindowThread.end(), false), 0) << c.name;
        QFile::remove(out);
    }
}
