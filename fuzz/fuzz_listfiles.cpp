// Fuzz target: the basket list readers (.ibf paths, .ibd path/description
// records) and the task basket reader (.tbf) on arbitrary bytes. A basket or
// task list that reads must write back to bytes that read to the same lists.
#include "editing/TaskBasketFile.h"
#include "foundation/BasketListFiles.h"
#include "engine/RuntimeError.h"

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
    try {
        const std::vector<TaskRecord> tasks = fncParseTaskBasket(bytes);
        QByteArray tbf;
        try {
            tbf = fncTaskBasketBytes(tasks);
        } catch (const RuntimeError&) {
            tbf.clear(); // a text that cannot be stored is refused, not written
        }
        if (!tbf.isEmpty() && fncParseTaskBasket(tbf) != tasks)
            std::abort();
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
