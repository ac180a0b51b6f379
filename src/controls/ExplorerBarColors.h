#pragma once
// Colour values of the task pane: 0x00BBGGRR for a fixed colour, 0x800000nn for
// system colour nn, resolved against the application palette when drawing.
#include <QColor>
#include <cstdint>

namespace explorerbar {

using OleColor = std::uint32_t;

// System colours the task pane draws with (index nn of 0x800000nn).
constexpr OleColor COLOR_WINDOW = 0x80000005;
constexpr OleColor COLOR_WINDOWTEXT = 0x80000008;
constexpr OleColor COLOR_HIGHLIGHT = 0x8000000D;
constexpr OleColor COLOR_HIGHLIGHTTEXT = 0x8000000E;
constexpr OleColor COLOR_BTNFACE = 0x8000000F;
constexpr OleColor COLOR_BTNSHADOW = 0x80000010;
constexpr OleColor COLOR_BTNTEXT = 0x80000012;
constexpr OleColor COLOR_BTNHIGHLIGHT = 0x80000014;
constexpr OleColor COLOR_3DDKSHADOW = 0x80000015;
constexpr OleColor COLOR_GRADIENTACTIVECAPTION = 0x8000001B;

// A fixed colour from its channels.
constexpr OleColor RGBColor(int r, int g, int b)
{
    return OleColor(r & 0xFF) | (OleColor(g & 0xFF) << 8) | (OleColor(b & 0xFF) << 16);
}

// The colour a value stands for; system colours come from the application palette.
QColor OleToColor(OleColor value);
// The fixed 0x00BBGGRR value of a colour value (system colours resolved).
OleColor ResolveOleColor(OleColor value);

// Splits a fixed colour into its channels.
void Long2RGB(OleColor nColor, int& red, int& green, int& blue);
// A lighter colour: each channel v becomes v + 76 - 19 * floor((v + 32) / 64).
// System colours are resolved first, so the result is always a fixed colour.
OleColor SoftColor(OleColor lColor);

} // namespace explorerbar
