/*
 * Shortens a text to a pixel width in stages, each tried when the one before does not fit: the
 * whole text, a shortened head with its full note, the last path part with a cut note, and plain
 * elision.
 */
#include "mainwindow/StatusText.h"

#include <QFontMetrics>

QString fncElideStatusText(const QFontMetrics& fm, const QString& text, int width, Qt::TextElideMode mode,
                           int noteLength)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    if (noteLength <= 0 || noteLength >= text.size())
        return fm.elidedText(text, mode, width);
    const QString head = text.left(text.size() - noteLength);
    const QString note = text.right(noteLength);
    const int noteWidth = fm.horizontalAdvance(note);
    const QString lastPart = head.mid(head.lastIndexOf(QLatin1Char('/')));
    const QString shortest = head.size() > lastPart.size() ? QChar(0x2026) + lastPart : head;
    if (width - noteWidth >= fm.horizontalAdvance(shortest))
        return fm.elidedText(head, mode, width - noteWidth) + note;
    // The note gives way to the last part of the path.
    const QString noteShown = fm.elidedText(note, Qt::ElideRight, width - fm.horizontalAdvance(shortest));
    // One character or none means that nothing of the note but the ellipsis is left.
    if (noteShown.trimmed().size() <= 1)
        return fm.elidedText(text, mode, width);
    return shortest + noteShown;
}
