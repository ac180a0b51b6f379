/*
 * Keeps the basket's rows as a table model in two parallel vectors: items_ has the texts and
 * paths, looks_ the icon and picture number, and the same index means the same row in both.
 * Changes touch both vectors between the model's begin and end signals and then emit changed. sort
 * remembers its column, so append and setData can put a new or edited row in its sorted place,
 * while placeRows forgets the column because the user chose the order. Reordering goes through
 * permute, which also carries the views' persistent indexes along.
 */
#include "basket/BasketList.h"

#include "engine/FileNames.h"

#include <QPixmap>
#include <algorithm>
#include <numeric>

namespace {

// Has to agree with the BasketColumn values and with the captions in headerData.
constexpr int kColumns = 5;

// Serves both display and sorting, so the path column is sorted by the path as shown, not as
// stored.
QString itemText(const BasketItem& item, int column)
{
    switch (column) {
    case kBasketFileName:
        return item.FileName;
    case kBasketResolution:
        return item.Resolution;
    case kBasketSize:
        return item.SizeText;
    case kBasketType:
        return item.TypeText;
    case kBasketPath:
        return fncShownPath(item.SourcePath);
    default:
        return {};
    }
}

// Case-insensitive first; texts that differ only in case keep a fixed order.
bool textLess(const QString& a, const QString& b)
{
    const int byText = QString::compare(a, b, Qt::CaseInsensitive);
    return byText != 0 ? byText < 0 : a < b;
}

// Descending swaps the operands instead of negating the result: equal texts then give false in
// both orders, as stable_sort requires of its comparison.
bool before(Qt::SortOrder order, const QString& a, const QString& b)
{
    return order == Qt::AscendingOrder ? textLess(a, b) : textLess(b, a);
}

} // namespace

// The rows come without pictures, so each gets an empty Look to keep the vectors the same length.
void BasketList::setRows(std::vector<BasketItem> rows)
{
    beginResetModel();
    items_ = std::move(rows);
    looks_.assign(items_.size(), Look());
    endResetModel();
    Q_EMIT changed();
}

// Without a kept sort the row goes to the end. The returned index tells the caller where it really
// landed, which need not be the last row.
QModelIndex BasketList::append(const BasketItem& item, const QImage& thumbnail, int pictureNumber)
{
    int at = size();
    if (sortKept()) {
        // After the rows that compare equal, as a stable sort of the whole list would leave it.
        const QString key = itemText(item, sortColumn_);
        at = 0;
        // Stops at the first row that must follow the key. Ascending, with rows A, B, B, C and key
        // B, it passes three rows and inserts at 3.
        while (at < size() && !before(sortOrder_, key, cellText(at, sortColumn_)))
            ++at;
    }
    beginInsertRows(QModelIndex(), at, at);
    items_.insert(items_.begin() + at, item);
    looks_.insert(looks_.begin() + at,
                  Look{thumbnail.isNull() ? QIcon() : QIcon(QPixmap::fromImage(thumbnail)), pictureNumber});
    endInsertRows();
    Q_EMIT changed();
    return index(at, 0);
}

// Moves the given rows together to stand in front of row before, counted in the old order. They
// keep their present relative order, whatever the order in moved; repeated and out-of-range
// numbers have no effect. With five rows, moved {3, 1} and before 2, the new order is 0, 1, 3, 2,
// 4.
void BasketList::placeRows(const std::vector<int>& moved, int before)
{
    std::vector<bool> isMoved(items_.size(), false);
    for (int r : moved)
        if (r >= 0 && r < size())
            isMoved[size_t(r)] = true;
    std::vector<int> head, block, tail;
    for (int i = 0; i < size(); ++i) {
        if (isMoved[size_t(i)])
            block.push_back(i);
        else if (i < before)
            head.push_back(i);
        else
            tail.push_back(i);
    }
    // With no valid row to move, the column sort stays in force and nothing is signalled.
    if (block.empty())
        return;
    // A position given by the user replaces a column sort.
    sortColumn_ = -1;
    head.insert(head.end(), block.begin(), block.end());
    head.insert(head.end(), tail.begin(), tail.end());
    permute(head);
    Q_EMIT changed();
}

// Goes through setData, so a row number out of range gives false, and under a sort by file name
// the row may move.
bool BasketList::rename(int row, const QString& name) { return setData(index(row, kBasketFileName), name); }

void BasketList::clear()
{
    beginResetModel();
    items_.clear();
    looks_.clear();
    endResetModel();
    Q_EMIT changed();
}

// Sorts row numbers rather than rows, so permute can move both vectors and the indexes by one
// list. Equal rows keep their previous order.
void BasketList::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= kColumns)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    std::vector<int> sorted(items_.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int a, int b) { return before(order, cellText(a, column), cellText(b, column)); });
    permute(sorted);
    Q_EMIT changed();
}

// Guards the unchecked vector access in data and setData, also against an index that belongs to
// another model.
bool BasketList::holds(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.row() < size() && index.column() < kColumns;
}

// A valid parent is a cell, and cells have no children in a table.
int BasketList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : size(); }

int BasketList::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

// Does not check the row; callers pass one within the list.
QString BasketList::cellText(int row, int column) const { return itemText(items_[size_t(row)], column); }

QVariant BasketList::data(const QModelIndex& index, int role) const
{
    if (!holds(index))
        return {};
    const BasketItem& item = items_[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return cellText(index.row(), index.column());
    // The remaining roles describe the whole row and are answered on its first cell alone.
    if (index.column() != kBasketFileName)
        return {};
    switch (role) {
    case Qt::DecorationRole: {
        const QIcon& icon = looks_[size_t(index.row())].icon;
        // An invalid variant tells the view that there is no decoration.
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case TagRole:
        return item.PageFile;
    case BasketSourceRole:
        return item.SourcePath;
    case BasketDescriptionRole:
        return item.Description;
    case BasketSmallIconRole:
        return looks_[size_t(index.row())].pictureNumber;
    default:
        return {};
    }
}

// Picks the field that the column and role stand for, then handles comparing, storing and
// signalling in one place for all of them.
bool BasketList::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!holds(index))
        return false;
    BasketItem& item = items_[size_t(index.row())];
    const QString text = value.toString();
    QString* field = nullptr;
    int column = index.column();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (column) {
        case kBasketFileName:
            field = &item.FileName;
            break;
        case kBasketResolution:
            field = &item.Resolution;
            break;
        case kBasketSize:
            field = &item.SizeText;
            break;
        case kBasketType:
            field = &item.TypeText;
            break;
        default:
            return false; // the path column shows the source, set through BasketSourceRole
        }
    } else if (column == kBasketFileName && role == TagRole) {
        field = &item.PageFile;
    } else if (column == kBasketFileName && role == BasketDescriptionRole) {
        field = &item.Description;
    } else if (column == kBasketFileName && role == BasketSourceRole) {
        field = &item.SourcePath;
        // The source is set on the first cell but shown in the path column. Switching column makes
        // the signal below reach that cell, and makes a sort by path place the row again.
        column = kBasketPath;
    } else {
        return false;
    }
    // An unchanged text counts as success but sends no signal.
    if (*field == text)
        return true;
    *field = text;
    const QModelIndex cell = this->index(index.row(), column);
    // Sent before the row may move, while the index still names the row that was edited.
    Q_EMIT dataChanged(role == BasketSourceRole ? index : cell, cell);
    if (column == sortColumn_)
        placeChangedRow(index.row());
    Q_EMIT changed();
    return true;
}

QVariant BasketList::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const captions[kColumns] = {"File Name", "Resolution", "Size", "Type", "Path"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
        return QString::fromLatin1(captions[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags BasketList::flags(const QModelIndex& index) const
{
    // Rows are dropped between and onto rows; the basket itself decides what a drop does.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
                      Qt::ItemNeverHasChildren;
    // Only the program starts editing the title ("Rename title").
    if (index.column() == kBasketFileName)
        f |= Qt::ItemIsEditable;
    return f;
}

// A range reaching past the end is refused whole, not shortened: with five rows, row 3 and count 3
// removes nothing.
bool BasketList::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > size())
        return false;
    // The last row is inclusive here: row 1 and count 2 announce rows 1 to 2.
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    items_.erase(items_.begin() + row, items_.begin() + row + count);
    looks_.erase(looks_.begin() + row, looks_.begin() + row + count);
    endRemoveRows();
    Q_EMIT changed();
    return true;
}

Qt::DropActions BasketList::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

// order[i] is the old row that goes to place i. It must name each row exactly once, since items
// are moved out of the old vectors. Callers emit changed themselves.
void BasketList::permute(const std::vector<int>& order)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The inverse of order, needed for the indexes: order {2, 0, 1} sends old row 2 to 0, row 0 to
    // 1 and row 1 to 2.
    std::vector<int> newRowOf(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        newRowOf[size_t(order[i])] = int(i);
    std::vector<BasketItem> items;
    std::vector<Look> looks;
    items.reserve(order.size());
    looks.reserve(order.size());
    for (int old : order) {
        items.push_back(std::move(items_[size_t(old)]));
        looks.push_back(std::move(looks_[size_t(old)]));
    }
    items_ = std::move(items);
    looks_ = std::move(looks);
    // Read after layoutAboutToBeChanged, because views may create persistent indexes in answer to
    // that signal.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to << index(newRowOf[size_t(i.row())], i.column());
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Expects the other rows to be in sorted order already. With a, c, e and the last changed to b,
// one other row comes before it, so it moves from 2 to 1.
void BasketList::placeChangedRow(int row)
{
    // The first place the text may go among the other rows; a row equal to
    // the one above it stays where it is.
    const QString key = cellText(row, sortColumn_);
    int at = 0;
    for (int i = 0; i < size(); ++i) {
        if (i == row)
            continue;
        if (!before(sortOrder_, cellText(i, sortColumn_), key))
            break;
        ++at;
    }
    // Here at is below row, so row - 1 exists.
    if (at < row) {
        const QString above = cellText(row - 1, sortColumn_);
        if (!textLess(key, above) && !textLess(above, key))
            at = row;
    }
    if (at == row)
        return;
    std::vector<int> order;
    order.reserve(items_.size());
    for (int i = 0; i < size(); ++i)
        if (i != row)
            order.push_back(i);
    // at was counted without the changed row, so it fits this list, which leaves that row out,
    // with no correction.
    order.insert(order.begin() + at, row);
    permute(order);
}
