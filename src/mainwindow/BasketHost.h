#pragma once
// What the basket pane needs of its window apart from the folder list and the
// preview: the status bar, the layout, the edit pane's tasks, and the marks
// that hold the window's commands and its close while a basket job runs.
#include <QString>

class EditPane;

class BasketHost {
public:
    virtual void setPanelText(const QString& key, const QString& text) = 0;
    virtual void subResize() = 0;
    // The confirmed tasks a job may apply, and where a run on the preview stops.
    virtual EditPane* editPane() const = 0;
    // Marks a basket job running (its commands disabled) or ended.
    virtual void subSetBasketJobRunning(bool running) = 0;
    // An add has ended: a close asked for during it comes now.
    virtual void subBasketAddEnded() = 0;

protected:
    ~BasketHost() = default;
};
