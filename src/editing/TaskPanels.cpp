// The small pieces the panels share with their callers: wheel turns only
// with the focus, sizing the panels to a width, colour swatches, the checked
// button of a group and centring a picture in its box.
#include "editing/TaskPanels.h"

#include "engine/ImageCore.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Wheel turns over a control that has not been given the focus scroll the
// pane instead of changing the control: the event goes on to the parents.
class WheelOnlyWithFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus())
            return false;
        // Handed up by hand: Qt passes only spontaneous wheel events on to the parents.
        const auto* we = static_cast<QWheelEvent*>(event);
        for (QWidget* p = static_cast<QWidget*>(watched)->parentWidget(); p; p = p->parentWidget()) {
            QWheelEvent copy(p->mapFromGlobal(we->globalPosition()), we->globalPosition(), we->pixelDelta(),
                             we->angleDelta(), we->buttons(), we->modifiers(), we->phase(), we->inverted(),
                             we->source());
            QCoreApplication::sendEvent(p, &copy);
            if (copy.isAccepted() || p->isWindow())
                break;
        }
        return true;
    }
};

} // namespace

void subWheelOnlyWithFocus(QWidget* root)
{
    auto* filter = new WheelOnlyWithFocus(root);
    const auto guard = [filter](QWidget* w) {
        if (w->property("WheelOnlyWithFocus").toBool())
            return;
        w->setProperty("WheelOnlyWithFocus", true);
        if (w->focusPolicy() == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(filter);
    };
    for (QComboBox* w : root->findChildren<QComboBox*>())
        guard(w);
    for (QAbstractSpinBox* w : root->findChildren<QAbstractSpinBox*>())
        guard(w);
    for (QAbstractSlider* w : root->findChildren<QAbstractSlider*>())
        guard(w);
}

int fncTaskPanelsMinimumWidth(const std::array<QWidget*, 16>& panels, QWidget* strip)
{
    int width = strip->layout() ? strip->layout()->totalMinimumSize().width() : strip->width();
    for (QWidget* p : panels)
        if (p->layout())
            width = std::max(width, p->layout()->totalMinimumSize().width());
    return width;
}

void subSizeTaskPanels(const std::array<QWidget*, 16>& panels, QWidget* strip, int width)
{
    const auto fit = [width](QWidget* w) {
        QLayout* l = w->layout();
        if (!l)
            return;
        const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
        w->resize(width, std::max(h, l->totalMinimumSize().height()));
        // Placed now, not at the first show: callers read the panels' geometry before that.
        l->setGeometry(QRect(0, 0, w->width(), w->height()));
    };
    for (QWidget* p : panels)
        fit(p);
    fit(strip);
}

QColor fncColourOfValue(qint32 colour) { return QColor(ImageCore::colourOf(long(colour))); }

void subSetSwatchColour(QPushButton* swatch, qint32 colour)
{
    swatch->setProperty("Colour", colour);
    swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(fncColourOfValue(colour).name()));
}

qint32 fncSwatchColour(const QPushButton* swatch) { return swatch->property("Colour").toInt(); }

int fncCheckedIndex(QRadioButton* const* buttons, int count)
{
    for (int i = 0; i < count; ++i)
        if (buttons[i]->isChecked())
            return i;
    return -1;
}

void subCenterPicture(QWidget* outer, QWidget* inner)
{
    const QSize area = outer->contentsRect().size();
    const int x = inner->width() > area.width() ? 0 : int(std::nearbyint((area.width() - inner->width()) / 2.0));
    const int y = inner->height() > area.height() ? 0 : int(std::nearbyint((area.height() - inner->height()) / 2.0));
    inner->move(x, y);
}
