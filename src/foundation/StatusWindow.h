#pragma once
// The small modeless progress window of the long jobs. Cancel stops nothing by
// itself: it raises CancelRequested, which the job polls once per item.
#include <QDialog>
#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

// Raised by the Cancel button; cleared by the job that finds it and when a new
// progress window is made, so a late Cancel never stops the next job. A job on
// a worker thread reads it while the window thread sets it.
extern std::atomic<bool> CancelRequested;

class frmStatus : public QDialog {
    Q_OBJECT
public:
    // Made afresh for each job, with the main window as owner; shown modeless.
    explicit frmStatus(QWidget* owner = nullptr);

    QLabel* lblStatus = nullptr;
    // Its maximum is the job's page count and its value the pages done; it
    // reads "Page n of m", n the page being worked on.
    QProgressBar* pbQueue;
    QLabel* lblMessage = nullptr;
    QPushButton* cmdCancel;

    // Escape and the close box leave the window open: only the job closes it
    // (accept() or deleting it), so its progress stays in sight.
    void reject() override {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private Q_SLOTS:
    void cmdCancel_Click();

private:
    // The labels' text colour, read against the background actually painted.
    void subFollowPalette();
};

// The job's poll before each item: whether Cancel was pressed, clearing it.
// The click itself is handled by the window thread's event loop, which runs
// while a job works on its worker.
bool fncCheckCancel();
