#include "metadata/MetadataLists.h"

#include "foundation/ErrorHandling.h"
#include "metadata/ExifAttributes.h"
#include "platform/ImageCore.h"

#include <QTreeWidget>
#include <exiv2/exiv2.hpp>

namespace {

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
        for (const ExifAttribute& a : fncExifAttributes(box->metadata()))
            addRow(list, a.Name, a.Value);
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
