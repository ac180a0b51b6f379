/*
 * Shows message boxes and dialogs and opens links through one replaceable service. MsgBox() and
 * other callers go through ui(), which returns the service set with setUiService() or else the
 * built-in desktop one. The message box translates a combined style number into Qt icons and
 * buttons, and the button pressed back into a vb result.
 */
#include "platform/UiService.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>

namespace {

class DesktopUiService final : public UiService {
public:
    int messageBox(QWidget* owner, const QString& prompt, int style, const QString& title) override
    {
        QMessageBox box(owner ? owner : QApplication::activeWindow());
        box.setWindowTitle(title);
        box.setText(prompt);
        // The style is a sum: bits 4 to 6 choose the icon, the low four bits the buttons.
        // vbExclamation + vbYesNo is 48 + 4 = 0x34, which splits into 0x30 and 4.
        switch (style & 0x70) {
        case vbCritical:
            box.setIcon(QMessageBox::Critical);
            break;
        case vbQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case vbExclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case vbInformation:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
        }
        QMessageBox::StandardButtons buttons;
        switch (style & 0x0F) {
        case vbOKCancel:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case vbAbortRetryIgnore:
            buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
            break;
        case vbYesNoCancel:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        case vbYesNo:
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        case vbRetryCancel:
            buttons = QMessageBox::Retry | QMessageBox::Cancel;
            break;
        default:
            buttons = QMessageBox::Ok;
            break;
        }
        box.setStandardButtons(buttons);
        switch (box.exec()) {
        case QMessageBox::Ok:
            return vbOK;
        case QMessageBox::Cancel:
            return vbCancel;
        case QMessageBox::Abort:
            return vbAbort;
        case QMessageBox::Retry:
            return vbRetry;
        case QMessageBox::Ignore:
            return vbIgnore;
        case QMessageBox::Yes:
            return vbYes;
        case QMessageBox::No:
            return vbNo;
        default:
            // Reached when no listed button was the answer; with OK as the only choice that counts
            // as OK, otherwise as Cancel.
            return (style & 0x0F) == vbOKOnly ? vbOK : vbCancel;
        }
    }

    int execDialog(QDialog* dialog) override { return dialog->exec(); }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

DesktopUiService& desktopService()
{
    // Built on first use, so it does not depend on the order in which static objects start.
    static DesktopUiService service;
    return service;
}

// Not owned: a service set here must stay alive until it is replaced. Null selects the desktop
// service again.
UiService* current = nullptr;

} // namespace

UiService& ui() { return current ? *current : desktopService(); }

void setUiService(UiService* service) { current = service; }

int MsgBox(const QString& prompt, int style, const QString& title, QWidget* owner)
{
    return ui().messageBox(owner, prompt, style, title);
}
