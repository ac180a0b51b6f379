// The write side of the box's EXIF and IPTC: attributes set and removed in the
// box's metadata, IPTC fields and lists, and the .ffo files.
#include "engine/Exiv2Classes.h"
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"
#include "engine/ImageMetadata.h"
#include "engine/ImageOutput.h"
#include "engine/IptcTimes.h"
#include "engine/MetadataModel.h"

#include <QRegularExpression>
#include <exiv2/exiv2.hpp>
#include <limits>

namespace {

// At most 18 digits fit a qint64, so the conversion cannot overflow before the range test. A plus
// sign, a decimal point or an empty text is refused, and *out is then left as it was.
bool wholeNumber(const QString& text, qint64 low, qint64 high, qint64* out)
{
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,18}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return false;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// "1/125" gives 1 and 125, and "5" gives 5 over 1. The denominator must be at least 1, so "1/0"
// and "1/-2" are refused. *num may already be set when the denominator fails, so the results count
// only when this returns true.
bool rational(const QString& text, bool isSigned, qint64* num, qint64* den)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    const qint64 lowU = 0, highU = std::numeric_limits<uint32_t>::max();
    const qint64 lowS = std::numeric_limits<int32_t>::min(), highS = std::numeric_limits<int32_t>::max();
    const qint64 low = isSigned ? lowS : lowU, high = isSigned ? highS : highU;
    if (parts.size() == 1) {
        *den = 1;
        return wholeNumber(parts[0], low, high, num);
    }
    return parts.size() == 2 && wholeNumber(parts[0], low, high, num) && wholeNumber(parts[1], 1, high, den);
}

// Characters the single-byte IPTC texts (read as Windows-1252) cannot carry
// unchanged.
bool needsUtf8(const QString& text)
{
    // From 0xA0 to 0xFF the Latin-1 byte and the Windows-1252 byte are the same; from 0x80 to 0x9F
    // they mean different characters, so those go to UTF-8 too. The euro sign, U+20AC, is caught
    // by the first test.
    for (const QChar c : text)
        if (c.unicode() > 0xFF || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            return true;
    return false;
}

// Marks the data as UTF-8 and re-encodes the texts already there, read with
// the same decoder as every reader.
void switchToUtf8(Exiv2::IptcData& iptc)
{
    // The texts are decoded as single-byte here, so this must run while the data is still
    // unmarked; a second run would encode UTF-8 bytes again. Dates and other typed values hold no
    // letters to convert and stay.
    for (Exiv2::Iptcdatum& d : iptc) {
        if (d.record() != Exiv2::IptcDataSets::application2 || d.typeId() != Exiv2::string)
            continue;
        d.setValue(fncIptcDecode(false, d).toUtf8().toStdString());
    }
    // This escape sequence in data set 90 of the envelope record announces UTF-8. A marker already
    // there is overwritten instead of a second one being added.
    Exiv2::StringValue marker("\x1b%G");
    const Exiv2::IptcKey key(90, Exiv2::IptcDataSets::envelope);
    const auto it = iptc.findKey(key);
    if (it != iptc.end())
        it->setValue(&marker);
    else
        iptc.add(key, &marker);
}

// The data set of the application record Exiv2 describes; nullptr for one it does not know.
const Exiv2::DataSet* iptcDataSet(int dataset)
{
    // Exiv2's table has no length; an entry numbered 0xffff ends it.
    for (const Exiv2::DataSet* d = Exiv2::IptcDataSets::application2RecordList(); d->number_ != 0xffff; ++d)
        if (d->number_ == dataset)
            return d;
    return nullptr;
}

// The text's bytes as the data set stores them. Checked before anything
// changes: readers cut or refuse a data set longer than its limit.
std::string encodedIptcText(Exiv2::IptcData& iptc, int dataset, const QString& text)
{
    // The limit counts bytes in the final encoding. For a limit of 32, 31 plain letters and one
    // "é" fit as 32 Latin-1 bytes but take 33 in UTF-8, so the encoding is settled before the size
    // is compared.
    const bool wasUtf8 = fncIptcIsUtf8(iptc);
    const bool utf8 = wasUtf8 || needsUtf8(text);
    const QByteArray bytes = utf8 ? text.toUtf8() : text.toLatin1();
    const Exiv2::DataSet* known = iptcDataSet(dataset);
    if (known && known->maxbytes_ > 0 && bytes.size() > qsizetype(known->maxbytes_))
        RAISE_ERROR(kErrCannotDo,
                    QStringLiteral("The IPTC field %1 holds at most %2 bytes and this text takes %3%4.\r\n"
                                   "Nothing was changed; shorten the text to fit and try again.")
                        .arg(QString::fromLatin1(known->title_))
                        .arg(known->maxbytes_)
                        .arg(bytes.size())
                        .arg(bytes.size() > text.size() ? QStringLiteral(" (letters beyond plain ASCII take two to "
                                                                         "four bytes each)")
                                                        : QString()));
    // Comes after the limit check, so a refused text leaves the existing fields and the marker
    // untouched. The new text is not in the data yet and is therefore not converted twice.
    if (utf8 && !wasUtf8)
        switchToUtf8(iptc);
    return bytes.toStdString();
}

// The characters of text an EXIF ASCII tag cannot hold, each once and quoted
// ("NUL" for the character that would end the text); empty when none.
QString nonAsciiCharacters(const QString& text)
{
    QStringList found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond U+FFFF takes two UTF-16 units. They are joined here so that the
        // message shows one character, and the second unit is skipped below.
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : char32_t(text.at(i).unicode());
        if (c > 0xFFFF)
            ++i;
        if (c != 0 && c < 0x80)
            continue;
        const QString shown =
            c == 0 ? QStringLiteral("NUL") : QLatin1Char('"') + QString::fromUcs4(&c, 1) + QLatin1Char('"');
        if (!found.contains(shown))
            found << shown;
    }
    return found.join(QStringLiteral(", "));
}

void eraseDataset(Exiv2::IptcData& iptc, int dataset)
{
    // erase returns the iterator of the next entry; stepping the erased one would be invalid.
    // Repeats of the data set all go, which is what makes this usable for lists.
    for (auto it = iptc.begin(); it != iptc.end();) {
        if (it->record() == Exiv2::IptcDataSets::application2 && it->tag() == dataset)
            it = iptc.erase(it);
        else
            ++it;
    }
}

Exiv2::IptcKey appKey(int dataset) { return Exiv2::IptcKey(uint16_t(dataset), Exiv2::IptcDataSets::application2); }

} // namespace

// Exiv2's default type for the tag decides how the text is read and which value type is stored.
// False means the name or the value was refused and the tag keeps its old value; text that does
// not fit an ASCII tag raises an error naming the characters instead.
bool ImageCore::SetExifTag(const QString& name, const QString& value)
{
    const std::string key = fncExifAttributeKey(name);
    if (key.empty())
        return false;
    Exiv2::ExifData& exif = metadata_.exif;
    try {
        const Exiv2::ExifKey exifKey(key);
        if (key == "Exif.Photo.UserComment") {
            // Exiv2 takes the charset prefix off the comment and stores the rest in that encoding,
            // which is why this tag is exempt from the ASCII test below.
            exif[key] = "charset=Unicode " + value.toStdString();
            return true;
        }
        if (fncIsEXIFDate(name)) {
            // Only the engine's own date form; anything else is refused.
            if (!fncZonelessDateTime(value, QStringLiteral("yyyy:MM:dd"), QStringLiteral("HH:mm:ss")).isValid())
                return false;
            exif[key] = value.toStdString();
            return true;
        }
        qint64 n = 0, d = 1;
        switch (exifKey.defaultTypeId()) {
        case Exiv2::asciiString: {
            // Exiv2 would write the UTF-8 bytes into the tag; readers show them garbled or cut at a NUL.
            const QString unfit = nonAsciiCharacters(value);
            if (!unfit.isEmpty())
                RAISE_ERROR(kErrCannotDo,
                            QStringLiteral("The EXIF attribute %1 holds plain ASCII text only; %2 cannot be stored "
                                           "in it.\r\nNothing was changed; write the text without %3 (the User "
                                           "Comment and the IPTC fields take any letters) and try again.")
                                .arg(name.trimmed(), unfit,
                                     unfit.contains(QLatin1Char(',')) ? QStringLiteral("these characters")
                                                                      : QStringLiteral("this character")));
            exif[key] = value.toStdString();
            return true;
        }
        case Exiv2::unsignedShort:
            if (!wholeNumber(value, 0, 65535, &n))
                return false;
            // The casts here and in the cases below matter: the C++ type picks the Exiv2 value
            // type that is assigned, and the range test before them ensures that nothing is cut
            // off.
            exif[key] = uint16_t(n);
            return true;
        case Exiv2::unsignedLong:
            if (!wholeNumber(value, 0, std::numeric_limits<uint32_t>::max(), &n))
                return false;
            exif[key] = uint32_t(n);
            return true;
        case Exiv2::signedShort:
            if (!wholeNumber(value, -32768, 32767, &n))
                return false;
            exif[key] = int16_t(n);
            return true;
        case Exiv2::signedLong:
            if (!wholeNumber(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &n))
                return false;
            exif[key] = int32_t(n);
            return true;
        case Exiv2::unsignedRational:
            if (!rational(value, false, &n, &d))
                return false;
            exif[key] = Exiv2::URational(uint32_t(n), uint32_t(d));
            return true;
        case Exiv2::signedRational:
            if (!rational(value, true, &n, &d))
                return false;
            exif[key] = Exiv2::Rational(int32_t(n), int32_t(d));
            return true;
        default:
            // Bytes, undefined data, floats: not set from a text.
            return false;
        }
    } catch (const std::exception& e) {
        // Exiv2's own refusals become a plain false; other exceptions, the ASCII error raised
        // above among them, go on to the caller.
        if (!fncIsExiv2Error(e))
            throw;
        return false;
    }
}

bool ImageCore::RemoveExifTag(const QString& name) { return fncRemoveExifAttribute(metadata_, name); }

void ImageCore::RemoveAllExif() { metadata_.exif.clear(); }

void ImageCore::setMetadata(const ImageMetadata& metadata) { metadata_ = metadata; }

void ImageCore::RemoveAllIptc() { metadata_.iptc.clear(); }

void ImageCore::setIptcText(int dataset, const QString& text)
{
    // Encoding comes first because it raises on a text that is too long; erasing before it would
    // lose the old value. An empty text skips it and just removes the field.
    const std::string encoded = text.isEmpty() ? std::string() : encodedIptcText(metadata_.iptc, dataset, text);
    eraseDataset(metadata_.iptc, dataset);
    if (text.isEmpty())
        return;
    Exiv2::StringValue v(encoded);
    metadata_.iptc.add(appKey(dataset), &v);
}

void ImageCore::setIptcDate(int dataset, const QDate& date)
{
    // Removing first leaves one value at most, and an invalid date or the zero date of IptcDate
    // simply clears the field.
    eraseDataset(metadata_.iptc, dataset);
    if (!date.isValid() || date == QDate(1899, 12, 30))
        return;
    Exiv2::DateValue v(date.year(), date.month(), date.day());
    metadata_.iptc.add(appKey(dataset), &v);
}

void ImageCore::setIptcTime(int dataset, const QTime& time) { iptctimes::setTime(metadata_.iptc, dataset, time); }

void ImageCore::clearIptcList(int dataset) { eraseDataset(metadata_.iptc, dataset); }

// Appends without removing, so a list is replaced by clearIptcList and then one call per item.
// Each text is checked by itself: when one is too long, the items added before it remain.
void ImageCore::addIptcListItem(int dataset, const QString& text)
{
    Exiv2::StringValue v(encodedIptcText(metadata_.iptc, dataset, text));
    metadata_.iptc.add(appKey(dataset), &v);
}

// A missing field and a text that is no number both come out as 0, the value setIptcUrgency takes
// for "none".
int ImageCore::IptcUrgency() const { return IptcText(10).trimmed().toInt(); }

void ImageCore::setIptcUrgency(int urgency)
{
    // The range is tested before anything is erased, so an urgency of 12 raises and the old one
    // stays. 0 is accepted and removes the field.
    if (urgency < 0 || urgency > 9)
        RAISE_ERROR(kErrOutOfRange, QStringLiteral("Urgency out of range: %1").arg(urgency));
    eraseDataset(metadata_.iptc, 10);
    if (urgency == 0)
        return;
    Exiv2::StringValue v(std::to_string(urgency));
    metadata_.iptc.add(appKey(10), &v);
}

void ImageCore::SaveIptcFile(const QString& path) const
{
    if (metadata_.iptc.empty())
        RAISE_ERROR(kErrNoImage, QStringLiteral("The image has no IPTC data"));
    // Encoded completely before the output is opened, so a failure in the encoder does not start a
    // file.
    const Exiv2::DataBuf buf = Exiv2::IptcParser::encode(metadata_.iptc);
    filereplace::BesideFile out(path);
    out.write(QByteArray(reinterpret_cast<const char*>(buf.pData_), qsizetype(buf.size_)));
    out.commit();
}

void ImageCore::LoadIptcFile(const QString& path) { fncLoadIptcFile(metadata_, path); }
