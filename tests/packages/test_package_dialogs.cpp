// The screensaver and greeting dialogs, driven offscreen through the main
// window's commands; their stored choices survive a restart.
#include "../platform/test_image_fixtures.h"
#include "FakeUi.h"
#include "engine/AppPaths.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/frmMain.h"
#include "packages/PackageDialogs.h"
#include "packages/PlayerPackages.h"
#include "platform/ImageBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace fixtures;

namespace {

// The greeting dialog's style list.
QListWidget* styleList(QDialog& dialog) { return dialog.findChild<QListWidget*>(QStringLiteral("lstStyles")); }

} // namespace

namespace {

// Sends the event straight to the widget, so no window has to be shown or active. sendEvent
// returns after the handler has run, which is why the event can live on the stack.
void focusOut(QWidget* w)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(w, &out);
}

// Answers the options dialog with body, then the file dialog with path ("" cancels).
template <typename Dialog>
void answer(std::function<void(Dialog*)> body, const QString& path)
{
    // body and path are copied into the handler, since it runs later, when a command opens its
    // dialog. Things that body itself captured by reference must still exist at that time.
    fakeUi().onDialog = [body, path](QDialog* d) {
        if (auto* dlg = qobject_cast<Dialog*>(d)) {
            body(dlg);
            // body ends by clicking a button of the dialog, which sets its result; that result is
            // handed back as the answer to the modal call.
            return dlg->result();
        }
        if (auto* fd = qobject_cast<QFileDialog*>(d)) {
            if (path.isEmpty())
                return int(QDialog::Rejected);
            fd->selectFile(path);
            return int(QDialog::Accepted);
        }
        // A dialog of any other kind is turned away, so an unexpected one cannot go on as if
        // accepted.
        return int(QDialog::Rejected);
    };
}

// Owns a running main window, an output folder that starts without files from the test, and a
// photo to work with. The dialogs are opened by the window's menu actions or built directly.
class PackageDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        start();
        out = AppPath() + QStringLiteral("/out");
        QDir().mkpath(out);
        photo = AppPath() + QStringLiteral("/photo.png");
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        saveQt(img, photo, "PNG");
    }
    void TearDown() override
    {
        // The handler may hold references to locals of the test body, which are gone by now. It
        // has to be dropped before close, which could otherwise run it.
        fakeUi().onDialog = nullptr;
        w->close();
    }
    void start()
    {
        // An ASSERT leaves just the function it stands in and needs a void one, which is why start
        // returns nothing.
        w = std::make_unique<frmMain>();
        ASSERT_FALSE(w->refused());
    }
    // Closes the program (its settings are written) and starts it again.
    void restart()
    {
        w->close();
        w.reset();
        // The window is closed and destroyed first, then the record in memory is put back to its
        // defaults. Without this reset the new window would find the old choices still in memory,
        // and the tests would prove nothing about the stored settings.
        SettingsRecord = SettingsRecordType();
        start();
    }
    // Sets both the picture in the box and the path of the previewed file, the state in which the
    // greeting tests open their dialog.
    void preview()
    {
        w->previewPane()->ibMain->OpenImageFile(photo);
        w->previewPane()->PreviewedFilePath = photo;
    }

    std::unique_ptr<frmMain> w;
    QString out, photo;
};

} // namespace

TEST_F(PackageDialogs, ScreensaverDialogOpensOnTheDefaultsAndKeepsTheIntervalInRange)
{
    frmScreenSaverOptions dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Generate Screen saver/Slide"));
    EXPECT_EQ(fncButtonBackColor(dlg.cmdPageBackgroundColor), 0);
    EXPECT_EQ(dlg.txtInterval->text(), QStringLiteral("3"));
    EXPECT_EQ(dlg.vsInterval->value(), 3);
    EXPECT_EQ(dlg.sldQuality->value(), 80);
    EXPECT_EQ(dlg.lblQuality->text(), QStringLiteral("80"));
    EXPECT_TRUE(dlg.OptType[0]->isChecked());
    EXPECT_EQ(dlg.OptType[1]->text(), QStringLiteral("Slide Show"));
    EXPECT_FALSE(dlg.chkProcessEditingList->isChecked());
    EXPECT_EQ(dlg.cmdCreate->text(), QStringLiteral("&Generate"));
    EXPECT_TRUE(dlg.cmdCreate->isDefault());

    // An emptied box gets its number back, and the number is selected so that the next key
    // replaces it.
    dlg.txtInterval->clear();
    EXPECT_EQ(dlg.txtInterval->text(), QStringLiteral("3"));
    EXPECT_EQ(dlg.txtInterval->selectedText(), QStringLiteral("3"));
    QTest::keyClick(dlg.txtInterval, Qt::Key_A);
    EXPECT_EQ(dlg.txtInterval->text(), QStringLiteral("3"));
    // Replaces the selected 3, giving "0" and not "30". Zero is allowed while typing; losing the
    // focus then raises it to 1, and the scroll bar follows.
    QTest::keyClick(dlg.txtInterval, Qt::Key_0);
    EXPECT_EQ(dlg.txtInterval->text(), QStringLiteral("0"));
    focusOut(dlg.txtInterval);
    EXPECT_EQ(dlg.txtInterval->text(), QStringLiteral("1"));
    EXPECT_EQ(dlg.vsInterval->value(), 1);

    QStringList shown;
    QObject::connect(dlg.txtInterval, &QLineEdit::textChanged, [&](const QString& t) { shown << t; });
    // The bar already stands at 1, so setting 1 changes nothing and the recorded texts begin with
    // "2".
    for (int v = dlg.vsInterval->minimum(); v <= dlg.vsInterval->maximum(); ++v)
        dlg.vsInterval->setValue(v);
    EXPECT_EQ(shown, QStringList({"2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(dlg.vsInterval->minimum(), 1);

    // The colour dialog: Cancel keeps the colour, a choice takes it.
    fakeUi().onDialog = [](QDialog*) { return int(QDialog::Rejected); };
    dlg.cmdPageBackgroundColor->click();
    EXPECT_EQ(fncButtonBackColor(dlg.cmdPageBackgroundColor), 0);
    fakeUi().onDialog = [](QDialog* d) {
        qobject_cast<QColorDialog*>(d)->setCurrentColor(QColor(0x10, 0x20, 0x30));
        return int(QDialog::Accepted);
    };
    dlg.cmdPageBackgroundColor->click();
    // The colour number keeps red in its lowest byte: red 0x10, green 0x20 and blue 0x30 become
    // 0x302010.
    EXPECT_EQ(fncButtonBackColor(dlg.cmdPageBackgroundColor), 0x302010);

    // "0" and Enter while the box has the focus stores 1.
    dlg.show();
    dlg.txtInterval->setFocus();
    dlg.txtInterval->selectAll();
    QTest::keyClick(dlg.txtInterval, Qt::Key_0);
    // Return presses the default button while the text still reads "0". The accepted dialog must
    // store 1 in both the settings record and the options for the package.
    QTest::keyClick(dlg.txtInterval, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(SettingsRecord.ScreenSaverOptions.Interval, 1);
    EXPECT_EQ(SaverOptions.Interval, 1);
    EXPECT_EQ(SaverOptions.BackColor, 0x302010);
}

// The spin beside the interval counts as an up-down control: its upper arrow
// raises the number, its lower arrow lowers it, within 1 to 9.
TEST_F(PackageDialogs, IntervalSpinsUpWithItsUpperArrow)
{
    frmScreenSaverOptions dlg;
    dlg.show();
    QScrollBar* bar = dlg.vsInterval;
    // Points two or three pixels inside the top and bottom edges, where the arrow buttons are. A
    // plain vertical QScrollBar lowers its value at the upper arrow, so this test holds the dialog
    // to the opposite direction.
    const QPoint upper(bar->width() / 2, 2), lower(bar->width() / 2, bar->height() - 3);
    struct Case {
        int from;
        bool up;
        int to;
    };
    // Covers both directions from the middle, the steps that reach 9 and 1, and the clicks at
    // these ends, which must change nothing: 9 up stays 9, 1 down stays 1.
    const Case cases[] = {{3, true, 4}, {3, false, 2}, {9, true, 9}, {1, false, 1}, {8, true, 9}, {2, false, 1}};
    for (const Case& c : cases) {
        bar->setValue(c.from);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, c.up ? upper : lower);
        EXPECT_EQ(bar->value(), c.to) << c.from << (c.up ? " up" : " down");
        EXPECT_EQ(dlg.txtInterval->text(), QString::number(c.to)) << c.from << (c.up ? " up" : " down");
    }
}

// In a larger font every option of every greeting style keeps its text whole,
// and so do the screensaver options.
TEST_F(PackageDialogs, OptionTextsStayWholeInALargerFont)
{
    // The application font is shared by all tests in the process, so it is kept here and put back
    // at the end.
    const QFont standard = QApplication::font();
    QFont larger = standard;
    larger.setPointSize(13);
    QApplication::setFont(larger);
    // Lists the texts that do not fit. Buttons are measured against their minimum size hint,
    // single-line labels against the width of their text; wrapping labels are left out because
    // they can go on to another line. Widgets hidden within the dialog are skipped, so each style
    // has to be chosen before it is measured.
    const auto cut = [](QWidget* dialog) {
        QStringList out;
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(dialog) && !b->text().isEmpty() &&
                (b->width() < b->minimumSizeHint().width() || b->height() < b->minimumSizeHint().height()))
                out << b->text();
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->isVisibleTo(dialog) && !l->wordWrap() && !l->text().isEmpty() &&
                l->width() < l->fontMetrics().horizontalAdvance(l->text()))
                out << l->text();
        return out;
    };
    {
        frmExecutable dlg;
        dlg.show();
        for (int style = 0; style < 4; ++style) {
            styleList(dlg)->setCurrentRow(style);
            for (int clock = 0; clock < 2; ++clock) {
                // The clock choice belongs to the last style; for the others the second round
                // repeats the same check.
                if (style == 3)
                    dlg.optClock[size_t(clock)]->click();
                // Lets pending layout work finish, since the widths would otherwise be those of
                // the former style.
                QApplication::processEvents();
                EXPECT_EQ(cut(&dlg), QStringList()) << "style " << style << " clock " << clock;
            }
        }
    }
    {
        frmScreenSaverOptions dlg;
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(cut(&dlg), QStringList());
    }
    QApplication::setFont(standard);
}

// Goes through the command three times: choices made with the file dialog cancelled, the same
// choices read back after a restart and a slideshow written, and a last change given up with
// Cancel.
TEST_F(PackageDialogs, ScreensaverChoicesSurviveARestartAndMakeTheSlideshow)
{
    ASSERT_TRUE(w->basketPane()->mnuSaveAs[2]->isEnabled());
    EXPECT_EQ(w->basketPane()->mnuSaveAs[2]->text(), QStringLiteral("Screensaver/Slide"));
    // An empty basket opens nothing.
    w->basketPane()->mnuSaveAs[2]->trigger();
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());

    // The command needs a basket row, as an empty basket opens no dialog.
    w->basketPane()->addBasketRow(QImage(), QStringLiteral("photo"), photo, QString(), QString(), QString(), photo);
    answer<frmScreenSaverOptions>(
        [](frmScreenSaverOptions* d) {
            // The values differ from the defaults checked earlier, such as quality 55 against 80
            // and interval 6 against 3, so a setting that was not stored would show up after the
            // restart.
            d->OptType[1]->click();
            subSetButtonBackColor(d->cmdPageBackgroundColor, 0x00FF8040);
            d->sldQuality->setValue(55);
            d->txtInterval->setText(QStringLiteral("6"));
            d->chkProcessEditingList->setChecked(true);
            d->cmdCreate->click();
        },
        QString());
    w->basketPane()->mnuSaveAs[2]->trigger();
    // Cancelling the file dialog still keeps the choices.
    EXPECT_TRUE(QDir(out).isEmpty());
    restart();

    // Filled in while trigger runs, because the dialog is answered inside that call, and compared
    // afterwards. It must be declared here to outlive the handler's use of it.
    ScreenSaverOptionsType seen;
    answer<frmScreenSaverOptions>(
        [&](frmScreenSaverOptions* d) {
            seen.PackageType = d->OptType[1]->isChecked() ? 1 : 0;
            seen.BackColor = fncButtonBackColor(d->cmdPageBackgroundColor);
            seen.Quality = qint16(d->sldQuality->value());
            seen.Interval = qint16(d->txtInterval->text().toInt());
            seen.ProcessEditingList = d->chkProcessEditingList->isChecked() ? 1 : 0;
            EXPECT_EQ(d->lblQuality->text(), QStringLiteral("55"));
            d->chkProcessEditingList->setChecked(false);
            d->cmdCreate->click();
        },
        out + QStringLiteral("/show"));
    // The restarted window gets its row again before the command is used.
    w->basketPane()->addBasketRow(QImage(), QStringLiteral("photo"), photo, QString(), QString(), QString(), photo);
    w->basketPane()->mnuSaveAs[2]->trigger();
    EXPECT_EQ(seen.PackageType, 1);
    EXPECT_EQ(seen.BackColor, 0x00FF8040);
    EXPECT_EQ(seen.Quality, 55);
    EXPECT_EQ(seen.Interval, 6);
    EXPECT_EQ(seen.ProcessEditingList, 1);
    // The name was given as "show"; the program has to add ".exe" and mark the file as executable.
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/show.exe")).isExecutable());

    // Cancel stores nothing.
    answer<frmScreenSaverOptions>(
        [](frmScreenSaverOptions* d) {
            d->OptType[0]->click();
            d->cmdCancel->click();
        },
        QString());
    w->basketPane()->mnuSaveAs[2]->trigger();
    // The handler picked type 0 before cancelling, so the 1 still stored shows that the click was
    // not taken over.
    EXPECT_EQ(SettingsRecord.ScreenSaverOptions.PackageType, 1);
}

TEST_F(PackageDialogs, GreetingDialogShowsTheOptionsOfTheChosenStyle)
{
    preview();
    frmExecutable dlg(w.get());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Greeting Image"));
    // An ASSERT, because the next line uses item(2) without a null check.
    ASSERT_EQ(styleList(dlg)->count(), 4);
    EXPECT_EQ(styleList(dlg)->item(2)->text(), QStringLiteral("Raining Text"));
    EXPECT_EQ(styleList(dlg)->currentRow(), 1);
    EXPECT_TRUE(dlg.FrameNothing->isVisible());
    EXPECT_EQ(dlg.FrameNothing->title(), QStringLiteral("No Options"));
    EXPECT_FALSE(dlg.frameClock->isVisible());
    EXPECT_FALSE(dlg.frameRollingText->isVisible());

    // Choosing a row swaps the visible option frame. Row 3 shows the clock frame, row 2 the
    // raining text, and row 1, chosen at the start, the frame without options.
    styleList(dlg)->setCurrentRow(3);
    EXPECT_TRUE(dlg.frameClock->isVisible());
    EXPECT_FALSE(dlg.FrameNothing->isVisible());
    EXPECT_TRUE(dlg.optClock[0]->isChecked());
    EXPECT_TRUE(dlg.chkDate->isChecked());
    EXPECT_TRUE(dlg.cmdDateColor->isVisible());
    EXPECT_TRUE(dlg.picClock->isVisible());
    EXPECT_FALSE(dlg.cmdDigitalClockColor->isVisible());
    // With red in the lowest byte, 0xFF is a pure red hour hand and 0x8000 a half-bright green
    // minute hand.
    EXPECT_EQ(fncButtonBackColor(dlg.cmdHour), 0xFF);
    EXPECT_EQ(fncButtonBackColor(dlg.cmdMinute), 0x8000);
    EXPECT_EQ(fncButtonBackColor(dlg.cmdSecond), 0xE0E0E0);

    // The second clock type trades the clock picture for its own colour button and label. Going
    // back to the first must undo both, so the switch is tried in each direction.
    dlg.optClock[1]->click();
    EXPECT_FALSE(dlg.picClock->isVisible());
    EXPECT_TRUE(dlg.cmdDigitalClockColor->isVisible());
    EXPECT_TRUE(dlg.lblDigitalClockColor->isVisible());
    dlg.optClock[0]->click();
    EXPECT_TRUE(dlg.picClock->isVisible());
    EXPECT_FALSE(dlg.lblDigitalClockColor->isVisible());
    dlg.chkDate->click();
    EXPECT_FALSE(dlg.cmdDateColor->isVisible());

    styleList(dlg)->setCurrentRow(2);
    EXPECT_TRUE(dlg.frameRollingText->isVisible());
    EXPECT_FALSE(dlg.frameClock->isVisible());
    EXPECT_EQ(dlg.txtRaining->text(), QStringLiteral("Happy Greetings!"));
}

TEST_F(PackageDialogs, GreetingChoicesSurviveARestart)
{
    preview();
    // Raining Text stores its text and colour only, also when the file dialog is cancelled.
    answer<frmExecutable>(
        [](frmExecutable* d) {
            styleList(*d)->setCurrentRow(2);
            d->txtRaining->setText(QStringLiteral("Cheers"));
            subSetButtonBackColor(d->cmdRollingTextColor, 0x123456);
            // Changes a clock colour while Raining Text is chosen. It must not be stored, and the
            // record below still has the default 0xFF.
            subSetButtonBackColor(d->cmdHour, 0x000001);
            d->cmdCreate->click();
        },
        QString());
    w->previewPane()->mnuSavePreviewAs[1]->trigger();
    EXPECT_EQ(SettingsRecord.GreetingOptions.RollingText, QStringLiteral("Cheers"));
    EXPECT_EQ(SettingsRecord.GreetingOptions.HourColor, 0xFF);
    EXPECT_TRUE(QDir(out).isEmpty());

    // A clock with new hand colours, written under a name without extension.
    answer<frmExecutable>(
        [](frmExecutable* d) {
            styleList(*d)->setCurrentRow(3);
            d->optClock[1]->click();
            // Real clock colours this time, chosen under the clock style, so these are expected
            // after the restart.
            subSetButtonBackColor(d->cmdHour, 0x0000AA);
            subSetButtonBackColor(d->cmdSecond, 0x00AA00);
            d->cmdCreate->click();
        },
        out + QStringLiteral("/clock"));
    w->previewPane()->mnuSavePreviewAs[1]->trigger();
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/clock.exe")).isExecutable());
    restart();

    // The new window has no previewed photo yet, so it is set again before the greeting command.
    preview();
    GreetingOptionsType seen;
    answer<frmExecutable>(
        [&](frmExecutable* d) {
            seen.Style = qint16(styleList(*d)->currentRow());
            seen.RollingText = d->txtRaining->text();
            seen.RollingTextColor = fncButtonBackColor(d->cmdRollingTextColor);
            seen.ClockType = d->optClock[1]->isChecked() ? 1 : 0;
            seen.HourColor = fncButtonBackColor(d->cmdHour);
            seen.SecondColor = fncButtonBackColor(d->cmdSecond);
            // Cancels after reading, so that looking at the choices does not store them anew.
            d->cmdCancel->click();
        },
        QString());
    w->previewPane()->mnuSavePreviewAs[1]->trigger();
    EXPECT_EQ(seen.Style, 3);
    // Comes from the first run. Saving the clock afterwards must leave the text and colour of the
    // other style in place.
    EXPECT_EQ(seen.RollingText, QStringLiteral("Cheers"));
    EXPECT_EQ(seen.RollingTextColor, 0x123456);
    EXPECT_EQ(seen.ClockType, 1);
    EXPECT_EQ(seen.HourColor, 0x0000AA);
    EXPECT_EQ(seen.SecondColor, 0x00AA00);
}
