#include "basket/BasketList.h"

const std::vector<BasketItem>& BasketList::rows() const
{
    if (stale_ && source_) {
        rows_ = source_();
        stale_ = false;
    }
    return rows_;
}

void BasketList::setRows(std::vector<BasketItem> rows)
{
    rows_ = std::move(rows);
    stale_ = false;
    Q_EMIT changed();
}

void BasketList::markStale()
{
    if (stale_ || !source_)
        return;
    stale_ = true;
    Q_EMIT changed();
}
