#include "mainwindow/PaneParts.h"

#include "controls/PicturedButtons.h"
#include "controls/ReadableColours.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

QWidget* makePane(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    // Opaque: in edit mode the preview pane lies over the other panes.
    w->setAutoFillBackground(true);
    return w;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& tip, int x, int width,
                        int height, int y)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setGeometry(x, y, width, height);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QTreeWidget* makeList(QWidget* parent, const char* name, const QStringList& columns)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->header()->setSectionsClickable(true);
    list->header()->setStretchLastSection(false);
    return list;
}

// A pane title on the palette's dark shade, its text whichever reads on it.
void colourTitle(QLabel* label)
{
    const QPalette app = QApplication::palette(label);
    QPalette pal = label->palette();
    const QColor back = app.color(QPalette::Dark);
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText,
                 fncReadableTextColour({back}, {app.color(QPalette::BrightText), app.color(QPalette::WindowText)}));
    label->setPalette(pal);
}

QLabel* makeTitle(QWidget* parent, const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setAutoFillBackground(true);
    // The text keeps to the first row when the title's buttons take a second.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    colourTitle(label);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setGeometry(0, 0, 100, kTitleHeight);
    return label;
}

QTabBar* makeTabs(QWidget* parent, const char* name, const QStringList& tabs)
{
    auto* bar = new QTabBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setDrawBase(true);
    bar->setExpanding(false);
    // In a narrow pane every tab stays in sight, its caption shortened.
    bar->setElideMode(Qt::ElideRight);
    bar->setUsesScrollButtons(false);
    for (const QString& t : tabs)
        bar->addTab(t);
    return bar;
}

namespace {
// The pictures on the bars' buttons.
constexpr int kPictureWidth = 16;
} // namespace

// The height at which the style's button holds a line of its font, a pixel
// to spare above and below; never below the designed 24.
int buttonRowHeight(const QPushButton* probe)
{
    QStyleOptionButton opt;
    opt.initFrom(probe);
    opt.rect = QRect(0, 0, 100, 24);
    opt.text = QStringLiteral("X");
    const QRect contents = probe->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, probe);
    return std::max(24, probe->fontMetrics().height() + 2 + (24 - contents.height()));
}

BarVisibilityWatch::BarVisibilityWatch(QObject* parent, std::function<void()> changed)
        : QObject(parent), changed_(std::move(changed))
{
}

bool BarVisibilityWatch::eventFilter(QObject*, QEvent* event)
{
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) && !pending_) {
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            changed_();
        });
    }
    return false;
}

// Each button as wide as its captions and picture need (at least as designed).
void fitBarButtons(QWidget* bar, int spacing, int height, const std::vector<BarButton>& buttons)
{
    bar->setProperty("barSpacing", spacing);
    for (const BarButton& b : buttons) {
        const int width = b.captions.isEmpty()
                              ? b.button->width()
                              : fncPicturedButtonWidth(b.button, b.captions, kPictureWidth, b.button->width());
        b.button->setFixedSize(width, height);
    }
}

// Lays the bar's buttons out left to right, starting a new row where the next
// would pass maxWidth; the bar takes their size. Returns the rows taken.
int flowBar(QWidget* bar, int maxWidth)
{
    const int spacing = bar->property("barSpacing").toInt();
    const int margin = 1;
    int x = 0, y = margin, rows = 1, right = 0, bottom = 0;
    for (QPushButton* b : bar->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (x > 0 && x + b->width() > maxWidth) {
            x = 0;
            y = bottom + spacing;
            ++rows;
        }
        b->move(x, y);
        right = std::max(right, x + b->width());
        bottom = std::max(bottom, y + b->height());
        x += b->width() + spacing;
    }
    bar->resize(right, bottom + margin);
    return rows;
}

// Lays the bar out for the pane (a hidden bar counts for nothing).
TitlePlan planTitle(const QLabel* label, QWidget* bar, int designX, int paneWidth, int rowHeight, bool withProgress)
{
    constexpr int gap = 8, progressMin = 60, progressMax = 120, progressHeight = 16;
    const int textRight = QFontMetrics(label->font()).horizontalAdvance(label->text());
    flowBar(bar, QWIDGETSIZE_MAX);
    const QSize barSize = bar->isHidden() ? QSize(0, 0) : bar->size();
    const int x = std::max(designX, textRight + gap);
    TitlePlan plan;
    const int progressTop = (rowHeight - progressHeight) / 2;
    if (x + barSize.width() + (withProgress ? 4 + progressMin : 0) <= paneWidth - 2) {
        plan.height = rowHeight;
        plan.bar = QPoint(x, (rowHeight - bar->height()) / 2);
        const int px = x + barSize.width() + 4;
        if (withProgress)
            plan.progress = QRect(px, progressTop, std::min(progressMax, paneWidth - px - 4), progressHeight);
    } else {
        // Under the text, in as many rows as the pane's width needs.
        flowBar(bar, paneWidth - 4);
        plan.height = rowHeight + bar->height() + 1;
        plan.bar = QPoint(2, rowHeight);
        const int px = textRight + gap;
        if (withProgress)
            plan.progress = QRect(px, progressTop, std::clamp(paneWidth - px - 4, 0, progressMax), progressHeight);
    }
    return plan;
}
