#pragma once
// The file open/save dialogs, the colour dialog and the folder browser.
// A file dialog takes its request and returns the choice, nothing when the
// user cancels. Every dialog runs through ui().execDialog, so tests answer them.
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QFileDialog;
class QWidget;

// Option flags of the file dialogs (the values the callers use).
enum : int32_t {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
};

struct FileDialogRequest {
    FileDialogRequest() = default;
    FileDialogRequest(QString title, QString filter, int32_t flags)
            : Title(std::move(title)), Filter(std::move(filter)), Flags(flags)
    {
    }

    QWidget* Owner = nullptr; // none unless a caller sets it
    QString Title;
    QString Filter;          // "Description|*.ext|Other|*.a;*.b"
    int32_t FilterIndex = 0; // 1-based filter pair; 0 = the pair left selected by the last confirmed dialog
    QString InitialFolder;   // folder to start in; empty = the platform's choice
    int32_t Flags = 0;
};

struct FileDialogResult {
    QString FileName;        // chosen path, native separators
    QString FileTitle;       // chosen name without its folder
    int32_t FilterIndex = 0; // 1-based filter pair the user left selected
};

// Modal file dialogs. The filter pair a confirmed dialog leaves selected is
// shown again by the next one that does not ask for a pair itself.
std::optional<FileDialogResult> fncShowOpenDialog(const FileDialogRequest& request);
std::optional<FileDialogResult> fncShowSaveDialog(const FileDialogRequest& request);
// The chosen path, empty on cancel: the common case of the two above.
QString fncOpenFileName(const FileDialogRequest& request);
QString fncSaveFileName(const FileDialogRequest& request);
// Forgets the filter pair remembered between file dialogs (tests).
void resetFileDialogState();

// Qt's own file dialog sizes its size, type and date columns for sample
// texts before any file is listed, and a wider font or a longer date cuts
// the values short: those columns take their contents' width and the names
// the rest. A system dialog (no such columns) is left as it is.
void fncFitFileDialogColumns(QFileDialog* dialog);

// The "description|patterns" pairs as file-dialog name filters, one per pair,
// in order; a pattern list the description does not already end with is
// added in parentheses.
QStringList fncDialogNameFilters(const QString& filter);

struct ColorDialogResult {
    int32_t Color = 0; // 0x00BBGGRR
    bool Cancelled = false;
};

// The colour dialog, centred on its owner's window (or on the screen). It
// opens on the colour chosen last in this run (black at first) with the
// custom colours as they were left (all RGB(254, 254, 254) at first).
ColorDialogResult fncShowColorDialog(QWidget* owner, bool centreOnOwner);
// Top-left corner that centres a window of size inside area, halves to even.
QPoint fncCentredTopLeft(const QRect& area, const QSize& size);
// Forgets the colour dialog's remembered colour and custom colours (tests).
void resetColorDialogState();

// The folder browser with the destination-folder title; "" when cancelled.
QString fncBrowseForFolder(QWidget* form, const QString& startFolder);
// The folder browser with a title; "" when cancelled or after an error.
QString Folder_Browse(QWidget* owner, const QString& title, int32_t flags);
