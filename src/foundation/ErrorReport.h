#pragma once
// The error-report window: shows one recorded error and lets the user send
// it to the support server through the web browser, or cancel.
#include "foundation/ErrorHandling.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmErrorReport : public QDialog {
    Q_OBJECT
public:
    explicit frmErrorReport(const ErrorRecord& record, QWidget* parent = nullptr);

    // Fills the labels from the error (called when the window is made).
    void subShowErrorDetails();
    // The request sent for this report; empty until Send.
    const QString& sentQuery() const { return sentQuery_; }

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

private:
    // Grows the report until every detail shows whole.
    void fitToDetails();

    ErrorRecord record_;
    QString sentQuery_;
};
