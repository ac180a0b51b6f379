#pragma once
// Writing the basket as one multipage TIFF or PDF, and inserting it into an
// existing one. Each page is loaded into the work box, the task list applied
// when asked, and handed to the engine. Failures are told to the user here;
// the result says whether the run ended normally (a cancelled run too).
#include <QString>
#include <QStringList>
#include <QtGlobal>

class ImageCore;
class QProgressBar;
class QTreeWidget;

// Output kinds of the writer: 0 TIFF; 1 and every other value PDF.
constexpr quint8 kMultiPageTiff = 0;
constexpr quint8 kMultiPagePdf = 1;

// Writes every basket page, in row order, to path. The file at path is
// replaced only when the new one is complete; a file this run did not make
// is never deleted. No rows: True, nothing written.
bool fncWriteMultiPageFile(quint8 kind, QTreeWidget* pages, QTreeWidget* taskList, ImageCore* box, const QString& path,
                           QProgressBar* progress, qint16 compression, qint16 colourFormat, quint8 taskOption);

// Inserts every basket page into the existing TIFF or PDF at path: appendMode
// 0 in front of its first page, 1 after its last; outputMode 0 into the file
// itself, 1 into a new file named after it (fncNewFileTarget). The work is
// done on a copy that replaces the target only at the end, so a failure
// leaves the user's file as it was.
bool fncAppendToMultiPageFile(QTreeWidget* pages, QTreeWidget* taskList, ImageCore* box, QProgressBar* progress,
                              QString path, quint8 outputMode, quint8 appendMode, qint16 compression,
                              qint16 colourFormat, quint8 taskOption);

// The "New File" target for path: name_new.ext, or name_n.ext (n random
// below 9999) when that exists; never the name of an existing file.
QString fncNewFileTarget(const QString& path);
// Loads a basket page into the box: the engine for the formats it reads,
// else the picture loader. False when neither can read it.
bool fncLoadBasketPage(const QString& pageFile, ImageCore* box);

// The messages of a failed run; a write the disk refused carries its cause
// line (from the error) in place of the format text.
QString fncWriteFailedMessage(const QString& cause = QString());
QString fncAppendFailedMessage(const QString& cause = QString());
// Told once when a run ends: the rows (by name) whose pages could not be
// read and were left out. Nothing when every page was read.
void subReportSkippedPages(const QStringList& rowNames);
