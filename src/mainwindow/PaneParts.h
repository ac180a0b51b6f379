#pragma once
// The parts every pane of the window is made of, made the one way.
#include <QString>
#include <QStringList>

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
