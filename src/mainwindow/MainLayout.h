#pragma once
// The main window's layout as numbers: every pane and control rectangle from
// the client size, the splitter positions, the arrangement and the current
// rectangles (a step that would give a negative size keeps the old one, and
// later steps read what earlier ones placed). No widgets here.
#include <QRect>
#include <QString>
#include <map>

class ImageCore;
class QScrollBar;
class QWidget;

enum class Arrangement { Normal, PreviewAlone, EditMode };

struct LayoutInput {
    int clientWidth = 0;
    int clientHeight = 0;
    int statusBarHeight = 0;
    double twipsPerPixelX = 15.0;
    double twipsPerPixelY = 15.0;
    int mainPosition = 70;  // splMain, percent
    int rightPosition = 30; // splRight
    int leftPosition = 50;  // splLeft
    int viewPosition = 50;  // splView
    int splitterWidth = 70; // bar width, twips
    Arrangement arrangement = Arrangement::Normal;
    int browseTabHeight = 0;   // T
    int metadataTabHeight = 0; // T2
};

// Control name -> rectangle in its parent's pixels.
using LayoutRects = std::map<QString, QRect>;

// The whole pass. `current` holds the rectangles before the pass (sizes that
// a step leaves unchanged, such as label heights and toolbar places, come from
// there); the result holds every rectangle after it.
LayoutRects computeMainLayout(const LayoutInput& in, const LayoutRects& current);

// The smallest client size the window keeps (8000 x 6000 twips).
QSize minimumWindowSize(double twipsPerPixelX, double twipsPerPixelY);

// Fits the box into the container and sets both scroll bars: the image's
// fitted (AutoZoom) or pixel size, centred when smaller than the container,
// from the origin otherwise; a bar is enabled when the image is larger than
// the container along it and its maximum is the excess (0 or negative when
// it fits). The maximum is not cut to 16 bits.
void subFitImageBox(QWidget* container, QWidget* boxWidget, ImageCore* box, QScrollBar* horizontal,
                    QScrollBar* vertical);

// Halves to even, as the window's rounding does everywhere.
int roundHalfEven(double value);
