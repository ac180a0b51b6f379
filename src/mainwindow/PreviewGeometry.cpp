/*
 * Stateless arithmetic on one axis at a time, in which negative extents count as zero.
 */
#include "mainwindow/PreviewGeometry.h"

#include <algorithm>
#include <cmath>

int fncRoundHalfEven(double value) { return int(std::nearbyint(value)); }

PreviewAxisFit fncFitPreviewAxis(int area, int shown, int scrollValue)
{
    PreviewAxisFit fit;
    area = std::max(area, 0);
    shown = std::max(shown, 0);
    if (area > shown) {
        fit.position = fncRoundHalfEven((area - shown) / 2.0);
        return fit;
    }
    // Equal extents land here too, giving position 0 and a disabled bar. With area 300, shown 500
    // and scroll value 250, max is 200 and position -200.
    fit.enabled = shown > area;
    fit.max = shown - area;
    fit.position = -std::clamp(scrollValue, 0, fit.max);
    return fit;
}

QString fncZoomText(double zoom)
{
    if (!std::isfinite(zoom))
        zoom = 0;
    return QString::number(qint64(std::nearbyint(zoom))) + QStringLiteral("%");
}

int fncDragScrollValue(int value, int start, int position, int minimum, int maximum)
{
    // Summed in 64 bits so the clamp sees the true value.
    const qint64 v = qint64(value) + start - position;
    return int(std::clamp<qint64>(v, minimum, std::max(minimum, maximum)));
}
