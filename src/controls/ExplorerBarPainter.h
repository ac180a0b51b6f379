#pragma once
// Drawing of the task pane into its persistent surface: the paint pass, the
// colour schemes, headers with their buttons, items and group bodies.
#include "controls/ExplorerBarColors.h"
#include "controls/ExplorerBarModel.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QPainter;

namespace explorerbar {

// Text format flags of the drawing requests.
enum : int {
    DT_CENTER = 0x1,
    DT_VCENTER = 0x4,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_MODIFYSTRING = 0x10000,
    DT_WORD_ELLIPSIS = 0x40000,
};

// Parts of the pane's visual style.
enum ExplorerPart : int {
    EBP_HEADERBACKGROUND = 1,
    EBP_NORMALGROUPBACKGROUND = 5,
    EBP_NORMALGROUPCOLLAPSE = 6,
    EBP_NORMALGROUPEXPAND = 7,
    EBP_NORMALGROUPHEAD = 8,
    EBP_SPECIALGROUPBACKGROUND = 9,
    EBP_SPECIALGROUPCOLLAPSE = 10,
    EBP_SPECIALGROUPEXPAND = 11,
    EBP_SPECIALGROUPHEAD = 12,
};

} // namespace explorerbar

// The one request through which every styled element is drawn; fields keep their
// last values between calls.
struct DrawingRecord {
    QString ClassName = QStringLiteral("Explorerbar");
    int PartId = 0;
    int StateId = 1;
    QImage* TargetDC = nullptr; // surface drawn on
    int left = 0;
    int top = 0;
    int width = 120;
    int height = 24;
    QString Text;
    int TextFlags = explorerbar::DT_SINGLELINE | explorerbar::DT_VCENTER | explorerbar::DT_WORD_ELLIPSIS;
    bool Drawn = false;
    int TextIndent = 0;
    int TextRightMargin = 0;
};

namespace explorerbar {

// Scheme names the pane tells apart; any other name gets the standard look.
inline const QString SchemeClassic = QStringLiteral("Classic");
inline const QString SchemeMetallic = QStringLiteral("Metallic");
inline const QString SchemeHomeStead = QStringLiteral("HomeStead");
inline const QString SchemeNormalColor = QStringLiteral("NormalColor");

// The visual style in force for every pane: "Classic" for none, else its colour
// scheme name. There is no system visual style to ask on our platforms, so the
// program (or a test) chooses it.
QString currentVisualStyleScheme();
void setVisualStyleScheme(const QString& scheme);

// Draws text with the text format flags above.
void drawFormattedText(QPainter& p, const QRect& rect, const QString& text, int dtFlags);

} // namespace explorerbar

class ExplorerBarPainter {
public:
    explicit ExplorerBarPainter(ExplorerBarModel& model);

    // Surface size follows the pane; the underlay keeps group bodies without items
    // so that a single item can be redrawn cleanly.
    void resize(const QSize& size);
    QImage& surface() { return surface_; }

    // The full pass over an already laid-out model. Panels are handed back to the
    // pane: paintChild(g) for an expanded group with a panel, hideChild(g) for a
    // collapsed one.
    void paintPass(const std::function<void(int)>& paintChild, const std::function<void(int)>& hideChild);

    void DetectTheme();
    bool DrawThemePart();
    void DrawGroupHeader(int g);
    void DrawSpecialGroupHeader();
    void DrawDetailsGroupHeader();
    void DrawItem(int group, int item, int state);
    void DrawChevron(QImage& target, int x, int y, bool expanded, explorerbar::OleColor colour);
    bool DoGradient(explorerbar::OleColor FromColor, explorerbar::OleColor ToColor, int DrawHorVer, int left, int top,
                    int width, int height);
    int MeasureTextHeight(int left, int right, const QString& text) const;
    // Background of a hosted panel of the given size; sets the colour its labels,
    // option buttons and check boxes take.
    QImage paintPanel(const QSize& size, QColor* panelColour);

    // State shared by the drawing routines.
    DrawingRecord record;
    QString ColorScheme = explorerbar::SchemeClassic;
    bool UseUxThemeText = true;
    QFont font;
    bool bold = false;
    bool underline = false;
    explorerbar::OleColor foreColor = explorerbar::COLOR_BTNTEXT;
    std::shared_ptr<const ExplorerImageList> listImages; // image list of kind 1
    std::shared_ptr<const vbalImageList> indexedImages;  // image list of kind 2
    int IconListKind = 0;
    // Marks a rectangle of the surface for the screen.
    std::function<void(const QRect&)> invalidate;

private:
    void drawNormalHeader(ExplorerGroup& grp, int plainIndent);
    void gradientStrips(const ExplorerRect& r, explorerbar::OleColor from, explorerbar::OleColor to);
    void ownHeaderText(const QRect& textRect, const QString& caption, explorerbar::OleColor colour);
    void drawHeaderButton(const ExplorerGroup& g, int part, explorerbar::OleColor chevron, explorerbar::OleColor frame,
                          int cellX, bool pictureInScheme, int pictureRow);
    void paintBody(int left, int top, int width, int height, int part, explorerbar::OleColor classicFrame);
    void drawItemText(ExplorerRect rect, const QString& caption);
    void drawDetailsTexts();
    void passItem(int group, int item);
    QFont currentFont() const;
    void fillBox(QImage& target, int x1, int y1, int x2, int y2, const QColor& c);
    void outlineBox(QImage& target, int x1, int y1, int x2, int y2, const QColor& c);
    void saveUnderlay(const QRect& area);
    void invalidateRect(const QRect& r);

    ExplorerBarModel& m_;
    QImage surface_;
    QImage underlay_;
    QImage buttonSheet_;
};
