// Metadata edits of PSD files other programs wrote (ImageMagick's pixels,
// exiftool's XMP, IPTC, EXIF and a Sanyo or Ricoh maker note): only the edited
// resource changes, the XMP stays and follows a caption, the IPTC digest
// stays current and the maker note reads as before.
#include "FakeUi.h"
#include "Readers.h"
#include "engine/ImageCore.h"
#include "metadata/MetadataWriter.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

QString camera(const char* make) { return QStringLiteral(TEST_DATA_DIR "/cameras/") + QLatin1String(make) + ".jpg"; }

bool runs(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An 8x8 PSD by ImageMagick, tagged by exiftool with a camera photo's EXIF
// (maker note included; its description left out, which MWG readers would
// show before any caption), IPTC, XMP and a current IPTC digest.
QString taggedPsd(const QString& folder, const char* make = "Sanyo")
{
    const QString path = folder + QStringLiteral("/tagged.psd");
    EXPECT_TRUE(runs(QStringLiteral("convert"),
                     {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"), path}));
    EXPECT_TRUE(runs(QStringLiteral("exiftool"),
                     {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-tagsFromFile"),
                      camera(make), QStringLiteral("-exif:all"), QStringLiteral("-EXIF:ImageDescription="), path}));
    EXPECT_TRUE(runs(QStringLiteral("exiftool"),
                     {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                      QStringLiteral("-XMP-dc:Description=Orig caption"), QStringLiteral("-XMP-dc:Creator=Ann"),
                      QStringLiteral("-XMP-dc:Subject=alpha"), QStringLiteral("-XMP-photoshop:City=Oslo"),
                      QStringLiteral("-IPTC:Caption-Abstract=Orig caption"), QStringLiteral("-IPTC:By-line=Ann"),
                      QStringLiteral("-IPTC:Keywords=alpha"), QStringLiteral("-IPTCDigest=new"), path}));
    return path;
}

quint32 be32(const QByteArray& b, qsizetype at)
{
    return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) | (quint32(uchar(b[at + 2])) << 8) |
           uchar(b[at + 3]);
}

// A PSD's image resources, each whole (header, name, length, data), by id;
// and what follows the section (layers and image data).
struct Sections {
    std::multimap<int, QByteArray> resources;
    QByteArray rest;
};

Sections sectionsOf(const QString& path)
{
    const QByteArray b = readers::fileBytes(path);
    Sections s;
    const qsizetype at = 26 + 4 + be32(b, 26);
    const qsizetype size = be32(b, at);
    s.rest = b.mid(at + 4 + size);
    qsizetype pos = at + 4;
    while (pos < at + 4 + size) {
        const int id = (uchar(b[pos + 4]) << 8) | uchar(b[pos + 5]);
        const qsizetype sizeAt = pos + 6 + ((1 + uchar(b[pos + 6]) + 1) & ~1);
        const qsizetype length = be32(b, sizeAt);
        const qsizetype end = sizeAt + 4 + length + (length & 1);
        s.resources.emplace(id, b.mid(pos, end - pos));
        pos = end;
    }
    return s;
}

QString tagText(const QString& path, const char* tag)
{
    return QString::fromUtf8(readers::exiftool({QStringLiteral("-s3"), QLatin1String(tag), path})).trimmed();
}

QString mwgDescription(const QString& path)
{
    return QString::fromUtf8(readers::exiftool({QStringLiteral("-use"), QStringLiteral("MWG"), QStringLiteral("-s3"),
                                                QStringLiteral("-MWG:Description"), path}))
        .trimmed();
}

} // namespace

// Maker notes Exiv2 cannot decode, whose offsets count from the EXIF block's start.
class PsdMetadataEditsOfCamera : public ::testing::TestWithParam<const char*> {};

TEST_P(PsdMetadataEditsOfCamera, OnlyTheEditedResourceChangesAndTheXmpStays)
{
    QTemporaryDir dir;
    const QString path = taggedPsd(dir.path(), GetParam());
    const Sections before = sectionsOf(path);
    ASSERT_EQ(before.resources.count(0x0424), 1u);
    ASSERT_EQ(before.resources.count(0x0425), 1u);
    const QString notes = readers::makerNoteLines(path);
    ASSERT_TRUE(notes.contains(QLatin1Char('[') + QLatin1String(GetParam()) + QLatin1Char(']'))) << notes.toStdString();
    ASSERT_EQ(readers::exiftoolWarnings(path), QString());

    struct Edit {
        int kind;
        const char* name;
        const char* value;
        std::vector<int> changed; // the resources the edit may rewrite
    };
    const Edit edits[] = {
        {0, "Artist", "Bob Smith", {0x0422}},
        {1, "Caption", "New caption", {0x0404, 0x0424, 0x0425}},
        {0, "Copyright", "Someone", {0x0422}},
    };
    Sections last = before;
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        ImageCore box;
        box.OpenImageFile(path);
        ASSERT_TRUE(box.ImageLoaded());
        ASSERT_TRUE(fncUpdateAttribute(path, e.kind, QLatin1String(e.name), QLatin1String(e.value), &box));
        EXPECT_TRUE(fakeUi().dialogs.isEmpty());
        const Sections now = sectionsOf(path);
        EXPECT_EQ(now.rest, before.rest) << "layer and image data";
        for (const auto& [id, bytes] : last.resources)
            if (std::find(e.changed.begin(), e.changed.end(), id) == e.changed.end())
                EXPECT_EQ(now.resources.find(id)->second, bytes) << "resource " << id;
        EXPECT_EQ(now.resources.size(), last.resources.size());
        EXPECT_EQ(readers::makerNoteLines(path), notes);
        EXPECT_EQ(readers::exiftoolWarnings(path), QString());
        // Every XMP property is still there.
        EXPECT_EQ(tagText(path, "-XMP-dc:Creator"), QStringLiteral("Ann"));
        EXPECT_EQ(tagText(path, "-XMP-dc:Subject"), QStringLiteral("alpha"));
        EXPECT_EQ(tagText(path, "-XMP-photoshop:City"), QStringLiteral("Oslo"));
        last = now;
        fakeUi().clear();
    }
    EXPECT_EQ(tagText(path, "-EXIF:Artist"), QStringLiteral("Bob Smith"));
    EXPECT_EQ(tagText(path, "-EXIF:Copyright"), QStringLiteral("Someone"));
    EXPECT_EQ(tagText(path, "-IPTC:Caption-Abstract"), QStringLiteral("New caption"));
    // The caption's XMP counterpart follows, and the digest says so.
    EXPECT_EQ(tagText(path, "-XMP-dc:Description"), QStringLiteral("New caption"));
    EXPECT_EQ(tagText(path, "-IPTCDigest"), tagText(path, "-CurrentIPTCDigest"));
    EXPECT_EQ(mwgDescription(path), QStringLiteral("New caption"));
}

INSTANTIATE_TEST_SUITE_P(Cameras, PsdMetadataEditsOfCamera, ::testing::Values("Sanyo", "Ricoh"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Keywords and by-line reach their XMP lists; a field emptied leaves its
// counterpart too.
TEST(PsdMetadataEdits, IptcListsReachTheirXmpCounterparts)
{
    QTemporaryDir dir;
    const QString path = taggedPsd(dir.path());
    ImageCore box;
    box.OpenImageFile(path);
    ASSERT_TRUE(box.ImageLoaded());
    ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("By (Author)"), QStringLiteral("Carl"), &box));
    EXPECT_EQ(tagText(path, "-XMP-dc:Creator"), QStringLiteral("Carl"));
    ASSERT_TRUE(fncDeleteIPTC_Keywords_suppCat(path, QStringLiteral("Keywords"), &box));
    EXPECT_EQ(tagText(path, "-IPTC:Keywords"), QString());
    EXPECT_EQ(tagText(path, "-XMP-dc:Subject"), QString());
    EXPECT_EQ(tagText(path, "-XMP-dc:Description"), QStringLiteral("Orig caption"));
    EXPECT_EQ(tagText(path, "-IPTCDigest"), tagText(path, "-CurrentIPTCDigest"));
    EXPECT_EQ(readers::exiftoolWarnings(path), QString());
    fakeUi().clear();
}

// A PSD without EXIF or IPTC (ImageMagick's, XMP added by exiftool) takes
// new resources of both and keeps its XMP.
TEST(PsdMetadataEdits, APsdWithoutExifOrIptcGainsThem)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/plain.psd");
    ASSERT_TRUE(runs(QStringLiteral("convert"),
                     {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"), path}));
    ASSERT_TRUE(runs(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                  QStringLiteral("-XMP-dc:Creator=Ann"), path}));
    const QByteArray rest = sectionsOf(path).rest;
    ImageCore box;
    box.OpenImageFile(path);
    ASSERT_TRUE(box.ImageLoaded());
    ASSERT_TRUE(fncUpdateAttribute(path, 0, QStringLiteral("Artist"), QStringLiteral("Bob"), &box));
    ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("Caption"), QStringLiteral("A caption"), &box));
    EXPECT_EQ(tagText(path, "-EXIF:Artist"), QStringLiteral("Bob"));
    EXPECT_EQ(tagText(path, "-IPTC:Caption-Abstract"), QStringLiteral("A caption"));
    EXPECT_EQ(tagText(path, "-XMP-dc:Creator"), QStringLiteral("Ann"));
    // The XMP gains the caption's counterpart.
    EXPECT_EQ(tagText(path, "-XMP-dc:Description"), QStringLiteral("A caption"));
    EXPECT_EQ(sectionsOf(path).rest, rest);
    EXPECT_EQ(readers::exiftoolWarnings(path).toStdString(), "");
    fakeUi().clear();
}

// An IPTC resource no reader parses is not the user's to lose: an EXIF edit
// leaves it byte for byte.
TEST(PsdMetadataEdits, IptcThatDoesNotParseIsLeftAsItIs)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/odd.psd");
    ASSERT_TRUE(runs(QStringLiteral("convert"),
                     {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"), path}));
    // A resource 0x0404 of bytes that are no IPTC data sets, first in the section.
    QByteArray b = readers::fileBytes(path);
    const qsizetype at = 26 + 4 + be32(b, 26);
    const QByteArray odd = QByteArray("8BIM\x04\x04\0\0\0\0\0\x06", 12) + QByteArray("abcdef");
    const quint32 size = be32(b, at) + quint32(odd.size());
    b.replace(at, 4, QByteArray(1, char(size >> 24)) + char(size >> 16) + char(size >> 8) + char(size));
    b.insert(at + 4, odd);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(b) == b.size());
    file.close();
    ImageCore box;
    box.OpenImageFile(path);
    ASSERT_TRUE(box.ImageLoaded());
    ASSERT_TRUE(fncUpdateAttribute(path, 0, QStringLiteral("Artist"), QStringLiteral("Bob"), &box));
    EXPECT_EQ(tagText(path, "-EXIF:Artist"), QStringLiteral("Bob"));
    const Sections now = sectionsOf(path);
    ASSERT_EQ(now.resources.count(0x0404), 1u);
    EXPECT_EQ(now.resources.find(0x0404)->second, odd);
    fakeUi().clear();
}
