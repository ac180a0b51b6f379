#pragma once
// The basket: its rows as values, in basket order, and the item model the
// basket view shows. Jobs take a copy of rows() when they start, so the
// basket may change under none of them. Every change to the rows (add,
// remove, reorder, sort, rename, clear) goes through this class.
#include "basket/BasketItem.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

class BasketList : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit BasketList(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The rows now, as values.
    const std::vector<BasketItem>& rows() const { return items_; }
    int size() const { return int(items_.size()); }
    bool empty() const { return items_.empty(); }

    // Replaces every row (no thumbnails).
    void setRows(std::vector<BasketItem> rows);
    // Adds a row with its thumbnail and its 1-based picture number; returns
    // its index. While a column sort is kept the row goes where the sort
    // puts it, after rows that compare equal; otherwise it comes last.
    QModelIndex append(const BasketItem& item, const QImage& thumbnail, int pictureNumber);
    // Moves the given rows (any order, duplicates ignored) as one block, in
    // their basket order, to just before the unmoved row that stood at
    // position `before` (the end when there is none). Ends a kept sort.
    void placeRows(const std::vector<int>& moved, int before);
    // The user's title for a row; a kept sort by the name places it again.
    bool rename(int row, const QString& name);
    void clear();

    // Column sort: a stable sort by the column's text (case-insensitive,
    // then case-sensitive). The sort is kept from then on: added and
    // renamed rows take their sorted place until placeRows().
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool sortKept() const { return sortColumn_ >= 0; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::DropActions supportedDropActions() const override;

Q_SIGNALS:
    // After any change to the rows.
    void changed();

private:
    struct Look {
        QIcon icon;
        int pictureNumber = 0;
    };
    // An index of this model that stands for a cell.
    bool holds(const QModelIndex& index) const;
    QString cellText(int row, int column) const;
    // Rearranges the rows: row i of the result is old row order[i]; the view's
    // selection and current row follow their rows.
    void permute(const std::vector<int>& order);
    // A changed cell in the kept sort column: the row moves to its sorted place.
    void placeChangedRow(int row);

    std::vector<BasketItem> items_;
    std::vector<Look> looks_;
    int sortColumn_ = -1; // kept sort, -1 none
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
