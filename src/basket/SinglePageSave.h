#pragma once
// Single-page batch saving: every basket page written as a TIFF or PDF of
// its own, named by the rule of SettingsRecord.SinglePageOptions.
#include "basket/BasketItem.h"
#include "editing/TaskRecord.h"

#include <QString>
#include <vector>

class ImageCore;
class QProgressBar;

// Runs the batch over the basket rows with the stored options (taken when it
// starts), on a worker thread with a work box of its own, as the multipage
// writer does. True when the run ended normally or was cancelled; False after
// an error, which has been reported (files written before it stay). An
// existing file is replaced only when the options say so, no two pages of a
// run get the same name, and no page is written over its own source file.
bool fncSaveSinglePage_MultiPage(const std::vector<BasketItem>& rows, const std::vector<TaskRecord>& tasks,
                                 QProgressBar* progress);

// The expansion of one naming token for the image in box (the page loaded
// from pageFile, to be written with extension "tif" or "pdf"). A text that is
// no token comes back unchanged; everything is empty while the box holds no
// image. Errors are reported (on the window thread) and give the empty text.
QString fncRetrieveNamingString(ImageCore* box, const QString& token, const QString& pageFile,
                                const QString& extension);
