/*
 * Reads files back through libtiff, qpdf and command-line tools, so that tests can check output
 * with independent readers. Each TIFF reader opens its own handle through openTiff and closes it
 * before returning, so no open file is shared between calls. Failures mostly come back as empty
 * values or -1, but some readers also record a test failure, and pdfPageCount lets qpdf's
 * exceptions through. Page numbers are 1-based in tiffIccProfile but 0-based in tiffImage and
 * tiffPixel.
 */
#include "Readers.h"

#include "engine/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <tiffio.h>

namespace readers {

namespace {

// The null handler applies to the whole process and outlasts this call, so later libtiff errors
// are silent too; warnings have a separate handler.
TIFF* openTiff(const QString& path)
{
    // A file that is no TIFF is an answer here, not a message on stderr.
    TIFFSetErrorHandler(nullptr);
    return TIFFOpen(QFile::encodeName(path).constData(), "r");
}

} // namespace

std::vector<TiffPage> tiffPages(const QString& path)
{
    std::vector<TiffPage> pages;
    TIFF* t = openTiff(path);
    if (!t)
        return pages;
    // TIFFOpen has already loaded the first directory, so the body must run before
    // TIFFReadDirectory moves on.
    do {
        TiffPage f;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &f.w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &f.h);
        // The Defaulted calls fill in the TIFF default for an absent tag (1 bit, 1 sample, no
        // compression); the plain ones leave the struct's zero.
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &f.bps);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &f.spp);
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &f.photo);
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &f.compression);
        TIFFGetField(t, TIFFTAG_SUBFILETYPE, &f.subfile);
        TIFFGetField(t, TIFFTAG_XRESOLUTION, &f.xres);
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &f.yres);
        char* sw = nullptr;
        // The string belongs to libtiff, so it is copied before the next directory is read.
        if (TIFFGetField(t, TIFFTAG_SOFTWARE, &sw) && sw)
            f.software = sw;
        toff_t exif = 0;
        f.exifIfd = TIFFGetField(t, TIFFTAG_EXIFIFD, &exif) != 0;
        pages.push_back(f);
    } while (TIFFReadDirectory(t));
    // TIFFReadDirectory returns 0 for a damaged directory as well as at the end, so a walk that
    // stopped early shows up as a differing count.
    EXPECT_EQ(TIFFNumberOfDirectories(t), pages.size());
    TIFFClose(t);
    return pages;
}

QByteArray tiffIccProfile(const QString& path, int page)
{
    TIFF* t = openTiff(path);
    if (!t)
        return {};
    QByteArray icc;
    uint32_t size = 0;
    void* data = nullptr;
    // Page 1 is directory 0. The profile is libtiff's memory, so it is copied before the handle
    // closes.
    if (TIFFSetDirectory(t, tdir_t(page - 1)) && TIFFGetField(t, TIFFTAG_ICCPROFILE, &size, &data) && data)
        icc = QByteArray(static_cast<const char*>(data), qsizetype(size));
    TIFFClose(t);
    return icc;
}

QByteArray exiftool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("exiftool"), args);
    const bool done = p.waitForFinished(60000);
    // A failure is recorded but does not stop the test: the caller still gets whatever was
    // printed. waitForFinished is also false when the program could not start.
    EXPECT_TRUE(done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << "exiftool " << args.join(QLatin1Char(' ')).toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

QJsonObject makerNotes(const QString& path)
{
    const QJsonDocument doc = QJsonDocument::fromJson(
        exiftool({QStringLiteral("-j"), QStringLiteral("-G1"), QStringLiteral("-MakerNotes:all"), path}));
    // The JSON is an array with one object per file; if it did not parse, this yields an empty
    // object.
    QJsonObject notes = doc.array().at(0).toObject();
    notes.remove(QStringLiteral("SourceFile"));
    // Matches only at the end of a key: PreviewImageStart is removed, a key ending in StartTime
    // stays.
    static const QRegularExpression where(QStringLiteral("(Start|Offsets?|ByteCounts?)$"));
    for (const QString& key : notes.keys())
        if (where.match(key).hasMatch())
            notes.remove(key);
    return notes;
}

QString makerNoteLines(const QString& path)
{
    // Tied to the tag-name column before the colon, so a value containing such a word does not
    // drop its line.
    static const QRegularExpression where(QStringLiteral("^\\[\\w+\\]\\s+\\w*(Start|Offsets?|ByteCounts?)\\s+:"));
    QStringList kept;
    const QString all = QString::fromUtf8(exiftool(
        {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), QStringLiteral("-MakerNotes:all"), path}));
    for (const QString& line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!where.match(line).hasMatch())
            kept << line;
    return kept.join(QLatin1Char('\n'));
}

QString exiftoolWarnings(const QString& path)
{
    // -s3 prints bare values without tag names, so a file without warnings gives an empty string.
    return QString::fromUtf8(exiftool({QStringLiteral("-a"), QStringLiteral("-s3"), QStringLiteral("-Warning"), path}));
}

int tiffPageCount(const QString& path)
{
    TIFF* t = openTiff(path);
    if (!t)
        return -1;
    const int n = TIFFNumberOfDirectories(t);
    TIFFClose(t);
    return n;
}

QSize tiffSize(const QString& path)
{
    TIFF* t = openTiff(path);
    if (!t)
        return {};
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFClose(t);
    return QSize(int(w), int(h));
}

QImage tiffImage(const QString& path, int page)
{
    TIFF* t = openTiff(path);
    // The file may open and still lack this page, so the handle needs closing on that path too.
    if (!t || !TIFFSetDirectory(t, tdir_t(page))) {
        if (t)
            TIFFClose(t);
        return {};
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(size_t(w) * h);
    // Top-left orientation makes raster row 0 the top row, as QImage expects. The final 0 lets
    // libtiff carry on past decoding errors.
    const bool ok = TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(t);
    if (!ok)
        return {};
    QImage image(int(w), int(h), QImage::Format_RGB32);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = raster[size_t(y) * w + x];
            // libtiff packs red in the lowest byte while QRgb has blue there, so the channels are
            // unpacked one by one; alpha is dropped.
            image.setPixel(int(x), int(y), qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p))));
        }
    return image;
}

QRgb tiffPixel(const QString& path, int page, int x, int y)
{
    // Decodes the whole page for one pixel; to check many, call tiffImage once. x and y must lie
    // inside the page.
    const QImage image = tiffImage(path, page);
    if (image.isNull()) {
        ADD_FAILURE() << "cannot read page " << page;
        return 0;
    }
    return image.pixel(x, y);
}

int pdfPageCount(const QString& path)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

QString qpdfCheck(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("qpdf --check did not finish");
    // qpdf exits with 3 for warnings alone, so those are reported as well as errors.
    if (p.exitCode() == 0)
        return {};
    // The tool's text is inserted last, so a percent sign and digit within it cannot be taken for
    // a place marker.
    return QStringLiteral("qpdf --check exited with %1: %2")
        .arg(p.exitCode())
        .arg(QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()));
}

namespace {

// What a poppler tool prints; empty when it fails.
QByteArray popplerOutput(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

} // namespace

QStringList pdfImageEncodings(const QString& path)
{
    QStringList out;
    // Columns are padded with spaces, which simplified() collapses so that index 8 is the ninth
    // field; value() gives an empty string for a shorter line.
    const QStringList lines =
        QString::fromUtf8(popplerOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two header lines, then one image a line: its encoding is the ninth field.
    for (qsizetype i = 2; i < lines.size(); ++i)
        out << lines[i].simplified().split(QLatin1Char(' ')).value(8);
    return out;
}

std::vector<QImage> pdfImagesDecoded(const QString& path)
{
    std::vector<QImage> out;
    QTemporaryDir dir;
    if (!dir.isValid())
        return out;
    popplerOutput(QStringLiteral("pdfimages"), {QStringLiteral("-png"), path, dir.filePath(QStringLiteral("img"))});
    // pdfimages pads its numbers to three digits, so name order is image order up to img-999.
    QStringList files = QDir(dir.path()).entryList({QStringLiteral("img-*.png")}, QDir::Files, QDir::Name);
    // The pixels are loaded into memory here, as the folder is deleted on return.
    for (const QString& f : files)
        out.push_back(QImage(dir.filePath(f)).convertToFormat(QImage::Format_RGB32));
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray jpegScanData(const QString& path)
{
    const QByteArray b = fileBytes(path);
    // The marker itself is kept, so two files compare equal when their scans match even if earlier
    // segments differ.
    const qsizetype sos = b.indexOf(QByteArray("\xFF\xDA", 2));
    return sos < 0 ? QByteArray() : b.mid(sos);
}

long errorNumberOf(const std::function<void()>& f)
{
    try {
        // Only RuntimeError is turned into a number; other exceptions pass on to the caller.
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

} // namespace readers
