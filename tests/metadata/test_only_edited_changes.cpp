// One metadata edit changes only the entries it names: photos made here with
// exiftool (an XMP packet Exiv2 cannot parse, Latin-1 and UTF-8 IPTC, a maker
// note) are edited through the metadata writer, and exiftool's full listing of
// the file before and after must differ in exactly the edited entries.
#include "FakeUi.h"
#include "Readers.h"
#include "controls/ListViewHelpers.h"
#include "metadata/ExifAttributes.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "metadata/MetadataWriter.h"
#include "engine/Exiv2Metadata.h"
#include "engine/ImageCore.h"
#include "engine/MetadataModel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tiffio.h>

namespace {

// The exiftool-based tests ask this first and skip themselves where the tool is missing, so its
// absence does not read as a failure.
bool haveExiftool() { return !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty(); }

// Runs exiftool to its end, waiting up to 60 seconds, and returns its standard output as raw
// bytes. A non-zero exit code is recorded as a test failure with the arguments and error text, but
// the function still returns, so a caller may go on with partial output. The arguments reach the
// program without a shell, so characters such as < in them need no quoting.
QByteArray exiftool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("exiftool"), args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << args.join(QLatin1Char(' ')).toStdString() << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// "[Group] Tag : value" lines of `exiftool -a -G1 -s`, by "Group:Tag", without
// the listing of the file itself (size, dates, digests) and the image data's
// position.
std::map<QString, QStringList> listing(const QString& path)
{
    // A key holds a list because -a prints duplicate tags too; the values stay in printed order,
    // so a reordering among duplicates also counts as a change.
    std::map<QString, QStringList> out;
    const QStringList lines =
        QString::fromUtf8(exiftool({QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), path}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // A line such as "[IFD0] Artist : Ann" has its bracket at index 5, which gives the group
        // "IFD0", the tag "Artist" and the value "Ann". Lines without this shape are passed over.
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        const qsizetype colon = line.indexOf(QLatin1String(" : "));
        if (!line.startsWith(QLatin1Char('[')) || close < 0 || colon < 0)
            continue;
        const QString group = line.mid(1, close - 1).trimmed();
        // Composite entries are computed by exiftool from other tags, so a single edit could
        // otherwise show up a second time under a derived name.
        if (group == QLatin1String("ExifTool") || group == QLatin1String("System") || group == QLatin1String("File") ||
            group == QLatin1String("Composite"))
            continue;
        const QString tag = line.mid(close + 1, colon - close - 1).trimmed();
        // Where the image data lies moves with any rewrite; the data itself is compared apart.
        if (tag == QLatin1String("StripOffsets") || tag == QLatin1String("TileOffsets"))
            continue;
        // The first " : " ends the tag, so a value that contains the same three characters is kept
        // whole.
        out[group + QLatin1Char(':') + tag] << line.mid(colon + 3);
    }
    return out;
}

// Returns the keys that were removed, added or given other values between two listings. The first
// loop finds removed and altered keys; the second needs to look only for keys that are new in b,
// as shared ones have been compared by then.
std::set<QString> changed(const std::map<QString, QStringList>& a, const std::map<QString, QStringList>& b)
{
    std::set<QString> keys;
    for (const auto& [k, v] : a)
        if (!b.count(k) || b.at(k) != v)
            keys.insert(k);
    for (const auto& [k, v] : b)
        if (!a.count(k))
            keys.insert(k);
    return keys;
}

QString folderFile(const QString& name) { return QDir(testProgramFolder()).filePath(name); }

// An XMP packet with a duplicated property: exiftool reads it, Exiv2 does not.
QString unparseableXmp()
{
    const QString path = folderFile(QStringLiteral("dup.xmp"));
    // The file is closed when this object goes out of scope, so the packet is completely on disk
    // before a caller hands the path to exiftool.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The two xmp:Rating elements, 3 and 4, are the duplicated property; the label and the subject
    // are ordinary entries that have to come through an edit unharmed.
    f.write("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
            " <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'\n"
            "   xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
            "  <xmp:Rating>3</xmp:Rating>\n"
            "  <xmp:Rating>4</xmp:Rating>\n"
            "  <xmp:Label>Red</xmp:Label>\n"
            "  <dc:subject><rdf:Bag><rdf:li>harbour</rdf:li></rdf:Bag></dc:subject>\n"
            " </rdf:Description>\n"
            "</rdf:RDF>\n"
            "</x:xmpmeta>\n"
            "<?xpacket end='w'?>");
    return path;
}

// A small photo of the given suffix with exiftool's arguments applied.
QString photo(const QString& name, const QStringList& exiftoolArgs)
{
    const QString path = folderFile(name);
    // The image is a gradient whose largest components are 230 and 225, so each fits a byte. The
    // suffix of the name decides the format that save writes.
    QImage img(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            img.setPixel(x, y, qRgb(x * 10, y * 15, 90));
    EXPECT_TRUE(img.save(path));
    // The + joins the two lists before << appends the path, so the path is always the last
    // argument. With -overwrite_original exiftool leaves no backup copy beside the photo.
    exiftool(QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + exiftoolArgs << path);
    return path;
}

const QStringList kCamera = {QStringLiteral("-EXIF:Make=Acme"), QStringLiteral("-EXIF:Artist=Ann"),
                             QStringLiteral("-EXIF:ExposureTime=1/250"), QStringLiteral("-EXIF:FNumber=5.6")};

// The + binds tighter than <<, so this appends one argument of the form -xmp<=path, which makes
// exiftool store the file as the XMP block as it is.
QStringList withXmp(QStringList args) { return args << QStringLiteral("-xmp<=") + unparseableXmp(); }

using Edit = std::function<bool(const QString& path, ImageCore* box)>;

// Edits one EXIF attribute through the metadata writer; the second argument of the call, 0 here
// and 1 in setIptc, picks the EXIF or the IPTC side. The value is taken as UTF-8.
bool setExif(const QString& path, ImageCore* box, const char* name, const char* value)
{
    return fncUpdateAttribute(path, 0, QLatin1String(name), QString::fromUtf8(value), box);
}

bool setIptc(const QString& path, ImageCore* box, const char* field, const QString& value)
{
    return fncUpdateAttribute(path, 1, QLatin1String(field), value, box);
}

// Sets the headline; true only when exiftool then reads that headline.
bool setHeadline(const QString& path, ImageCore* box, const QString& text)
{
    if (!setIptc(path, box, "Headline", text))
        return false;
    // The text is read back by a second program rather than from the box, so the result shows what
    // is in the file. A mismatch records both texts and also returns false, which fails the
    // caller's assertion.
    const QString read =
        QString::fromUtf8(exiftool({QStringLiteral("-s3"), QStringLiteral("-IPTC:Headline"), path})).trimmed();
    EXPECT_EQ(read, text);
    return read == text;
}

// Deletes a row of the EXIF list as the pane does; the list then shows
// what the box holds.
bool deleteRow(const QString& path, ImageCore* box, const char* name)
{
    QTreeWidget list;
    ReadFileEXIFInfo(box, &list, path);
    // Rows are found by the tag name kept under TagRole, not by the text shown. The deletion gets
    // the list as well as the name, so the row has to be the current item first.
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->data(0, TagRole).toString() == QLatin1String(name))
            list.setCurrentItem(list.topLevelItem(i));
    EXPECT_NE(list.currentItem(), nullptr) << name << " is listed";
    if (!list.currentItem() || !fncDeleteAttribute(QLatin1String(name), box, &list))
        return false;
    // The list is not filled again after the deletion, so comparing it with the box shows that the
    // deletion itself kept the two in step, in order as well as in content. This matters where one
    // row takes others along, as ExifOffset does.
    QStringList shown, held;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        shown << list.topLevelItem(i)->data(0, TagRole).toString();
    // The Software stamp of the write shows at the next listing.
    for (int i = 0; i < box->ExifTagCount(); ++i)
        if (box->ExifTagName(i) != QLatin1String("Software"))
            held << box->ExifTagName(i);
    EXPECT_EQ(shown, held);
    // The comparison above would also hold if neither side had changed, so the absence of the
    // deleted name is checked separately.
    EXPECT_FALSE(held.contains(QLatin1String(name)));
    return true;
}

// A Canon maker note, which Exiv2 writes back from its entries.
QString makerNotePhoto()
{
    // The photo starts with the make Acme and is turned into a Canon one below, because the camera
    // make decides how a maker note is read.
    const QString path = photo(QStringLiteral("canon.jpg"), kCamera);
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    // The existing entries have to be read first: the whole EXIF set is replaced below, and
    // without this the exposure time, aperture and artist would be lost.
    file->readMetadata();
    // This is a copy, so the two assignments reach the file only through setExifData and
    // writeMetadata.
    Exiv2::ExifData exif = file->exifData();
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Canon.OwnerName"] = "Ann";
    file->setExifData(exif);
    file->writeMetadata();
    return path;
}

// Adds entries that live in the Exif, interoperability and GPS directories, so that the deletion
// cases find something in each. It is built from kCamera, which must stay defined above it in this
// file.
const QStringList kDirectories =
    kCamera + QStringList{QStringLiteral("-EXIF:FlashpixVersion=0100"), QStringLiteral("-EXIF:InteropIndex=R98"),
                          QStringLiteral("-GPSLatitude=48.5"), QStringLiteral("-GPSLatitudeRef=N")};

// IPTC texts in Windows-1252 without a character-set record, as older
// Windows programs wrote them, or in UTF-8 with the record.
const QString kCafe = QStringLiteral("Caf\u00e9 \u20ac5");
QStringList latinIptc()
{
    return {QStringLiteral("-charset"), QStringLiteral("iptc=cp1252"),
            QStringLiteral("-IPTC:Caption-Abstract=") + kCafe, QStringLiteral("-IPTC:Headline=Old")};
}
// The omega has no place in Windows-1252, so the caption stays intact only if the edit keeps the
// block in UTF-8.
QStringList utf8Iptc()
{
    return {QStringLiteral("-charset"), QStringLiteral("iptc=utf8"), QStringLiteral("-IPTC:CodedCharacterSet=UTF8"),
            QStringLiteral("-IPTC:Caption-Abstract=\u03a9mega ") + kCafe, QStringLiteral("-IPTC:Headline=Old")};
}

// IPTC of a scanned document: a headline, two keywords and a by-line.
const QStringList kIptc = {QStringLiteral("-IPTC:Headline=Harbour at dawn"), QStringLiteral("-IPTC:Keywords=sea"),
                           QStringLiteral("-IPTC:Keywords=sun"), QStringLiteral("-IPTC:By-line=Ann Example")};

// A three-page greyscale TIFF with exiftool's arguments applied to page 1.
QString threePages(const QString& name, const QStringList& exiftoolArgs)
{
    const QString path = folderFile(name);
    // TIFFOpen writes in the byte order of the machine with this mode, so these files are
    // little-endian on the usual platforms.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_NE(tif, nullptr);
    // Fields belong to one directory, so they are set anew for each page.
    for (int page = 0; page < 3 && tif; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // Eight rows per strip equal the page height, so each page has exactly one strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        std::vector<unsigned char> row(16);
        // Pixel values depend on the page, so pages differ from one another; the largest is 2 * 80
        // + 15 * 3 + 7 = 212, which fits a byte.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x)
                row[size_t(x)] = static_cast<unsigned char>(page * 80 + x * 3 + y);
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
        // This finishes the current page and starts an empty directory for the next one; without
        // it the loop would keep overwriting a single page.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    // exiftool runs only after libtiff has closed the file, and its tags go to the first page,
    // leaving pages 2 and 3 as libtiff wrote them.
    exiftool(QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + exiftoolArgs << path);
    return path;
}

// Pages 2 and on of a TIFF as they lie in the file: each directory's offset
// and bytes and its raw strips. Empty for other files.
QByteArray laterPages(const QString& path)
{
    QByteArray out;
    // The first two bytes tell a TIFF, so a JPEG gives an empty result both before and after an
    // edit and the comparison in the test holds trivially.
    const QByteArray head = readers::fileBytes(path).left(2);
    if (head != "II" && head != "MM")
        return out;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return out;
    const QByteArray bytes = readers::fileBytes(path);
    // Directories count from 0, so 1 is the second page; the loop ends when there is no further
    // directory to select.
    for (tdir_t dir = 1; TIFFSetDirectory(tif, dir); ++dir) {
        const quint64 at = TIFFCurrentDirOffset(tif);
        const int entries = quint8(bytes[qsizetype(at)]) | (quint8(bytes[qsizetype(at) + 1]) << 8);
        // A classic TIFF directory is a two-byte count, twelve bytes per entry and the four-byte
        // offset of the next one: 10 entries take 126 bytes. The offset goes in front, so a
        // directory that merely moved counts as changed as well.
        out += QByteArray::number(at) + ':' + bytes.mid(qsizetype(at), 2 + 12 * entries + 4);
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            // The raw strip is the stored, undecoded data, so even a recompression to equal pixels
            // would show.
            QByteArray strip(qsizetype(TIFFRawStripSize(tif, s)), '\0');
            TIFFReadRawStrip(tif, s, strip.data(), strip.size());
            out += strip;
        }
    }
    TIFFClose(tif);
    return out;
}

// Tag 33723 of page 1 as libtiff reads it, in bytes whatever unit this
// libtiff counts the tag in; `whole` is false when the block does not end
// with a whole dataset (and at most the padding to 32-bit words).
struct TiffIptc {
    // Stays false when the file cannot be opened or has no such tag.
    bool present = false;
    bool whole = false;
    std::map<QString, QStringList> texts; // record-2 datasets by exiftool's name
};

TiffIptc tiffIptc(const QString& path)
{
    TiffIptc out;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return out;
    uint32_t count = 0;
    const char* data = nullptr;
    // Depending on the version, libtiff declares this tag in 32-bit words or in bytes. Multiplying
    // the count by the width of the declared type gives bytes either way: 25 words and 100 bytes
    // are the same block.
    const TIFFField* field = TIFFFieldWithTag(tif, TIFFTAG_RICHTIFFIPTC);
    if (field && TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &count, &data) && data) {
        out.present = true;
        const QByteArray block(data, qsizetype(count) * TIFFDataWidth(TIFFFieldDataType(field)));
        // Only the datasets that kIptc uses are collected; others are stepped over but still count
        // towards a whole block.
        const std::map<int, QString> names = {{105, QStringLiteral("Headline")},
                                              {25, QStringLiteral("Keywords")},
                                              {80, QStringLiteral("By-line")}};
        qsizetype pos = 0;
        // A dataset is 1C, the record, the dataset number, a two-byte length with the high byte
        // first, and the data. For 1C 02 69 00 03 "Old" the length is 3 and the position moves on
        // by 8.
        while (pos + 5 <= block.size() && block[pos] == 0x1C) {
            const qsizetype len = (uchar(block[pos + 3]) << 8) | uchar(block[pos + 4]);
            // A dataset that runs past the end stops the walk without moving the position, so its
            // 1C remains in the rest and whole comes out false.
            if (pos + 5 + len > block.size())
                break;
            if (block[pos + 1] == 2 && names.count(uchar(block[pos + 2])))
                out.texts[names.at(uchar(block[pos + 2]))] << QString::fromUtf8(block.mid(pos + 5, len));
            pos += 5 + len;
        }
        // Up to three zero bytes may remain as padding; a longer rest, or one with any other byte,
        // means the block was cut or damaged.
        out.whole = block.size() - pos < 4 && block.mid(pos).count('\0') == block.size() - pos;
    }
    TIFFClose(tif);
    return out;
}

// exiftool's arguments that copy the Canon maker note (with Make and the
// Exif attributes) from a JPEG made here.
QStringList makerNoteCopied()
{
    // Building this list creates the Canon JPEG as a side effect, so the source exists before
    // exiftool is run on the TIFF. The make is copied along because the maker note cannot be
    // interpreted without it.
    return {QStringLiteral("-tagsfromfile"),      makerNotePhoto(),
            QStringLiteral("-makernotes"),        QStringLiteral("-make"),
            QStringLiteral("-exif:ExposureTime"), QStringLiteral("-exif:FNumber")};
}

// A date that local clocks in Berlin skip (29 March 2004, 02:30), set while
// the process keeps that zone.
bool setGapDate(const QString& path, ImageCore* box)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library keeps the zone it read earlier, so a changed TZ takes effect reliably only
    // after this call; the same holds for the restore below.
    tzset();
    // At 02:00 on 28 March 2004 Berlin clocks jump to 03:00, so 02:30 does not exist there. The
    // value is passed as UTC, so Qt does not shift it; a conversion through local time in the
    // writer would store another hour. The result is held back until the zone is restored.
    const bool ok = fncUpdateAttribute(path, 0, QStringLiteral("DateTimeOriginal"),
                                       QDateTime(QDate(2004, 3, 28), QTime(2, 30, 0), Qt::UTC), box);
    // A null result means TZ was not set at all, which differs from an empty value, so it is
    // removed again rather than set to nothing.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    return ok;
}

// One row of the table. The photo and the edit are stored as functions, so building the table
// creates no files; a photo is made only when its own test runs.
struct Case {
    const char* what;
    std::function<QString()> make;
    // Returning false ends the test before any comparison.
    Edit edit;
    std::set<QString> expected; // "Group:Tag" of exiftool -G1; "Group:*" every entry of the group
};

// The expected keys with "Group:*" spelled out from the listing before.
std::set<QString> expand(const std::set<QString>& expected, const std::map<QString, QStringList>& before)
{
    std::set<QString> out;
    for (const QString& e : expected) {
        if (!e.endsWith(QLatin1String(":*"))) {
            out.insert(e);
            continue;
        }
        // Only the star is cut off, so "GPS:*" becomes "GPS:" and the colon keeps a group with a
        // longer name from matching.
        const QString group = e.left(e.size() - 1);
        const size_t had = out.size();
        for (const auto& [k, v] : before)
            if (k.startsWith(group))
                out.insert(k);
        // Without this a photo that lacks the group would expand to nothing, and a deletion that
        // had nothing to delete could pass.
        EXPECT_GT(out.size(), had) << "the photo has entries in " << group.toStdString();
    }
    return out;
}

// The parameter is an index into cases().
class OnlyEditedChanges : public ::testing::TestWithParam<int> {};

// Edits and deletions of EXIF entries also expect IFD0:Software, because the writer stamps it;
// IPTC edits do not. Add a row to get a further test.
std::vector<Case> cases()
{
    return {
        {"unparseable XMP, JPEG, EXIF edit",
         [] { return photo(QStringLiteral("xmp.jpg"), withXmp(kCamera)); },
         [](const QString& p, ImageCore* b) { return setExif(p, b, "Artist", "Bob"); },
         {QStringLiteral("IFD0:Artist"), QStringLiteral("IFD0:Software")}},
        {"unparseable XMP, JPEG, IPTC edit",
         [] { return photo(QStringLiteral("xmpiptc.jpg"), withXmp(kCamera) << QStringLiteral("-IPTC:Headline=Old")); },
         [](const QString& p, ImageCore* b) { return setIptc(p, b, "Headline", QStringLiteral("New")); },
         {QStringLiteral("IPTC:Headline")}},
        {"unparseable XMP, TIFF, EXIF edit",
         [] { return photo(QStringLiteral("xmp.tif"), withXmp(kCamera)); },
         [](const QString& p, ImageCore* b) { return setExif(p, b, "Artist", "Bob"); },
         {QStringLiteral("IFD0:Artist"), QStringLiteral("IFD0:Software")}},
        {"Latin-1 IPTC, a text only UTF-8 holds",
         [] { return photo(QStringLiteral("latin.jpg"), latinIptc()); },
         [](const QString& p, ImageCore* b) { return setIptc(p, b, "Headline", QStringLiteral("\u03a9 \u20ac")); },
         {QStringLiteral("IPTC:Headline"), QStringLiteral("IPTC:CodedCharacterSet")}},
        {"Latin-1 IPTC, a Latin-1 text",
         [] { return photo(QStringLiteral("latin2.jpg"), latinIptc()); },
         [](const QString& p, ImageCore* b) { return setIptc(p, b, "Headline", QStringLiteral("Cr\u00e8me")); },
         {QStringLiteral("IPTC:Headline")}},
        {"UTF-8 IPTC",
         [] { return photo(QStringLiteral("utf8.tif"), utf8Iptc()); },
         [](const QString& p, ImageCore* b) { return setIptc(p, b, "Headline", QStringLiteral("Cr\u00e8me")); },
         {QStringLiteral("IPTC:Headline")}},
        {"3-page TIFF, a daylight-saving-gap date into page 1's Exif directory",
         [] { return threePages(QStringLiteral("three.tif"), kDirectories + kIptc); },
         [](const QString& p, ImageCore* b) { return setGapDate(p, b); },
         {QStringLiteral("ExifIFD:DateTimeOriginal"), QStringLiteral("IFD0:Software")}},
        {"3-page TIFF, delete GPSInfo",
         [] { return threePages(QStringLiteral("threegps.tif"), kDirectories + kIptc); },
         [](const QString& p, ImageCore* b) { return deleteRow(p, b, "GPSInfo"); },
         {QStringLiteral("GPS:*"), QStringLiteral("IFD0:Software")}},
        {"3-page TIFF, delete InteroperabilityOffset",
         [] { return threePages(QStringLiteral("threeiop.tif"), kDirectories + kIptc); },
         [](const QString& p, ImageCore* b) { return deleteRow(p, b, "InteroperabilityOffset"); },
         {QStringLiteral("InteropIFD:*"), QStringLiteral("IFD0:Software")}},
        {"3-page TIFF with a maker note, an Exif directory edit",
         [] { return threePages(QStringLiteral("threecanon.tif"), makerNoteCopied() + kIptc); },
         [](const QString& p, ImageCore* b) { return setExif(p, b, "ExposureTime", "1/60"); },
         {QStringLiteral("ExifIFD:ExposureTime"), QStringLiteral("IFD0:Software")}},
        {"3-page TIFF, delete MakerNote",
         [] { return threePages(QStringLiteral("threecanon2.tif"), makerNoteCopied() + kIptc); },
         [](const QString& p, ImageCore* b) { return deleteRow(p, b, "MakerNote"); },
         {QStringLiteral("Canon:*"), QStringLiteral("IFD0:Software")}},
        {"3-page TIFF with IPTC, an IFD0 edit",
         [] { return threePages(QStringLiteral("threeartist.tif"), kDirectories + kIptc); },
         [](const QString& p, ImageCore* b) { return setExif(p, b, "Artist", "Bob"); },
         {QStringLiteral("IFD0:Artist"), QStringLiteral("IFD0:Software")}},
        {"3-page TIFF with IPTC, an IPTC edit",
         [] { return threePages(QStringLiteral("threeiptc.tif"), kDirectories + kIptc); },
         [](const QString& p, ImageCore* b) { return setHeadline(p, b, QStringLiteral("Harbour at noon")); },
         {QStringLiteral("IPTC:Headline")}},
        {"3-page TIFF without IPTC, a Headline added",
         [] { return threePages(QStringLiteral("threenew.tif"), kDirectories); },
         [](const QString& p, ImageCore* b) { return setHeadline(p, b, QStringLiteral("Harbour at noon")); },
         {QStringLiteral("IPTC:Headline")}},
        {"delete FlashPixVersion",
         [] { return photo(QStringLiteral("fpx.jpg"), kDirectories); },
         [](const QString& p, ImageCore* b) { return deleteRow(p, b, "FlashPixVersion"); },
         {QStringLiteral("ExifIFD:FlashpixVersion"), QStringLiteral("IFD0:Software")}},
        {"delete GPSInfo",
         [] { return photo(QStringLiteral("gps.jpg"), kDirectories); },
         [](const QString& p, ImageCore* b) { return deleteRow(p, b, "GPSInfo"); },
         {QStringLiteral("GPS:*"), QStringLiteral("IFD0:Software")}},
        {"delete InteroperabilityOffset",
         [] { return photo(QStringLiteral("iop.jpg"), kDirectories); },
         [](const QString& p, ImageCore* b) { return deleteRow(p, b, "InteroperabilityOffset"); },
         {QStringLiteral("InteropIFD:*"), QStringLiteral("IFD0:Software")}},
        {"delete ExifOffset",
         [] { return photo(QStringLiteral("exififd.tif"), kDirectories); },
         [](const QString& p, ImageCore* b) { return deleteRow(p, b, "ExifOffset"); },
         {QStringLiteral("ExifIFD:*"), QStringLiteral("InteropIFD:*"), QStringLiteral("IFD0:Software")}},
        {"delete MakerNote",
         [] { return makerNotePhoto(); },
         [](const QString& p, ImageCore* b) { return deleteRow(p, b, "MakerNote"); },
         {QStringLiteral("Canon:*"), QStringLiteral("IFD0:Software")}},
    };
}

// Makes the photo, records its state, applies the edit through a box and compares the state again.
// The order matters: the snapshots must be taken after the photo is made and before the edit
// writes to the same path.
TEST_P(OnlyEditedChanges, ExiftoolListingDiffersInTheEditedEntriesOnly)
{
    if (!haveExiftool())
        GTEST_SKIP() << "exiftool is not installed";
    const Case c = cases().at(size_t(GetParam()));
    SCOPED_TRACE(c.what);
    const QString path = c.make();
    const auto before = listing(path);
    // The raw packet is kept besides the listing, since whitespace or markup could change without
    // any listed value differing.
    const QByteArray xmpBefore = exiftool({QStringLiteral("-b"), QStringLiteral("-XMP"), path});
    const QByteArray scanBefore = readers::jpegScanData(path);
    const QByteArray pagesBefore = laterPages(path);
    ImageCore box;
    box.OpenImageFile(path);
    // A failed edit stops here, as the comparisons below would then say nothing about it.
    ASSERT_TRUE(c.edit(path, &box));
    EXPECT_TRUE(fakeUi().dialogs.isEmpty()) << "no error report";
    const auto after = listing(path);
    std::set<QString> differ = changed(before, after);
    // libtiff writes the planar configuration it takes as given (chunky) when
    // it rewrites a first page without one: the same image.
    const QString planar = QStringLiteral("IFD0:PlanarConfiguration");
    // The entry is forgiven only when it is new and reads Chunky; a changed or removed value stays
    // in the set and fails.
    if (!before.count(planar) && after.count(planar) && after.at(planar) == QStringList{QStringLiteral("Chunky")})
        differ.erase(planar);
    // The sets must be equal, so an expected entry that did not change fails just as an unexpected
    // change does. New values in the table therefore have to differ from the old ones.
    EXPECT_EQ(differ, expand(c.expected, before));
    // The XMP packet is the same bytes, and so is the image data.
    EXPECT_TRUE(exiftool({QStringLiteral("-b"), QStringLiteral("-XMP"), path}) == xmpBefore) << "XMP packet changed";
    // The comparison sits inside EXPECT_TRUE, so a failure prints the short message instead of the
    // binary data.
    EXPECT_TRUE(readers::jpegScanData(path) == scanBefore) << "JPEG scan data changed";
    EXPECT_TRUE(laterPages(path) == pagesBefore) << "a later page changed";
    // libtiff reads the whole IPTC block exiftool listed.
    if (readers::tiffPageCount(path) > 0) {
        const TiffIptc iptc = tiffIptc(path);
        // exiftool may print repeated keywords on one line as "sea, sun" or on several. Joining
        // and splitting again gives the two entries in both cases, matching the list that tiffIptc
        // builds; texts used here must not contain a comma and a space.
        std::map<QString, QStringList> listed;
        for (const QString& name : {QStringLiteral("Headline"), QStringLiteral("Keywords"), QStringLiteral("By-line")})
            if (after.count(QStringLiteral("IPTC:") + name))
                listed[name] = after.at(QStringLiteral("IPTC:") + name).join(QStringLiteral(", ")).split(
                    QStringLiteral(", "));
        // Without a listed headline, keyword or by-line the tag must be absent too, so an empty
        // leftover block fails.
        EXPECT_EQ(iptc.present, !listed.empty());
        EXPECT_TRUE(!iptc.present || iptc.whole) << "tag 33723 cuts the IPTC block short";
        EXPECT_EQ(iptc.texts, listed);
    }
}

// The range leaves out its end, so the indices run from 0 to the last row and follow the table as
// it grows.
INSTANTIATE_TEST_SUITE_P(Photos, OnlyEditedChanges, ::testing::Range(0, int(cases().size())));

// Exiv2 writes a TIFF's IPTC as 32-bit words in the file's byte order: in a
// big-endian file a time without a zone still reads as such at the next edit
// and is written back without one.
TEST(TiffIptc, AZonelessTimeInABigEndianTiffSurvivesTheNextEdit)
{
    if (!haveExiftool())
        GTEST_SKIP() << "exiftool is not installed";
    const QString path = folderFile(QStringLiteral("mm.tif"));
    // In libtiff the b in the mode asks for big-endian order; it does not mean binary. Without it
    // the file would take the byte order of the machine.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "wb");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    std::vector<unsigned char> row(16, 90);
    for (uint32_t y = 0; y < 8; ++y)
        TIFFWriteScanline(tif, row.data(), y, 0);
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    const QString ffo = folderFile(QStringLiteral("time.ffo"));
    {
        // The inner scope closes the file before the box loads it.
        QFile f(ffo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The lengths are given because the strings contain zero bytes, at which a plain C string
        // would end. The three datasets are 2:0, 2:60 with the time "103211" and no zone after it,
        // and 2:105 with the headline "Old".
        f.write(QByteArray("\x1c\x02\x00\x00\x02\x00\x04", 7) + QByteArray("\x1c\x02\x3c\x00\x06", 5) + "103211" +
                QByteArray("\x1c\x02\x69\x00\x03", 5) + "Old");
    }
    {
        // This box is gone before the next one opens the photo, so the second edit can know the
        // time only from the file.
        ImageCore box;
        box.OpenImageFile(path);
        box.LoadIptcFile(ffo);
        box.WriteMetadataToFile(path);
    }
    const auto read = [&](const char* tag) {
        return QString::fromUtf8(exiftool({QStringLiteral("-s3"), QLatin1String(tag), path})).trimmed();
    };
    // Checks the precondition of the test: the first write must have left the file big-endian.
    ASSERT_EQ(readers::fileBytes(path).left(2), QByteArray("MM"));
    // The time has to be right after the first write, or the last check could not blame the second
    // edit.
    ASSERT_EQ(read("-IPTC:TimeCreated"), QStringLiteral("10:32:11"));
    ImageCore box;
    box.OpenImageFile(path);
    // The headline is unrelated to the time, but editing it writes the IPTC back, and that is
    // where a zone could be added.
    ASSERT_TRUE(setHeadline(path, &box, QStringLiteral("New")));
    EXPECT_EQ(read("-IPTC:TimeCreated"), QStringLiteral("10:32:11")) << "no zone made up";
}

// The list, the editor's box and the file-name tokens read a Windows-1252
// text alike; once the record turns UTF-8 the text is the same for exiftool.
TEST(IptcCharacterSets, CafeEuroSurvivesTheSwitchToUtf8)
{
    if (!haveExiftool())
        GTEST_SKIP() << "exiftool is not installed";
    const QString path = photo(QStringLiteral("cafe.jpg"), latinIptc());
    ImageCore box;
    box.OpenImageFile(path);
    // The caption is read in three ways before any edit, while its bytes are still Windows-1252.
    EXPECT_EQ(box.IptcCaption(), kCafe);
    EXPECT_EQ(fncIptcText(box.metadata(), "Caption"), kCafe);
    QTreeWidget list;
    ReadFileIPTCInfo(&box, &list, path);
    const auto rows = list.findItems(QStringLiteral("Caption"), Qt::MatchExactly, 0);
    // Asserted rather than expected, since the next line takes the first row.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->text(1), kCafe);

    ASSERT_TRUE(setIptc(path, &box, "By (Author)", QStringLiteral("\u0104nna")));
    const auto read = [&](const char* tag) {
        return QString::fromUtf8(exiftool({QStringLiteral("-s3"), QLatin1String(tag), path})).trimmed();
    };
    EXPECT_EQ(read("-IPTC:CodedCharacterSet"), QStringLiteral("UTF8"));
    // Passes only if the caption was re-encoded along with the switch: its old bytes E9 and 80 are
    // not valid UTF-8 in that text.
    EXPECT_EQ(read("-IPTC:Caption-Abstract"), kCafe);
    EXPECT_EQ(read("-IPTC:By-line"), QStringLiteral("\u0104nna"));
    // A fresh box reads the file again, so the result does not come from what the first box holds
    // in memory.
    ImageCore again;
    again.OpenImageFile(path);
    EXPECT_EQ(again.IptcCaption(), kCafe);
    EXPECT_EQ(fncIptcText(again.metadata(), "Caption"), kCafe);
}

} // namespace

namespace {

// Raw IPTC bytes as files hold them, decoded by the one decoder.
TEST(IptcCharacterSets, TheRecordDecidesElseUtf8OnlyWhenEveryTextIsUtf8)
{
    struct Row {
        const char* what;
        // When given, it is stored as dataset 90 of the envelope record, ahead of the texts.
        const char* marker; // 1:90, nullptr for none
        std::vector<std::string> texts;
        QString first; // the first text as read
    };
    // Literals are split before the 5 because a hex escape would otherwise take that digit as its
    // own. In the third row the lone E9 of the second text makes the first, C3 A9, read as two
    // Windows-1252 characters. The last row reads the same way although its text is valid UTF-8,
    // because its marker names another set.
    const Row rows[] = {
        {"unmarked Windows-1252",
         nullptr,
         {"Caf\xE9 \x80"
          "5"},
         kCafe},
        {"unmarked UTF-8",
         nullptr,
         {"Caf\xC3\xA9 \xE2\x82\xAC"
          "5",
          "ASCII"},
         kCafe},
        {"unmarked, one text not UTF-8", nullptr, {"Caf\xC3\xA9", "Caf\xE9"}, QStringLiteral("Caf\u00c3\u00a9")},
        {"marked UTF-8",
         "\x1b%G",
         {"Caf\xC3\xA9 \xE2\x82\xAC"
          "5"},
         kCafe},
        {"marked otherwise", "\x1b.A", {"Caf\xC3\xA9"}, QStringLiteral("Caf\u00c3\u00a9")},
    };
    for (const Row& r : rows) {
        ImageMetadata m;
        if (r.marker) {
            Exiv2::StringValue v(r.marker);
            m.exiv2().iptc.add(Exiv2::IptcKey(90, Exiv2::IptcDataSets::envelope), &v);
        }
        for (const std::string& t : r.texts) {
            // Keywords are used because that dataset may repeat, so one record can hold several
            // texts; the assertion makes sure each was taken.
            Exiv2::StringValue v(t);
            ASSERT_EQ(m.exiv2().iptc.add(Exiv2::IptcKey(25, Exiv2::IptcDataSets::application2), &v), 0);
        }
        EXPECT_EQ(fncIptcText(m, "Keywords"), r.first) << r.what;
    }
}

} // namespace

namespace {

// A well-formed IPTC data set stream of exactly `size` bytes (keywords).
QByteArray iptcStream(qsizetype size)
{
    // Each round adds a five-byte header and up to 30000 bytes, a length that fits the two-byte
    // field. A size of 40000 gives 30005 bytes and then 5 + 9990. What is left for the last round
    // must be at least five bytes, or no header fits.
    QByteArray out;
    while (out.size() < size) {
        const qsizetype length = std::min<qsizetype>(30000, size - out.size() - 5);
        out += QByteArray("\x1c\x02\x19", 3) + char(length >> 8) + char(length & 0xFF) + QByteArray(length, 'k');
    }
    return out;
}

TEST(IptcFiles, AFileLargerThanAPhotoCarriesIsRefusedUnreadAndNothingChanges)
{
    struct Row {
        qsizetype size;
        bool accepted;
    };
    // The sizes are the limit itself, one byte more, and 4 MiB, so both sides of the boundary are
    // tested.
    for (const Row r : {Row{kMaxIptcFileBytes, true}, Row{kMaxIptcFileBytes + 1, false}, Row{4 << 20, false}}) {
        const QString ffo = folderFile(QStringLiteral("big.ffo"));
        QFile f(ffo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(iptcStream(r.size));
        // Closing flushes the data, so the box sees the file at its full size.
        f.close();
        ImageCore box;
        // This caption marks the state before the load: an accepted file replaces it, a refused
        // one must leave it alone.
        box.setIptcText(120, QStringLiteral("Kept"));
        if (r.accepted) {
            box.LoadIptcFile(ffo);
            // The stream holds keywords only, so an empty caption shows that loading replaces the
            // old entries instead of merging with them.
            EXPECT_EQ(box.IptcCaption(), QString()) << r.size;
            EXPECT_GT(box.IptcKeywordCount(), 0) << r.size;
            continue;
        }
        try {
            box.LoadIptcFile(ffo);
            // Reached only when the load did not throw.
            ADD_FAILURE() << r.size << " bytes accepted";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), kErrCannotDecode);
            EXPECT_TRUE(e.description().contains(QStringLiteral("at most"))) << e.description().toStdString();
        }
        // The refusal must come before the box is changed, so the old caption is still there.
        EXPECT_EQ(box.IptcCaption(), QStringLiteral("Kept")) << r.size;
    }
}

} // namespace

namespace {

// The batch import of an EXIF attribute file takes what opening the same file
// in the metadata pane takes, and refuses what it refuses.
TEST(ExifAttributeFiles, BatchImportAcceptsWhatOpeningAccepts)
{
    struct Row {
        const char* name;
        const char* value;
        // An empty string stands for refusal because the photo starts without the attribute, so a
        // refused value leaves nothing to read.
        const char* stored; // raw value afterwards; "" refused
    };
    // Dates are read month first and stored in EXIF form: 10:32:11 PM becomes 22:32:11, and a date
    // without a time gets midnight. The last two rows are refused, one for text in a numeric
    // attribute, the other for an unknown name.
    const Row rows[] = {
        {"Artist", "Bob", "Bob"},
        {"PixelXDimension", "640", "640"},  // a number
        {"ExposureTime", "1/125", "1/125"}, // a rational
        {"DateTimeOriginal", "5/14/2004 10:32:11 PM", "2004:05:14 22:32:11"},
        {"DateTimeOriginal", "5-14-2004 10.32.11", "2004:05:14 10:32:11"}, // other separators
        {"DateTimeOriginal", "5/14/2004", "2004:05:14 00:00:00"},
        {"PixelXDimension", "abc", ""},
        {"NoSuchAttribute", "x", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " = " + r.value);
        const QString xiff = folderFile(QStringLiteral("a.xiff"));
        QFile f(xiff);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One line holds the name and the value, each in quotes and separated by a comma, as in
        // "Artist","Bob".
        f.write(QByteArray("\"") + r.name + "\",\"" + r.value + "\"\r\n");
        f.close();
        const QString path = folderFile(QStringLiteral("open.jpg"));
        // The photo is written anew for each row, so no value from an earlier row can be mistaken
        // for a result.
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(path));

        // Both boxes open the photo before either import or edit runs, so they start from the same
        // state.
        ImageCore batch, opened;
        batch.OpenImageFile(path);
        opened.OpenImageFile(path);
        // An exception counts as a failure even in the refused rows: the batch import has to pass
        // over such a line quietly. Catching it lets the remaining rows run.
        try {
            subLoadEXIFFile(xiff, &batch);
        } catch (const RuntimeError& e) {
            ADD_FAILURE() << e.description().toStdString();
        }
        // The return value is not checked, as some rows are meant to be refused; what the box
        // holds afterwards decides.
        fncUpdateAttribute(path, 0, QLatin1String(r.name), QLatin1String(r.value), &opened);
        // Both boxes are compared with the same expected value, so the two routes must agree on
        // the stored form and not merely on acceptance.
        EXPECT_EQ(batch.ExifValueOf(QLatin1String(r.name)), QLatin1String(r.stored));
        EXPECT_EQ(opened.ExifValueOf(QLatin1String(r.name)), QLatin1String(r.stored));
    }
}

} // namespace
