#include "engine/XmpCounterparts.h"

#include "engine/Exiv2Classes.h"
#include "engine/ImageCore.h"
#include "engine/ImageMetadata.h"
#include "engine/MetadataModel.h"

#include <QStringList>
#include <exiv2/exiv2.hpp>

namespace xmpcounterparts {

namespace {

enum class Form { Text, LangAlt, Bag, Seq };

struct Counterpart {
    int dataset;
    const char* key;
    Form form;
};

// The pairs the Metadata Working Group and the IPTC Core schema name.
const Counterpart kCounterparts[] = {
    {5, "Xmp.dc.title", Form::LangAlt},
    {10, "Xmp.photoshop.Urgency", Form::Text},
    {15, "Xmp.photoshop.Category", Form::Text},
    {20, "Xmp.photoshop.SupplementalCategories", Form::Bag},
    {25, "Xmp.dc.subject", Form::Bag},
    {40, "Xmp.photoshop.Instructions", Form::Text},
    {80, "Xmp.dc.creator", Form::Seq},
    {85, "Xmp.photoshop.AuthorsPosition", Form::Text},
    {90, "Xmp.photoshop.City", Form::Text},
    {92, "Xmp.iptc.Location", Form::Text},
    {95, "Xmp.photoshop.State", Form::Text},
    {100, "Xmp.iptc.CountryCode", Form::Text},
    {101, "Xmp.photoshop.Country", Form::Text},
    {103, "Xmp.photoshop.TransmissionReference", Form::Text},
    {105, "Xmp.photoshop.Headline", Form::Text},
    {110, "Xmp.photoshop.Credit", Form::Text},
    {115, "Xmp.photoshop.Source", Form::Text},
    {116, "Xmp.dc.rights", Form::LangAlt},
    {120, "Xmp.dc.description", Form::LangAlt},
    {122, "Xmp.photoshop.CaptionWriter", Form::Text},
};

QStringList texts(const Exiv2::IptcData& iptc, int dataset)
{
    QStringList out;
    const bool utf8 = fncIptcIsUtf8(iptc);
    for (const Exiv2::Iptcdatum& d : iptc)
        if (d.record() == Exiv2::IptcDataSets::application2 && d.tag() == dataset)
            out << fncIptcDecode(utf8, d);
    return out;
}

// The counterpart set to values; a language alternative keeps its other languages.
void put(Exiv2::XmpData& xmp, const Counterpart& c, const QStringList& values)
{
    const Exiv2::XmpKey key(c.key);
    auto it = xmp.findKey(key);
    if (values.isEmpty()) {
        if (it != xmp.end())
            xmp.erase(it);
        return;
    }
    switch (c.form) {
    case Form::Text: {
        Exiv2::XmpTextValue v(values.first().toStdString());
        if (it != xmp.end())
            it->setValue(&v);
        else
            xmp.add(key, &v);
        return;
    }
    case Form::LangAlt: {
        Exiv2::LangAltValue v;
        if (it != xmp.end())
            if (const auto* old = exiv2classes::as<Exiv2::LangAltValue>(it->value(), "N5Exiv212LangAltValueE"))
                v.value_ = old->value_;
        v.value_["x-default"] = values.first().toStdString();
        if (it != xmp.end())
            it->setValue(&v);
        else
            xmp.add(key, &v);
        return;
    }
    case Form::Bag:
    case Form::Seq: {
        Exiv2::XmpArrayValue v(c.form == Form::Bag ? Exiv2::xmpBag : Exiv2::xmpSeq);
        for (const QString& value : values)
            v.read(value.toStdString());
        if (it != xmp.end())
            xmp.erase(it);
        xmp.add(key, &v);
        return;
    }
    }
}

} // namespace

bool counterpartsDiffer(const Exiv2::IptcData& before, const Exiv2::IptcData& after)
{
    for (const Counterpart& c : kCounterparts)
        if (texts(before, c.dataset) != texts(after, c.dataset))
            return true;
    return false;
}

std::optional<QByteArray> updated(const QByteArray& packet, const Exiv2::IptcData& before,
                                  const Exiv2::IptcData& after)
{
    if (!counterpartsDiffer(before, after))
        return packet;
    fncPrepareExiv2();
    try {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, packet.toStdString()) != 0)
            return std::nullopt;
        for (const Counterpart& c : kCounterparts) {
            const QStringList now = texts(after, c.dataset);
            if (texts(before, c.dataset) != now)
                put(xmp, c, now);
        }
        std::string out;
        if (Exiv2::XmpParser::encode(out, xmp) != 0)
            return std::nullopt;
        return QByteArray::fromStdString(out);
    } catch (const std::exception& e) {
        if (!fncIsExiv2Error(e))
            throw;
        return std::nullopt;
    }
}

} // namespace xmpcounterparts
