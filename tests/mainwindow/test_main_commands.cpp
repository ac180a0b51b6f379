// The main window's commands: the settings dialog applied at once, the help
// menu and its items, the browse tab strip, the end of a splitter drag.
#include "FakeUi.h"
#include "controls/ListViewHelpers.h"
#include "controls/Splitter.h"
#include "engine/AppPaths.h"
#include "foundation/SettingsRecord.h"
#include "foundation/frmSettings.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"

#include "AppInfo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Shows the window at a fixed size and lets events run, since the tests read geometry and
// isVisible(), which mean little before the first layout. EXPECT is used because ASSERT cannot
// leave a function that returns a value.
std::unique_ptr<frmMain> startWindow()
{
    auto w = std::make_unique<frmMain>();
    EXPECT_FALSE(w->refused());
    w->resize(1024, 700);
    w->show();
    QApplication::processEvents();
    return w;
}

// Puts widgets with different parents into one coordinate system so their edges can be compared.
// The child must lie inside the window.
QRect inWindow(const frmMain& w, const QWidget* child) { return QRect(child->mapTo(&w, QPoint(0, 0)), child->size()); }

// Answers the settings dialog: edits it with edit() and leaves it with OK or Cancel.
void answerSettings(std::function<void(frmSettings&)> edit, bool ok, QColor colour = QColor())
{
    // Captures by copy, as the handler runs long after this function has returned. It is entered
    // twice when edit() opens the colour dialog: that dialog is answered while the settings dialog
    // is still being answered.
    fakeUi().onDialog = [=](QDialog* d) {
        if (auto* c = qobject_cast<QColorDialog*>(d)) {
            c->setCurrentColor(colour);
            return int(QDialog::Accepted);
        }
        auto* s = qobject_cast<frmSettings*>(d);
        // Reports an unexpected dialog, and the check after it keeps the next lines from using a
        // null pointer.
        EXPECT_NE(s, nullptr);
        if (!s)
            return int(QDialog::Rejected);
        edit(*s);
        // Clicks the real buttons, so the dialog's own handling of OK and Cancel runs and sets the
        // result returned below.
        if (ok)
            s->cmdOK->click();
        else
            s->cmdCancel->click();
        return s->result();
    };
}

// Delivers at once and straight to the widget, so the point may lie outside it, as when a pressed
// button holds the mouse. button is the one that changed and buttons those still down: a move has
// none and left, a release left and none.
void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(local), w->mapToGlobal(QPointF(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(MainCommands, SettingsOkIsShownByTheWindowAtOnce)
{
    auto w = startWindow();
    // The test later sees the tips vanish, so they must be on to begin with.
    ASSERT_EQ(SettingsRecord.GeneralOptions.ShowTips, 1);
    ASSERT_FALSE(w->folderPane()->lvFolder->toolTip().isEmpty());
    // What the user changed in the window since start-up: OK must not put back the stored values.
    w->splitters().splMain->setSplitterPosition(55);
    w->previewPane()->mnuPreviewFit_Click(1);
    w->folderPane()->lvFolder->setColumnWidth(3, 160);

    answerSettings(
        [](frmSettings& s) {
            s.txtFolderThumbnailWidth->setText("80");
            s.txtFolderThumbnailHeight->setText("99999"); // still in the box when OK is chosen
            s.chkAllowTip->setChecked(false);
            s.chkFolderFullRowSelect->setChecked(true);
            // Opens the colour dialog from within the settings dialog, which is why two dialogs
            // are recorded below, in this order.
            s.picPreviewBackground_Click();
        },
        true, QColor(10, 20, 30));
    w->folderPane()->cmdBrowseSettings->click();

    EXPECT_EQ(fakeUi().dialogs, QStringList({"frmSettings", "dlgColor"}));
    EXPECT_EQ(w->folderPane()->FolderThumbWidth, 80);
    // The 99999 typed above comes out as 300, so the value is brought into range even though OK
    // follows directly.
    EXPECT_EQ(w->folderPane()->FolderThumbHeight, 300);
    // The basket takes its picture size from the same two boxes as the folder list.
    EXPECT_EQ(w->basketPane()->BasketThumbWidth, 80);
    EXPECT_EQ(w->basketPane()->BasketThumbHeight, 300);
    EXPECT_TRUE(w->folderPane()->lvFolder->toolTip().isEmpty());
    EXPECT_TRUE(w->previewPane()->PicViewImage->toolTip().isEmpty());
    // Stored with blue in the high byte and red in the low one: 30, 20 and 10 are 1E, 14 and 0A.
    EXPECT_EQ(SettingsRecord.PreviewOptions.BackColor, 0x1E140A);
    EXPECT_EQ(w->previewPane()->PicViewImage->palette().color(QPalette::Window), QColor(10, 20, 30));
    EXPECT_TRUE(listViewFullRowSelect(w->folderPane()->lvFolder));
    EXPECT_TRUE(listViewFullRowSelect(w->basketPane()->lvPages));
    // From here on the values set in the window before the dialog opened, which OK must leave
    // alone.
    EXPECT_EQ(w->splitters().splMain->SplitterPosition(), 55);
    EXPECT_TRUE(w->previewPane()->mnuPreviewFit[1]->isChecked());
    EXPECT_EQ(w->previewPane()->cmdPreviewView->text().trimmed(), QStringLiteral("Actual Size"));
    EXPECT_EQ(w->folderPane()->lvFolder->columnWidth(3), 160);

    // Tips on again.
    fakeUi().clear();
    answerSettings([](frmSettings& s) { s.chkAllowTip->setChecked(true); }, true);
    w->folderPane()->cmdBrowseSettings->click();
    EXPECT_FALSE(w->folderPane()->lvFolder->toolTip().isEmpty());
    EXPECT_FALSE(w->previewPane()->PicViewImage->toolTip().isEmpty());
    w->close();
}

TEST(MainCommands, SettingsCancelChangesNothingInTheWindow)
{
    auto w = startWindow();
    // A full copy, so the comparison after Cancel covers the whole record and not just the fields
    // edited here.
    const SettingsRecordType before = SettingsRecord;
    const qint32 thumbWidth = w->folderPane()->FolderThumbWidth;
    const QString tip = w->folderPane()->lvFolder->toolTip();
    const QColor background = w->previewPane()->PicViewImage->palette().color(QPalette::Window);
    answerSettings(
        [](frmSettings& s) {
            s.txtFolderThumbnailWidth->setText("250");
            // Inverted rather than set, so it is a real change whatever the stored value is.
            s.chkAllowTip->setChecked(!s.chkAllowTip->isChecked());
            // The colour dialog itself is accepted; the Cancel of the settings dialog must still
            // throw the colour away.
            s.picPreviewBackground_Click();
        },
        false, QColor(200, 0, 0));
    w->folderPane()->cmdBrowseSettings->click();
    EXPECT_EQ(SettingsRecord, before);
    EXPECT_EQ(w->folderPane()->FolderThumbWidth, thumbWidth);
    EXPECT_EQ(w->folderPane()->lvFolder->toolTip(), tip);
    EXPECT_EQ(w->previewPane()->PicViewImage->palette().color(QPalette::Window), background);
    w->close();
}

TEST(MainCommands, HelpMenuOpensUnderTheHelpButtonWhereverTheSplittersAre)
{
    auto w = startWindow();
    QStringList texts;
    // The separator takes up a place in the order: the manual comes fourth and the about item
    // fifth, matching the indices 3 and 4 used by the tests below.
    for (QAction* a : w->folderPane()->mnuAboutParent->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, QStringList({"Online tutorials", "Visit homepage", "-", "Help Manual", "About Velora ZeradUvir"}));
    // The pictured buttons pad their captions to make room for the picture.
    EXPECT_EQ(w->folderPane()->cmdBrowseAbout->text().trimmed(), "Help");
    EXPECT_EQ(w->folderPane()->cmdBrowseAbout->toolTip(), "Help and other resources");
    EXPECT_EQ(w->folderPane()->cmdBrowseSettings->text().trimmed(), "Settings");
    EXPECT_EQ(w->folderPane()->cmdBrowseSettings->toolTip(), "Adjust setting");

    // Starts as an empty rectangle, so the first comparison passes. In the second round it proves
    // that the splitter really moved the button.
    QRect lastButton;
    for (int position : {30, 70}) {
        w->splitters().splMain->setSplitterPosition(position);
        w->subResize();
        const QRect button = inWindow(*w, w->folderPane()->cmdBrowseAbout);
        ASSERT_NE(button, lastButton);
        lastButton = button;
        // bottomLeft() is the last pixel row inside the rectangle, so one more is the first row
        // under it: a button at 100 with height 30 ends at 129 and the menu starts at 130.
        EXPECT_EQ(w->folderPane()->helpMenuPosition(), button.bottomLeft() + QPoint(0, 1)) << position;
        w->folderPane()->cmdBrowseAbout->click();
        ASSERT_TRUE(w->folderPane()->mnuAboutParent->isVisible());
        EXPECT_EQ(w->folderPane()->mnuAboutParent->pos(), w->mapToGlobal(button.bottomLeft() + QPoint(0, 1)));
        // Closed so that the next click has to open it anew at the new place.
        w->folderPane()->mnuAboutParent->close();
    }
    w->close();
}

TEST(MainCommands, OnlinePagesOpenTheirAddresses)
{
    auto w = startWindow();
    w->folderPane()->mnuAbout[0]->trigger();
    w->folderPane()->mnuAbout[1]->trigger();
    // Fatal, because the two elements are read right after.
    ASSERT_EQ(fakeUi().openedUrls.size(), 2u);
    EXPECT_EQ(fakeUi().openedUrls[0], QUrl(APP_TUTORIAL_URL));
    EXPECT_EQ(fakeUi().openedUrls[1], QUrl(APP_HOME_URL));
    EXPECT_TRUE(fakeUi().messages.empty());

    // A desktop without a browser says so instead of doing nothing.
    fakeUi().openUrlResult = false;
    w->folderPane()->mnuAbout[1]->trigger();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    // The message names the address, so the user can still open it by other means.
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(APP_HOME_URL));
    w->close();
}

TEST(MainCommands, HelpManualIsWrittenToTheProgramFolderAndOpened)
{
    auto w = startWindow();
    const QString path = QDir(AppPath()).filePath("Help.html");
    {
        // The inner scope closes the file, so the old text is on disk before the window writes its
        // own.
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("an older manual");
    }
    w->folderPane()->mnuAbout[3]->trigger();
    ASSERT_EQ(fakeUi().openedUrls.size(), 1u);
    EXPECT_EQ(fakeUi().openedUrls[0], QUrl::fromLocalFile(path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    // The old text would still be at the start if the file had been kept or appended to.
    EXPECT_TRUE(text.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(text.contains("<title>Velora ZeradUvir Help</title>"));
    EXPECT_TRUE(text.contains("Ctrl + A"));
    EXPECT_TRUE(fakeUi().messages.empty());

    // No viewer for the document: the user is told.
    fakeUi().clear();
    fakeUi().openUrlResult = false;
    w->folderPane()->mnuAbout[3]->trigger();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    // The file has been written by then, so the message gives its path.
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(path));
    w->close();
}

TEST(MainCommands, AManualThatCannotBeWrittenIsReportedAndNotOpened)
{
    auto w = startWindow();
    // A folder in the manual's place: the file can be neither read nor written.
    ASSERT_TRUE(QDir(AppPath()).mkpath("Help.html"));
    // With a folder at that name, opening the file for writing fails even for root.
    w->folderPane()->mnuAbout[3]->trigger();
    EXPECT_TRUE(fakeUi().openedUrls.empty());
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains("help manual could not be written"));
    w->close();
}

TEST(MainCommands, AboutItemShowsTheAboutBox)
{
    auto w = startWindow();
    QString title;
    fakeUi().onDialog = [&](QDialog* d) {
        // Read inside the handler, as the dialog need not exist any more once trigger() returns.
        title = d->windowTitle();
        return int(QDialog::Accepted);
    };
    w->folderPane()->mnuAbout[4]->trigger();
    EXPECT_EQ(fakeUi().dialogs, QStringList({"frmAbout"}));
    EXPECT_EQ(title, "About Velora ZeradUvir");
    w->close();
}

TEST(MainCommands, BrowseTabStripSwitchesBetweenFolderTreeAndTaskBasket)
{
    auto w = startWindow();
    ASSERT_EQ(w->folderPane()->tbsBrowse->count(), 2);
    EXPECT_EQ(w->folderPane()->tbsBrowse->tabText(0), "File System");
    EXPECT_EQ(w->folderPane()->tbsBrowse->tabText(1), "Task Basket");
    struct Case {
        int tab;
        bool fileSystem;
        const char* caption;
    };
    // Goes to the second tab and back, because choosing the tab that is already current emits no
    // signal and would test nothing.
    for (const Case& c : {Case{1, false, "Task Basket"}, Case{0, true, "Browse File System"}}) {
        w->folderPane()->tbsBrowse->setCurrentIndex(c.tab);
        EXPECT_EQ(w->folderPane()->picFileSystem->isVisible(), c.fileSystem) << c.tab;
        // The edit list and its bar belong to the basket tab, so they show exactly when the folder
        // tree does not.
        EXPECT_EQ(w->editPane()->lvEdit->isVisible(), !c.fileSystem) << c.tab;
        EXPECT_EQ(w->editPane()->picEditBar->isVisible(), !c.fileSystem) << c.tab;
        EXPECT_EQ(w->folderPane()->lblBrowse->text(), c.caption);
    }
    w->close();
}

TEST(MainCommands, EndOfASplitterDragLaysTheWindowOutAgain)
{
    auto w = startWindow();
    QWidget* bar = w->splitters().splLeft->findChild<QWidget*>("picSplitter");
    ASSERT_NE(bar, nullptr);
    const int folderWidth = w->folderPane()->picFolder->width();
    // The list is two pixels narrower than its pane; the same margin must hold after the drag.
    ASSERT_EQ(w->folderPane()->lvFolder->width(), folderWidth - 2);
    sendMouse(bar, QEvent::MouseButtonPress, {2, 10}, Qt::LeftButton, Qt::LeftButton);
    // Relative to the bar, so this is 82 pixels to the left of where it was pressed.
    sendMouse(bar, QEvent::MouseMove, {-80, 10}, Qt::NoButton, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, {-80, 10}, Qt::LeftButton, Qt::NoButton);
    // Makes sure the pane really shrank; otherwise the width check below would pass without any
    // new layout.
    ASSERT_LT(w->folderPane()->picFolder->width(), folderWidth);
    // The folder list inside the pane follows the pane at once.
    EXPECT_EQ(w->folderPane()->lvFolder->width(), w->folderPane()->picFolder->width() - 2);
    w->close();
}

TEST(MainCommands, AfterADragEveryBarLiesInTheGapBetweenItsPanesAndCanBeDraggedAgain)
{
    auto w = startWindow();
    struct Case {
        Splitter* splitter;
        QPoint step; // one drag, in the bar's pixels; odd sizes that fall between two percents
    };
    // All drags run in the same window, one after the other, so each starts from the layout the
    // previous one left. That also shows that a bar can be taken again.
    const Case cases[] = {{w->splitters().splMain, {0, -61}}, {w->splitters().splMain, {0, 23}}, {w->splitters().splRight, {-37, 0}},
                          {w->splitters().splLeft, {-59, 0}}, {w->splitters().splLeft, {13, 0}}, {w->splitters().splView, {41, 0}}};
    for (const Case& c : cases) {
        // One of the two coordinates is zero in each case, so their sum is the signed step.
        SCOPED_TRACE(c.splitter->objectName().toStdString() + " " + std::to_string(c.step.x() + c.step.y()));
        QWidget* bar = c.splitter->findChild<QWidget*>("picSplitter");
        ASSERT_NE(bar, nullptr);
        const int before = c.splitter->SplitterPosition();
        const QPoint press = bar->rect().center();
        sendMouse(bar, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, press + c.step, Qt::NoButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, press + c.step, Qt::LeftButton, Qt::NoButton);
        // A drag that moved nothing would leave the gaps intact and prove nothing.
        EXPECT_NE(c.splitter->SplitterPosition(), before);
        // What the user sees as the bar (the gap between the panes) is where the bar can be taken.
        const QRect b = inWindow(*w, bar);
        const QRect first = inWindow(*w, c.splitter->LeftOrTopControl());
        const QRect second = inWindow(*w, c.splitter->RightOrBottomControl());
        // Orientation 1 has the panes one above the other. right() and bottom() are the last pixel
        // inside, so edges that touch differ by one: a pane ending at 99 has its bar begin at 100.
        if (c.splitter->Orientation() == 1) {
            EXPECT_EQ(b.top(), first.bottom() + 1);
            EXPECT_EQ(second.top(), b.bottom() + 1);
        } else {
            EXPECT_EQ(b.left(), first.right() + 1);
            EXPECT_EQ(second.left(), b.right() + 1);
        }
        // childAt() finds the topmost widget at the point, so a pane lying over the bar would fail
        // here even with matching edges.
        EXPECT_EQ(w->childAt(b.center()), bar);
    }
    w->close();
}
