#pragma once
// The file open/save dialogs, the colour dialog and the folder browser.
// File dialogs work over module values: the caller sets DialogTitle,
// empties DialogFileName, sets DialogFilter and DialogFlags, calls, and acts
// only when DialogFileName is no longer empty. Every dialog runs through
// ui().execDialog, so tests answer them.
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

// Option flags of the file dialogs (the values the callers use).
enum : int32_t {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
};

extern QWidget* DialogOwner;        // owner window; none unless a caller sets it
extern QString DialogFilter;        // "Description|*.ext|Other|*.a;*.b"
extern QString DialogFileTitle;     // out: chosen name without its folder
extern int32_t DialogFilterIndex;   // in/out: 1-based filter pair; 0 = the first
extern QString DialogFileName;      // out: chosen path; unchanged on cancel
extern QString DialogInitialFolder; // folder to start in; empty = the platform's choice
extern QString DialogTitle;
extern int32_t DialogFlags;

void subShowOpenDialog();
void subShowSaveDialog();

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
