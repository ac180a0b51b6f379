#pragma once
// Starts the drags of a list view itself, offering copying only: a drop
// target outside the window that chose "move" would otherwise make the view
// delete the dragged rows. Moves with the button held after a press on a row
// are kept from the view, so that it never starts a drag of its own.
// A view that can drag keeps several selected rows at a press on one of them
// and selects that row alone only at the release; that selection is made
// here just before the view's click, and settled() told, so that the list's
// click handlers count the rows as they end up.
#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <functional>

class QAbstractItemView;

class CopyOnlyDrag : public QObject {
public:
    CopyOnlyDrag(QAbstractItemView* view, std::function<void()> settled);

protected:
    bool eventFilter(QObject*, QEvent* event) override;

private:
    QAbstractItemView* view_;
    std::function<void()> settled_;
    QPoint pressPos_;
    QPersistentModelIndex pressIndex_;
    bool armed_ = false;
    bool pressedSelected_ = false;
};
