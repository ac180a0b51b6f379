/*
 * Limits window sizes to the free area of their screen and wraps contents that may be too large in
 * a scroll area. The wrapper reports the contents' full size as its wish and a small one as its
 * minimum, so a window can be cut down to the room available.
 */
#include "platform/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

namespace {

class FittingScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Qt bounds a scroll area's hint to a few dozen lines; this one asks for
    // all of its contents, the window's size then bounds it.
    QSize sizeHint() const override
    {
        QSize s = widget() ? widget()->sizeHint() : QSize();
        const int f = 2 * frameWidth();
        return s + QSize(f, f);
    }
    QSize minimumSizeHint() const override
    {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // With 16-pixel scroll bars this is 64 by 48, or less where the contents' own minimum is
        // smaller; an unset minimum of -1 is raised to 1 first.
        QSize s(4 * bar, 3 * bar);
        if (widget())
            s = s.boundedTo(widget()->minimumSizeHint().expandedTo(QSize(1, 1)));
        return s;
    }
};

} // namespace

QSize fncRoomOnScreen(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize room = screen->availableGeometry().size();
    // Zero until the window has been shown, hence the estimate from the style below.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (window->isVisible()) {
        room -= frame;
    } else {
        // Not shown yet: the frame a window manager usually adds.
        const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        const int border = 2 * window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
        room -= QSize(border, title + border);
    }
    return room.expandedTo(QSize(1, 1));
}

QSize fncSizeOnScreen(const QWidget* window, const QSize& wanted) { return wanted.boundedTo(fncRoomOnScreen(window)); }

QScrollArea* fncScrollWhenTooBig(QWidget* contents)
{
    auto* area = new FittingScrollArea;
    area->setObjectName(QStringLiteral("scrollWhenTooBig"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The area takes ownership of contents; it has no parent itself, so the caller must place it.
    area->setWidget(contents);
    return area;
}
