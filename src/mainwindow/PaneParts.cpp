#include "mainwindow/PaneParts.h"

#include "controls/ReadableColours.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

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
