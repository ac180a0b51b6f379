// Feeds arbitrary bytes to the settings-file reader. A record that reads must
// write back to bytes that read to the same record and write identically.
#include "foundation/SettingsRecord.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SettingsRecordType record;
    if (!SettingsFromBytes(bytes, record))
        return 0;
    (void)SettingsRangeError(record);

    // Texts may be normalised once (invalid UTF-8, cut to their field width);
    // after that, writing and reading must be stable.
    const QByteArray written = SettingsToBytes(record);
    SettingsRecordType again;
    if (!SettingsFromBytes(written, again))
        std::abort();
    if (SettingsToBytes(again) != written)
        std::abort();
    return 0;
}
