/*
 * Turns a view's focus, key, right-button and drop events into calls of the owner's handlers,
 * through one event filter on the view and its viewport. Except for a drop that has a handler, the
 * event goes on to the view after the handler has run, so handlers see the view before it has
 * reacted. An empty handler is skipped.
 */
#include "controls/ListViewEvents.h"

#include "controls/ListViewHelpers.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>

ListViewEvents::ListViewEvents(QAbstractItemView* view, QObject* owner, ListViewHandlers handlers)
        : QObject(owner), view_(view), handlers_(std::move(handlers))
{
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

bool ListViewEvents::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == view_ && handlers_.gotFocus)
            handlers_.gotFocus();
        break;
    case QEvent::FocusOut:
        if (watched == view_ && handlers_.lostFocus)
            handlers_.lostFocus();
        break;
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key sends repeated releases; only the real one is reported.
        if (!key->isAutoRepeat() && handlers_.keyUp)
            handlers_.keyUp(fncListKeyCode(key->key()));
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier) && handlers_.keyPress)
            handlers_.keyPress(1);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && handlers_.mouseUp)
            handlers_.mouseUp(2);
        break;
    }
    case QEvent::Drop: {
        if (!handlers_.drop)
            break;
        // The view must neither move nor remove rows.
        auto* drop = static_cast<QDropEvent*>(event);
        const QPoint at = drop->position().toPoint();
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The view never sees the swallowed drop, so a drag-leave tells it that the drag is over.
        // This filter lets that event through.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(watched, &leave);
        handlers_.drop(at);
        return true;
    }
    default:
        break;
    }
    return false;
}
