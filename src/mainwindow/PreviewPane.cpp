// The preview pane's widgets, their wiring, and the mouse on the preview: the
// right-button menu and drag-to-scroll when idle here; the crop rectangle,
// picking and the red-eye region are the edit session's.
#include "mainwindow/PreviewPane.h"

#include "editing/EditSession.h"
#include "engine/AppPaths.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/PaneParts.h"
#include "platform/ImageBox.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

// Both references are kept, so the window and the edit pane must outlive this object. No widget
// exists yet: the pointers stay null until subBuildPreviewPane and subBuildPreviewMenu have run,
// and subWirePreview needs both.
PreviewPane::PreviewPane(PreviewHost& host, EditPane& edit) : host_(host), edit_(edit) {}

PreviewPane::~PreviewPane() = default;

void PreviewPane::subBuildPreviewPane(QWidget* window)
{
    picView = makePane(window, "picView");
    picToolbarPreview = makePane(picView, "picToolbarPreview");
    // Each button starts one pixel after the one before it: 0 + 26 + 1 = 27, 27 + 90 + 1 = 118,
    // and so on to 296 + 60 = 356, the toolbar's width. A new width therefore shifts every x after
    // it and the toolbar's size.
    cmdPreviewSave = makeButton(picToolbarPreview, "cmdPreviewSave", QString(),
                                QStringLiteral("Save the current preview image to file"), 0, 26);
    cmdPreviewType = makeButton(picToolbarPreview, "cmdPreviewType", QStringLiteral("     Original"),
                                QStringLiteral("Set the view type to either Original or Optimized"), 27, 90);
    cmdPreviewPrint = makeButton(picToolbarPreview, "cmdPreviewPrint", QString(),
                                 QStringLiteral("Print the current preview image"), 118, 26);
    cmdPreviewView = makeButton(picToolbarPreview, "cmdPreviewView", QStringLiteral("     Best Fit"),
                                QStringLiteral("Set the fit mode of the image"), 145, 96);
    cmdPreviewPrevious = makeButton(picToolbarPreview, "cmdPreviewPrevious", QString(),
                                    QStringLiteral("View the image of the previous file"), 242, 26);
    cmdPreviewNext = makeButton(picToolbarPreview, "cmdPreviewNext", QString(),
                                QStringLiteral("View the image of the next file"), 269, 26);
    CmdPreviewEdit = makeButton(picToolbarPreview, "CmdPreviewEdit", QStringLiteral("     Edit"),
                                QStringLiteral("Edit the current image"), 296, 60);
    // Narrow enough for the preview pane of a 1024-pixel window.
    picToolbarPreview->setGeometry(0, 0, 356, 26);
    PicViewImage = makePane(picView, "PicViewImage");
    PicViewImage->setAutoFillBackground(true);
    ibMain = new ImageBox(PicViewImage, QStringLiteral("ibMain"));
    ibMain->setObjectName(QStringLiteral("ibMain"));
    ibMain->setWorkFolder(AppTempFolder());
    // Hidden while it holds no picture; fncReadFile shows it at the end of a successful load.
    ibMain->hide();
    hsbView = new QScrollBar(Qt::Horizontal, picView);
    hsbView->setObjectName(QStringLiteral("hsbView"));
    hsbView->setGeometry(0, 0, 100, 17);
    vsbView = new QScrollBar(Qt::Vertical, picView);
    vsbView->setObjectName(QStringLiteral("vsbView"));
    vsbView->setGeometry(0, 0, 17, 100);
    // Both bars start in the state of an image that fits: an empty range and no input. The steps
    // are in pixels, since a scroll value is the image's offset with its sign turned.
    for (QScrollBar* bar : {hsbView, vsbView}) {
        bar->setRange(0, 0);
        bar->setSingleStep(50);
        bar->setPageStep(300);
        bar->setEnabled(false);
    }
    // A child of the window rather than of picView, so it takes no part in the scrolled area.
    PicTiff = new QLabel(window);
    PicTiff->setObjectName(QStringLiteral("PicTiff"));
    PicTiff->hide();
}

void PreviewPane::subBuildPreviewMenu(QWidget* window)
{
    mnuPreviewParent = new QMenu(QStringLiteral("Preview"), window);
    mnuPreviewParent->setObjectName(QStringLiteral("mnuPreviewParent"));
    // The index in mnuPreview is the number handed to mnuPreview_Click. The separators take up 1
    // and 5, so inserting an entry means renumbering the wiring and the handler together.
    mnuPreview[0] = mnuPreviewParent->addAction(QStringLiteral("Edit/Enhance image"));
    mnuPreview[0]->setVisible(false);
    mnuPreview[0]->setEnabled(false);
    // Hidden along with the entry above it, or the menu would open with a stray line.
    mnuPreview[1] = mnuPreviewParent->addSeparator();
    mnuPreview[1]->setVisible(false);
    mnuPreview[2] = mnuPreviewParent->addAction(QStringLiteral("Previous file"));
    mnuPreview[3] = mnuPreviewParent->addAction(QStringLiteral("Next file"));
    mnuPreview[4] = mnuPreviewParent->addAction(QStringLiteral("Print"));
    mnuPreview[5] = mnuPreviewParent->addSeparator();
    mnuSavePreviewAsParent = mnuPreviewParent->addMenu(QStringLiteral("Save Preview As"));
    mnuSavePreviewAsParent->setObjectName(QStringLiteral("mnuSavePreviewAsParent"));
    mnuSavePreviewAs[0] = mnuSavePreviewAsParent->addAction(QStringLiteral("Image document"));
    mnuSavePreviewAs[1] = mnuSavePreviewAsParent->addAction(QStringLiteral("Save As greeting image"));
    mnuPreviewParent->addSeparator()->setObjectName(QStringLiteral("dafdf"));
    mnuPreviewFitParent = mnuPreviewParent->addMenu(QStringLiteral("Preview zoom"));
    mnuPreviewFitParent->setObjectName(QStringLiteral("mnuPreviewFitParent"));
    mnuPreviewTypeParent = mnuPreviewParent->addMenu(QStringLiteral("Preview selection"));
    mnuPreviewTypeParent->setObjectName(QStringLiteral("mnuPreviewTypeParent"));
    // A submenu's entry in its parent is its menuAction; hiding that removes the row while the two
    // type actions go on existing and keeping the checked state.
    mnuPreviewTypeParent->menuAction()->setVisible(false);
    mnuPreviewTypeParent->menuAction()->setEnabled(false);
    // Radio choices: exactly one item checked at any time.
    auto* fitGroup = new QActionGroup(window);
    fitGroup->setExclusive(true);
    // Index 0 must stay Best Fit: fncReadFile takes the box's automatic zoom from whether this
    // action is checked.
    mnuPreviewFit[0] = mnuPreviewFitParent->addAction(QStringLiteral("Best Fit"));
    mnuPreviewFit[1] = mnuPreviewFitParent->addAction(QStringLiteral("Actual Size"));
    auto* typeGroup = new QActionGroup(window);
    typeGroup->setExclusive(true);
    mnuPreviewType[0] = mnuPreviewTypeParent->addAction(QStringLiteral("Original"));
    mnuPreviewType[1] = mnuPreviewTypeParent->addAction(QStringLiteral("Optimized"));
    for (int i = 0; i < 2; ++i) {
        mnuPreviewFit[i]->setCheckable(true);
        fitGroup->addAction(mnuPreviewFit[i]);
        mnuPreviewType[i]->setCheckable(true);
        typeGroup->addAction(mnuPreviewType[i]);
    }
    // Done after the actions are checkable, since a check on one that is not is ignored. Being
    // first in their groups, these are the choices subWirePreview picks up as the present ones.
    mnuPreviewFit[0]->setChecked(true);
    mnuPreviewType[0]->setChecked(true);
}

// Call it after both build methods, as it uses their widgets and actions at once. The guard
// matters because a second connection would run every handler twice for one click.
void PreviewPane::subWirePreview()
{
    if (previewWired_)
        return;
    previewWired_ = true;
    subWirePreviewMouse();
    for (int i = 0; i < 2; ++i) {
        // The signal is triggered, not toggled, so checking an action from code does not run the
        // click handler. The index is captured by value because the loop variable is gone when the
        // lambda runs.
        connect(mnuPreviewFit[i], &QAction::triggered, this, [this, i] { mnuPreviewFit_Click(i); });
        connect(mnuPreviewType[i], &QAction::triggered, this, [this, i] { mnuPreviewType_Click(i); });
        connect(mnuSavePreviewAs[i], &QAction::triggered, this, [this, i] { mnuSavePreviewAs_Click(i); });
        if (mnuPreviewFit[i]->isChecked())
            previewFitIndex_ = i;
        if (mnuPreviewType[i]->isChecked())
            previewTypeIndex_ = i;
    }
    // Separators 1 and 5 are left out, as they cannot be chosen.
    for (int i : {0, 2, 3, 4})
        connect(mnuPreview[i], &QAction::triggered, this, [this, i] { mnuPreview_Click(i); });
    connect(cmdPreviewNext, &QPushButton::clicked, this, [this] { cmdPreviewNext_Click(); });
    connect(cmdPreviewPrevious, &QPushButton::clicked, this, [this] { cmdPreviewPrevious_Click(); });
    connect(cmdPreviewPrint, &QPushButton::clicked, this, [this] { cmdPreviewPrint_Click(); });
    connect(cmdPreviewSave, &QPushButton::clicked, this, [this] { cmdPreviewSave_Click(); });
    connect(cmdPreviewType, &QPushButton::clicked, this, [this] { cmdPreviewType_Click(); });
    connect(cmdPreviewView, &QPushButton::clicked, this, [this] { cmdPreviewView_Click(); });
    // Change and Scroll (thumb dragged) both move the image.
    connect(vsbView, &QScrollBar::valueChanged, this, [this] { subScrollPreviewTop(ibMain, vsbView); });
    connect(hsbView, &QScrollBar::valueChanged, this, [this] { subScrollPreviewLeft(ibMain, hsbView); });
    // With Qt's default tracking a thumb drag changes the value as well, so the same scroll method
    // can run twice for one movement. It is handed the bar itself, not the number the signal
    // carries.
    connect(vsbView, &QScrollBar::sliderMoved, this, [this] { subScrollPreviewTop(ibMain, vsbView); });
    connect(hsbView, &QScrollBar::sliderMoved, this, [this] { subScrollPreviewLeft(ibMain, hsbView); });
}

// Has a guard of its own, apart from subWirePreview's, so the mouse can be connected alone
// beforehand and a later full wiring adds nothing twice. ibMain must already be built.
void PreviewPane::subWirePreviewMouse()
{
    if (previewMouseWired_)
        return;
    previewMouseWired_ = true;
    connect(ibMain, &ImageBox::ImageMouseDown, this,
            [this](int b, int s, int x, int y) { ibMain_ImageMouseDown(b, s, x, y); });
    connect(ibMain, &ImageBox::ImageMouseMove, this, [this](int b, int x, int y) { ibMain_ImageMouseMove(b, x, y); });
    connect(ibMain, &ImageBox::ImageMouseUp, this,
            [this](int b, int s, int x, int y) { ibMain_ImageMouseUp(b, s, x, y); });
}

void PreviewPane::ibMain_ImageMouseDown(int button, int, int x, int y)
{
    // Button 2 is the right one. It returns early, so the edit session never hears of this press,
    // matching the release that ibMain_ImageMouseUp keeps from it.
    if (button == 2) {
        // Drops the cursor set on the box, so the pointer does not keep a tool's shape while the
        // menu is open.
        ibMain->unsetCursor();
        // The event's position is relative to the box while a popup wants screen coordinates.
        // popup returns at once, and the choice arrives later through the triggered signals.
        mnuPreviewParent->popup(ibMain->mapToGlobal(QPoint(x, y)));
        return;
    }
    // No drag starts on the press; that is left to the first move that reaches subDragScroll.
    edit_.session()->ImageMouseDown(x, y);
}

void PreviewPane::ibMain_ImageMouseMove(int button, int x, int y)
{
    // The session is asked first, and only a true answer passes the move on to scrolling, so
    // drawing a crop rectangle does not also drag the image. The button goes along because moves
    // arrive with none held too.
    if (edit_.session()->ImageMouseMove(x, y))
        subDragScroll(ibMain, x, y, hsbView, vsbView, button);
}

// The order of the test counts: for the right button the session's ImageMouseUp is not called at
// all, while for other buttons it runs before the drag is looked at.
void PreviewPane::ibMain_ImageMouseUp(int button, int, int x, int y)
{
    // The right button belongs to the menu and changes nothing.
    if (button == 2 || !edit_.session()->ImageMouseUp(x, y))
        return;
    // A click without movement has begun no drag, so there is nothing to end.
    if (dragScrolling_)
        subEndDragScroll(ibMain);
}
