/*
 * Carries edits of IPTC fields over into an XMP packet. A table pairs dataset numbers with XMP
 * keys and value shapes, and the creation date is handled apart because two datasets make up one
 * property. Both sides of the edit are turned into texts and compared; the packet is decoded only
 * when some text differs, just the changed properties are rewritten in the decoded copy, and that
 * copy is encoded again. No state is kept between calls, and giving up at any step leaves the
 * caller's packet untouched.
 */
#include "engine/XmpCounterparts.h"

#include "engine/Exiv2Classes.h"
#include "engine/ImageCore.h"
#include "engine/ImageMetadata.h"
#include "engine/MetadataModel.h"

#include <QRegularExpression>
#include <QStringList>
#include <exiv2/exiv2.hpp>

namespace xmpcounterparts {

namespace {

// Text and LangAlt hold one value, so only the first IPTC value reaches them; Bag and Seq get one
// item for each value that is not empty.
enum class Form { Text, LangAlt, Bag, Seq };

struct Counterpart {
    int dataset;
    const char* key;
    Form form;
};

// The pairs the Metadata Working Group and the IPTC Core schema name.
const Counterpart kCounterparts[] = {
    {5, "Xmp.dc.title", Form::LangAlt},          {10, "Xmp.photoshop.Urgency", Form::Text},
    {15, "Xmp.photoshop.Category", Form::Text},  {20, "Xmp.photoshop.SupplementalCategories", Form::Bag},
    {25, "Xmp.dc.subject", Form::Bag},           {40, "Xmp.photoshop.Instructions", Form::Text},
    {80, "Xmp.dc.creator", Form::Seq},           {85, "Xmp.photoshop.AuthorsPosition", Form::Text},
    {90, "Xmp.photoshop.City", Form::Text},      {92, "Xmp.iptc.Location", Form::Text},
    {95, "Xmp.photoshop.State", Form::Text},     {100, "Xmp.iptc.CountryCode", Form::Text},
    {101, "Xmp.photoshop.Country", Form::Text},  {103, "Xmp.photoshop.TransmissionReference", Form::Text},
    {105, "Xmp.photoshop.Headline", Form::Text}, {110, "Xmp.photoshop.Credit", Form::Text},
    {115, "Xmp.photoshop.Source", Form::Text},   {116, "Xmp.dc.rights", Form::LangAlt},
    {120, "Xmp.dc.description", Form::LangAlt},  {122, "Xmp.photoshop.CaptionWriter", Form::Text},
};

// Gives the values of a dataset in stored order, since one such as 25 may repeat. The list is
// empty when the dataset is absent, which put takes as an order to remove the property.
QStringList texts(const Exiv2::IptcData& iptc, int dataset)
{
    QStringList out;
    const bool utf8 = fncIptcIsUtf8(iptc);
    for (const Exiv2::Iptcdatum& d : iptc)
        if (d.record() == Exiv2::IptcDataSets::application2 && d.tag() == dataset)
            out << fncIptcDecode(utf8, d);
    return out;
}

// IPTC's Date Created (2:55) and Time Created (2:60) as the one XMP date of
// photoshop:DateCreated ("2004-05-14T10:32:11+02:00"); empty without a date.
QString dateCreated(const Exiv2::IptcData& iptc)
{
    // The dashes are optional: 20040514 and 2004-05-14 both become 2004-05-14.
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})$"));
    // The zone is optional as a whole: 103211+0200 becomes T10:32:11+02:00, and 103211 becomes
    // T10:32:11.
    static const QRegularExpression clock(
        QStringLiteral("^(\\d{2}):?(\\d{2}):?(\\d{2})(?:([+-])(\\d{2}):?(\\d{2}))?$"));
    QString date, time;
    for (const Exiv2::Iptcdatum& d : iptc) {
        if (d.record() != Exiv2::IptcDataSets::application2)
            continue;
        const QString text = QString::fromStdString(d.toString()).trimmed();
        // The first value that matches wins. One that does not match leaves the text empty, so a
        // later one can still fill it.
        if (d.tag() == 55 && date.isEmpty()) {
            const QRegularExpressionMatch m = digits.match(text);
            if (m.hasMatch())
                date = m.captured(1) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') + m.captured(3);
        } else if (d.tag() == 60 && time.isEmpty()) {
            const QRegularExpressionMatch m = clock.match(text);
            if (m.hasMatch())
                time = QLatin1Char('T') + m.captured(1) + QLatin1Char(':') + m.captured(2) + QLatin1Char(':') +
                       m.captured(3) +
                       (m.captured(4).isEmpty() ? QString()
                                                : m.captured(4) + m.captured(5) + QLatin1Char(':') + m.captured(6));
        }
    }
    // A time without a date is dropped.
    return date.isEmpty() ? QString() : date + time;
}

constexpr char kDateCreated[] = "Xmp.photoshop.DateCreated";

// The counterpart set to values; a language alternative keeps its other
// languages. Set through texts, as Exiv2 reads them into the property's own
// type (its value classes are only reached through its functions). False
// for a text Exiv2 would take for a type prefix.
bool put(Exiv2::XmpData& xmp, const Counterpart& c, const QStringList& values)
{
    const Exiv2::XmpKey key(c.key);
    const auto it = xmp.findKey(key);
    // Assigning to a list property appends, so the old items must go first or they would stay
    // beside the new ones. A language alternative is left in place to keep its other languages.
    if (values.isEmpty() || c.form == Form::Bag || c.form == Form::Seq) {
        if (it != xmp.end())
            xmp.erase(it);
    }
    for (const QString& value : values) {
        const std::string text = value.toStdString();
        switch (c.form) {
        case Form::Text:
            // On false, updated discards the whole decoded copy, so properties set before this one
            // are not written either.
            if (value.startsWith(QLatin1String("type=")))
                return false;
            xmp[c.key] = text;
            break;
        case Form::LangAlt:
            // The prefix picks the default entry as the one to replace, and keeps a text that
            // itself begins with "lang=" from being read as a language choice.
            xmp[c.key] = "lang=x-default " + text;
            break;
        case Form::Bag:
        case Form::Seq:
            // Each text read adds an item.
            if (!text.empty())
                xmp[c.key] = text;
            break;
        }
        // The breaks above leave only the switch; this one ends the loop after the first value.
        if (c.form == Form::Text || c.form == Form::LangAlt)
            break;
    }
    return true;
}

} // namespace

// The order of repeated values counts too: swapping two keywords is a difference.
bool counterpartsDiffer(const Exiv2::IptcData& before, const Exiv2::IptcData& after)
{
    for (const Counterpart& c : kCounterparts)
        if (texts(before, c.dataset) != texts(after, c.dataset))
            return true;
    return dateCreated(before) != dateCreated(after);
}

// Besides a packet that does not parse, a value refused by put, a failed encode or an Exiv2 error
// gives nullopt.
std::optional<QByteArray> updated(const QByteArray& packet, const Exiv2::IptcData& before, const Exiv2::IptcData& after)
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
            // A property whose field did not change is left alone, even where its text disagrees
            // with the IPTC value.
            if (texts(before, c.dataset) != now && !put(xmp, c, now))
                return std::nullopt;
        }
        const QString date = dateCreated(after);
        if (dateCreated(before) != date) {
            const auto it = xmp.findKey(Exiv2::XmpKey(kDateCreated));
            if (it != xmp.end())
                xmp.erase(it);
            if (!date.isEmpty())
                xmp[kDateCreated] = date.toStdString();
        }
        std::string out;
        if (Exiv2::XmpParser::encode(out, xmp) != 0)
            return std::nullopt;
        return QByteArray::fromStdString(out);
    } catch (const std::exception& e) {
        // Anything not recognised as an Exiv2 error goes on to the caller instead of passing for a
        // bad packet.
        if (!fncIsExiv2Error(e))
            throw;
        return std::nullopt;
    }
}

} // namespace xmpcounterparts
