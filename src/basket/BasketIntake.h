#pragma once
// The one way files become basket rows, without widgets: each source file
// goes in, its rows (a row per page, the pages of a multipage file copied out
// as single-page TIFF page files) and the pages left out as damaged come
// out. The window's adders (Add, a drop from the folder list, opening a
// basket list, capture and scan) run it as a job (JobRunner.h) and append the
// rows on the window thread as each source is done.
#include "basket/BasketItem.h"

#include <QImage>
#include <QModelIndex>
#include <QSize>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <vector>

// The way rows come in. Each keeps the names, page files and thumbnails the
// user knows from it (see the helpers in BasketIntake.cpp).
enum class BasketWay {
    Add,      // the Add command over the folder list's selection
    Drop,     // folder rows dropped on the basket
    List,     // a file named in a basket list file
    Acquired, // a capture or a scanned page, already written to its file
};

struct BasketSource {
    QString path; // the file as the program opens it; SourcePath of its rows
    QString name; // the file's name with its extension, as the user sees it
    // Pages as the folder listing counted them; 0: counted here (a TIFF by
    // its extension, any other file one page).
    int pages = 0;
    // A single page's resolution text; empty: the size the thumbnail was made at.
    QString resolution;
    // A single page's size and type texts come from the folder list (false)
    // or from the file (true).
    bool factsFromFile = true;
    QString sizeText, typeText;
    // A picture in memory (a folder thumbnail, a captured picture): a single
    // page's thumbnail is made from it, without reading the file.
    QImage picture;
    QString description; // for every row of the source
};

struct BasketPageRow {
    BasketItem item;
    QImage thumbnail;
};

struct BasketSourceRows {
    std::vector<BasketPageRow> rows;
    // Pages (1-based) that could not be read and got no row, and why the first could not.
    QStringList skippedPages;
    QString skipReason;
    // A single page's resolution measured because the source gave none ("W X H").
    QString measuredResolution;
    // Thumbnails the picture loader could not make: the page got no row.
    std::vector<std::exception_ptr> thumbnailErrors;
    // What ended this source early; the rows made before it stay.
    std::exception_ptr error;
};

struct BasketIntakeHooks {
    // Before each source (0-based index) is looked at.
    std::function<void(int source)> sourceStarting;
    // Before page p of the n of a multipage source (0-based source index).
    std::function<void(int source, int page, int pages)> pageStarting;
    // After each source, before the next one starts.
    std::function<void(int source, BasketSourceRows& done)> sourceDone;
};

// What an adder shows while the basket job makes its rows; each runs on the window thread.
struct BasketAddView {
    std::function<void(int source)> sourceStarting;
    std::function<void(int source, int page, int pages)> pageStarting;
    // After the source's rows are appended; last is the last of them (invalid when none).
    std::function<void(int source, const BasketSourceRows& done, const QModelIndex& last)> sourceAdded;
};

// Makes the rows of each source in order, thumbnails of thumbSize, the
// pages read by a work box of its own. A damaged page (one the engine cannot
// decode or will not load) is left out and noted; any other failure ends the
// source with its error. The folder adders stop there; a basket list goes on
// with its next source.
std::vector<BasketSourceRows> fncMakeBasketRows(const std::vector<BasketSource>& sources, BasketWay way,
                                                QSize thumbSize, const BasketIntakeHooks& hooks = {});

// The message naming the pages of name that were left out; empty when none were.
QString fncSkippedPagesMessage(const QString& name, const BasketSourceRows& done);
