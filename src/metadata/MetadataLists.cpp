#include "metadata/MetadataLists.h"

#include "foundation/ErrorHandling.h"
#include "platform/ImageCore.h"

#include <QTreeWidget>
#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <map>
#include <vector>

namespace {

QString exifName(const Exiv2::Exifdatum& d)
{
    static const std::map<std::string, const char*> renamed = {
        {"Exif.Image.ExifTag", "ExifOffset"},
        {"Exif.Image.GPSTag", "GPSInfo"},
        {"Exif.Photo.InteroperabilityTag", "InteroperabilityOffset"},
        {"Exif.Photo.RelatedSoundFile", "RelatedAudioFile"},
        {"Exif.Photo.FlashpixVersion", "FlashPixVersion"},
        {"Exif.Image.Thresholding", "Threshholding"},
    };
    const auto it = renamed.find(d.key());
    if (it != renamed.end())
        return QLatin1String(it->second);
    const std::string name = d.tagName();
    if (name.rfind("0x", 0) == 0)
        return QStringLiteral("0x%1").arg(d.tag(), 4, 16, QLatin1Char('0'));
    return QString::fromStdString(name);
}

QString exifValue(const Exiv2::Exifdatum& d)
{
    const Exiv2::Value& v = d.value();
    if (d.key() == "Exif.Photo.UserComment") {
        if (auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&v))
            return QString::fromStdString(comment->comment()).remove(QChar(0)).trimmed();
    }
    switch (v.typeId()) {
    case Exiv2::undefined:
    case Exiv2::unsignedByte:
    case Exiv2::signedByte: {
        QStringList bytes;
        for (long i = 0; i < long(v.count()); ++i)
            bytes << QStringLiteral("%1").arg(uint(v.toLong(i)) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
        return bytes.join(QLatin1Char(','));
    }
    case Exiv2::asciiString:
        return QString::fromStdString(v.toString()).remove(QChar(0));
    default: {
        QStringList parts;
        for (long i = 0; i < long(v.count()); ++i)
            parts << QString::fromStdString(v.toString(i));
        return parts.join(QLatin1Char(' '));
    }
    }
}

void addRow(QTreeWidget* list, const QString& name, const QString& value)
{
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, name);
    item->setText(1, value);
}

} // namespace

void ReadFileEXIFInfo(ImageCore* box, QTreeWidget* list, const QString& path)
{
    trapErrors(QStringLiteral("modMetadata.ReadFileEXIFInfo"), [&] {
        TrappingString = QStringLiteral("Reading EXIF information from the selected file!");
        if (!box->ImageLoaded())
            return;
        list->setProperty("Tag", path);
        std::vector<const Exiv2::Exifdatum*> rows;
        for (const Exiv2::Exifdatum& d : box->metadata().exif) {
            const std::string group = d.groupName();
            if (group != "Image" && group != "Photo")
                continue;
            // Blocks of other standards are not attributes of their own.
            if (d.key() == "Exif.Image.XMLPacket" || d.key() == "Exif.Image.IPTCNAA" ||
                d.key() == "Exif.Image.ImageResources")
                continue;
            rows.push_back(&d);
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Exiv2::Exifdatum* a, const Exiv2::Exifdatum* b) {
            const int ga = a->groupName() == "Image" ? 0 : 1, gb = b->groupName() == "Image" ? 0 : 1;
            return ga != gb ? ga < gb : a->tag() < b->tag();
        });
        for (const Exiv2::Exifdatum* d : rows)
            addRow(list, exifName(*d), exifValue(*d));
    });
}

void ReadFileIPTCInfo(ImageCore* box, QTreeWidget* list, const QString& path)
{
    trapErrors(QStringLiteral("modMetadata.ReadFileIPTCInfo"), [&] {
        TrappingString = QStringLiteral("Reading IPTC information from the selected file!");
        if (!box->ImageLoaded())
            return;
        list->setProperty("Tag", path);
        const Exiv2::IptcData& iptc = box->metadata().iptc;
        auto text = [](const Exiv2::Iptcdatum& d) { return QString::fromUtf8(d.toString().c_str()); };
        const auto caption = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
        addRow(list, QStringLiteral("Caption"), caption != iptc.end() ? text(*caption) : QString());
        for (const Exiv2::Iptcdatum& d : iptc) {
            if (d.record() != Exiv2::IptcDataSets::application2 || d.key() == "Iptc.Application2.Caption" ||
                d.key() == "Iptc.Application2.RecordVersion")
                continue;
            addRow(list, QString::fromStdString(d.tagName()), text(d));
        }
    });
}
