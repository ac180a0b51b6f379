#pragma once
// A list view's focus, key, mouse and drop events handed to its owner's
// handlers, with the codes the handlers take: key codes by fncListKeyCode,
// Ctrl+A as key 1, the right button as 2. The left button is left to the
// view's clicked signal, which comes after the view has updated its selection.
#include <QObject>
#include <QPoint>
#include <functional>

class QAbstractItemView;

struct ListViewHandlers {
    std::function<void()> gotFocus;
    std::function<void()> lostFocus;
    std::function<void(int keyCode)> keyUp;
    std::function<void(int keyAscii)> keyPress;
    std::function<void(int button)> mouseUp;
    // A drop at a point of the viewport. The view is told it was copied and
    // does nothing with it: the handler does the move itself.
    std::function<void(QPoint at)> drop;
};

class ListViewEvents : public QObject {
public:
    // Watches view and its viewport; a child of owner, so that it goes with
    // the owner, before the view does.
    ListViewEvents(QAbstractItemView* view, QObject* owner, ListViewHandlers handlers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* view_;
    ListViewHandlers handlers_;
};
