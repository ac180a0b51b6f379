/*
 * Writes packages and reads them back. A package is the player, the pictures, an options record, a
 * text index and a fixed-size trailer, in that order. PackageWriter counts the bytes written in
 * size_, which supplies the offsets for the index, so output has to go through its write method;
 * finish comes last because it closes the index and points the trailer at it. Reading runs the
 * other way: the trailer gives the index offset, and the index gives the pictures and the options.
 * The options functions convert the records to and from little-endian bytes, field by field in
 * matching order.
 */
#include "packages/PackageFormat.h"

#include "engine/RuntimeError.h"

#include <QIODevice>
#include <QList>
#include <QtEndian>
#include <cerrno>
#include <cstring>

namespace {


void putLE32(QByteArray& out, qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    out.append(b, 4);
}

void putLE16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian<quint16>(v, b);
    out.append(b, 2);
}

// Sequential little-endian reads that stop quietly at the end.
struct Cursor {
    const QByteArray& bytes;
    qsizetype pos = 0;
    bool ok = true;
    // Once a read has run past the end, ok stays false and later reads fail too, even ones that
    // would fit. With 3 bytes left, i32 fails and a following u8 also returns 0, so fields are not
    // taken from the wrong place. The parsers need to check ok only once, at the end.
    bool has(qsizetype n)
    {
        if (pos + n > bytes.size())
            ok = false;
        return ok;
    }
    qint32 i32()
    {
        if (!has(4))
            return 0;
        const qint32 v = qFromLittleEndian<qint32>(bytes.constData() + pos);
        pos += 4;
        return v;
    }
    quint16 u16()
    {
        if (!has(2))
            return 0;
        const quint16 v = qFromLittleEndian<quint16>(bytes.constData() + pos);
        pos += 2;
        return v;
    }
    quint8 u8()
    {
        if (!has(1))
            return 0;
        return static_cast<quint8>(bytes[pos++]);
    }
    QByteArray take(qsizetype n)
    {
        if (!has(n))
            return {};
        const QByteArray v = bytes.mid(pos, n);
        pos += n;
        return v;
    }
};

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A decimal number as the index writes it: digits only, nothing else.
bool parseNumber(const QByteArray& text, qint64& value)
{
    // Eighteen digits always fit in a qint64, and so does the sum of two such numbers, which the
    // bounds checks in fncReadPackage rely on. On failure value is left unchanged.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = text.toLongLong();
    return true;
}

} // namespace

QByteArray fncSaverOptionsBytes(const SaverOptionsType& options)
{
    QByteArray out;
    putLE32(out, options.BackColor);
    putLE16(out, static_cast<quint16>(options.Interval));
    return out;
}

// The length prefix counts encoded bytes, not characters, and has 16 bits, hence the limit. The
// rest takes 26 bytes, so the two-letter text "Hi" gives a record of 2 + 2 + 26 = 30 bytes.
QByteArray fncEffectsOptionsBytes(const EffectsOptionsType& options)
{
    const QByteArray text = options.RollingText.toLocal8Bit();
    if (text.size() > 0xFFFF)
        RAISE_ERROR(kErrInvalidCall, QStringLiteral("The greeting text is longer than %1 bytes").arg(0xFFFF));
    QByteArray out;
    putLE16(out, static_cast<quint16>(text.size()));
    out += text;
    putLE32(out, options.RollingTextColor);
    out.append(static_cast<char>(options.ClockType));
    out.append(static_cast<char>(options.ShowDate));
    putLE32(out, options.DateColor);
    putLE32(out, options.DigitalClockColor);
    putLE32(out, options.HourColor);
    putLE32(out, options.MinuteColor);
    putLE32(out, options.SecondColor);
    return out;
}

// A short record yields zeros from the first missing field on and sets ok to false. Extra bytes
// after the last field are ignored, and ok may be null.
SaverOptionsType fncParseSaverOptions(const QByteArray& bytes, bool* ok)
{
    Cursor c{bytes};
    SaverOptionsType o;
    o.BackColor = c.i32();
    o.Interval = static_cast<qint16>(c.u16());
    if (ok)
        *ok = c.ok;
    return o;
}

EffectsOptionsType fncParseEffectsOptions(const QByteArray& bytes, bool* ok)
{
    Cursor c{bytes};
    EffectsOptionsType o;
    const quint16 n = c.u16();
    o.RollingText = QString::fromLocal8Bit(c.take(n));
    o.RollingTextColor = c.i32();
    o.ClockType = c.u8();
    o.ShowDate = c.u8();
    o.DateColor = c.i32();
    o.DigitalClockColor = c.i32();
    o.HourColor = c.i32();
    o.MinuteColor = c.i32();
    o.SecondColor = c.i32();
    if (ok)
        *ok = c.ok;
    return o;
}

QByteArray fncPackageTrailer(qint64 indexOffset)
{
    if (indexOffset < 0 || indexOffset > kMaxIndexOffset)
        RAISE_ERROR(kErrOverflow, QStringLiteral("The package is too large: its index offset %1 does not fit "
                                                 "in ten digits")
                                      .arg(indexOffset));
    QByteArray out;
    putLE16(out, 8);
    putLE16(out, 11);
    // The offset is padded on the right to ten characters, so the trailer has the same length for
    // every package: 2 + 2 + 10 + 1 = 15 bytes. An offset of 1234 becomes "1234" and six spaces.
    out += QByteArray::number(indexOffset).leftJustified(10, ' ');
    out.append('\0');
    return out;
}

// Each picture takes one index line, so line breaks and zero characters in its name become spaces.
// Semicolons may stay, because the reader finds the numbers from the right end of the line.
QString fncIndexName(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0) || c == QChar(0x2028) ||
            c == QChar(0x2029) || c == QChar(0x85))
            c = QLatin1Char(' ');
    return out;
}

void PackageWriter::write(const QByteArray& bytes)
{
    // Clearing errno first keeps an error left by an earlier call from being named as the cause of
    // this failure.
    errno = 0;
    if (out_.write(bytes) != bytes.size())
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the package: ") + fncWriteFailureCause(out_, errno));
    size_ += bytes.size();
}

QString fncWriteFailureCause(const QIODevice& device, int err)
{
    // The device's own text is only "Unknown error" when the system refused the write.
    if (err != 0)
        return QString::fromLocal8Bit(std::strerror(err));
    return device.errorString();
}

void PackageWriter::addPlayer(const QByteArray& player)
{
    write(player);
    write(QByteArray(1, '\0'));
}

void PackageWriter::addPicture(const QString& name, const QByteArray& jpeg)
{
    // The offset is taken before the write and the length leaves out the closing zero byte. A
    // 250-byte a.jpg at 1000 gives "a.jpg;1000;250;", and the next picture starts at 1251.
    const qint64 offset = size_;
    // Every offset must stay within what the trailer can name.
    if (offset + jpeg.size() + 1 > kMaxIndexOffset)
        RAISE_ERROR(kErrOverflow, QStringLiteral("The package would pass %1 bytes").arg(kMaxIndexOffset));
    index_ += fncIndexName(name).toLocal8Bit() + ';' + QByteArray::number(offset) + ';' +
              QByteArray::number(jpeg.size()) + ";\r\n";
    write(jpeg);
    write(QByteArray(1, '\0'));
    ++pictures_;
}

void PackageWriter::finish(const QByteArray& options)
{
    // The options line carries no length, since the record ends where the index begins. size_ must
    // therefore be read here before the record is written, and again after it as the index offset
    // for the trailer.
    index_ += "OPTIONS;" + QByteArray::number(size_) + ";\r\n";
    write(options);
    const qint64 p = size_;
    const QByteArray trailer = fncPackageTrailer(p);
    write(index_);
    write(QByteArray(1, '\0'));
    write(trailer);
}

// The kind is compared exactly, including case, and any kind other than the two tested gets the
// greeting title. The picture name matters only for slide shows.
QString fncPlayerWindowTitle(const QString& kind, const QString& pictureName)
{
    if (kind == QLatin1String("SAVER"))
        return QStringLiteral("Screensaver");
    if (kind == QLatin1String("SLIDE"))
        return pictureName.isEmpty() ? QStringLiteral("Slide Show") : QStringLiteral("Slide Show - ") + pictureName;
    return QStringLiteral("Greeting");
}

bool fncReadPackage(QIODevice& in, PackageContents& contents, QString* error)
{
    contents = PackageContents();
    const qint64 size = in.size();
    contents.size = size;
    if (size < kPackageTrailerSize + 1)
        return fail(error, QStringLiteral("The file is too short to hold a package"));
    if (!in.seek(size - kPackageTrailerSize))
        return fail(error, QStringLiteral("Cannot read the package trailer"));
    const QByteArray trailer = in.read(kPackageTrailerSize);
    if (trailer.size() != kPackageTrailerSize || trailer.left(4) != QByteArray("\x08\x00\x0B\x00", 4) ||
        trailer.at(14) != '\0')
        return fail(error, QStringLiteral("The file ends in no package trailer"));
    qint64 p = 0;
    // Trimming removes the padding, but a leading space is refused because the number has to start
    // in the first column.
    if (!parseNumber(trailer.mid(4, 10).trimmed(), p) || trailer.mid(4, 10).startsWith(' '))
        return fail(error, QStringLiteral("The package trailer holds no index offset"));
    // One more byte is taken off for the zero between index and trailer: with a 15-byte trailer, a
    // file of 5000 bytes has its index end at 4984.
    const qint64 indexEnd = size - kPackageTrailerSize - 1;
    if (p > indexEnd)
        return fail(error, QStringLiteral("The index offset lies past the end of the package"));
    contents.indexOffset = p;
    if (!in.seek(p))
        return fail(error, QStringLiteral("Cannot read the package index"));
    const QByteArray index = in.read(indexEnd - p);
    if (index.size() != indexEnd - p)
        return fail(error, QStringLiteral("Cannot read the package index"));

    bool haveOptions = false;
    const QList<QByteArray> lines = index.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // A complete index ends in a line break, so the last piece of the split must be empty;
        // anything else means the final line was cut off.
        if (i == lines.size() - 1) {
            if (!line.isEmpty())
                return fail(error, QStringLiteral("The package index does not end in a line break"));
            break;
        }
        if (!line.endsWith('\r'))
            return fail(error, QStringLiteral("Index line %1 does not end in CR LF").arg(i + 1));
        line.chop(1);
        if (haveOptions)
            return fail(error, QStringLiteral("The package index goes on after its OPTIONS line"));
        // name;offset;length; where the name may itself hold ";".
        const QList<QByteArray> fields = line.split(';');
        if (!line.endsWith(';') || fields.size() < 3)
            return fail(error, QStringLiteral("Index line %1 is damaged").arg(i + 1));
        // The field count tells the options line from a picture of the same name: "OPTIONS;1251;"
        // splits into three fields, "OPTIONS;1000;250;" into four, the last being empty.
        if (fields.size() == 3 && fields[0] == "OPTIONS") {
            qint64 offset = 0;
            if (!parseNumber(fields[1], offset) || offset > p)
                return fail(error, QStringLiteral("The options offset is damaged"));
            contents.optionsOffset = offset;
            haveOptions = true;
            continue;
        }
        if (fields.size() < 4)
            return fail(error, QStringLiteral("Index line %1 is damaged").arg(i + 1));
        PackagePicture picture;
        if (!parseNumber(fields[fields.size() - 3], picture.offset) ||
            !parseNumber(fields[fields.size() - 2], picture.length))
            return fail(error, QStringLiteral("Index line %1 holds no offset and length").arg(i + 1));
        if (picture.offset + picture.length > p)
            return fail(error, QStringLiteral("Picture %1 lies outside the package").arg(i + 1));
        // The name is what remains after removing both numbers and three semicolons. For
        // "a;b.jpg;1000;250;" that is 17 - 4 - 3 - 3 = 7 characters, "a;b.jpg".
        picture.name = QString::fromLocal8Bit(
            line.left(line.size() - fields[fields.size() - 3].size() - fields[fields.size() - 2].size() - 3));
        contents.pictures << picture;
    }
    if (!haveOptions)
        return fail(error, QStringLiteral("The package index has no OPTIONS line"));
    if (!in.seek(contents.optionsOffset))
        return fail(error, QStringLiteral("Cannot read the options record"));
    contents.options = in.read(p - contents.optionsOffset);
    return true;
}

// An empty result stands for every failure, including a picture of length zero; a short read is
// dropped whole, so a caller does not receive part of a picture.
QByteArray fncReadPackagePicture(QIODevice& in, const PackagePicture& picture)
{
    if (picture.offset < 0 || picture.length <= 0 || picture.offset + picture.length > in.size() ||
        !in.seek(picture.offset))
        return {};
    QByteArray bytes = in.read(picture.length);
    if (bytes.size() != picture.length)
        return {};
    return bytes;
}
