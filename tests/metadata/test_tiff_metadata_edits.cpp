// Metadata edits of TIFF files other programs wrote: a multipage TIFF whose
// IPTC is also in a Photoshop resource block keeps both copies alike, and a
// BigTIFF is refused and left byte for byte as it was.
#include "FakeUi.h"
#include "GreyPages.h"
#include "Readers.h"
#include "engine/ImageCore.h"
#include "metadata/MetadataWriter.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace {

// IPTC as tag 33723 holds it: padded with zeros to whole 32-bit words.
QByteArray paddedToLongs(QByteArray iptc)
{
    while (iptc.size() % 4)
        iptc.append('\0');
    return iptc;
}

// Tag 33723 with the given bytes (a whole number of 32-bit words): libtiff
// counts it in bytes or in words, as its field says.
void setIptcTag(TIFF* tif, QByteArray words)
{
    const int width = TIFFDataWidth(TIFFFieldDataType(TIFFFieldWithTag(tif, TIFFTAG_RICHTIFFIPTC)));
    if (width == 4 && TIFFIsByteSwapped(tif))
        TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(words.data()), tmsize_t(words.size() / 4));
    TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, uint32_t(words.size() / width), words.data());
}

// A BigTIFF of three grey pages whose first carries Artist, IPTC and XMP.
QString bigTiff(const QString& folder)
{
    const QString path = folder + QStringLiteral("/big.tif");
    const QByteArray iptc("\x1c\x02\x00\x00\x02\x00\x04\x1c\x02\x78\x00\x0cOrig caption", 25);
    const QByteArray xmp("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    greypages::Layout l;
    l.pages = 3;
    l.mode = "w8";
    l.firstPageTags = [&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_ARTIST, "Ann");
        setIptcTag(tif, paddedToLongs(iptc));
        TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.constData());
    };
    EXPECT_TRUE(greypages::write(path, l));
    return path;
}

QByteArray be32(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char((v >> 16) & 0xFF) + char((v >> 8) & 0xFF) + char(v & 0xFF);
}

QByteArray resource(quint16 id, const QByteArray& data)
{
    QByteArray r = QByteArray("8BIM", 4) + char(id >> 8) + char(id & 0xFF) + QByteArray(2, '\0') +
                   be32(quint32(data.size())) + data;
    if (data.size() & 1)
        r.append('\0');
    return r;
}

QByteArray dataset(int tag, const QByteArray& value)
{
    return QByteArray("\x1c\x02", 2) + char(tag) + char(value.size() >> 8) + char(value.size() & 0xFF) + value;
}

// The resolution resource Photoshop writes, which must come through as it is.
const QByteArray kResolution =
    resource(0x03ED, QByteArray("\x00\x48\x00\x00\x00\x01\x00\x01\x00\x48\x00\x00\x00\x01\x00\x01", 16));

// Two pages, as Photoshop-family writers make them: page 1's IPTC (43 bytes,
// so tag 33723 carries a pad byte) in tag 33723 and in the resource block,
// with its digest.
QString photoshopTiff(const QString& folder)
{
    const QString path = folder + QStringLiteral("/two.tif");
    const QByteArray iptc = dataset(0, QByteArray("\x00\x04", 2)) + dataset(120, "Orig caption") +
                            dataset(25, "alpha") + dataset(25, "beta");
    const QByteArray padded = paddedToLongs(iptc);
    // The digest is of tag 33723's bytes, which is what exiftool checks.
    const QByteArray block = kResolution + resource(0x0404, iptc) +
                             resource(0x0425, QCryptographicHash::hash(padded, QCryptographicHash::Md5));
    greypages::Layout l;
    l.firstPageTags = [&](TIFF* tif) {
        setIptcTag(tif, padded);
        TIFFSetField(tif, TIFFTAG_PHOTOSHOP, uint32_t(block.size()), block.constData());
    };
    EXPECT_TRUE(greypages::write(path, l));
    return path;
}

// A tag of page 1 as libtiff reads it, byte for byte.
QByteArray rawTag(const QString& path, uint32_t tag)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return {};
    QByteArray out;
    uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(tif, tag, &count, &data) && data) {
        const TIFFField* field = TIFFFieldWithTag(tif, tag);
        out = QByteArray(static_cast<const char*>(data), qsizetype(count) * TIFFDataWidth(TIFFFieldDataType(field)));
    }
    TIFFClose(tif);
    return out;
}

QString exiftoolText(const QStringList& args) { return QString::fromUtf8(readers::exiftool(args)); }

} // namespace

TEST(PhotoshopIptcInTiff, BothCopiesFollowEditsAndStayPutOtherwise)
{
    QTemporaryDir dir;
    const QString path = photoshopTiff(dir.path());
    ASSERT_FALSE(readers::exiftoolWarnings(path).contains(QStringLiteral("IPTCDigest")));
    const QByteArray iptcTag = rawTag(path, TIFFTAG_RICHTIFFIPTC), block = rawTag(path, TIFFTAG_PHOTOSHOP);
    ASSERT_FALSE(iptcTag.isEmpty());
    ImageCore box;
    box.OpenImageFile(path);
    ASSERT_TRUE(box.ImageLoaded());

    // An EXIF edit leaves the IPTC bytes and the resource block as they were.
    ASSERT_TRUE(fncUpdateAttribute(path, 0, QStringLiteral("Artist"), QStringLiteral("Bob"), &box));
    EXPECT_EQ(rawTag(path, TIFFTAG_RICHTIFFIPTC), iptcTag);
    EXPECT_EQ(rawTag(path, TIFFTAG_PHOTOSHOP), block);
    EXPECT_FALSE(readers::exiftoolWarnings(path).contains(QStringLiteral("IPTCDigest")));

    // An IPTC edit reaches both copies; the digest follows and the other resource stays.
    ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("Caption"), QStringLiteral("New caption"), &box));
    const QString captions = exiftoolText(
        {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), QStringLiteral("-Caption-Abstract"), path});
    EXPECT_EQ(captions.count(QStringLiteral("New caption")), 2) << captions.toStdString();
    EXPECT_FALSE(captions.contains(QStringLiteral("Orig caption"))) << captions.toStdString();
    EXPECT_TRUE(rawTag(path, TIFFTAG_PHOTOSHOP).contains(kResolution));
    EXPECT_FALSE(readers::exiftoolWarnings(path).contains(QStringLiteral("IPTCDigest")));

    // A deleted keyword comes back from neither copy.
    ASSERT_TRUE(fncDeleteIPTC_Keywords_suppCat(path, QStringLiteral("Keywords"), &box));
    EXPECT_EQ(exiftoolText({QStringLiteral("-a"), QStringLiteral("-s3"), QStringLiteral("-Keywords"), path}),
              QString());
    EXPECT_EQ(readers::tiffPageCount(path), 2);
}

TEST(BigTiffMetadata, EditsAreRefusedAndTheFileStaysByteForByte)
{
    QTemporaryDir dir;
    const QString path = bigTiff(dir.path());
    const QByteArray before = readers::fileBytes(path);
    ASSERT_EQ(readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), path}).trimmed(), "Ann");
    ImageCore box;
    box.OpenImageFile(path);
    ASSERT_TRUE(box.ImageLoaded());
    struct Edit {
        int kind;
        const char* name;
        const char* value;
    };
    for (const Edit& e : {Edit{0, "Artist", "Bob"}, Edit{1, "Caption", "New caption"}}) {
        fakeUi().clear();
        EXPECT_FALSE(fncUpdateAttribute(path, e.kind, QLatin1String(e.name), QLatin1String(e.value), &box)) << e.name;
        EXPECT_EQ(readers::fileBytes(path), before) << e.name;
        // A plain message naming the file, no error report.
        EXPECT_TRUE(fakeUi().dialogs.isEmpty()) << e.name;
        ASSERT_EQ(fakeUi().messages.size(), 1u) << e.name;
        EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("BigTIFF"))) << e.name;
        EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QFileInfo(path).fileName())) << e.name;
    }
    // Refused as an edit it cannot make, not as a damaged file.
    EXPECT_EQ(readers::errorNumberOf([&] { box.WriteMetadataToFile(path); }), kErrCannotDo);
    EXPECT_EQ(readers::fileBytes(path), before);
    fakeUi().clear();
}

namespace {

QString tiffdumpLine(const QString& path, const char* tag)
{
    QProcess p;
    p.start(QStringLiteral("tiffdump"), {path});
    EXPECT_TRUE(p.waitForFinished(60000));
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith(tag))
            return QString::fromLatin1(line); // the first page's
    return {};
}

bool runs(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A TIFF of one or two 8x8 grey pages in the byte order asked ("-B" or
// "-L", as tiffcp takes it) whose IPTC exiftool wrote, as LONG.
QString iptcAsLongTiff(const QString& folder, const char* order, int pages)
{
    const QString page = folder + QStringLiteral("/page.tif");
    const QString path = folder + QStringLiteral("/long") + QLatin1String(order) + QString::number(pages) + ".tif";
    EXPECT_TRUE(
        runs(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:gray"),
                                         QStringLiteral("-depth"), QStringLiteral("8"), page}));
    QStringList args{QLatin1String(order), page};
    if (pages == 2)
        args << page;
    EXPECT_TRUE(runs(QStringLiteral("tiffcp"), args << path));
    EXPECT_TRUE(runs(QStringLiteral("exiftool"),
                     {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                      QStringLiteral("-IPTC:Caption-Abstract=Orig caption"), QStringLiteral("-IPTC:Keywords=alpha"),
                      QStringLiteral("-Artist=Ann"), path}));
    return path;
}

} // namespace

// An EXIF edit of a TIFF whose tag 33723 is LONG (exiftool's and
// Photoshop's way) leaves the IPTC's bytes and type as they were, in both
// byte orders, on the Exiv2 path (one page) and the libtiff path (two).
TEST(IptcStoredAsLong, AnExifEditLeavesItsBytesAndType)
{
    const struct Case {
        const char* order;
        int pages;
    } cases[] = {{"-B", 1}, {"-B", 2}, {"-L", 1}, {"-L", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " pages " + std::to_string(c.pages));
        QTemporaryDir dir;
        const QString path = iptcAsLongTiff(dir.path(), c.order, c.pages);
        const QString iptcBefore = tiffdumpLine(path, "33723 (0x83bb) LONG");
        ASSERT_FALSE(iptcBefore.isEmpty());
        ImageCore box;
        box.OpenImageFile(path);
        ASSERT_TRUE(box.ImageLoaded());
        ASSERT_TRUE(fncUpdateAttribute(path, 0, QStringLiteral("Artist"), QStringLiteral("Bob"), &box));
        EXPECT_EQ(readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), path}).trimmed(), "Bob");
        EXPECT_EQ(tiffdumpLine(path, "33723 (0x83bb)").toStdString(), iptcBefore.toStdString());
        EXPECT_EQ(readers::exiftoolWarnings(path).toStdString(), "");
        EXPECT_EQ(readers::tiffPageCount(path), c.pages);
        ImageCore again;
        again.OpenImageFile(path);
        EXPECT_EQ(again.IptcText(120), QStringLiteral("Orig caption"));
        EXPECT_EQ(again.IptcList(25), QStringList{QStringLiteral("alpha")});
        // A caption edit writes the new block in the type the file had.
        ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("Caption"), QStringLiteral("New caption"), &box));
        EXPECT_FALSE(tiffdumpLine(path, "33723 (0x83bb) LONG").isEmpty());
        EXPECT_EQ(readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-Caption-Abstract"), path}).trimmed(),
                  "New caption");
        EXPECT_EQ(readers::exiftoolWarnings(path).toStdString(), "");
        fakeUi().clear();
    }
}

// Edits keep IFD0's directory pointers typed as the file had them: exiftool's
// Exif and GPS pointers LONG through libtiff (two pages), vips's SubIFDs IFD
// through Exiv2 (one page).
TEST(TiffPointerTypes, EditsKeepTheTypesTheFileHad)
{
    QTemporaryDir dir;
    const QString page = dir.path() + QStringLiteral("/page.tif");
    const QString two = dir.path() + QStringLiteral("/two.tif");
    const QString pyramid = dir.path() + QStringLiteral("/pyramid.tif");
    ASSERT_TRUE(runs(QStringLiteral("convert"),
                     {QStringLiteral("-size"), QStringLiteral("64x64"), QStringLiteral("xc:gray"), page}));
    ASSERT_TRUE(runs(QStringLiteral("tiffcp"), {page, page, two}));
    ASSERT_TRUE(runs(QStringLiteral("exiftool"),
                     {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                      QStringLiteral("-DateTimeOriginal=2020:01:02 03:04:05"), QStringLiteral("-GPSLatitude=10"),
                      QStringLiteral("-GPSLatitudeRef=N"), two}));
    ASSERT_TRUE(runs(QStringLiteral("vips"),
                     {QStringLiteral("tiffsave"), page, pyramid, QStringLiteral("--pyramid"),
                      QStringLiteral("--subifd"), QStringLiteral("--tile"), QStringLiteral("--tile-width"),
                      QStringLiteral("16"), QStringLiteral("--tile-height"), QStringLiteral("16")}));
    const struct Case {
        QString path;
        const char* name;
        const char* value;
        std::vector<const char*> lines; // tiffdump's start of each pointer's line
    } cases[] = {
        {two, "Artist", "Bob", {"34665 (0x8769) LONG", "34853 (0x8825) LONG"}},
        {two, "Make", "Maker", {"34665 (0x8769) LONG", "34853 (0x8825) LONG"}},
        {pyramid, "Artist", "Bob", {"SubIFD (330) IFD (13)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.path.toStdString());
        for (const char* line : c.lines)
            ASSERT_FALSE(tiffdumpLine(c.path, line).isEmpty()) << line;
        ImageCore box;
        box.OpenImageFile(c.path);
        ASSERT_TRUE(box.ImageLoaded());
        ASSERT_TRUE(fncUpdateAttribute(c.path, 0, QLatin1String(c.name), QLatin1String(c.value), &box));
        for (const char* line : c.lines)
            EXPECT_FALSE(tiffdumpLine(c.path, line).isEmpty()) << line;
        EXPECT_EQ(
            readers::exiftool({QStringLiteral("-s3"), QLatin1String("-") + QLatin1String(c.name), c.path}).trimmed(),
            QByteArray(c.value));
        EXPECT_EQ(readers::exiftoolWarnings(c.path).toStdString(), "");
        fakeUi().clear();
    }
}
