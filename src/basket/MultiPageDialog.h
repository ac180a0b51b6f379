#pragma once
// The file dialogs of multipage saving and appending: a non-native file
// dialog with the options panel embedded below its own controls, run through
// ui().execDialog so that tests answer it.
#include <QString>

class QWidget;
class frmDialogExtension;

// Filter texts: 0 TIFF, 1 PDF, 2 both (all multipage formats, TIFF, PDF).
QString fncMultiPageFilterText(int filter);

// 1-based number of the first filter entry whose pattern list begins with
// "*." and the name's extension (any case); 0 when none.
int fncFilterIndexFromExtension(const QString& name, const QString& filterText);

// The first pattern of entry (0-based) of a "description|patterns|..." text,
// for example "*.tif"; empty when the entry has none.
QString fncCurrentFilterPattern(const QString& filterText, int entry);

// Cuts the extension off a typed name the way a change of file type does: a
// name longer than four characters loses everything from the first "." among
// its last five characters.
QString fncCutTypedExtension(const QString& name);

// Shows the open (openFlag nonzero) or save dialog with the panel embedded,
// its append box shown only when showAppend is -1. Returns the chosen path
// (a name without extension gets the selected type's extension) or "" when
// cancelled; filterIndex receives the 1-based type chosen. The panel is
// handed back to its previous parent, hidden, before the dialog goes. The
// dialog is centred on owner.
QString fncFileDialog(const QString& initialName, const QString& filterText, int& filterIndex, const QString& title,
                      int openFlag, frmDialogExtension* panel, int showAppend, QWidget* owner);

// fncFileDialog over the multipage types of filter (see fncMultiPageFilterText)
// with the options panel on the settings' MultiPageOptions; "" when cancelled.
QString fncMultiPageFileDialog(int filter, const QString& title, int openFlag, int showAppend, QWidget* owner);
