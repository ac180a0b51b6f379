#pragma once
// Edit mode: the task pane's behaviour over one image box and one task list.
// The session chooses a task, shows its stored options in its panel, previews
// it on the box (Preview), appends it to the list (Confirm), resets the box
// from its snapshots, runs the task list commands and the mouse tools of the
// panels on the box. The pane that made the widgets holds the session; the
// window lays them out, switches its panes and forwards the box's mouse events.
#include "editing/TaskPanels.h"
#include "editing/TaskRecord.h"
#include "engine/ImageCore.h"

#include <QObject>
#include <QString>
#include <array>
#include <memory>

class ImageBox;
class QComboBox;
class QPushButton;
class QTreeWidget;
class QWidget;
class RectSelection;
class TaskList;
class isExplorerBar;

// The widgets of edit mode; the edit pane makes them, the window places them.
struct EditPaneWidgets {
    isExplorerBar* eb = nullptr;       // the task pane
    QWidget* picDialog = nullptr;      // "Task Options" group: the sixteen panels and the strip below them
    QWidget* picEditPreview = nullptr; // "Task Basket" group
    QTreeWidget* lvEdit = nullptr;     // the task list beside the folder tree
    QTreeWidget* lvEditPreview = nullptr;
    std::array<QPushButton*, 4> cmdEditBar{};     // clear, open, save, delete under lvEdit
    std::array<QPushButton*, 4> cmdEditPreview{}; // the same under lvEditPreview
    QPushButton* cmdReset = nullptr;
    QPushButton* cmdOriginalImage = nullptr;
    std::array<QWidget*, 16> taskPanels{}; // the sixteen option panels, in the order the layout moves them
    QComboBox* cboMergeStyle = nullptr;
    QComboBox* ComboFilter = nullptr;
    QComboBox* cboPosition = nullptr;
    QComboBox* comboFontSize = nullptr;
    QComboBox* ComboFontFamily = nullptr;
};

// The widgets are the session's own names (a private base): the pane lists them once.
class EditSession : public QObject, private EditPaneWidgets {
    Q_OBJECT
public:
    // Messages and dialogs are centred on window.
    EditSession(ImageBox* box, TaskList* tasks, const EditPaneWidgets& widgets, QWidget* window,
                QObject* parent = nullptr);
    ~EditSession() override;

    // ---- State
    // Explorer view or edit mode, and the task being edited.
    EditModeState editState;
    // The image as loaded (1) and the working image after the confirmed tasks (0).
    std::array<ImageData, 2> ImageSnapshot;
    std::unique_ptr<TaskPanelControls> tp; // controls of the option panels; made by subBuildTaskBar
    QWidget* picEditPanel = nullptr;       // strip below the panels
    bool bOptionsChanged = false;
    bool bNothingPreviewed = true;
    bool bPreviewUnconfirmed = false;
    // A task-list row click shows the loaded image up to that row, not the
    // working image; Preview, Reset and a chosen task start from the working image again.
    bool bStageShown = false;
    // The size "Retain Ratio" keeps: the working image's when Resize was chosen or reset.
    qint32 RatioBaseWidth = 0;
    qint32 RatioBaseHeight = 0;
    qint16 SelectedArtIndex = 0;
    QString WatermarkImagePath;

    // ---- Mouse work on the box; positions in view pixels
    std::unique_ptr<RectSelection> selection; // the crop rectangle drawn on an unscaled view
    qint32 MouseMode = 0;                     // 0 none, 2 rectangle selection, 4 colour picking
    qint32 PickX = 0, PickY = 0;              // image pixel of the last colour pick
    qint32 RegionStartX = 0, RegionStartY = 0, RegionEndX = 0, RegionEndY = 0;
    qint32 TextClickX = 0, TextClickY = 0, MergeLocationX = 0, MergeLocationY = 0;
    bool bCropByMouse = false;
    bool bPickLocation = false;

    // ---- The pane
    // Fills the task pane's groups; the option panels and their behaviour the first time.
    void subBuildTaskBar();
    // Sizes the task pane and its option panels to their texts (after the option lists are filled).
    void subFitTaskPane();
    // Entering edit mode: the working image (after the task list unless the
    // preview already shows it) becomes snapshot 0, no task chosen.
    void subEnterEditMode(bool previewOptimized);
    // Leaving it: no mouse tool, the preview reset, the loaded image shown again
    // unless the preview shows the tasks.
    void subLeaveEditMode(bool previewOptimized);
    // Another picture in the box while in edit mode (a file shown, a capture, a
    // scan, or none after a failed load): snapshot 1 holds it as loaded; the
    // box and the working snapshot become it with the confirmed tasks, and
    // nothing previewed on the picture before carries over.
    void subRetakeWorkingImage();
    // The row a run of the task list on the preview stops after: the one
    // selected in the visible task view (lvEdit, or lvEditPreview in edit mode); 0 all.
    int taskStopRow() const;

    // ---- Commands
    void eb_ItemClick(const QString& groupKey, const QString& itemKey);
    void subEnableTaskButtons(bool flag);
    void subLoadTaskOptions();
    void subStoreTaskOptions();
    void cmdApply_Click();
    void cmdAngle_Click(int index);
    void cmdOK_Click();
    void cmdReset_Click();
    void subResetPreview(bool bKeepOptions);
    void cmdOriginalImage_Click();
    void cmdEditBar_Click(int index);
    void lvEditTask_ItemClick(QTreeWidget* list);
    void subShowWatermarkImage(const QString& path);
    void cmdSelectMerge_Click();

    // ---- Mouse tools
    // The crop rectangle's state on the preview (0 idle .. 5 moving, see RectSelection).
    qint16 SelectionState() const;
    void chkCropMouse_Click();
    void chkCropBackColor_Click();
    void chkRedEye_Click();
    void chkSelectLocation_Click();
    // The crop region and location read-outs show nothing picked (a new task or image).
    void subClearMouseReadouts();
    // Removes the crop rectangle and its grips from the preview; idle again.
    void subClearSelection();
    // A view position as an image position (x * PixelWidth / ShownWidth, halves to even).
    int fncViewToImageX(int x) const;
    int fncViewToImageY(int y) const;
    // The box's left and right mouse events (the right button is the window's).
    void ImageMouseDown(int x, int y);
    // True when the move is the window's: no tool is active and the box may be dragged to scroll.
    bool ImageMouseMove(int x, int y);
    // False when the session had nothing to do with the release.
    bool ImageMouseUp(int x, int y);

Q_SIGNALS:
    // The box changed size or content: the window lays the preview out again.
    void relayout();
    // "Finish" without a task: the window leaves edit mode.
    void finishRequested();

private:
    void subResize() { Q_EMIT relayout(); }
    // subBuildTaskBar's parts: the bar's groups, then the panels' behaviour once.
    void subFillTaskBarGroups();
    // An option was changed by the user: the task buttons are enabled for it.
    void subOptionsChanged();
    void subWireNumberBoxes();
    void subWireRatioBoxes();
    void subWireSpins();
    void subWireSliders();
    void subWireCheckBoxes();
    void subWireOptions();
    void subWireSwatches();
    void subWireTaskButtons();
    // The Options group takes the height of the panel shown in it.
    void subFitOptionsGroup(QWidget* shown);
    void subWireMouseToggles();
    void subPickColour(int x, int y);
    void subPickLocation(int x, int y);
    // The crop read-outs from the rectangle on the preview, or from the drag's points.
    void subShowRegionReadouts();
    // What the panel's record takes from the preview now.
    TaskPanelPlace fncPanelPlace() const;

    ImageBox* ibMain;
    TaskList* taskList;
    QWidget* window_;
};
