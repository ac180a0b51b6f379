#pragma once
// The preview pane: ibMain in its scrolled area under the preview toolbar,
// the preview menu, the previewed file and the commands on it (loading a
// row's file, the view, Previous and Next, the mouse). The window places the
// pane and answers it through PreviewHost.
#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>
#include <array>

class EditPane;
class ImageBox;
class ImageCore;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QTreeView;
class QTreeWidgetItem;
class QWidget;

// What the preview needs of the window it sits in.
class PreviewHost {
public:
    // The status-bar panel key shows text.
    virtual void setPanelText(const QString& key, const QString& text) = 0;
    // The picture beside panel key's text; nullptr when there is none.
    virtual QLabel* panelIcon(const QString& key) const = 0;
    // The metadata lists emptied before another file loads.
    virtual void previewMetadataCleared() = 0;
    // The metadata lists and their panel for the file path just loaded into box;
    // path is the file asked for, also when it could not be loaded.
    virtual void previewMetadataToShow(ImageCore* box, const QString& path) = 0;
    // The list Previous and Next walk: the one used last.
    virtual QTreeView* previewStepList() const = 0;
    virtual bool inEditMode() const = 0;
    // The Edit button and the menu's "Edit/Enhance image" switch the window's panes.
    virtual void CmdPreviewEdit_Click() = 0;
    virtual void subResize() = 0;
    // The greeting-image dialog over the window for the previewed file.
    virtual void previewSaveAsGreeting() = 0;

protected:
    ~PreviewHost() = default;
};

class PreviewPane : public QObject {
    Q_OBJECT
public:
    // edit holds the session that takes the preview's mouse and works on its picture.
    PreviewPane(PreviewHost& host, EditPane& edit);
    ~PreviewPane() override;

    // picView with its toolbar, scrolled area, ibMain and scroll bars, and the
    // hidden PicTiff, all children of window.
    void subBuildPreviewPane(QWidget* window);
    // The preview menu with its radio choices, popped up only.
    void subBuildPreviewMenu(QWidget* window);
    // Connects the toolbar, the menu, the scroll bars and ibMain's mouse; takes
    // the checked zoom and type as the present ones. Runs once.
    void subWirePreview();

    QWidget* picView = nullptr;
    QWidget* PicViewImage = nullptr;
    QScrollBar* hsbView = nullptr;
    QScrollBar* vsbView = nullptr;
    ImageBox* ibMain = nullptr;
    QWidget* picToolbarPreview = nullptr;
    QPushButton* cmdPreviewSave = nullptr;
    QPushButton* cmdPreviewType = nullptr;
    QPushButton* cmdPreviewPrint = nullptr;
    QPushButton* cmdPreviewView = nullptr;
    QPushButton* cmdPreviewPrevious = nullptr;
    QPushButton* cmdPreviewNext = nullptr;
    // Connected by the window: it switches the panes.
    QPushButton* CmdPreviewEdit = nullptr;
    QLabel* PicTiff = nullptr; // hidden; holds a picture the picture loaders read (the path: PreviewedFilePath)

    QMenu* mnuPreviewParent = nullptr;
    std::array<QAction*, 6> mnuPreview{};
    QMenu* mnuSavePreviewAsParent = nullptr;
    std::array<QAction*, 2> mnuSavePreviewAs{};
    QMenu* mnuPreviewFitParent = nullptr;
    std::array<QAction*, 2> mnuPreviewFit{};
    QMenu* mnuPreviewTypeParent = nullptr;
    std::array<QAction*, 2> mnuPreviewType{};

    // The file the preview shows; empty while none is. The one place that holds it.
    QString PreviewedFilePath;
    // A list's key and mouse events do not preview while set.
    bool bSuppressPreview = false;
    bool bPreviewOptimized = false;

    // Preview loading
    void subShowItem(QTreeWidgetItem* item);
    // A row of the folder list's or the basket's model.
    void subShowItem(const QModelIndex& item);
    // path is the row's page file (TagRole); an invalid item shows the file alone.
    void subShowItem(const QModelIndex& item, const QString& path);
    // The load itself; row is the list row being shown (its columns fill the status panels).
    QVariant fncReadFile(const QString& path, ImageBox* box, const QModelIndex& row = QModelIndex());
    // Nothing previewed: the box emptied, and the panels that describe the preview say so.
    void subForgetPreview();
    // Panel "resolution" after the picture changed in the box: the file's own
    // text while the picture has the size it was loaded at, else the size and
    // depth shown (a rotation, a crop), beside the file's size.
    void subShowPreviewSize();
    void subSelectPreviousItem(QTreeView* list);
    void subSelectNextItem(QTreeView* list);

    // Preview view
    void subCenterPicture(QWidget* outer, QWidget* inner);
    void subFixedSizeTiff();
    void subScrollPreviewTop(ImageBox* box, QScrollBar* vertical);
    void subScrollPreviewLeft(ImageBox* box, QScrollBar* horizontal);
    // Drag-to-scroll: a move with the left button held (button 1) starts or
    // continues a drag; x, y are the box's own pixels.
    void subDragScroll(ImageBox* box, int x, int y, QScrollBar* horizontal, QScrollBar* vertical, int button = 1);
    void subEndDragScroll(ImageBox* box);
    void mnuPreviewFit_Click(int index);
    void mnuPreviewType_Click(int index);
    void mnuPreview_Click(int index);
    void mnuSavePreviewAs_Click(int index);
    void cmdPreviewNext_Click();
    void cmdPreviewPrevious_Click();
    void cmdPreviewPrint_Click();
    void cmdPreviewSave_Click();
    void cmdPreviewType_Click();
    void cmdPreviewView_Click();
    // The whole preview menu, under the label (the "Preview" caption of the
    // task pane's editing group) or at the cursor when there is none.
    void subPopUpPreviewMenu(QWidget* label);
    // The greeting-image dialog over the main window for the previewed file.
    void subShowGreetingDialog();

    // Mouse on the preview: the right button's menu and drag-to-scroll here,
    // the rest to the edit session.
    // Connects ibMain's mouse events. Runs once.
    void subWirePreviewMouse();
    void ibMain_ImageMouseDown(int button, int shift, int x, int y);
    void ibMain_ImageMouseMove(int button, int x, int y);
    void ibMain_ImageMouseUp(int button, int shift, int x, int y);

private:
    PreviewHost& host_;
    EditPane& edit_;
    bool previewWired_ = false;
    int previewFitIndex_ = 0;
    int previewTypeIndex_ = 0;
    bool dragScrolling_ = false;
    bool previewMouseWired_ = false;
    QPoint dragStart_;
    // The file shown from a list row: its picture's size as loaded and the
    // row's resolution and size texts, for the "resolution" panel.
    struct PreviewFacts {
        QString path;
        QSize loaded;
        QString resolution, size;
    } previewFacts_;
};
