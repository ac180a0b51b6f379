/*
 * Lets callers treat line edits, combo boxes and multi-line editors alike. lineEditOf finds the
 * line edit inside a widget, textOf and setTextOf build on it, and the caret, default and clamp
 * functions work through these. A null or unsupported widget reads as empty text and ignores
 * writes. Apart from these stand a key filter and a function that hands a file or web address to
 * the desktop.
 */
#include "foundation/GenericFunctions.h"

#include "platform/UiService.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

namespace {

QLineEdit* lineEditOf(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e;
    // A combo box that is not editable has no line edit and gives null, so textOf and setTextOf
    // test for a combo box again afterwards.
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->lineEdit();
    return nullptr;
}

QString textOf(QWidget* w)
{
    if (auto* e = lineEditOf(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText();
    return {};
}

// On a combo box that is not editable, setCurrentText only selects an item with that text; without
// one nothing changes.
void setTextOf(QWidget* w, const QString& text)
{
    if (auto* e = lineEditOf(w))
        e->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(text);
}

} // namespace

void subDigitsOnly(qint16& keyCode, qint16 digitsOnly)
{
    const qint16 typed = keyCode;
    if ((keyCode < '0' || keyCode > '9') && keyCode != 8)
        keyCode = 0;
    // With digitsOnly 0, 'A' (65) becomes 0, matches and is restored to 65; with -1 it stays 0.
    if (keyCode == digitsOnly)
        keyCode = typed;
}

void subCaretToEnd(QWidget* textBox)
{
    if (auto* e = lineEditOf(textBox)) {
        e->deselect();
        e->setCursorPosition(e->text().size());
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(textBox)) {
        p->moveCursor(QTextCursor::End);
    } else if (auto* t = qobject_cast<QTextEdit*>(textBox)) {
        t->moveCursor(QTextCursor::End);
    }
}

void subDefaultIfEmpty(QWidget* control, const QString& defaultText)
{
    if (!control || !textOf(control).isEmpty())
        return;
    setTextOf(control, defaultText);
    if (auto* e = lineEditOf(control))
        e->setSelection(0, defaultText.size());
    else if (auto* p = qobject_cast<QPlainTextEdit*>(control))
        p->selectAll();
    else if (auto* t = qobject_cast<QTextEdit*>(control))
        t->selectAll();
}

void subClampValue(QWidget* control, qint16 minimum, qint16 maximum)
{
    if (!control)
        return;
    bool ok = false;
    // With limits 1 and 100, "0" becomes 1, while "", "abc" and "40000" fail toShort and become
    // 100.
    const qint16 value = textOf(control).trimmed().toShort(&ok);
    if (!ok || value > maximum)
        setTextOf(control, QString::number(maximum));
    else if (value < minimum)
        setTextOf(control, QString::number(minimum));
}

void subOpenWithShell(const QString& target)
{
    if (target.trimmed().isEmpty())
        return;
    // A local file opens in its program, anything else as a web address.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath())
                                               : QUrl::fromUserInput(target);
    ui().openUrl(url);
}
