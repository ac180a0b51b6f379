/*
 * Filters keys before QLineEdit sees them, while a validator on the whole text also covers input
 * that does not come as single typed characters. Focus changes go to the base class first.
 */
#include "foundation/DigitsBox.h"

#include "foundation/GenericFunctions.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

DigitsBox::DigitsBox(std::function<void(DigitsBox*)> onLeave, QWidget* parent)
        : QLineEdit(parent), onLeave_(std::move(onLeave))
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

void DigitsBox::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Only typed characters are filtered; Enter, Escape, Tab, the arrows
    // and the editing shortcuts keep their usual meaning.
    if (text.size() == 1 && (text[0].unicode() >= 0x20 || text[0].unicode() == 8) && text[0].unicode() != 0x7F) {
        qint16 key = static_cast<qint16>(text[0].unicode());
        // The key is passed by reference and comes back as 0 when refused; the event is then
        // accepted so it goes no further.
        subDigitsOnly(key, -1);
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void DigitsBox::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    subCaretToEnd(this);
}

void DigitsBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The callback may be empty.
    if (onLeave_)
        onLeave_(this);
}
