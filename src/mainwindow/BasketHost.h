#pragma once
// What the basket pane needs of the window it lies in: the window its menus
// and messages go over, the folder list it adds from, the preview it shows a
// row in, the status bar, the layout, the edit pane's tasks, and the marks
// that hold the window's commands and its close while a basket job runs.
#include <QString>

class EditPane;
class FolderPane;
class PreviewPane;
class QWidget;

class BasketHost {
public:
    virtual QWidget* basketWindow() = 0;
    virtual FolderPane* folderPane() const = 0;
    virtual PreviewPane* previewPane() const = 0;
    // The list the preview's Previous and Next walk: "lvFolder" or "lvPages".
    virtual const QString& activeListName() const = 0;
    virtual void setActiveListName(const QString& name) = 0;
    virtual void setPanelText(const QString& key, const QString& text) = 0;
    virtual void subResize() = 0;
    // The confirmed tasks a job may apply, and where a run on the preview stops.
    virtual EditPane* editPane() const = 0;
    // Marks a basket job running (its commands disabled) or ended.
    virtual void subSetBasketJobRunning(bool running) = 0;
    // An add has ended: a close asked for during it comes now.
    virtual void subBasketAddEnded() = 0;
    // The basket's pages as a screensaver or slide show package.
    virtual void saveBasketAsScreensaver() = 0;

protected:
    ~BasketHost() = default;
};
