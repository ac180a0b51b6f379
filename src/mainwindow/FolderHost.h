#pragma once
// What the browse and folder panes need of the window they lie in: the
// status bar, the preview a row is shown in, the basket and edit mode. The
// pane acts on this instead of on the main window itself.
#include <QString>

class BasketPane;
class EditPane;
class QLabel;
class QTreeWidgetItem;
class QWidget;

class FolderHost {
public:
    // Messages, menus and dialogs of the pane go over this window.
    virtual QWidget* folderWindow() = 0;

    // Status bar.
    virtual void setPanelText(const QString& key, const QString& text) = 0;
    virtual QLabel* panel(const QString& key) const = 0;
    virtual void subShowUnreadableFiles(const QString& folderPath, const QString& description) = 0;

    // Preview: a row shown, the file shown, nothing shown.
    virtual void previewFolderRow(QTreeWidgetItem* item) = 0;
    virtual QString previewedFilePath() const = 0;
    virtual void forgetPreview() = 0;
    // Set by a drop or a selection of several rows: a click previews nothing.
    virtual bool previewSuppressed() const = 0;
    virtual void setPreviewSuppressed(bool suppressed) = 0;
    // The list the preview's previous and next buttons step through.
    virtual void setActiveListName(const QString& name) = 0;

    virtual bool inEditMode() const = 0;
    virtual void subResize() = 0;
    // What the settings dialog's OK re-applies to the whole window.
    virtual void subUpdateForm() = 0;
    virtual BasketPane* basketPane() const = 0;
    virtual EditPane* editPane() const = 0;

protected:
    ~FolderHost() = default;
};
