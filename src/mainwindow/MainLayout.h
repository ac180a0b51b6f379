#pragma once
// The main window's layout as numbers: every pane and control rectangle from
// the client size, the splitter positions, the arrangement and the current
// rectangles (a step that would give a negative size keeps the old one, and
// later steps read what earlier ones placed). No widgets here.
#include <QRect>
#include <QString>
#include <map>
#include <vector>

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
// That size for the font in use: grown as the font grows past 9 pt, so that
// the panes keep room for their titles, bars and commands; never past the
// room the screen has; never below base.
QSize fncMinimumWindowSizeForFont(const QSize& base, double fontPoints, const QSize& room);
// The basket's side buttons in a column of the given height: as many to a
// column as fit (one at least), the rest in columns beside it. Each is
// button pixels square, pitch apart, in the bar's pixels; the last rectangle
// is the bar's own size.
std::vector<QRect> fncSideButtonPlaces(int count, int height, int pitch, int button);

// Fits the box into the container and sets both scroll bars: the image's
// shown size (fitted with AutoZoom, else at its zoom), centred along an axis
// where it is smaller than the container; where it is larger its bar is
// enabled with the excess as maximum, and the image keeps its scroll offset.
// Ranges are not cut to 16 bits.
void subFitImageBox(QWidget* container, QWidget* boxWidget, ImageCore* box, QScrollBar* horizontal,
                    QScrollBar* vertical);

// Halves to even, as the window's rounding does everywhere.
int roundHalfEven(double value);
