// Every window of the program on a small screen: a 1400 x 900 (logical)
// screen at 1x with a 14-pt font, at 1.5x and at 2x. Each window's frame lies
// inside the available area and each of its buttons can be reached: whole in
// sight, or inside a scroll area that brings it there.
//
// The screen is fixed when the application starts, so the test runs this
// executable again, on an offscreen screen of the wanted size and scale.
#include "FakeUi.h"
#include "acquisition/RegionPicker.h"
#include "acquisition/frmCapture.h"
#include "acquisition/frmTwain.h"
#include "basket/MultiPageDialog.h"
#include "basket/SaveOptionsPanel.h"
#include "basket/SinglePageDialog.h"
#include "foundation/ErrorHandling.h"
#include "foundation/ErrorReport.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "foundation/frmAbout.h"
#include "foundation/frmSettings.h"
#include "mainwindow/AcquireCommands.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/frmMain.h"
#include "metadata/AttributeDialogs.h"
#include "metadata/IptcListDialogs.h"
#include "metadata/MetadataLists.h"
#include "packages/PackageDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr const char* kChildVariable = "ZERADUVIR_SCREEN_FIT_POINTS";

std::string str(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The scroll area (below window) whose viewport holds w, if any.
const QScrollArea* scrollingAncestor(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* area = qobject_cast<const QScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            return area;
    return nullptr;
}

// w's rectangle in window, clipped by every parent up to it.
QRect visiblePart(const QWidget* w, const QWidget* window, const QWidget* stopAt)
{
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != stopAt; p = p->parentWidget())
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return r & window->rect();
}

// The first parent that cuts w off, for the failure message.
std::string cutBy(const QWidget* w, const QWidget* window)
{
    const QRect whole(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        const QRect r(p->mapTo(window, QPoint(0, 0)), p->size());
        if (!r.contains(whole))
            return p->objectName().toStdString() + " " + str(r);
    }
    return "the window " + str(window->rect());
}

// The window's frame inside the available area; every button and tab strip shown with it
// in sight whole, or in a scroll area that is itself in sight and can be
// scrolled far enough.
void expectFits(QWidget* window, const std::string& what)
{
    SCOPED_TRACE(what);
    QApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << "frame " << str(window->frameGeometry()) << " available " << str(available) << " minimum "
        << window->minimumSizeHint().width() << "x" << window->minimumSizeHint().height();
    QList<QWidget*> commands;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        commands << b;
    for (QTabBar* t : window->findChildren<QTabBar*>())
        commands << t;
    for (QWidget* b : std::as_const(commands)) {
        if (!b->isVisibleTo(window) || b->window() != window)
            continue;
        const auto* button = qobject_cast<QAbstractButton*>(b);
        // A way out of every window is always open.
        if (button &&
            QStringList({"Cancel", "Exit", "Close"}).contains(button->text().remove(QLatin1Char('&')).trimmed()))
            EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
        SCOPED_TRACE(b->objectName().toStdString() + " \"" + (button ? button->text() : QString()).toStdString() +
                     "\"");
        const QRect whole(b->mapTo(window, QPoint(0, 0)), b->size());
        if (const QScrollArea* area = scrollingAncestor(b, window)) {
            // Reachable by scrolling: the area is in sight and its range covers the button.
            const QRect inArea(b->mapTo(area->widget(), QPoint(0, 0)), b->size());
            EXPECT_EQ(visiblePart(area, window, window), QRect(area->mapTo(window, QPoint(0, 0)), area->size()));
            EXPECT_LE(inArea.right() - area->horizontalScrollBar()->maximum(), area->viewport()->width());
            EXPECT_LE(inArea.bottom() - area->verticalScrollBar()->maximum(), area->viewport()->height());
            continue;
        }
        EXPECT_FALSE(b->size().isEmpty());
        if (const auto* tabs = qobject_cast<QTabBar*>(b))
            for (int i = 0; i < tabs->count(); ++i)
                EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i)))
                    << "tab " << i << " " << str(tabs->tabRect(i)) << " in " << str(tabs->rect());
        EXPECT_EQ(visiblePart(b, window, window), whole) << "in sight " << str(visiblePart(b, window, window)) << " of "
                                                         << str(whole) << ", cut by " << cutBy(b, window);
    }
}

template <typename Dialog>
void showAndCheck(Dialog* dialog, const std::string& what)
{
    dialog->show();
    expectFits(dialog, what);
    dialog->hide();
}

// The windows, opened one after another on the screen this process has.
void checkEveryWindow()
{
    auto form = std::make_unique<frmMain>();
    ASSERT_FALSE(form->refused());
    form->subShowFirst();
    expectFits(form.get(), "main window at first");

    // The smallest size the window allows keeps every command in sight.
    form->resize(form->minimumSize());
    form->subResize();
    expectFits(form.get(), "main window at its smallest");
    for (QPushButton* b :
         {form->basketPane()->cmdAddToQueue, form->basketPane()->cmdPagesNew, form->basketPane()->cmdPagesOpen,
          form->basketPane()->cmdPagesSave, form->basketPane()->cmdPagesDelete})
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();

    {
        frmSaveSinglePage d(form.get());
        showAndCheck(&d, "single-page files");
    }
    for (int append : {0, 1}) {
        fakeUi().onDialog = [append](QDialog* d) {
            d->show();
            expectFits(d, append ? "append dialog" : "save dialog");
            return int(QDialog::Rejected);
        };
        QPointer<frmDialogExtension> panel = new frmDialogExtension(SettingsRecord.MultiPageOptions);
        int filterIndex = 0;
        fncFileDialog(QString(), fncMultiPageFilterText(2), filterIndex, QStringLiteral("Save to a multipage format"),
                      append, panel, append ? -1 : 0, form.get());
        delete panel.data();
        fakeUi().onDialog = nullptr;
    }
    {
        frmScreenSaverOptions d(form.get());
        showAndCheck(&d, "screensaver and slideshow options");
    }
    {
        frmExecutable d(form.get());
        showAndCheck(&d, "greeting options");
    }
    {
        frmSettings d(form.get());
        showAndCheck(&d, "settings");
    }
    {
        AttributeValue date{QStringLiteral("DateTimeOriginal"), QStringLiteral("12/14/2026 10:00:00 AM"),
                            QDateTime(QDate(2026, 12, 14), QTime(10, 0))};
        frmExifEditAttribute d(date, form.get());
        showAndCheck(&d, "date attribute");
    }
    {
        frmExifEditAttribute d(AttributeValue{QStringLiteral("Artist"), QStringLiteral("A. Person"), {}}, form.get());
        showAndCheck(&d, "text attribute");
    }
    {
        frmExifNewAttribute d(form->metadataPane()->lvExif, form.get());
        showAndCheck(&d, "new attribute");
    }
    {
        frmIPTCCategory d(form.get());
        showAndCheck(&d, "categories");
    }
    {
        frmIPTCKeywords d(form.get());
        showAndCheck(&d, "keywords");
    }
    {
        frmStatus d(form.get());
        showAndCheck(&d, "progress");
    }
    {
        frmAbout d(form.get());
        showAndCheck(&d, "about");
    }
    {
        ErrorRecord record;
        record.AppVersion = QStringLiteral("1.1.268");
        record.RoutineName = QStringLiteral("FrmMain.cmdSaveAs_Click");
        record.LineNumber = 12;
        record.TrappingString = QStringLiteral("saving pages to a single new file");
        record.SystemError = QStringLiteral("7 - Out of memory");
        frmErrorReport d(record, form.get());
        showAndCheck(&d, "error report");
    }
    {
        frmCapture d(form.get(), form->acquireCommands());
        showAndCheck(&d, "capture");
    }
    {
        frmTwain d(form.get(), form->acquireCommands());
        showAndCheck(&d, "scanner");
    }
    {
        const QSize screen = form->screen()->size();
        QImage frozen(screen, QImage::Format_RGB32);
        frozen.fill(Qt::gray);
        CaptureRectangle().ShowPicture(frozen, nullptr);
        expectFits(&CaptureRectangle(), "region picker");
        CaptureRectangle().cmdBar_Click(3);
    }
}

struct Look {
    const char* scale;
    int points;
};

} // namespace

// Runs only inside the process the test below starts.
TEST(ScreenFitChild, EveryWindowInsideTheScreen)
{
    const QByteArray points = qgetenv(kChildVariable);
    if (points.isEmpty())
        GTEST_SKIP() << "run by ScreenFit";
    QFont font = QApplication::font();
    font.setPointSize(points.toInt());
    QApplication::setFont(font);
    checkEveryWindow();
}

TEST(ScreenFit, EveryWindowFitsA1400By900Screen)
{
    if (!qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP();
    for (const Look& look :
         {Look{"1", 14}, Look{"1", 10}, Look{"1.5", 9}, Look{"1.5", 12}, Look{"2", 10}, Look{"2", 14}}) {
        SCOPED_TRACE(std::string("scale ") + look.scale + ", " + std::to_string(look.points) + " pt");
        QTemporaryDir dir;
        const double scale = QByteArray(look.scale).toDouble();
        // The platform's screen is in device pixels; the scale makes it 1400 x 900 logical.
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(R"({"screens":[{"name":"small","x":0,"y":0,"width":%1,"height":%2}]})")
                    .arg(qRound(1400 * scale))
                    .arg(qRound(900 * scale))
                    .toUtf8());
        f.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(look.scale));
        env.insert(QString::fromLatin1(kChildVariable), QString::number(look.points));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ScreenFitChild.*"), QStringLiteral("--gtest_brief=1")});
        ASSERT_TRUE(child.waitForFinished(600000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    }
}
