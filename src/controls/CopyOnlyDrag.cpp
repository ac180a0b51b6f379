/*
 * Filters the mouse events of a view's viewport before the view handles them, and runs the drag
 * itself with copying as the one action. A left press on a row arms the filter and notes whether
 * that row was already selected. While armed, small moves are swallowed, a longer one starts the
 * drag, and a release on the same row can reduce the selection to it. Presses and releases still
 * go on to the view.
 */
#include "controls/CopyOnlyDrag.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMouseEvent>

CopyOnlyDrag::CopyOnlyDrag(QAbstractItemView* view, std::function<void()> settled)
        : QObject(view), view_(view), settled_(std::move(settled))
{
    view->viewport()->installEventFilter(this);
}

bool CopyOnlyDrag::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        pressPos_ = mouse->position().toPoint();
        pressIndex_ = view_->indexAt(pressPos_);
        armed_ = mouse->button() == Qt::LeftButton && pressIndex_.isValid();
        // Has to be read at the press, while the selection is still the one from before it. Shift
        // and Ctrl clicks are left to the view.
        pressedSelected_ = armed_ && view_->selectionModel()->isSelected(pressIndex_) &&
                           !(mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The persistent index turns invalid if its row is removed while the button is down.
        if (armed_ && pressedSelected_ && mouse->button() == Qt::LeftButton && pressIndex_.isValid() &&
            view_->indexAt(mouse->position().toPoint()) == pressIndex_) {
            view_->selectionModel()->select(pressIndex_,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            if (settled_)
                settled_();
        }
        armed_ = false;
        break;
    }
    case QEvent::MouseMove: {
        if (!armed_)
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            armed_ = false;
            break;
        }
        if ((mouse->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
            return true;
        // Disarmed before exec, which does not return until the drag ends.
        armed_ = false;
        const QModelIndexList indexes = view_->selectionModel()->selectedIndexes();
        if (indexes.isEmpty())
            return true;
        auto* drag = new QDrag(view_);
        drag->setMimeData(view_->model()->mimeData(indexes));
        drag->exec(Qt::CopyAction, Qt::CopyAction);
        return true;
    }
    default:
        break;
    }
    return false;
}
