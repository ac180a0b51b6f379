/*
 * Rates text colours by WCAG contrast, built on gamma-corrected relative luminance, and picks the
 * first candidate whose weakest ratio over all the backgrounds reaches 4.5. Alpha plays no part in
 * the ratios.
 */
#include "controls/ReadableColours.h"

#include <algorithm>
#include <cmath>

namespace {
double channel(double c)
{
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(const QColor& c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double worstRatio(const QColor& text, const QList<QColor>& backgrounds)
{
    // 21 is the highest ratio possible; with no backgrounds it stands, and the first candidate
    // wins.
    double worst = 21.0;
    for (const QColor& b : backgrounds)
        worst = std::min(worst, fncContrastRatio(text, b));
    return worst;
}
} // namespace

double fncContrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor fncReadableTextColour(const QList<QColor>& backgrounds, const QList<QColor>& candidates)
{
    for (const QColor& c : candidates)
        if (worstRatio(c, backgrounds) >= 4.5)
            return c;
    const QColor black(Qt::black), white(Qt::white);
    // A tie goes to black.
    return worstRatio(black, backgrounds) >= worstRatio(white, backgrounds) ? black : white;
}
