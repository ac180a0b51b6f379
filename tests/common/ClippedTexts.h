// Which texts a form cuts short: for checks that a window or dialog shows all
// it says, whatever the font.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>

// Controls under root (shown there) whose text does not fit the room they were given.
inline QStringList clippedTexts(QWidget* root)
{
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root))
            continue;
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        const QFontMetrics fm = w->fontMetrics();
        bool fits = true;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty())
                continue;
            if (l->wordWrap())
                fits = l->heightForWidth(l->width()) <= l->height();
            else
                fits = fm.horizontalAdvance(l->text()) <= l->contentsRect().width() && fm.height() <= l->height();
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            fits = w->sizeHint().width() <= w->width() && w->sizeHint().height() <= w->height();
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            // A single & marks the shortcut letter and is not drawn.
            QString text = b->text().trimmed();
            text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
                .remove(QLatin1Char('&'))
                .replace(QChar(1), QLatin1Char('&'));
            fits = text.isEmpty() || (fm.horizontalAdvance(text) + 6 <= b->width() && fm.height() <= b->height());
            if (!b->icon().isNull())
                fits = fits && b->iconSize().width() + 6 <= b->width();
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (c->objectName() == QLatin1String("ComboFontFamily"))
                continue; // font names may be long; the list shows them whole
            fits = c->sizeHint().width() <= c->width() && c->sizeHint().height() <= c->height();
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The text part of an editable combo box is the combo's to size.
            fits = qobject_cast<QComboBox*>(e->parentWidget()) || e->sizeHint().height() <= e->height();
        }
        // Nothing may stick out of its parent either.
        if (w->parentWidget() && w->parentWidget() != root->parentWidget() &&
            !QRect(QPoint(), w->parentWidget()->size()).contains(w->geometry()))
            fits = false;
        if (!fits)
            out << name;
    }
    return out;
}
