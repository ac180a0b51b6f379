#pragma once
// One basket row: one output page, as a value. The basket model holds the
// values (BasketList.h) and hands the fields to its view in the columns and
// data roles below.
#include "controls/ListViewHelpers.h"

#include <QString>
#include <vector>

// Roles of a basket row's first cell (TagRole holds the page file).
constexpr int BasketDescriptionRole = Qt::UserRole + 0x301; // never shown
constexpr int BasketSmallIconRole = Qt::UserRole + 0x302;   // 1-based picture number in ilPages
// The source path as the program opens it; the Path column shows it as the user knows it.
constexpr int BasketSourceRole = Qt::UserRole + 0x303;

// Basket columns.
enum BasketColumn : int { kBasketFileName = 0, kBasketResolution, kBasketSize, kBasketType, kBasketPath };

struct BasketItem {
    QString FileName;   // display name, editable by the user
    QString PageFile;   // the single-page file output code loads
    QString Resolution; // "W X H"
    QString SizeText;
    QString TypeText;
    QString SourcePath;  // the file the row was made from
    QString Description; // from a description list file; empty otherwise
    bool operator==(const BasketItem&) const = default;
};

// A new page-file path in the work folder: base, page number, "_", a random
// number below 9999, ".tif". A name already taken is never handed out, so a
// page file of another row is not written over.
QString fncTempPageFile(const QString& base, int page);

// Deletes the page files ("*.tif" in the work folder), never a file that one
// of rows names as its source (a file the user added from the work folder).
void subDeleteBasketPageFiles(const std::vector<BasketItem>& rows);
