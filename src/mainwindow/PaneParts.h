#pragma once
// The parts every pane of the window is made of, made the one way.
#include <QString>
#include <QStringList>

class QPushButton;
class QTreeWidget;
class QWidget;

QWidget* makePane(QWidget* parent, const char* name);
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& tip, int x, int width,
                        int height = 24, int y = 1);
QTreeWidget* makeList(QWidget* parent, const char* name, const QStringList& columns);
