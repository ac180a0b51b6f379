#pragma once
// Single-page batch saving: every basket page written as a TIFF or PDF of
// its own, named by the rule of SettingsRecord.SinglePageOptions.
#include <QString>

class ImageCore;
class QProgressBar;
class QTreeWidget;

// Runs the batch over the basket rows with the stored options. True when the
// run ended normally or was cancelled; False after an error, which has been
// reported (files written before it stay). An existing file is replaced only
// when the options say so, no two pages of a run get the same name, and no
// page is written over its own source file.
bool fncSaveSinglePage_MultiPage(QTreeWidget* pages, QTreeWidget* taskList, ImageCore* box, QProgressBar* progress);

// The expansion of one naming token for the image in box (the page loaded
// from pageFile, to be written with extension "tif" or "pdf"). A text that is
// no token comes back unchanged; everything is empty while the box holds no
// image. Errors are reported and give the empty text.
QString fncRetrieveNamingString(ImageCore* box, const QString& token, const QString& pageFile,
                                const QString& extension);
