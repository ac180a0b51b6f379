#pragma once
// The basket as a model: its rows as values, in basket order. Jobs take a
// copy of the rows when they start, so the basket may change under none of
// them. The basket view (lvPages) is where the user orders, renames and
// removes rows; the window binds the list to it (mainwindow/BasketView.h) and
// the list reads the view's rows again after each change.
#include "basket/BasketItem.h"

#include <QObject>
#include <functional>
#include <vector>

class BasketList : public QObject {
    Q_OBJECT
public:
    explicit BasketList(QObject* parent = nullptr) : QObject(parent) {}

    // The rows now, as values.
    const std::vector<BasketItem>& rows() const;
    int size() const { return int(rows().size()); }
    bool empty() const { return rows().empty(); }

    // Replaces every row.
    void setRows(std::vector<BasketItem> rows);
    // Where rows come from after the view changed; read when next asked for.
    void setSource(std::function<std::vector<BasketItem>()> source) { source_ = std::move(source); }
    // The source's rows changed: changed() is told once until they are read.
    void markStale();

Q_SIGNALS:
    void changed();

private:
    mutable std::vector<BasketItem> rows_;
    mutable bool stale_ = false;
    std::function<std::vector<BasketItem>()> source_;
};
