#pragma once
// The parts every pane of the window is made of, made the one way.
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QEvent;
class QLabel;
class QPushButton;
class QTabBar;
class QTreeWidget;
class QWidget;

// The height of a pane's title as designed; the layout may make it taller.
constexpr int kTitleHeight = 26;

QWidget* makePane(QWidget* parent, const char* name);
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& tip, int x, int width,
                        int height = 24, int y = 1);
QTreeWidget* makeList(QWidget* parent, const char* name, const QStringList& columns);
// A pane title on the palette's dark shade; again when the palette changes.
void colourTitle(QLabel* label);
QLabel* makeTitle(QWidget* parent, const char* name, const QString& caption);
QTabBar* makeTabs(QWidget* parent, const char* name, const QStringList& tabs);

// The height at which the style's button holds a line of its font, a pixel
// to spare above and below; never below the designed 24.
int buttonRowHeight(const QPushButton* probe);

// Calls back from the event loop when a watched widget is shown or hidden.
class BarVisibilityWatch : public QObject {
public:
    BarVisibilityWatch(QObject* parent, std::function<void()> changed);

protected:
    bool eventFilter(QObject*, QEvent* event) override;

private:
    std::function<void()> changed_;
    bool pending_ = false;
};

struct BarButton {
    QPushButton* button;
    QStringList captions; // every caption it shows; none for a picture alone
};

// Each button as wide as its captions and picture need (at least as designed).
void fitBarButtons(QWidget* bar, int spacing, int height, const std::vector<BarButton>& buttons);
// Lays the bar's buttons out left to right, starting a new row where the next
// would pass maxWidth; the bar takes their size. Returns the rows taken.
int flowBar(QWidget* bar, int maxWidth);

// Where a pane title's parts go: one row when its text, its buttons and the
// progress bar (if any) fit across the pane side by side, else the buttons in
// a second row.
struct TitlePlan {
    int height = 0;
    QPoint bar;
    QRect progress;
};
// Lays the bar out for the pane (a hidden bar counts for nothing).
TitlePlan planTitle(const QLabel* label, QWidget* bar, int designX, int paneWidth, int rowHeight, bool withProgress);
