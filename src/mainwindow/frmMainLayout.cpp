// The window's layout: every pane placed from the window's size, the
// splitters and the arrangement, and the first show.
#include "mainwindow/frmMain.h"

#include "controls/Splitter.h"
#include "controls/isExplorerBar.h"
#include "engine/FileNames.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/PaneParts.h"
#include "platform/FolderTreeview.h"
#include "platform/ImageBox.h"
#include "platform/ScreenFit.h"

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <utility>
#include <vector>

namespace {
// The least height in pixels; subResize takes more when the status bar's size hint asks for it.
constexpr int kStatusBarHeight = 22;
// Work the first window does not need waits this long after it is shown.
constexpr int kAfterFirstShowMs = 500;
} // namespace

// Works in two passes. The first computeMainLayout gives the pane sizes, from which the heights of
// titles, side buttons and preview bar are worked out; the second places everything with those
// heights. Stacking order and the preview's state follow once the rectangles are applied.
void frmMain::subResize()
{
    if (refused_ || inResize_)
        return;
    // A minimised window is not laid out; changeEvent calls again when its state changes back.
    if (isMinimized())
        return;
    // Applying rectangles resizes splitters, whose own resize passes would call back in.
    inResize_ = true;
    // Clears the flag on every way out, an exception included. Left set, it would turn each later
    // layout into an early return.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{inResize_};

    // Worked out anew in each pass, because the font and the screen the window is on can change
    // while it runs.
    const QSize minimum =
        fncMinimumWindowSizeForFont(minimumWindowSize(Splitter::twipsPerPixelX(), Splitter::twipsPerPixelY()),
                                    QFontInfo(font()).pointSizeF(), fncRoomOnScreen(this));
    if (minimumSize() != minimum)
        setMinimumSize(minimum);
    // The resize event this sets off finds inResize_ set and lays out nothing. The sizes are read
    // only below, so this pass already works with the enlarged window.
    if (width() < minimum.width() || height() < minimum.height())
        resize(std::max(width(), minimum.width()), std::max(height(), minimum.height()));

    LayoutInput in;
    in.clientWidth = width();
    in.clientHeight = height();
    // As tall as its text needs in the window's font.
    const int statusBarHeight = std::max(kStatusBarHeight, sbMain_->sizeHint().height());
    in.statusBarHeight = statusBarHeight;
    in.twipsPerPixelX = Splitter::twipsPerPixelX();
    in.twipsPerPixelY = Splitter::twipsPerPixelY();
    in.mainPosition = splitters_.splMain->SplitterPosition();
    in.rightPosition = splitters_.splRight->SplitterPosition();
    in.leftPosition = splitters_.splLeft->SplitterPosition();
    in.viewPosition = splitters_.splView->SplitterPosition();
    in.splitterWidth = splitters_.splMain->SplitterWidth();
    in.browseTabHeight = folderPane_->browseTabHeight();
    in.metadataTabHeight = metadataPane_->metadataTabHeight();
    // Edit mode is tested first because entering it empties the left side of splView; with an
    // empty right side as well it would otherwise pass for the preview alone.
    if (inEditMode())
        in.arrangement = Arrangement::EditMode;
    else if (!splitters_.splView->LeftOrTopControl() && !splitters_.splView->RightOrBottomControl())
        in.arrangement = Arrangement::PreviewAlone;

    // The names are the keys under which computeMainLayout takes and returns rectangles. A control
    // added here needs a rectangle of that name in the result, and a place after its parent.
    const std::pair<const char*, QWidget*> controls[] = {{"splMain", splitters_.splMain},
                                                         {"splRight", splitters_.splRight},
                                                         {"splLeft", splitters_.splLeft},
                                                         {"splView", splitters_.splView},
                                                         {"picBrowse", folderPane_->picBrowse},
                                                         {"picView", previewPane_->picView},
                                                         {"PicMetadata", metadataPane_->PicMetadata},
                                                         {"picFolder", folderPane_->picFolder},
                                                         {"PicQueue", basketPane_->PicQueue},
                                                         {"lblBrowse", folderPane_->lblBrowse},
                                                         {"tbsBrowse", folderPane_->tbsBrowse},
                                                         {"picFileSystem", folderPane_->picFileSystem},
                                                         {"ftvBrowse", folderPane_->ftvBrowse},
                                                         {"lvEdit", editPane_->lvEdit},
                                                         {"lblMetadata", metadataPane_->lblMetadata},
                                                         {"tbsMetadata", metadataPane_->tbsMetadata},
                                                         {"lvExif", metadataPane_->lvExif},
                                                         {"lvIPTC", metadataPane_->lvIPTC},
                                                         {"picEXIFBar", metadataPane_->picEXIFBar},
                                                         {"picIPTCBar", metadataPane_->picIPTCBar},
                                                         {"lblFolder", folderPane_->lblFolder},
                                                         {"lvFolder", folderPane_->lvFolder},
                                                         {"PicViewImage", previewPane_->PicViewImage},
                                                         {"vsbView", previewPane_->vsbView},
                                                         {"hsbView", previewPane_->hsbView},
                                                         {"eb", editPane_->eb},
                                                         {"picToolbarPreview", previewPane_->picToolbarPreview},
                                                         {"lblQueue", basketPane_->lblQueue},
                                                         {"picLiveBar", basketPane_->picLiveBar},
                                                         {"lvPages", basketPane_->lvPages}};
    LayoutRects current;
    for (const auto& [name, w] : controls)
        current[QLatin1String(name)] = w->geometry();
    // The titles take one or two rows by the widths of their panes; the panes
    // below them are then placed again under the titles' heights.
    const LayoutRects first = computeMainLayout(in, current);
    // One row height serves all four titles, so that they line up. With a button row of 26 and
    // text 17 high the candidates are 28 and 21, and kTitleHeight wins if it is larger than both.
    const int rowHeight = std::max(kTitleHeight, std::max(buttonRowHeight(basketPane_->cmdSaveAs) + 2,
                                                          QFontMetrics(folderPane_->lblBrowse->font()).height() + 4));
    // What planTitle needs for one title: its label, the pane whose width limits it, the bar that
    // shares its space and, for the queue alone, a progress bar.
    struct Title {
        QLabel* label;
        const char* name;
        const char* pane;
        QWidget* bar;
        int designX;
        QProgressBar* progress;
    };
    QWidget* const exifBar = metadataPane_->picEXIFBar;
    QWidget* const iptcBar = metadataPane_->picIPTCBar;
    // The two metadata bars share one title, and the one not hidden is planned. isHidden is used
    // because isVisible is false for every child until the window itself is shown.
    QWidget* metadataBar = exifBar->isHidden() ? iptcBar : exifBar;
    QWidget* otherMetadataBar = metadataBar == exifBar ? iptcBar : exifBar;
    // The order counts: further down plans[1] is taken as the metadata title and plans.back() as
    // the queue's.
    const Title titles[] = {
        {folderPane_->lblBrowse, "lblBrowse", "picBrowse", editPane_->picEditBar, 150, nullptr},
        {metadataPane_->lblMetadata, "lblMetadata", "PicMetadata", metadataBar, 90, nullptr},
        {folderPane_->lblFolder, "lblFolder", "picFolder", folderPane_->PicToolbarFolder, 100, nullptr},
        {basketPane_->lblQueue, "lblQueue", "PicQueue", basketPane_->PicToolBarQueue, 70, basketPane_->pbQueue}};
    std::vector<TitlePlan> plans;
    for (const Title& t : titles) {
        plans.push_back(planTitle(t.label, t.bar, t.designX, first.at(QLatin1String(t.pane)).width(), rowHeight,
                                  t.progress != nullptr));
        // Only the height is handed on; the second pass works out where the title and the controls
        // below it go.
        current[QLatin1String(t.name)].setHeight(plans.back().height);
    }
    // The basket's side buttons wrap into more columns where the pane is low.
    const std::vector<QRect> sidePlaces =
        fncSideButtonPlaces(5, first.at(QStringLiteral("PicQueue")).height() - plans.back().height - 2, 28, 26);
    {
        // Places are given out in this order, and the number of buttons must match the 5 asked for
        // above. In a pane 300 high with a title of 28, the places were worked out for 300 - 28 -
        // 2 = 270 pixels.
        QPushButton* const side[] = {basketPane_->cmdAddToQueue, basketPane_->cmdPagesNew, basketPane_->cmdPagesOpen,
                                     basketPane_->cmdPagesSave, basketPane_->cmdPagesDelete};
        for (size_t i = 0; i < 5; ++i)
            side[i]->setGeometry(sidePlaces[i]);
    }
    // The buttons' bar takes its size from the last rectangle returned and starts directly under
    // the queue title.
    current[QStringLiteral("picLiveBar")].setSize(sidePlaces.back().size());
    current[QStringLiteral("picLiveBar")].moveTop(plans.back().height);
    // The preview's bar keeps to its pane, in rows if it must.
    flowBar(previewPane_->picToolbarPreview, first.at(QStringLiteral("picView")).width() - 2);
    // The size flowBar has just set goes into the second pass, which would otherwise work with the
    // one noted before the bar was wrapped.
    current[QStringLiteral("picToolbarPreview")].setSize(previewPane_->picToolbarPreview->size());
    const LayoutRects result = computeMainLayout(in, current);

    // The status bar is not in the table and is placed by hand along the bottom edge: in a window
    // 700 high, a bar of 22 starts at 678.
    sbMain_->setGeometry(0, height() - statusBarHeight, width(), statusBarHeight);
    // Parents before children, so that splitters pass their sizes down first.
    for (const auto& [name, w] : controls) {
        // Compared with the geometry of this moment, not with the one noted in current: a splitter
        // placed earlier in this loop may have moved its children, and those are put right here.
        const QRect r = result.at(QLatin1String(name));
        if (w->geometry() != r)
            w->setGeometry(r);
    }
    // The thumbnail list lies exactly over lvFolder, so it can be placed only after the loop has
    // settled that one.
    folderPane_->lvFolderThumbs->setGeometry(folderPane_->lvFolder->geometry());
    for (size_t i = 0; i < plans.size(); ++i) {
        const Title& t = titles[i];
        // The margin is half of what the text leaves free in one row: 6 pixels for text 16 high in
        // a row of 28. It is taken from rowHeight, not from the label's height, so a title of two
        // rows keeps its text in line with the others.
        t.label->setContentsMargins(0, (rowHeight - QFontMetrics(t.label->font()).height()) / 2, 0, 0);
        t.bar->move(plans[i].bar);
        // The bar shares the label's space and must lie above it; the progress bar is raised after
        // it for the same reason.
        t.bar->raise();
        if (t.progress) {
            t.progress->setGeometry(plans[i].progress);
            t.progress->raise();
        }
    }
    // The hidden bar gets the same place, so that it is already right when it is shown instead of
    // the other.
    otherMetadataBar->move(plans[1].bar);
    const bool edit = in.arrangement == Arrangement::EditMode;
    // Each raise puts a widget above its siblings, so the order of the calls is the stacking
    // order: the splitters first, then the preview, and the task pane on top.
    if (edit) {
        splitters_.splRight->raise();
        splitters_.splView->raise();
        previewPane_->picView->raise();
        editPane_->eb->show();
        editPane_->eb->raise();
    } else if (in.arrangement == Arrangement::Normal) {
        editPane_->eb->hide();
    } else {
        // Alone, the preview covers its splitter, bar included.
        previewPane_->picView->raise();
    }
    previewPane_->picToolbarPreview->raise();
    previewPane_->vsbView->show();
    previewPane_->hsbView->show();

    trapErrors(QStringLiteral("FrmMain.subResize"), [&] {
        subFitImageBox(previewPane_->PicViewImage, previewPane_->ibMain, previewPane_->ibMain, previewPane_->hsbView,
                       previewPane_->vsbView);
    });
    // The view and its three buttons follow the image here, so a layout pass after an image is
    // loaded or removed brings them up to date.
    const bool loaded = previewPane_->ibMain->ImageLoaded();
    previewPane_->ibMain->setVisible(loaded);
    previewPane_->CmdPreviewEdit->setEnabled(loaded);
    previewPane_->cmdPreviewPrint->setEnabled(loaded);
    previewPane_->cmdPreviewSave->setEnabled(loaded);
    previewPane_->PicViewImage->show();
    // Read after subFitImageBox, because fitting the image can change the zoom shown.
    setPanelText(QStringLiteral("status"),
                 QString::number(roundHalfEven(previewPane_->ibMain->Zoom())) + QLatin1Char('%'));
    // Every task run on the preview (a rotation, a crop) ends here.
    previewPane_->subShowPreviewSize();
    for (QWidget* panel : editPane_->taskPanels)
        panel->move(0, 0);
}

// What waits for the window to be on screen, reached from resizeEvent or showEvent, whichever
// finds it visible first. The flag is cleared before anything else, so that a resize caused by
// showing the status bar does not start these steps again.
void frmMain::firstResizeSteps()
{
    firstResize_ = false;
    sbMain_->show();
    // Links to files whose names are not UTF-8 go once their files are gone; thousands of
    // them into a disk not plugged in take long to check, so not before the window is up.
    QTimer::singleShot(kAfterFirstShowMs, this, [] {
        // The folder is asked for here, on the window's thread, and the worker gets its own copy.
        // The worker touches nothing of the window, which may close while it runs.
        QThreadPool::globalInstance()->start([names = fncNamesFolder()] { fncForgetDeadNames(names); });
    });
    // The window is mapped and drawn first; the last folder is listed from the event loop after that.
    QTimer::singleShot(0, this, [this] {
        // The window can be closed between its first show and this call; then nothing is listed
        // any more.
        if (ended_)
            return;
        // Emptied as it is read, so the paths are opened once.
        const QStringList opened = std::exchange(startPaths_, {});
        QStringList problems;
        // The last folder is the fallback in two cases: no paths were given, or none of them led
        // to a folder that could be listed. In the second case the reasons stay in problems and
        // are told below.
        if (opened.isEmpty() || !subOpenPathsQuietly(opened, problems)) {
            // An empty path needs its own test: QDir takes it for the current directory, which
            // would pass as existing.
            QString last = SettingsRecord.LastFolder.Path.trimmed();
            // A folder that went away falls back to the home folder.
            if (last.isEmpty() || !QDir(last).exists())
                last = QDir::homePath();
            folderPane_->ftvBrowse->setSelectedFolder(last);
        }
        // Told over the window once its folder is listed, not over an empty window.
        subTellOpenProblems(problems);
    });
}

void frmMain::subShowFirst()
{
    const QSize room = fncRoomOnScreen(this);
    // The order of the two limits decides: the size is cut to the room first, then raised to the
    // minimum, which therefore wins. With room for 800 x 560 and a minimum of 640 x 480 the window
    // becomes 800 x 560.
    resize(QSize(1024, 700).boundedTo(room).expandedTo(minimumSize()));
    if (const QScreen* s = screen()) {
        // Centred with the frame the window manager is expected to add.
        const QRect area = s->availableGeometry();
        // The room leaves out the frame, so the difference is the frame's share. An area of 1920 x
        // 1040 and room of 1904 x 1001 give 16 x 39; a window of 1024 x 700 then measures 1040 x
        // 739 outside and goes 440 from the left and 150 from the top.
        const QSize frame = area.size() - room;
        const QSize outer = size() + frame;
        // A window larger than the area would give a negative offset; held at 0, it starts at the
        // area's top left corner and its title bar stays in reach.
        move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
             area.top() + std::max(0, (area.height() - outer.height()) / 2));
    }
    show();
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (refused_)
        return;
    subResize();
    // Resize events can come before the window is shown. They are laid out, but the first steps
    // wait for a visible window.
    if (firstResize_ && isVisible())
        firstResizeSteps();
}

void frmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Covers a first show that brings no resize event while the window is visible. The layout runs
    // before the steps, so the window first appears with its panes in place.
    if (!refused_ && firstResize_) {
        subResize();
        firstResizeSteps();
    }
}

void frmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive while the window is still being built, hence the pointer tests.
    // They look at the folder pane only, so the metadata and basket titles must exist by the time
    // lblBrowse does.
    if (event->type() == QEvent::PaletteChange && folderPane_ && folderPane_->lblBrowse)
        for (QLabel* title :
             {folderPane_->lblBrowse, metadataPane_->lblMetadata, folderPane_->lblFolder, basketPane_->lblQueue})
            colourTitle(title);
    // Makes up for the layouts skipped while the window was minimised; on the way into that state
    // subResize returns at once.
    if (event->type() == QEvent::WindowStateChange && !refused_)
        subResize();
}
