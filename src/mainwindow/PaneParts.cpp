#include "mainwindow/PaneParts.h"

#include <QHeaderView>
#include <QPushButton>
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
