// A status panel shortens a text too long for it; the folder before a note
// keeps its last part.
#include "mainwindow/StatusText.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {
// Checks how fncElideStatusText shortens one folder text with a note behind it, from a width where
// both fit down to one with no room for the note. The widths are measured with the application's
// own font, so the cases hold whatever font the machine has. Each result must fit its width and
// have the expected start and end.
const QChar kEllipsis(0x2026);
const QString kFolder = QStringLiteral("Current Folder - /home/ann/Pictures/2026/Holidays");
const QString kNote = QStringLiteral(" (1 file could not be read; point here for the names)");
} // namespace

TEST(StatusText, TheFolderBeforeANoteKeepsItsLastPart)
{
    const QFontMetrics fm(QApplication::font());
    const QString lastPart = kEllipsis + QStringLiteral("/Holidays");
    const int noteLength = int(kNote.size());
    const struct {
        const char* name;
        QString text;
        // How many characters at the end of the text are the note; 0 means the text is a folder
        // alone.
        int noteLength;
        int width;
        QString startsWith, endsWith; // of what is drawn
    } cases[] = {
        {"fits: drawn whole", kFolder + kNote, noteLength, fm.horizontalAdvance(kFolder + kNote), "Current", kNote},
        {"the note whole after the folder's last part", kFolder + kNote, noteLength,
         fm.horizontalAdvance(lastPart + kNote) + 1, QString(kEllipsis), "/Holidays" + kNote},
        {"too narrow for both: the note is cut, not the folder", kFolder + kNote, noteLength,
         fm.horizontalAdvance(lastPart + QStringLiteral(" (1 file could not")), lastPart + " (1 file",
         QString(kEllipsis)},
        {"no room even for a word of the note: shortened as one", kFolder + kNote, noteLength,
         fm.horizontalAdvance(lastPart), QString(kEllipsis), "names)"},
        {"a folder alone keeps its end", kFolder, 0, fm.horizontalAdvance(lastPart) + 1, QString(kEllipsis),
         "/Holidays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = fncElideStatusText(fm, c.text, c.width, Qt::ElideLeft, c.noteLength);
        // Checked beside the start and end, since a text returned uncut could have the right end
        // and still be too wide.
        EXPECT_LE(fm.horizontalAdvance(shown), c.width) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(c.startsWith)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.endsWith)) << shown.toStdString();
    }
}
