#pragma once
// The basket's output jobs, without widgets: the page files in row order,
// the options, a progress report and a cancel check go in; the pages done,
// the rows left out and whether the job was cancelled come out, or the
// engine's error is raised. The dialog routines read the widgets, run a job
// and tell the user the result.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class ImageCore;

struct OutputPage {
    QString pageFile; // the file loaded for output
    QString name;     // the row's name, for messages
};

struct OutputJobHooks {
    // Polled before each row is loaded; true stops the job, which keeps the pages done.
    std::function<bool()> cancelRequested;
    // Before each row (1-based) is looked at.
    std::function<void(int row)> rowStarting;
    // After each row (1-based), written or left out.
    std::function<void(int row)> rowDone;
    // Applies the task list to the page of row in box; empty: pages go as loaded.
    std::function<void(ImageCore* box, int row)> applyTasks;
    // A cancelled document job writes nothing when set (its target is a file
    // the user already has); otherwise it writes the pages done.
    bool discardWhenCancelled = false;
};

struct OutputJobResult {
    int pages = 0; // pages written or inserted
    bool cancelled = false;
    QStringList skipped; // names of the rows that could not be read
};

// Writes the pages as one new TIFF (tiff) or PDF at path, replaced only when
// complete. No page readable, or cancelled with discardWhenCancelled: nothing
// is written.
OutputJobResult runDocumentJob(bool tiff, const std::vector<OutputPage>& pages, ImageCore* box, const QString& path,
                               int compression, int colourFormat, const OutputJobHooks& hooks);

// Inserts the pages, in order, into the existing TIFF or PDF (pdf) source in
// one pass: in front of its first page (atStart) or after its last. The result
// goes to target, put in place once at the end; with no page done it is
// written only when keepEmpty (then a copy of source).
OutputJobResult runInsertionJob(const std::vector<OutputPage>& pages, ImageCore* box, const QString& source,
                                const QString& target, bool pdf, bool atStart, bool keepEmpty, int compression,
                                int colourFormat, const OutputJobHooks& hooks);

// Loads each page into box (emptied first), applies the tasks, sets the
// output options again and hands it to save, which writes it.
OutputJobResult runPageJob(const std::vector<OutputPage>& pages, ImageCore* box, int compression, int colourFormat,
                           const OutputJobHooks& hooks, const std::function<void(ImageCore* box, int row)>& save);

// A row's page file that is no longer there (deleted after the row was
// added): the row is left out and named with the damaged ones, the other
// pages are still written.
bool fncPageFileGone(const QString& pageFile);
// A row's page file this user cannot read at all: gone, something other than
// a regular file at its name (a folder, a pipe, a device; links followed),
// or a file without read permission for us. Such a row is left out and
// named like a missing one.
bool fncPageUnreadable(const QString& pageFile);
// Whether a TIFF job's pages go into 24-bit rows as they are (24-bit or "as
// the source" colour, not G4), so colour JPEGs may be decoded straight into them.
bool fncPackedRgbPages(int colourFormat, int compression);
// Loads a page file into the box: the engine for the formats it reads, else
// the picture loader. False when neither can read it, or it is gone.
bool fncLoadBasketPage(const QString& pageFile, ImageCore* box);
