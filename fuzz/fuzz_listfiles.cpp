// Fuzz target: the basket list readers (.ibf paths, .ibd path/description
// records) on arbitrary bytes. A basket that reads must write back to bytes
// that read to the same paths.
#include "basket/BasketListFiles.h"
#include "platform/RuntimeError.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)fncParseImageBasketDesc(bytes);
    } catch (const RuntimeError&) {
    }
    std::vector<BasketListEntry> entries;
    try {
        entries = fncParseImageBasket(bytes);
    } catch (const RuntimeError&) {
        return 0;
    }
    QStringList paths;
    for (const BasketListEntry& e : entries)
        paths << e.path;
    QByteArray written;
    try {
        written = fncImageBasketBytes(paths);
    } catch (const RuntimeError&) {
        return 0; // a path that cannot be stored is refused, not written
    }
    const std::vector<BasketListEntry> again = fncParseImageBasket(written);
    if (again.size() != entries.size())
        std::abort();
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i].path != paths.at(qsizetype(i)))
            std::abort();
    return 0;
}
