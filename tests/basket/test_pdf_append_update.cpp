// Pages appended to an existing PDF, at its end or in front, through the
// basket's appender: a sound file keeps its old bytes as they were and takes
// the new pages after them; a file that cannot take them so is written anew.
// Results are read with qpdf (library, --check, --json) and poppler.
#include "../platform/test_image_fixtures.h"
#include "FakeUi.h"
#include "Readers.h"
#include "basket/MultiPageWriter.h"
#include "basket_fixtures.h"
#include "engine/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace fixtures;

namespace {

// Runs a tool; its standard output, empty when it fails.
QByteArray tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

QImage solid(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

struct PageImage {
    long long width = 0;
    std::string raw; // the image stream's data as stored
};

// The image of each page in page order, as qpdf reads it.
std::vector<PageImage> pageImages(const QString& path)
{
    std::vector<PageImage> out;
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        PageImage p;
        for (auto& [name, image] : page.getImages()) {
            p.width = image.getDict().getKey("/Width").getIntValue();
            std::shared_ptr<Buffer> data = image.getRawStreamData();
            p.raw.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        out.push_back(p);
    }
    return out;
}

std::vector<long long> widthsOf(const std::vector<PageImage>& pages)
{
    std::vector<long long> w;
    for (const PageImage& p : pages)
        w.push_back(p.width);
    return w;
}

// The page labels as `qpdf --json` tells them, one entry per range.
QJsonArray pageLabels(const QString& path)
{
    const QByteArray json =
        tool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=pagelabels"), path});
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("pagelabels")).toArray();
}

// The number of pages poppler's pdfinfo tells: it goes by the linearization
// dictionary's page count while it takes the file for linearized.
int popplerPageCount(const QString& path)
{
    const QString info = QString::fromUtf8(tool(QStringLiteral("pdfinfo"), {path}));
    const qsizetype at = info.indexOf(QStringLiteral("\nPages:"));
    return at < 0 ? -1 : info.mid(at + 7).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
}

// Page (1-based) as poppler draws it at 72 dpi.
QImage rendered(const QString& path, int page)
{
    const QString stem = path + QStringLiteral(".page");
    tool(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                      QString::number(page), QStringLiteral("-r"), QStringLiteral("72"),
                                      QStringLiteral("-png"), QStringLiteral("-singlefile"), path, stem});
    QImage img(stem + QStringLiteral(".png"));
    QFile::remove(stem + QStringLiteral(".png"));
    return img;
}

class PdfAppendUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = AppPath() + QStringLiteral("/append-update");
        QDir(dir_).removeRecursively();
        QDir().mkpath(dir_);
        // The basket: a photo that goes in as it is, and a red picture coded anew.
        photo_ = path(QStringLiteral("photo.jpg"));
        saveQt(markedImage(40, 24), photo_, "jpeg", 90);
        saveQt(solid(31, 20, qRgb(255, 0, 0)), path(QStringLiteral("red.png")), "png");
        for (const QString& f : {photo_, path(QStringLiteral("red.png"))}) {
            BasketItem row;
            row.PageFile = f;
            rows_.push_back(row);
        }
    }
    QString path(const QString& name) const { return dir_ + QLatin1Char('/') + name; }

    // One of the documents pages are appended to; the widths of its page images.
    std::vector<long long> makeTarget(const std::string& kind, const QString& file)
    {
        const QString own = path(QStringLiteral("own.pdf"));
        if (kind == "img2pdf" || kind == "img2pdf, linearized") {
            const QString a = path(QStringLiteral("a.png")), b = path(QStringLiteral("b.png"));
            saveQt(solid(17, 9, qRgb(0, 0, 200)), a, "png");
            saveQt(solid(19, 9, qRgb(0, 200, 0)), b, "png");
            // Its own writer makes a plain file; through pikepdf it is linearized.
            const QStringList engine =
                kind == "img2pdf" ? QStringList{QStringLiteral("--engine"), QStringLiteral("internal")} : QStringList{};
            tool(QStringLiteral("img2pdf"), engine + QStringList{a, b, QStringLiteral("-o"), file});
            return {17, 19};
        }
        writeDocument(kind == "own" ? file : own, {11, 12, 13});
        if (kind == "linearized") {
            tool(QStringLiteral("qpdf"), {QStringLiteral("--linearize"), own, file});
        } else if (kind == "xref stream") {
            tool(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=generate"), own, file});
            // The fixture must show the kind it stands for.
            EXPECT_TRUE(readBytes(file).contains("/XRef")) << kind;
        } else if (kind == "labelled" || kind == "labelled, xref stream, linearized") {
            const bool linearized = kind != "labelled";
            const QString labelled = linearized ? path(QStringLiteral("labelled.pdf")) : file;
            QPDF pdf;
            pdf.processFile(QFile::encodeName(own).constData());
            pdf.getRoot().replaceKey(
                "/PageLabels", QPDFObjectHandle::parse("<< /Nums [0 << /S /r >> 2 << /S /D /P (A-) /St 7 >>] >>"));
            const QByteArray name = QFile::encodeName(labelled);
            QPDFWriter writer(pdf, name.constData());
            writer.write();
            if (linearized) {
                // The catalog, which labels make new when pages go in front, lies in the first-page section.
                tool(QStringLiteral("qpdf"),
                     {QStringLiteral("--linearize"), QStringLiteral("--object-streams=generate"), labelled, file});
                EXPECT_TRUE(readBytes(file).contains("/XRef")) << kind;
            }
        } else if (kind == "damaged cross-reference") {
            // The catalog and page tree root are not where the table says:
            // qpdf mends the file as it reads it.
            QByteArray bytes = readBytes(own);
            const qsizetype table = bytes.indexOf("0000000000 65535 f \n", bytes.lastIndexOf("\nxref\n"));
            EXPECT_GT(table, 0);
            bytes.replace(table + 20, 10, "0000000003");
            bytes.replace(table + 40, 10, "0000000005");
            writeBytes(file, bytes);
        }
        return {11, 12, 13};
    }

    // The fixture must be linearized as qpdf sees it, or the case tests nothing.
    static void expectLinearized(const std::string& kind, const QString& file)
    {
        if (kind.find("linearized") != std::string::npos)
            EXPECT_TRUE(tool(QStringLiteral("qpdf"), {QStringLiteral("--check-linearization"), file})
                            .contains("no linearization errors"))
                << kind;
    }

    // Appends the basket: appendMode 0 in front, 1 at the end.
    bool append(const QString& file, quint8 appendMode)
    {
        return fncAppendToMultiPageFile(rows_, {}, nullptr, file, 0, appendMode, 0, -1, 0);
    }

    QString dir_;
    QString photo_;
    std::vector<BasketItem> rows_;
};

// img2pdf's default writer linearizes (through pikepdf), as many PDFs met on the web are.
const char* const kSoundKinds[] = {"own",
                                   "xref stream",
                                   "labelled",
                                   "img2pdf",
                                   "linearized",
                                   "labelled, xref stream, linearized",
                                   "img2pdf, linearized"};

TEST_F(PdfAppendUpdate, NewPagesFollowTheOldBytesAtEitherEnd)
{
    for (const char* kind : kSoundKinds) {
        for (const bool inFront : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (inFront ? ", in front" : ", at the end"));
            const QString file = path(QStringLiteral("target.pdf"));
            QFile::remove(file);
            const std::vector<long long> old = makeTarget(kind, file);
            const QByteArray before = readBytes(file);
            const QJsonArray labelsBefore = pageLabels(file);
            ASSERT_FALSE(before.isEmpty());
            expectLinearized(kind, file);

            ASSERT_TRUE(append(file, inFront ? 0 : 1));
            EXPECT_EQ(readers::qpdfCheck(file), QString());
            const QByteArray after = readBytes(file);
            EXPECT_GT(after.size(), before.size());
            EXPECT_TRUE(after.startsWith(before));

            std::vector<long long> want = {40, 31};
            want.insert(inFront ? want.end() : want.begin(), old.begin(), old.end());
            const std::vector<PageImage> pages = pageImages(file);
            EXPECT_EQ(widthsOf(pages), want);
            EXPECT_EQ(popplerPageCount(file), int(want.size()));
            // The photo's bytes are the page's image data, untouched.
            const int photoPage = inFront ? 0 : int(old.size());
            ASSERT_LT(size_t(photoPage + 1), pages.size());
            EXPECT_TRUE(pages[size_t(photoPage)].raw == readBytes(photo_).toStdString());
            const QImage red = rendered(file, photoPage + 2);
            ASSERT_FALSE(red.isNull());
            EXPECT_EQ(red.pixel(red.width() / 2, red.height() / 2), qRgb(255, 0, 0));
            const QImage oldFirst = rendered(file, inFront ? 3 : 1);
            ASSERT_FALSE(oldFirst.isNull());
            EXPECT_NE(oldFirst.pixel(oldFirst.width() / 2, oldFirst.height() / 2), qRgb(255, 0, 0));

            // At the end the labels stay; in front they are those qpdf gives
            // when it puts the same pages in front of the document.
            if (inFront) {
                const QString alone = path(QStringLiteral("alone.pdf")), merged = path(QStringLiteral("merged.pdf"));
                const QString original = path(QStringLiteral("original.pdf"));
                writeBytes(original, before);
                ASSERT_TRUE(fncWriteMultiPageFile(kMultiPagePdf, rows_, {}, alone, nullptr, 0, -1, 0));
                tool(QStringLiteral("qpdf"), {QStringLiteral("--empty"), QStringLiteral("--pages"), alone, original,
                                              QStringLiteral("--"), merged});
                EXPECT_EQ(pageLabels(file), pageLabels(merged));
                if (std::string(kind).find("labelled") == 0)
                    EXPECT_TRUE(QJsonDocument(pageLabels(file)).toJson().contains("u:A-"));
                for (const QString& f : {alone, merged, original})
                    QFile::remove(f);
            } else {
                EXPECT_EQ(pageLabels(file), labelsBefore);
            }
            EXPECT_TRUE(fakeUi().messages.empty());
        }
    }
}

// A file qpdf had to mend is written anew as a whole: the result is sound,
// the pages in order.
TEST_F(PdfAppendUpdate, FilesThatCannotTakeAnUpdateAreWrittenAnew)
{
    for (const char* kind : {"damaged cross-reference"}) {
        for (const bool inFront : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (inFront ? ", in front" : ", at the end"));
            const QString file = path(QStringLiteral("target.pdf"));
            QFile::remove(file);
            const std::vector<long long> old = makeTarget(kind, file);
            const QByteArray before = readBytes(file);
            ASSERT_TRUE(append(file, inFront ? 0 : 1));
            EXPECT_EQ(readers::qpdfCheck(file), QString());
            EXPECT_FALSE(readBytes(file).startsWith(before));
            std::vector<long long> want = {40, 31};
            want.insert(inFront ? want.end() : want.begin(), old.begin(), old.end());
            EXPECT_EQ(widthsOf(pageImages(file)), want);
        }
    }
}

TEST_F(PdfAppendUpdate, AnUnreadableFileIsToldAndKept)
{
    const QString file = path(QStringLiteral("broken.pdf"));
    const QByteArray bytes("%PDF-1.4\n1 0 obj << /Type /Catalog");
    writeBytes(file, bytes);
    for (const quint8 appendMode : {0, 1}) {
        fakeUi().clear();
        EXPECT_FALSE(append(file, appendMode));
        EXPECT_EQ(readBytes(file), bytes);
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        EXPECT_TRUE(
            fakeUi().messages[0].prompt.startsWith(QStringLiteral("Error while appending to the selected file!")))
            << fakeUi().messages[0].prompt.toStdString();
    }
    EXPECT_EQ(QDir(dir_).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("broken.pdf")});
}

} // namespace
