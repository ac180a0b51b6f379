/*
 * Finds the raw IPTC bytes of a file and uses them to keep time values in the form the file had.
 * rawStream takes the stream from the Exif tag if there is one, else from the Photoshop resources
 * of a JPEG or PSD. keepAsRead walks that stream beside the parsed data and swaps in the raw text
 * where Exiv2 would write something else. setTime then replaces a time; it relies on keepAsRead
 * having run first, since a zoneless time still held as Exiv2 read it counts as having zone +0000.
 */
#include "engine/IptcTimes.h"

#include "engine/Exiv2Classes.h"

#include <QtEndian>
#include <vector>

namespace iptctimes {

namespace {

const char kPhotoshop[] = "Photoshop 3.0";

QByteArray iptcOfResources(const QByteArray& resources)
{
    const Exiv2::byte* record = nullptr;
    uint32_t sizeHdr = 0, sizeData = 0;
    if (Exiv2::Photoshop::locateIptcIrb(reinterpret_cast<const Exiv2::byte*>(resources.constData()),
                                        long(resources.size()), &record, &sizeHdr, &sizeData) != 0 ||
        !record)
        return {};
    // The record pointer is at the resource's own header, so the data begins sizeHdr bytes later.
    const qsizetype start = reinterpret_cast<const char*>(record) - resources.constData() + sizeHdr;
    if (start < 0 || start + qsizetype(sizeData) > resources.size())
        return {};
    return resources.mid(start, sizeData);
}

// APP13 payloads of a JPEG after their "Photoshop 3.0" header, joined.
QByteArray jpegResources(const QByteArray& b)
{
    QByteArray out;
    // Starts past the two-byte start-of-image marker.
    qsizetype pos = 2;
    while (pos + 4 <= b.size() && uchar(b[pos]) == 0xFF) {
        const uchar marker = uchar(b[pos + 1]);
        if (marker == 0xDA || marker == 0xD9)
            break;
        // Extra 0xFF bytes may pad a marker, so step one byte and look again.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // The length counts its own two bytes: a value of 10 means 8 payload bytes at pos + 4, and
        // the next marker is at pos + 12.
        const qsizetype len = qFromBigEndian<quint16>(b.constData() + pos + 2);
        if (len < 2 || pos + 2 + len > b.size())
            break;
        const QByteArray payload = b.mid(pos + 4, len - 2);
        // sizeof takes in the terminating null, which is part of the header in the file. Joining
        // without a gap makes a resource split over segments whole again.
        if (marker == 0xED && payload.startsWith(QByteArray(kPhotoshop, sizeof kPhotoshop)))
            out += payload.mid(sizeof kPhotoshop);
        pos += 2 + len;
    }
    return out;
}

// The image resources section of a PSD file.
QByteArray psdResources(const QByteArray& b)
{
    if (b.size() < 30)
        return {};
    const qsizetype colourData = qFromBigEndian<quint32>(b.constData() + 26);
    // The colour data's length field is at 26 to 29, after the fixed header; the resources' length
    // follows that data.
    const qsizetype at = 30 + colourData;
    if (colourData < 0 || at + 4 > b.size())
        return {};
    const qsizetype length = qFromBigEndian<quint32>(b.constData() + at);
    return b.mid(at + 4, length);
}

bool isTime(int dataset)
{
    return Exiv2::IptcDataSets::dataSetType(uint16_t(dataset), Exiv2::IptcDataSets::application2) == Exiv2::time;
}

std::string written(const Exiv2::Value& v)
{
    // The spare byte keeps the buffer non-empty for an empty value and is left out of the result.
    std::vector<Exiv2::byte> buf(size_t(v.size()) + 1);
    v.copy(buf.data(), Exiv2::bigEndian);
    return std::string(reinterpret_cast<const char*>(buf.data()), size_t(v.size()));
}

} // namespace

QByteArray rawStream(const QByteArray& fileBytes, const Exiv2::ExifData& exif, Exiv2::ByteOrder exifOrder)
{
    const auto tag = exif.findKey(Exiv2::ExifKey("Exif.Image.IPTCNAA"));
    // A tag that is present decides the result, even when nothing is left after trimming.
    if (tag != exif.end()) {
        const Exiv2::Value& v = tag->value();
        std::vector<Exiv2::byte> buf(size_t(v.size()));
        // Most writers type the tag LONG: its words go back in the order they
        // were read in to give the block's bytes.
        v.copy(buf.data(), exifOrder == Exiv2::invalidByteOrder ? Exiv2::littleEndian : exifOrder);
        QByteArray raw(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size()));
        // Padding to whole 32-bit words follows the last dataset.
        while (raw.endsWith('\0'))
            raw.chop(1);
        return raw;
    }
    if (fileBytes.startsWith("\xFF\xD8"))
        return iptcOfResources(jpegResources(fileBytes));
    if (fileBytes.startsWith("8BPS"))
        return iptcOfResources(psdResources(fileBytes));
    return {};
}

void keepAsRead(Exiv2::IptcData& data, const QByteArray& stream)
{
    // Raw time texts by dataset, in stream order.
    std::vector<std::pair<int, std::string>> raw;
    for (qsizetype pos = 0; pos + 5 <= stream.size() && stream[pos] == 0x1C;) {
        const int record = uchar(stream[pos + 1]), dataset = uchar(stream[pos + 2]);
        const qsizetype len = qFromBigEndian<quint16>(stream.constData() + pos + 3);
        // A set high bit marks an extended length, which is not followed; times found before it
        // still count.
        if (len & 0x8000 || pos + 5 + len > stream.size())
            break;
        if (record == 2 && isTime(dataset))
            raw.emplace_back(dataset, stream.mid(pos + 5, len).toStdString());
        pos += 5 + len;
    }
    // Moves only forward, so the nth occurrence of a dataset pairs with the nth in the stream as
    // long as both keep the same order.
    size_t next = 0;
    for (Exiv2::Iptcdatum& d : data) {
        if (d.record() != Exiv2::IptcDataSets::application2 || !isTime(d.tag()))
            continue;
        while (next < raw.size() && raw[next].first != d.tag())
            ++next;
        if (next == raw.size())
            return;
        const std::string& text = raw[next++].second;
        // For example, raw "120000" against a written "120000+0000" differs, and the raw text
        // replaces the value.
        if (written(d.value()) != text) {
            const Exiv2::StringValue asRead(text);
            d.setValue(&asRead);
        }
    }
}

void setTime(Exiv2::IptcData& data, int dataset, const QTime& time)
{
    const Exiv2::IptcKey key(uint16_t(dataset), Exiv2::IptcDataSets::application2);
    bool zone = false;
    int tzHour = 0, tzMinute = 0;
    const auto old = data.findKey(key);
    if (old != data.end()) {
        if (const auto* t = exiv2classes::asTime(old->value())) {
            zone = true;
            tzHour = t->getTime().tzHour;
            tzMinute = t->getTime().tzMinute;
        }
    }
    // Removes every duplicate; the zone was copied out beforehand because erasing invalidates old.
    for (auto it = data.begin(); it != data.end();)
        it = it->key() == key.key() ? data.erase(it) : it + 1;
    // An invalid time therefore just deletes the dataset.
    if (!time.isValid())
        return;
    if (zone) {
        Exiv2::TimeValue v(time.hour(), time.minute(), time.second(), tzHour, tzMinute);
        data.add(key, &v);
    } else {
        Exiv2::StringValue v(time.toString(QStringLiteral("HHmmss")).toStdString());
        data.add(key, &v);
    }
}

} // namespace iptctimes
