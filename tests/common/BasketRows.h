#pragma once
// Reading and picking the basket's rows through its view's model, as the
// window does.
#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTreeView>

namespace basketrows {

inline QModelIndex rowAt(const QTreeView* view, int row) { return view->model()->index(row, 0); }

inline int rowCount(const QTreeView* view) { return view->model()->rowCount(); }

// A cell's text.
inline QString cell(const QTreeView* view, int row, int column)
{
    return view->model()->index(row, column).data().toString();
}

inline void selectRow(QTreeView* view, int row, bool selected = true)
{
    view->selectionModel()->select(rowAt(view, row),
                                   (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                       QItemSelectionModel::Rows);
}

inline bool isSelected(const QTreeView* view, int row) { return view->selectionModel()->isSelected(rowAt(view, row)); }

} // namespace basketrows
