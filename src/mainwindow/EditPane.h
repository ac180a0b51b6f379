#pragma once
// Edit mode's pane: the task list beside the folder tree, the task pane with
// its sixteen option panels, the confirmed tasks, and the edit session that
// works on them. The pane makes its widgets; the window places them, switches
// its panes and forwards the preview's mouse events to the session.
#include "editing/EditSession.h"

#include <QObject>
#include <memory>

class ImageBox;
class QTreeWidget;
class QWidget;
class TaskList;

class EditPane : public QObject, public EditPaneWidgets {
    Q_OBJECT
public:
    EditPane();
    ~EditPane() override;

    QWidget* picEditBar = nullptr;      // holds cmdEditBar under lvEdit
    QTreeWidget* lvEditBatch = nullptr; // hidden task table
    // The confirmed tasks; lvEdit, lvEditPreview and lvEditBatch show them.
    TaskList* taskList = nullptr;

    // lvEdit and its bar in the browse pane, hidden until the "Task Basket" tab shows them.
    void subBuildTaskListView(QWidget* browse);
    // The task pane in view; its hosted panels, the hidden task table and the
    // task list in window, which owns them.
    void subBuildTaskPane(QWidget* window, QWidget* view);
    // Makes the session on box once; its messages are centred on window.
    void subStartSession(ImageBox* box, QWidget* window);
    // nullptr until subStartSession.
    EditSession* session() const { return session_.get(); }
    // Builds the task pane, its panels and their option lists the first time
    // edit mode needs them; every way into edit mode goes through here.
    void subEnsureEditPane();
    // The row a run of the task list on the preview stops after: the one
    // selected in the visible task view (lvEdit, or lvEditPreview in edit mode); 0 all.
    int taskStopRow() const;

private:
    void subFillOptionLists();

    std::unique_ptr<EditSession> session_;
};
