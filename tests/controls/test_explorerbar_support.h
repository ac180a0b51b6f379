#pragma once
// Shared set-up of the task pane tests: a shown pane of a fixed size, and a
// recorder that writes every event of the pane into one ordered list.
#include "controls/isExplorerBar.h"

#include <QStringList>
#include <QTest>
#include <memory>

inline std::unique_ptr<isExplorerBar> shownPane(int w = 220, int h = 400)
{
    auto eb = std::make_unique<isExplorerBar>();
    eb->resize(w, h);
    eb->show();
    if (!QTest::qWaitForWindowExposed(eb.get()))
        return eb;
    return eb;
}

struct EventLog {
    QStringList events;
    void attach(isExplorerBar& eb)
    {
        QObject::connect(&eb, &isExplorerBar::MouseOver, [this] { events << "MouseOver"; });
        QObject::connect(&eb, &isExplorerBar::MouseOut, [this] { events << "MouseOut"; });
        QObject::connect(&eb, &isExplorerBar::GroupHover, [this](const QString& g) { events << "GroupHover " + g; });
        QObject::connect(&eb, &isExplorerBar::GroupOut, [this](const QString& g) { events << "GroupOut " + g; });
        QObject::connect(&eb, &isExplorerBar::ItemHover,
                         [this](const QString& g, const QString& i) { events << "ItemHover " + g + "/" + i; });
        QObject::connect(&eb, &isExplorerBar::ItemOut,
                         [this](const QString& g, const QString& i) { events << "ItemOut " + g + "/" + i; });
        QObject::connect(&eb, &isExplorerBar::ItemClick,
                         [this](const QString& g, const QString& i) { events << "ItemClick " + g + "/" + i; });
        QObject::connect(&eb, &isExplorerBar::GroupClick, [this](int g, bool& e) {
            events << QString("GroupClick %1 %2").arg(g).arg(e ? "expanded" : "collapsed");
        });
    }
};

// Centre of a header or item rectangle.
inline QPoint centre(const ExplorerRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }
