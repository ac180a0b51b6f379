#pragma once
// The error-report window: shows the last recorded error and lets the user
// send it to the support server through the web browser, or cancel.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmErrorReport : public QDialog {
    Q_OBJECT
public:
    explicit frmErrorReport(QWidget* parent = nullptr);

    // Fills the labels from the recorded error (called when the window is made).
    void subShowErrorDetails();

    QLabel* lblHeading;
    QLabel* lblApplication;
    QLabel* lblTrappingString;
    QLabel* lblLineNumber;
    QLabel* lblRoutine;
    QLabel* lblSystemError;
    QLineEdit* txtEmail;
    QPlainTextEdit* txtUserDescription;
    QPushButton* cmdCancel;
    QPushButton* cmdSend;

protected:
    void paintEvent(QPaintEvent* event) override;

private Q_SLOTS:
    void cmdSend_Click();
    void cmdCancel_Click();
};
