#pragma once
// Small helpers of the numeric text boxes of the option panels, and the shell.
#include <QString>
#include <QtGlobal>

class QWidget;

// Key-press filter: a key that is neither a digit nor Backspace becomes 0
// (swallowed), unless keyCode then equals digitsOnly (0 lets every key through).
// Callers pass -1 to filter.
void subDigitsOnly(qint16& keyCode, qint16 digitsOnly);
// Caret to the end of the box's text, nothing selected.
void subCaretToEnd(QWidget* textBox);
// An empty box gets the default text, shown selected.
void subDefaultIfEmpty(QWidget* control, const QString& defaultText);
// Keeps the box's number within [minimum, maximum]; a text that is no 16-bit
// number counts as above the maximum.
void subClampValue(QWidget* control, qint16 minimum, qint16 maximum);
// Opens a web address or a file with the desktop's handler.
void subOpenWithShell(const QString& target);
