#pragma once
// The one door through which the program asks a person something: message
// boxes, modal dialogs and the shell. Tests install their own implementation
// so that nothing ever waits for a person.
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;
class QDialog;

// Message box styles and answers, with the values the rest of the program uses.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
};

enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

class UiService {
public:
    virtual ~UiService() = default;
    // A message box; style is a button set plus an icon (vbYesNo | vbQuestion).
    virtual int messageBox(QWidget* owner, const QString& prompt, int style, const QString& title) = 0;
    // Runs a modal dialog and returns its result code (QDialog::Accepted / Rejected).
    virtual int execDialog(QDialog* dialog) = 0;
    // Opens a document or web address with the desktop's handler; false when none took it.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The service in force; the desktop implementation unless one was installed.
UiService& ui();
// Installs a service (not owned); nullptr restores the desktop implementation.
void setUiService(UiService* service);

// Shorthand for ui().messageBox(...).
int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = QString(), QWidget* owner = nullptr);
