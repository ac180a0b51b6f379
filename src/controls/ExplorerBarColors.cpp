/*
 * Turns colour values, fixed or system, into drawable colours and lighter shades. System values
 * are looked up in the application palette at each call, so a result kept by a caller does not
 * follow a later palette change.
 */
#include "controls/ExplorerBarColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace explorerbar {

QColor OleToColor(OleColor value)
{
    // Only a top byte of exactly 0x80 marks a system colour; any other is ignored. 0x000080FF is
    // therefore red 255, green 128, blue 0.
    if ((value & 0xFF000000u) != 0x80000000u)
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    const QPalette pal = QGuiApplication::palette();
    switch (value & 0xFF) {
    case 5:
        return pal.color(QPalette::Active, QPalette::Base);
    case 8:
        return pal.color(QPalette::Active, QPalette::Text);
    case 13:
        return pal.color(QPalette::Active, QPalette::Highlight);
    case 14:
        return pal.color(QPalette::Active, QPalette::HighlightedText);
    case 15:
        return pal.color(QPalette::Active, QPalette::Button);
    case 16:
        return pal.color(QPalette::Active, QPalette::Dark);
    case 18:
        return pal.color(QPalette::Active, QPalette::ButtonText);
    case 20:
        return pal.color(QPalette::Active, QPalette::Light);
    case 21:
        return pal.color(QPalette::Active, QPalette::Shadow);
    case 27: {
        // No palette role for the caption gradient: a light tint of the highlight.
        const QColor h = pal.color(QPalette::Active, QPalette::Highlight);
        // One part highlight to two parts white: (0, 120, 215) becomes (170, 210, 241).
        return QColor((h.red() + 2 * 255) / 3, (h.green() + 2 * 255) / 3, (h.blue() + 2 * 255) / 3);
    }
    default:
        return pal.color(QPalette::Active, QPalette::WindowText);
    }
}

OleColor ResolveOleColor(OleColor value)
{
    const QColor c = OleToColor(value);
    return RGBColor(c.red(), c.green(), c.blue());
}

void Long2RGB(OleColor nColor, int& red, int& green, int& blue)
{
    red = int(nColor & 0xFF);
    green = int((nColor & 0xFF00) / 256);
    blue = int((nColor & 0xFF0000) / 65536);
}

OleColor SoftColor(OleColor lColor)
{
    int ch[3];
    Long2RGB(ResolveOleColor(lColor), ch[0], ch[1], ch[2]);
    // Dark channels rise most: 0 becomes 76, 128 becomes 166 and 255 stays 255. No channel passes
    // 255, so the masking in RGBColor cuts nothing off.
    for (int& v : ch)
        v = v + 76 - 19 * ((v + 32) / 64);
    return RGBColor(ch[0], ch[1], ch[2]);
}

} // namespace explorerbar
