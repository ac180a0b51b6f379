/*
 * Checks the file, colour and folder dialogs without a user. Each test puts a function into
 * fakeUi().onDialog before it calls the code; that function receives the prepared dialog, inspects
 * or operates it, and returns the result code a user would have caused. The functions capture
 * locals by reference, and the test examines these after the call. The file dialogs remember the
 * chosen filter and the colour dialog its colours from one call to the next, so tests that need a
 * known start reset that state first.
 */
#include "FakeUi.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// What every caller asks for, apart from title and filter.
FileDialogRequest fileRequest(const QString& title, const QString& filter)
{
    // Leaves FilterIndex and InitialFolder at their defaults, so a test that needs its own filter
    // or folder sets it afterwards. These flags ask for neither an existing file nor an overwrite
    // question.
    FileDialogRequest request;
    request.Title = title;
    request.Filter = filter;
    request.Flags = OFN_READONLY | OFN_HIDEREADONLY;
    return request;
}

} // namespace

TEST(CommonDialogs, FilterPairsBecomeNameFilters)
{
    struct Case {
        QString filter;
        QStringList expected;
    };
    // The text is split at each bar into description and pattern, and semicolons between patterns
    // become blanks. A description that already ends in its pattern does not get it twice, while
    // other brackets such as "(JPEG)" are kept and the pattern is added after them. A description
    // without a pattern gives no filter.
    const Case cases[] = {
        {"EXIF File (*.xiff)|*.xiff", {"EXIF File (*.xiff)"}},
        {"Image basket file|*.ibf", {"Image basket file (*.ibf)"}},
        {"Pictures|*.jpg;*.png|All files (*.*)|*.*", {"Pictures (*.jpg *.png)", "All files (*.*)"}},
        {"Images (JPEG)|*.jpg", {"Images (JPEG) (*.jpg)"}},
        {"Documents (*.tif;*.tiff;*.pdf)|*.tif;*.tiff;*.pdf", {"Documents (*.tif *.tiff *.pdf)"}},
        {"Dangling description", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fncDialogNameFilters(c.filter), c.expected) << c.filter.toStdString();
}

TEST(CommonDialogs, OpenDialogReturnsATypedNameAndRemembersTheFilter)
{
    // Forgets the filter left by earlier dialogs, so the first pair is the one shown selected
    // below.
    resetFileDialogState();
    QTemporaryDir dir;
    const QString missing = dir.filePath("not-there.ibf");
    QStringList seenFilters;
    QString seenSelected;
    fakeUi().onDialog = [&](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        EXPECT_NE(fd, nullptr);
        EXPECT_EQ(fd->windowTitle(), "Open basket list");
        EXPECT_EQ(fd->acceptMode(), QFileDialog::AcceptOpen);
        seenFilters = fd->nameFilters();
        seenSelected = fd->selectedNameFilter();
        fd->selectNameFilter(seenFilters.value(1));
        fd->selectFile(missing);
        // QFileDialog makes accept() protected while it is public in QDialog, hence the cast. The
        // call is virtual, so the file dialog's own checks still run, and the missing file passes
        // them because the request does not demand an existing one.
        static_cast<QDialog*>(fd)->accept();
        return fd->result();
    };
    const auto chosen = fncShowOpenDialog(fileRequest("Open basket list", "Image basket file|*.ibf|All files|*.*"));
    EXPECT_EQ(seenSelected, "Image basket file (*.ibf)");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->FileName, missing);
    EXPECT_EQ(chosen->FileTitle, "not-there.ibf");
    // The index counts pairs from 1, whereas the list position used in the dialog above counts
    // from 0.
    EXPECT_EQ(chosen->FilterIndex, 2);

    // The next dialog shows the pair left selected; cancelling changes nothing.
    fakeUi().onDialog = [&](QDialog* d) {
        seenSelected = qobject_cast<QFileDialog*>(d)->selectedNameFilter();
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(fncShowOpenDialog(fileRequest("Open basket list", "Image basket file|*.ibf|All files|*.*")));
    EXPECT_EQ(seenSelected, "All files (*.*)");

    // ... and the one after it still does; a caller may ask for its own pair.
    EXPECT_TRUE(fncOpenFileName(fileRequest("Open basket list", "Image basket file|*.ibf|All files|*.*")).isEmpty());
    EXPECT_EQ(seenSelected, "All files (*.*)");
    FileDialogRequest first = fileRequest("Open basket list", "Image basket file|*.ibf|All files|*.*");
    // An index set by the caller wins over the remembered second pair.
    first.FilterIndex = 1;
    EXPECT_FALSE(fncShowOpenDialog(first));
    EXPECT_EQ(seenSelected, "Image basket file (*.ibf)");
}

TEST(CommonDialogs, FileDialogColumnsShowTheirValuesWhole)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("scan.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sets the length without writing content; the size column then has a value of several
    // characters to show.
    ASSERT_TRUE(file.resize(979090));
    file.close();
    // Qt brings back the columns an earlier dialog was closed with: here
    // narrower than the size, type and date of this file.
    QByteArray narrow;
    {
        QFileDialog earlier;
        // Only Qt's own dialog has the "treeView" child that the next line looks up; a native one
        // has no such widgets.
        earlier.setOption(QFileDialog::DontUseNativeDialog, true);
        QHeaderView* header = earlier.findChild<QTreeView*>(QStringLiteral("treeView"))->header();
        for (int column = 1; column < header->count(); ++column) {
            // In interactive mode the width of 30 set next stands, instead of being worked out
            // from the content.
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            header->resizeSection(column, 30);
        }
        narrow = header->saveState();
    }
    // Written after the earlier dialog is destroyed, since QFileDialog saves its own settings at
    // that point and would replace this value. It must also be stored before the dialog under test
    // is created, because that is when Qt restores the columns.
    QSettings qtSettings(QSettings::UserScope, QStringLiteral("QtProject"));
    qtSettings.setValue(QStringLiteral("FileDialog/treeViewHeader"), narrow);
    qtSettings.sync();

    // Counts the runs that got through all the checks. Without it the test would also pass if the
    // dialog never reached the function.
    int checked = 0;
    fakeUi().onDialog = [&](QDialog* d) {
        auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* model = d->findChild<QFileSystemModel*>();
        // Both pointers are used below, so the function leaves early. ASSERT macros return no
        // value and cannot be used in a lambda that returns int.
        if (!view || !model) {
            ADD_FAILURE() << "no file list in the dialog";
            return int(QDialog::Rejected);
        }
        d->show();
        // QFileSystemModel reads folders in the background, so the row for scan.pdf appears only
        // after a while. The events handled next let the view react to it before the widths are
        // read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(dir.path())) == 1; }));
        QCoreApplication::processEvents();
        // The width the listed values need: the view's own measure, reached
        // through a member pointer as it is protected.
        struct Measure : QTreeView {
            using QTreeView::sizeHintForColumn;
        };
        // Naming the function through Measure passes the access check, yet the pointer's type
        // belongs to QTreeView because a using declaration adds no new member. It can therefore be
        // called on the dialog's real view.
        int (QTreeView::*needed)(int) const = &Measure::sizeHintForColumn;
        // Starts at 1 because the name column only has to stay visible, which is checked
        // separately below.
        for (int column = 1; column < view->header()->count(); ++column)
            EXPECT_GE(view->header()->sectionSize(column), (view->*needed)(column)) << "column " << column;
        EXPECT_GT(view->header()->sectionSize(0), 0);
        ++checked;
        return int(QDialog::Rejected);
    };
    FileDialogRequest request = fileRequest("Open basket list", "All files|*.*");
    request.InitialFolder = dir.path();
    EXPECT_FALSE(fncShowOpenDialog(request));
    EXPECT_EQ(checked, 1);
}

TEST(CommonDialogs, SaveDialogOnAnExistingFileAsksNothing)
{
    resetFileDialogState();
    QTemporaryDir dir;
    const QString existing = dir.filePath("tasks.etl");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QString startDir;
    fakeUi().onDialog = [&](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        EXPECT_EQ(fd->acceptMode(), QFileDialog::AcceptSave);
        startDir = fd->directory().absolutePath();
        fd->selectFile(existing);
        static_cast<QDialog*>(fd)->accept(); // would stop on an overwrite question
        return fd->result();
    };
    FileDialogRequest request = fileRequest("Save task list", "Task list|*.etl");
    request.InitialFolder = dir.path();
    const auto chosen = fncShowSaveDialog(request);
    EXPECT_EQ(startDir, QDir(dir.path()).absolutePath());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->FileName, existing);
    // With the state reset and no filter picked in the dialog, the first pair is reported.
    EXPECT_EQ(chosen->FilterIndex, 1);
    EXPECT_TRUE(fakeUi().messages.empty());
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old"); // choosing a name writes nothing
}

TEST(CommonDialogs, FlagsChooseExistenceAndOverwriteChecks)
{
    struct Case {
        int32_t flags;
        bool save;
        QFileDialog::FileMode mode;
        bool confirmOverwrite;
    };
    // The first two rows use the flags of fileRequest and show that opening and saving then behave
    // alike. Each of the other two flags switches on exactly one check: an existing file for
    // opening, the overwrite question for saving.
    const Case cases[] = {
        {OFN_READONLY | OFN_HIDEREADONLY, false, QFileDialog::AnyFile, false},
        {OFN_READONLY | OFN_HIDEREADONLY, true, QFileDialog::AnyFile, false},
        {OFN_FILEMUSTEXIST, false, QFileDialog::ExistingFile, false},
        {OFN_OVERWRITEPROMPT, true, QFileDialog::AnyFile, true},
    };
    for (const Case& c : cases) {
        resetFileDialogState();
        // Directory is expected by no row, so the mode check fails if the dialog function never
        // ran.
        QFileDialog::FileMode mode = QFileDialog::Directory;
        bool confirm = false;
        fakeUi().onDialog = [&](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            mode = fd->fileMode();
            // The Qt option is phrased negatively, hence the inversion.
            confirm = !fd->testOption(QFileDialog::DontConfirmOverwrite);
            return int(QDialog::Rejected);
        };
        FileDialogRequest request = fileRequest("t", "All|*.*");
        request.Flags = c.flags;
        EXPECT_FALSE(c.save ? fncShowSaveDialog(request) : fncShowOpenDialog(request));
        EXPECT_EQ(mode, c.mode) << c.flags;
        EXPECT_EQ(confirm, c.confirmOverwrite) << c.flags;
    }
}

TEST(CommonDialogs, ColourDialogRemembersColourAndCustomColours)
{
    // After the reset the dialog opens with black and all 16 custom colours at 254, 254, 254,
    // which the first round relies on.
    resetColorDialogState();
    QWidget owner;
    owner.setGeometry(40, 30, 900, 700);

    QColor opened;
    QList<QColor> custom;
    const auto look = [&](QDialog* d) {
        opened = qobject_cast<QColorDialog*>(d)->currentColor();
        custom.clear();
        for (int i = 0; i < 16; ++i)
            custom << QColorDialog::customColor(i);
    };

    fakeUi().onDialog = [&](QDialog* d) {
        look(d);
        qobject_cast<QColorDialog*>(d)->setCurrentColor(QColor(255, 0, 0));
        // Custom colours are static in QColorDialog and belong to no single dialog, so they are
        // set and read without an instance.
        QColorDialog::setCustomColor(3, QColor(0, 128, 0));
        return int(QDialog::Accepted);
    };
    ColorDialogResult r = fncShowColorDialog(&owner, true);
    EXPECT_EQ(opened, QColor(Qt::black));
    for (const QColor& c : custom)
        EXPECT_EQ(c, QColor(254, 254, 254));
    EXPECT_FALSE(r.Cancelled);
    EXPECT_EQ(r.Color, 0x0000FF); // red in the low byte

    fakeUi().onDialog = [&](QDialog* d) {
        look(d);
        qobject_cast<QColorDialog*>(d)->setCurrentColor(QColor(0, 0, 255));
        return int(QDialog::Rejected);
    };
    r = fncShowColorDialog(&owner, true);
    // The dialog opens with the red accepted in the first round. The function then picks blue but
    // rejects, so blue must not be remembered.
    EXPECT_EQ(opened, QColor(255, 0, 0));
    EXPECT_EQ(custom.value(3), QColor(0, 128, 0));
    EXPECT_EQ(custom.value(4), QColor(254, 254, 254));
    EXPECT_TRUE(r.Cancelled);
    // Zero is also the value of black, so a caller has to look at Cancelled before using Color.
    EXPECT_EQ(r.Color, 0);

    // A cancelled dialog leaves the colour chosen last.
    r = fncShowColorDialog(&owner, true);
    EXPECT_EQ(opened, QColor(255, 0, 0));
}

TEST(CommonDialogs, CentringRoundsHalvesToEven)
{
    struct Case {
        QRect area;
        QSize size;
        QPoint expected;
    };
    // Half the spare space is added to the corner: 100 + (801 - 300) / 2 = 350.5 goes down to 350,
    // and 1920 + (1024 - 301) / 2 = 2281.5 goes up to 2282, the even neighbour each time. A dialog
    // larger than its owner gets a negative offset, (400 - 500) / 2 = -50, which is not clamped to
    // the area.
    const Case cases[] = {
        {{100, 50, 801, 601}, {300, 200}, {350, 250}},   // 350.5, 250.5
        {{1920, 0, 1024, 768}, {301, 201}, {2282, 284}}, // 2281.5, 283.5
        {{0, 0, 400, 300}, {500, 400}, {-50, -50}},      // larger than its owner
    };
    for (const Case& c : cases)
        EXPECT_EQ(fncCentredTopLeft(c.area, c.size), c.expected);
}

TEST(CommonDialogs, ColourDialogIsCentredOnItsOwnerOrTheScreen)
{
    resetColorDialogState();
    QWidget owner;
    owner.setGeometry(60, 40, 1000, 720);
    owner.show();
    struct Case {
        QWidget* owner;
        bool centreOnOwner;
    };
    // Only the first row centres on the owner. With the flag off or without an owner, the primary
    // screen is the area.
    const Case cases[] = {{&owner, true}, {&owner, false}, {nullptr, true}};
    for (const Case& c : cases) {
        QRect placed;
        fakeUi().onDialog = [&](QDialog* d) {
            // The position is read only after the dialog is shown and its events are handled, when
            // it has been placed. It is hidden again before the function returns.
            d->show();
            QApplication::processEvents();
            placed = d->frameGeometry();
            d->hide();
            return int(QDialog::Rejected);
        };
        fncShowColorDialog(c.owner, c.centreOnOwner);
        const QRect area =
            c.owner && c.centreOnOwner ? owner.frameGeometry() : QGuiApplication::primaryScreen()->geometry();
        ASSERT_TRUE(placed.isValid());
        // Centres agree to within the rounding of the halves.
        const QPointF want = QRectF(area).center();
        const QPointF got = QRectF(placed).center();
        EXPECT_LE(std::abs(want.x() - got.x()), 1.0) << c.centreOnOwner;
        EXPECT_LE(std::abs(want.y() - got.y()), 1.0) << c.centreOnOwner;
    }
}

TEST(CommonDialogs, FolderBrowserStartsAtTheFolderAndReturnsTheChoice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("start/inner"));
    QFile file(dir.filePath("start/plain.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString start = dir.filePath("start");

    struct Case {
        QString pick; // empty: cancel
        QString expected;
    };
    // Cancelling and accepting something that is not a folder both give an empty string, so a
    // caller cannot tell them apart. A real choice comes back with the separators of the platform.
    const Case cases[] = {
        {dir.filePath("start/inner"), QDir::toNativeSeparators(dir.filePath("start/inner"))},
        {QString(), QString()},
        {dir.filePath("start/plain.txt"), QString()}, // not a folder: nothing to give back
    };
    for (const Case& c : cases) {
        QString title, startDir;
        // Starts with a mode that is not expected, so the check below also proves that the dialog
        // function ran.
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        fakeUi().onDialog = [&](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            title = fd->windowTitle();
            mode = fd->fileMode();
            startDir = fd->directory().absolutePath();
            if (c.pick.isEmpty())
                return int(QDialog::Rejected);
            fd->selectFile(c.pick);
            return int(QDialog::Accepted);
        };
        EXPECT_EQ(fncBrowseForFolder(nullptr, start), c.expected);
        EXPECT_EQ(title, "Please select a destination folder to save all the files!");
        EXPECT_EQ(mode, QFileDialog::Directory);
        // The dialog may stand in the start folder itself or in its parent; both are accepted.
        EXPECT_TRUE(startDir == QDir(start).absolutePath() || startDir == QDir(dir.path()).absolutePath())
            << startDir.toStdString();
        // Expected in every case, so the trace text is set even when nothing is chosen.
        EXPECT_EQ(TrappingString, "Returning selected folder from the Browse dialog");
    }
    EXPECT_TRUE(fakeUi().messages.empty());
}

namespace {

TEST(CommonDialogs, FolderBrowserTakesTheStartFolderWhenTheUserChoosesAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("start/inner"));
    const QString start = dir.filePath("start");
    // The start folder is given with and without a final slash, and the result must be the same
    // path without one.
    for (const QString& given : {start, start + QLatin1Char('/')}) {
        SCOPED_TRACE(given.toStdString());
        bool chooseEnabled = false;
        fakeUi().onDialog = [&](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            // The button box can be found as a child only in Qt's own dialog.
            fd->setOption(QFileDialog::DontUseNativeDialog);
            fd->show();
            QCoreApplication::processEvents();
            // What the user sees: the dialog's Choose button, pressed without picking anything.
            auto* box = fd->findChild<QDialogButtonBox*>();
            QPushButton* choose = nullptr;
            // Searched by role, because the order of the buttons differs between platforms and
            // their text can change.
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    choose = qobject_cast<QPushButton*>(b);
            chooseEnabled = choose && choose->isEnabled();
            // If the button is missing or disabled nothing is clicked, and the dialog's result
            // stays at its initial value, Rejected. Both checks after the call then fail, where
            // clicking a null button would crash the test.
            if (chooseEnabled)
                choose->click();
            return fd->result();
        };
        EXPECT_EQ(fncBrowseForFolder(nullptr, given), QDir::toNativeSeparators(start));
        EXPECT_TRUE(chooseEnabled);
    }
}

} // namespace
