/*
 * Makes the widgets of edit mode and starts the session that works on them, in steps that depend
 * on each other. subBuildTaskListView comes first because subBuildTaskPane hands lvEdit to the
 * task list's views. subStartSession follows, since it passes on the task list made there.
 * subEnsureEditPane and taskStopRow use the session without a check, so they may be called only
 * after that. The option lists stay empty until edit mode is first prepared.
 */
#include "mainwindow/EditPane.h"

#include "controls/FontList.h"
#include "controls/isExplorerBar.h"
#include "editing/Artwork.h"
#include "editing/TaskList.h"
#include "editing/TaskListViews.h"
#include "mainwindow/PaneParts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QThreadPool>
#include <QTreeWidget>

namespace {

// Width in pixels of the explorer bar; the panels and the preview list are 24 narrower, 206.
constexpr int kTaskPaneWidth = 230;

// The bars under lvEdit and lvEditPreview are the same four commands.
const QString& editTip(int index)
{
    // Static, so the reference returned stays valid. The index is not checked and has to be 0 to
    // 3.
    static const QString tips[4] = {QStringLiteral("Create a new task basket"),
                                    QStringLiteral("Open an existing task basket from file (.TBF)"),
                                    QStringLiteral("Save the current task basket to file (.TBF)"),
                                    QStringLiteral("Remove the selected task item from the task basket")};
    return tips[index];
}

} // namespace

EditPane::EditPane() = default;

// The session goes first, as a member, while the widget pointers in the base class it was given
// still exist.
EditPane::~EditPane() = default;

void EditPane::subBuildTaskListView(QWidget* browse)
{
    lvEdit = makeList(browse, "lvEdit", {QStringLiteral("Confirmed Tasks")});
    // The one column of a task list spans it: the task names show whole.
    lvEdit->header()->setStretchLastSection(true);
    lvEdit->hide();
    picEditBar = makePane(browse, "picEditBar");
    // Four buttons at a pitch of 26 pixels, each 24 wide: the last starts at 78 and ends at 102 of
    // 104.
    picEditBar->setGeometry(150, 1, 4 * 26, 24);
    picEditBar->hide();
    for (int i = 0; i < 4; ++i) {
        cmdEditBar[i] = makeButton(picEditBar, "cmdEditBar", QString(), editTip(i), i * 26, 24);
        // All four buttons share one object name, so Index is what tells them apart.
        cmdEditBar[i]->setProperty("Index", i);
    }
}

// Only the explorer bar is made in view; the other panes, the hidden table and the task list get
// window as their parent.
void EditPane::subBuildTaskPane(QWidget* window, QWidget* view)
{
    eb = new isExplorerBar(view);
    eb->setObjectName(QStringLiteral("eb"));
    eb->setGeometry(0, 0, kTaskPaneWidth, 300);
    eb->hide();
    picDialog = makePane(window, "picDialog");
    picDialog->resize(kTaskPaneWidth - 24, 200);
    picDialog->hide();
    // The order is the panel number used as the index into taskPanels, so a name moved here would
    // put the combo boxes below into the wrong panel.
    static const char* const panelNames[16] = {
        "picContrast",  "picBrightness", "picSharpen", "picBlur",   "picFlip",  "picResize", "picRotate", "picCrop",
        "picWatermark", "picText",       "picNothing", "picCanvas", "picFrame", "picMask",   "picShadow", "picRedEye"};
    for (int i = 0; i < 16; ++i) {
        taskPanels[i] = makePane(picDialog, panelNames[i]);
        taskPanels[i]->resize(kTaskPaneWidth - 24, 200);
        taskPanels[i]->hide();
    }
    // The boxes go into picWatermark (8), picResize (5) and picText (9), and get their entries
    // later from subFillOptionLists.
    cboMergeStyle = new QComboBox(taskPanels[8]);
    cboMergeStyle->setObjectName(QStringLiteral("cboMergeStyle"));
    ComboFilter = new QComboBox(taskPanels[5]);
    ComboFilter->setObjectName(QStringLiteral("ComboFilter"));
    cboPosition = new QComboBox(taskPanels[9]);
    cboPosition->setObjectName(QStringLiteral("cboPosition"));
    comboFontSize = new QComboBox(taskPanels[9]);
    comboFontSize->setObjectName(QStringLiteral("comboFontSize"));
    ComboFontFamily = new QComboBox(taskPanels[9]);
    ComboFontFamily->setObjectName(QStringLiteral("ComboFontFamily"));
    picEditPreview = makePane(window, "picEditPreview");
    picEditPreview->resize(kTaskPaneWidth - 24, 180);
    picEditPreview->hide();
    lvEditPreview = makeList(picEditPreview, "lvEditPreview", {QStringLiteral("Confirmed Tasks")});
    // Starts below the 24 pixel high button row and ends at 28 + 150 = 178, inside the pane's 180.
    lvEditPreview->setGeometry(0, 28, kTaskPaneWidth - 24, 150);
    lvEditPreview->header()->setStretchLastSection(true);
    for (int i = 0; i < 4; ++i) {
        cmdEditPreview[i] = makeButton(picEditPreview, "cmdEditPreview", QString(), editTip(i), i * 26, 24);
        cmdEditPreview[i]->setProperty("Index", i);
    }
    lvEditBatch = makeList(window, "lvEditBatch", {});
    lvEditBatch->hide();
    taskList = new TaskList(window);
    // Needs all three views, so it stands after the last of them is made.
    subShowTaskList(taskList, lvEdit, lvEditPreview, lvEditBatch);
    cmdReset = makeButton(window, "cmdReset", QStringLiteral("Reset"), QString(), 0, 60);
    cmdReset->hide();
    cmdOriginalImage = makeButton(window, "cmdOriginalImage", QStringLiteral("Original"), QString(), 0, 60);
    cmdOriginalImage->hide();
}

// A second call changes nothing, even with another box: the first session is kept.
void EditPane::subStartSession(ImageBox* box, QWidget* window)
{
    if (!session_)
        session_ = std::make_unique<EditSession>(box, taskList, *this, window);
}

void EditPane::subEnsureEditPane()
{
    // A set tp means the pane is already built. Without this return each entry into edit mode
    // would append the options to the combo boxes again.
    if (session_->tp)
        return;
    // The frame, shadow and mask artwork is drawn beside the pane; a page that needs it sooner waits for it.
    QThreadPool::globalInstance()->start([] { frmFrameDummy(); });
    session_->subBuildTaskBar();
    subFillOptionLists();
    session_->subFitTaskPane();
}

int EditPane::taskStopRow() const { return session_->taskStopRow(); }

// addItems appends to what a box already holds, so this may run only once. An entry's place in its
// list is its index, so reordering the texts changes what each index means.
void EditPane::subFillOptionLists()
{
    cboMergeStyle->addItems(
        {QStringLiteral("Single"), QStringLiteral("Centre"), QStringLiteral("Tile"), QStringLiteral("Wrap")});
    ComboFilter->addItems({QStringLiteral("Bilinear"), QStringLiteral("Hermite"), QStringLiteral("Bell"),
                           QStringLiteral("B-Spline"), QStringLiteral("Lanczos"), QStringLiteral("Mitchell")});
    // The first nine run row by row, index = row * 3 + column: Bottom-Left is 2 * 3 + 0 = 6. The
    // mouse position follows as 9.
    cboPosition->addItems({QStringLiteral("Top-Left"), QStringLiteral("Top-Centre"), QStringLiteral("Top-Right"),
                           QStringLiteral("Centre-Left"), QStringLiteral("Centre"), QStringLiteral("Centre-Right"),
                           QStringLiteral("Bottom-Left"), QStringLiteral("Bottom-Centre"),
                           QStringLiteral("Bottom-Right"), QStringLiteral("Mouse-Click Position")});
    // Both ends are included, which makes 93 entries; the size is the index plus 8, so 12 stands
    // at index 4.
    for (int size = 8; size <= 100; ++size)
        comboFontSize->addItem(QString::number(size));
    FillFontCombo(ComboFontFamily, -1);
}
