/*
 * Sorts, deletes, highlights and counts rows of item views. setSortValue stores a value on a cell,
 * and ListViewItem's comparison reads it when subSortByColumn sorts a tree widget made of such
 * items. What must last between calls, the sort column, its direction and the full-row setting, is
 * kept on the view itself as dynamic properties, so each view has its own state.
 */
#include "controls/ListViewHelpers.h"

#include "engine/RuntimeError.h"
#include "platform/UiService.h"

#include <QHeaderView>
#include <QListWidget>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <vector>

bool ListViewItem::operator<(const QTreeWidgetItem& other) const
{
    const QTreeWidget* view = treeWidget();
    // An item that is in no tree is compared by column 0.
    const int column = view ? view->sortColumn() : 0;
    const QVariant a = data(column, SortValueRole);
    const QVariant b = other.data(column, SortValueRole);
    if (a.isValid() && b.isValid()) {
        const QPartialOrdering order = QVariant::compare(a, b);
        if (order == QPartialOrdering::Less)
            return true;
        if (order == QPartialOrdering::Greater)
            return false;
        // Equal values are a tie; the texts are not consulted.
        if (order == QPartialOrdering::Equivalent)
            return false;
        // Values that do not compare fall back to the texts.
    } else if (a.isValid() != b.isValid()) {
        // Rows without a value (a size that could not be read) go after the rest.
        return a.isValid();
    }
    const QString ta = text(column);
    const QString tb = other.text(column);
    const int byText = QString::compare(ta, tb, Qt::CaseInsensitive);
    // Case decides only between texts that are otherwise equal, which keeps the order definite:
    // "ABC" comes before "abc".
    return byText != 0 ? byText < 0 : ta < tb;
}

void setSortValue(QTreeWidgetItem* item, int column, const QVariant& value)
{
    // An invalid value makes the cell count as one without a value when sorting.
    if (item)
        item->setData(column, SortValueRole, value);
}

void subDeleteSelectedItems(QAbstractItemView* listView, QListWidget* scratch)
{
    if (!listView || !listView->model())
        RAISE_ERROR(kErrObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    QAbstractItemModel* model = listView->model();
    const int count = model->rowCount();
    if (count == 0)
        return;
    QItemSelectionModel* selection = listView->selectionModel();
    // The numbers are collected before anything is removed, because removing rows changes both the
    // selection and the numbering. With rows 2 and 4 selected, index 1 goes first, then 4 - 1 - 1
    // = 2, where the old row 4 now stands.
    std::vector<int> selected; // 1-based, ascending
    for (int i = 1; i <= count; ++i)
        if (selection && selection->isSelected(model->index(i - 1, 0)))
            selected.push_back(i);
    if (scratch) {
        scratch->clear();
        for (int i : selected)
            scratch->addItem(QString::number(i));
    }
    // Each removal moves the later rows up by one; the - j makes up for it.
    for (size_t j = 0; j < selected.size(); ++j)
        model->removeRow(selected[j] - 1 - static_cast<int>(j));
}

void subSortByColumn(QTreeView* listView, int column)
{
    if (!listView || !listView->model() || column < 0 || column >= listView->model()->columnCount())
        return;
    // A property not yet set reads as 0, so a new view counts as sorted by column 0 ascending, and
    // a first call for column 0 turns it to descending. Column 2 would go ascending, descending,
    // ascending on repeated calls.
    const int key = listView->property("SortKey").toInt();
    int order = listView->property("SortOrder").toInt();
    if (column == key) {
        order = order == 0 ? 1 : 0;
    } else {
        order = 0;
    }
    listView->setProperty("SortKey", column);
    listView->setProperty("SortOrder", order);
    const Qt::SortOrder qtOrder = order == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    listView->header()->setSortIndicatorShown(true);
    // Set before sorting is enabled, since setSortingEnabled(true) sorts at once by the header's
    // indicator and would otherwise use the former column.
    listView->header()->setSortIndicator(column, qtOrder);
    listView->setSortingEnabled(true);
    // A view over a model of its own has the model sort (QAbstractItemModel::sort).
    if (auto* tree = qobject_cast<QTreeWidget*>(listView))
        tree->sortItems(column, qtOrder);
    else
        listView->sortByColumn(column, qtOrder);
}

namespace {

// Paints cells of the columns after the first without the selection
// highlight: a row without full-row selection shows as selected in its first column only.
class FirstColumnOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the drawing changes; the cell stays selected in the selection model.
        option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }
};

const char* const kDelegateName = "listViewFirstColumnOnly";

} // namespace

bool listViewFullRowSelect(const QTreeView* listView)
{
    // The property holds the opposite, so a view on which the setting was never made counts as
    // full-row. A null view gives false.
    return listView && !listView->property("FullRowSelectOff").toBool();
}

bool fncListViewFullRowSelect(QTreeView* listView, bool fullRow, bool showError)
{
    try {
        if (!listView)
            RAISE_ERROR(kErrObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        // One delegate per list, for the columns after the first; columns
        // that have a delegate of their own keep it.
        auto* delegate =
            listView->findChild<FirstColumnOnlyDelegate*>(QLatin1String(kDelegateName), Qt::FindDirectChildrenOnly);
        if (!delegate) {
            delegate = new FirstColumnOnlyDelegate(listView);
            delegate->setObjectName(QLatin1String(kDelegateName));
        }
        // Only columns present now are treated; after columns are added the function has to be
        // called again for them. Without a model just the view's own settings change.
        const int columns = listView->model() ? listView->model()->columnCount() : 0;
        // Starts at 1 because the first column must keep its highlight. Turning full-row selection
        // on removes our delegate alone, and turning it off fills only columns without one.
        for (int c = 1; c < columns; ++c) {
            QAbstractItemDelegate* current = listView->itemDelegateForColumn(c);
            if (fullRow && current == delegate)
                listView->setItemDelegateForColumn(c, nullptr);
            else if (!fullRow && current == nullptr)
                listView->setItemDelegateForColumn(c, delegate);
        }
        listView->setAllColumnsShowFocus(fullRow);
        listView->setProperty("FullRowSelectOff", !fullRow);
        listView->viewport()->update();
        return true;
    } catch (const RuntimeError& e) {
        if (showError)
            MsgBox(QStringLiteral("Error") + QString::number(e.number()) + QLatin1Char('\t') + e.description(),
                   vbInformation, QStringLiteral("Error in Function : fncListViewFullRowSelect"));
        return false;
    }
}

// Arrow keys and Delete have large values in Qt and get small codes here; other keys pass
// unchanged, such as Qt::Key_A as 65.
int fncListKeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Delete:
        return 46;
    default:
        return qtKey;
    }
}

int fncSelectedRowCount(const QAbstractItemView* view)
{
    // Each selected cell yields an index, so the set reduces them to rows: two rows selected
    // across three columns give six indexes and a count of 2. The view must have a model, and row
    // numbers tell rows apart only in a flat list.
    QSet<int> rows;
    for (const QModelIndex& cell : view->selectionModel()->selectedIndexes())
        rows.insert(cell.row());
    return int(rows.size());
}
