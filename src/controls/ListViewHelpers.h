#pragma once
// Small helpers the main window uses on its list views (QTreeWidget in report
// mode, QListWidget in icon mode): removing the selected rows, sorting by a
// clicked column, and switching full-row selection.
#include <QTreeWidgetItem>
#include <QVariant>

class QAbstractItemView;
class QListWidget;
class QTreeView;
class QTreeWidget;

// Role holding a cell's sort value (a number or a QDateTime) where its text
// would sort wrongly ("9 KB" after "10 KB", dates in day-month order).
constexpr int SortValueRole = Qt::UserRole + 0x200;

// A report row that sorts by SortValueRole where both cells have one, by text
// (case-insensitive) otherwise. Rows that need value sorting are made of this type.
class ListViewItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
};

// Role holding a row's Tag: the path of the file the row stands for (first column).
constexpr int TagRole = Qt::UserRole + 0x100;
// Role holding a folder row's thumbnail (a QImage) in the thumbnail view.
constexpr int FolderThumbnailRole = Qt::UserRole + 0x101;
// Role holding a folder row's page count as the listing found it (an int; the
// Pages column shows it as text).
constexpr int FolderPagesRole = Qt::UserRole + 0x102;

// Stores a cell's sort value next to its text.
void setSortValue(QTreeWidgetItem* item, int column, const QVariant& value);

// Removes the selected rows of a list (a row is selected when its first cell
// is). When scratch is given it is cleared and left holding the 1-based
// indices of the removed rows, in ascending order.
void subDeleteSelectedItems(QAbstractItemView* listView, QListWidget* scratch = nullptr);

// Sorts by the clicked column (0-based): the column already sorted by flips
// between ascending and descending, any other column sorts ascending. The
// list stays sorted from then on. The sort key and order live on the list
// as the properties "SortKey" and "SortOrder" (0 ascending, 1 descending).
void subSortByColumn(QTreeView* listView, int column);

// Switches full-row selection on or off without touching the list's other
// behaviour. Off: a selected row highlights only its first column. Returns
// false after an error, reported in a message box when showError is true.
bool fncListViewFullRowSelect(QTreeView* listView, bool fullRow, bool showError);
// Whether full-row selection is on.
bool listViewFullRowSelect(const QTreeView* listView);

// The key code list handlers take for a Qt key: arrows 37 to 40, Delete 46,
// any other key as Qt numbers it.
int fncListKeyCode(int qtKey);

// Rows of view with any cell selected.
int fncSelectedRowCount(const QAbstractItemView* view);
