// An IPTC edit of a file that carries XMP, read back the way Metadata
// Working Group readers (exiftool -use MWG, Adobe's programs) read it: the
// XMP counterpart says what the user typed, the IPTC digest is current and
// the two IPTC copies of a TIFF are the same bytes.
#include "FakeUi.h"
#include "Readers.h"
#include "engine/ImageCore.h"
#include "metadata/MetadataWriter.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>

namespace {

// True only when the program ends by itself within two minutes with exit code 0. A program that
// cannot start makes waitForFinished return false, so a missing tool shows up as a failed
// expectation in the caller.
bool runs(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The kind selects the format and page count, and also whether tagged() adds the second IPTC copy,
// which only OnePageTiff gets.
enum class Kind { Jpeg, OnePageTiff, TwoPageTiff };

// An 8x8 picture by ImageMagick whose caption and by-line exiftool wrote
// to IPTC and XMP, with a current digest. The one-page TIFF also gets the
// Photoshop block's IPTC copy Exiv2 adds.
QString tagged(const QString& folder, Kind kind)
{
    // The function returns a value, so it uses EXPECT rather than ASSERT, which needs a void
    // function. After a failed step it still returns the path, and the caller's own assertions
    // have to stop the case.
    const QString page = folder + QStringLiteral("/page.tif");
    const QString path = folder + (kind == Kind::Jpeg ? QStringLiteral("/photo.jpg") : QStringLiteral("/pages.tif"));
    if (kind == Kind::Jpeg) {
        EXPECT_TRUE(runs(QStringLiteral("convert"),
                         {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:blue"), path}));
    } else {
        EXPECT_TRUE(runs(QStringLiteral("convert"),
                         {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:gray"), page}));
        // tiffcp joins its inputs into the last argument, so naming page.tif twice gives two
        // identical pages. The output path must therefore be appended last.
        QStringList args{page};
        if (kind == Kind::TwoPageTiff)
            args << page;
        EXPECT_TRUE(runs(QStringLiteral("tiffcp"), args << path));
    }
    // Both blocks start with equal texts, so a later difference comes from the edit. The keyword
    // "alpha" is never edited and serves as a control value.
    EXPECT_TRUE(runs(QStringLiteral("exiftool"),
                     {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                      QStringLiteral("-XMP-dc:Description=Orig caption"), QStringLiteral("-XMP-dc:Creator=Ann"),
                      QStringLiteral("-XMP-dc:Subject=alpha"), QStringLiteral("-IPTC:Caption-Abstract=Orig caption"),
                      QStringLiteral("-IPTC:By-line=Ann"), QStringLiteral("-IPTC:Keywords=alpha"),
                      QStringLiteral("-IPTCDigest=new"), path}));
    if (kind == Kind::OnePageTiff) {
        // This write touches the IPTC after the digest was taken, so the digest is renewed in a
        // second exiftool run; the order of the two matters.
        EXPECT_TRUE(runs(QStringLiteral("exiv2"),
                         {QStringLiteral("-M"), QStringLiteral("set Iptc.Application2.Caption Orig caption"), path}));
        EXPECT_TRUE(runs(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                      QStringLiteral("-IPTCDigest=new"), path}));
    }
    return path;
}

QString tagText(const QString& path, const QStringList& args)
{
    // The -s3 option prints bare values without tag names, and trimming removes the line end. A
    // tag the file lacks gives an empty string, which the test without XMP relies on.
    return QString::fromUtf8(readers::exiftool(QStringList{QStringLiteral("-s3")} + args + QStringList{path}))
        .trimmed();
}

// The IPTC resource (0x0404) of page 1's Photoshop block, as libtiff reads
// the block; empty when there is none.
QByteArray photoshopIptc(const QString& path)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return {};
    uint32_t size = 0;
    void* data = nullptr;
    QByteArray block;
    // libtiff owns the memory behind data, so the bytes are copied into block before TIFFClose
    // releases it.
    if (TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &size, &data) && data)
        block = QByteArray(static_cast<const char*>(data), qsizetype(size));
    TIFFClose(tif);
    // Reads n bytes at the given offset as a big-endian number: 04 04 becomes 0x0404.
    const auto be = [&](qsizetype at, int n) {
        quint32 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | uchar(block[at + i]);
        return qsizetype(v);
    };
    qsizetype pos = 0;
    // Twelve bytes is the smallest resource: a 4-byte signature, a 2-byte id, an empty name padded
    // to 2 bytes and a 4-byte length.
    while (pos + 12 <= block.size()) {
        // The name is a length byte plus its characters, padded to an even total. An empty name
        // takes 2 bytes, putting the size at pos + 8; a 3-character name takes 4, putting it at
        // pos + 10.
        const qsizetype sizeAt = pos + 6 + ((1 + uchar(block[pos + 6]) + 1) & ~1);
        const qsizetype length = be(sizeAt, 4);
        if (be(pos + 4, 2) == 0x0404)
            return block.mid(sizeAt + 4, length);
        // Odd data has one pad byte that the length field leaves out: a length of 5 advances by 6.
        // The returned copy above likewise excludes the pad.
        pos = sizeAt + 4 + length + (length & 1);
    }
    return {};
}

} // namespace

TEST(MwgCaptions, AnIptcEditReachesItsXmpCounterpartAndTheDigest)
{
    const struct Case {
        const char* name;
        Kind kind;
    } cases[] = {{"JPEG", Kind::Jpeg}, {"one-page TIFF", Kind::OnePageTiff}, {"two-page TIFF", Kind::TwoPageTiff}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, removed with its files when the iteration ends.
        QTemporaryDir dir;
        const QString path = tagged(dir.path(), c.kind);
        // Checks the starting point, so that the new caption found later can only come from the
        // edits.
        ASSERT_EQ(tagText(path, {QStringLiteral("-use"), QStringLiteral("MWG"), QStringLiteral("-MWG:Description")}),
                  QStringLiteral("Orig caption"));
        ImageCore box;
        box.OpenImageFile(path);
        ASSERT_TRUE(box.ImageLoaded());
        // Both edits go through the same open box before anything is read back, so the second must
        // also keep what the first wrote.
        ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("Caption"), QStringLiteral("New caption"), &box));
        ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("By (Author)"), QStringLiteral("Bob"), &box));
        EXPECT_TRUE(fakeUi().dialogs.isEmpty());

        EXPECT_EQ(tagText(path, {QStringLiteral("-use"), QStringLiteral("MWG"), QStringLiteral("-MWG:Description")}),
                  QStringLiteral("New caption"));
        EXPECT_EQ(tagText(path, {QStringLiteral("-use"), QStringLiteral("MWG"), QStringLiteral("-MWG:Creator")}),
                  QStringLiteral("Bob"));
        // Reads the XMP directly, because the MWG view alone does not tell which block supplied
        // the text. The subject below must come through unchanged.
        EXPECT_EQ(tagText(path, {QStringLiteral("-XMP-dc:Description")}), QStringLiteral("New caption"));
        EXPECT_EQ(tagText(path, {QStringLiteral("-XMP-dc:Subject")}), QStringLiteral("alpha"));
        // The first value is the digest stored in the file, the second is computed by exiftool
        // from the IPTC as it is now; they match only if the edit renewed the stored one.
        EXPECT_EQ(tagText(path, {QStringLiteral("-IPTCDigest")}),
                  tagText(path, {QStringLiteral("-CurrentIPTCDigest")}));
        EXPECT_EQ(readers::exiftoolWarnings(path).toStdString(), "");
        if (c.kind != Kind::Jpeg) {
            const QByteArray copy = photoshopIptc(path);
            // Only the one-page file is certain to start with a Photoshop copy. For two pages its
            // absence is accepted, but a copy that exists must equal the IPTC tag of the first
            // page byte for byte.
            if (c.kind == Kind::OnePageTiff)
                ASSERT_FALSE(copy.isEmpty());
            if (!copy.isEmpty())
                EXPECT_EQ(copy, readers::exiftool({QStringLiteral("-b"), QStringLiteral("-IFD0:IPTC-NAA"), path}));
            EXPECT_EQ(readers::tiffPageCount(path), c.kind == Kind::TwoPageTiff ? 2 : 1);
        }
        // The recorded dialogs are shared between cases and tests, so they are emptied before the
        // next one checks them.
        fakeUi().clear();
    }
}

// Without XMP nothing is added: the IPTC alone carries the caption.
TEST(MwgCaptions, AFileWithoutXmpGetsNone)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/plain.jpg");
    ASSERT_TRUE(runs(QStringLiteral("convert"),
                     {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:blue"), path}));
    // Only IPTC is written here, with neither XMP nor a digest.
    ASSERT_TRUE(runs(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                  QStringLiteral("-IPTC:Caption-Abstract=Orig caption"), path}));
    ImageCore box;
    box.OpenImageFile(path);
    ASSERT_TRUE(box.ImageLoaded());
    ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("Caption"), QStringLiteral("New caption"), &box));
    // Empty output means that the edit created no XMP tag at all; the MWG reader then falls back
    // to the IPTC caption.
    EXPECT_EQ(tagText(path, {QStringLiteral("-XMP:all")}), QString());
    EXPECT_EQ(tagText(path, {QStringLiteral("-use"), QStringLiteral("MWG"), QStringLiteral("-MWG:Description")}),
              QStringLiteral("New caption"));
    fakeUi().clear();
}

// The date created has its counterpart too: with the digest renewed, MWG
// readers take the XMP's date, which must be the one entered.
TEST(MwgCaptions, ADateCreatedEditReachesTheXmpDate)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/dated.jpg");
    ASSERT_TRUE(runs(QStringLiteral("convert"),
                     {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:blue"), path}));
    ASSERT_TRUE(runs(QStringLiteral("exiftool"),
                     {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                      QStringLiteral("-XMP-photoshop:DateCreated=2000:01:01"),
                      QStringLiteral("-IPTC:DateCreated=2000:01:01"), QStringLiteral("-IPTCDigest=new"), path}));
    ImageCore box;
    box.OpenImageFile(path);
    ASSERT_TRUE(box.ImageLoaded());
    // The value is passed as a QDate, not as text. 4 March 2021 must come back as 2021:03:04,
    // which differs from the old date in each part and would expose a swapped month and day.
    ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("Date Created"), QDate(2021, 3, 4), &box));
    EXPECT_EQ(tagText(path, {QStringLiteral("-IPTC:DateCreated")}), QStringLiteral("2021:03:04"));
    EXPECT_EQ(tagText(path, {QStringLiteral("-XMP-photoshop:DateCreated")}), QStringLiteral("2021:03:04"));
    // Only the leading date is compared, leaving open whether the combined value also carries a
    // time.
    EXPECT_TRUE(tagText(path, {QStringLiteral("-use"), QStringLiteral("MWG"), QStringLiteral("-MWG:DateTimeOriginal")})
                    .startsWith(QStringLiteral("2021:03:04")));
    EXPECT_EQ(tagText(path, {QStringLiteral("-IPTCDigest")}), tagText(path, {QStringLiteral("-CurrentIPTCDigest")}));
    fakeUi().clear();
}
