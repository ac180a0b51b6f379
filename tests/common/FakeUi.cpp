/*
 * Stands in for the user: each call is logged before a hook, queued answer or preset result
 * decides what it returns.
 */
#include "FakeUi.h"

#include <QMetaObject>

int FakeUi::messageBox(QWidget* parent, const QString& prompt, int style, const QString& title)
{
    messages.push_back({prompt, style, title, parent});
    if (onMessage)
        onMessage(messages.back());
    // Checked after the hook has run, so onMessage can still queue the answer to the box it was
    // just shown.
    if (!answers.empty()) {
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    // The low four bits pick the button set; icon flags are masked off, so vbYesNo + 32 still
    // gives vbYes.
    switch (style & 0x0F) {
    case vbOKCancel:
        return vbOK;
    case vbYesNo:
    case vbYesNoCancel:
        return vbYes;
    case vbRetryCancel:
        return vbRetry;
    case vbAbortRetryIgnore:
        return vbAbort;
    default:
        return vbOK;
    }
}

int FakeUi::execDialog(QDialog* dialog)
{
    dialogs << (dialog->objectName().isEmpty() ? QString::fromLatin1(dialog->metaObject()->className())
                                               : dialog->objectName());
    if (onDialog)
        return onDialog(dialog);
    return QDialog::Rejected;
}

bool FakeUi::openUrl(const QUrl& url)
{
    openedUrls.push_back(url);
    return openUrlResult;
}

void FakeUi::clear()
{
    messages.clear();
    answers.clear();
    onDialog = nullptr;
    onMessage = nullptr;
    dialogs.clear();
    openedUrls.clear();
    openUrlResult = true;
}
