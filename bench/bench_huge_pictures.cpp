// zeraduvir-bench hugelist [FOLDER]: the thumbnail rows of a folder of small
// files that declare huge pictures, read the way the folder list reads them,
// then the preview of each, every one in a process of its own (hugepreview
// FILE) so that each peak is its own. Without a folder it makes one: a
// 16000 x 16000 PNG, WBMP, GIF, run-length BMP, PSD, JPEG and progressive
// JPEG, a 16384 x 16384 deflate TIFF, all of one colour, and a 185-byte JPEG
// declaring a 31090 x 25971 progressive picture. Run it under
// `/usr/bin/time -v` for the listing's peak memory; the goal is 300 MB and
// about a second a picture, for the listing and for each preview.
#include "../tests/common/HugePictures.h"
#include "BenchRegistry.h"
#include "foundation/PictureLoaders.h"
#include "mainwindow/FolderListing.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

bool runVips(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("vips"), args) == 0;
}

// A WBMP of width x height, all black: its header, then rows of zero bits.
bool writeWbmp(const QString& path, int width, int height)
{
    auto multiByte = [](quint32 v) {
        QByteArray b(1, char(v & 0x7F));
        while (v >>= 7)
            b.prepend(char(0x80 | (v & 0x7F)));
        return b;
    };
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QByteArray(2, '\0') + multiByte(quint32(width)) + multiByte(quint32(height)));
    const QByteArray row((width + 7) / 8, '\0');
    for (int y = 0; y < height; ++y)
        if (f.write(row) != row.size())
            return false;
    return f.flush();
}

bool makeHugePictures(const QString& folder)
{
    return runVips({"black", folder + "/huge.png", "16000", "16000"}) &&
           runVips({"black", folder + "/huge.tif[compression=deflate]", "16384", "16384"}) &&
           runVips({"black", folder + "/huge.jpg", "16000", "16000", "--bands", "3"}) &&
           runVips({"black", folder + "/progressive.jpg[interlace]", "16000", "16000", "--bands", "3"}) &&
           writeWbmp(folder + "/huge.wbmp", 16000, 16000) && hugepictures::writeGif(folder + "/huge.gif", 16000, 16000) &&
           hugepictures::writeRleBmp(folder + "/rle.bmp", 16000, 16000) && hugepictures::writePsd(folder + "/huge.psd", 16000, 16000) &&
           hugepictures::writeTinyProgressiveJpeg(folder + "/tiny-progressive.jpg");
}

qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

int runHugeList(const std::vector<std::string>& args)
{
    if (args.size() > 1) {
        std::fprintf(stderr, "usage: zeraduvir-bench hugelist [FOLDER]\n");
        return 2;
    }
    QTemporaryDir made;
    QString folder;
    if (args.empty()) {
        folder = made.path();
        if (!makeHugePictures(folder)) {
            std::fprintf(stderr, "cannot make the pictures (is vips installed?)\n");
            return 1;
        }
        std::printf("made the pictures, peak so far %lld KB\n", static_cast<long long>(peakResidentKb()));
    } else {
        folder = QDir(QString::fromLocal8Bit(args[0].c_str())).absolutePath();
    }
    ConsoleUi console;
    setUiService(&console);
    fncStartGDIPlus();
    const QStringList paths = fncFolderFilePaths(folder);
    QElapsedTimer timer;
    timer.start();
    FolderRowProducer producer(paths, FolderListOptions{});
    for (int i = 0; i < producer.count(); ++i) {
        const std::optional<FolderRow> row = producer.take(i, [] { return true; });
        if (!row)
            continue;
        std::printf("%-12s %s, thumbnail %dx%d%s%s\n", qPrintable(row->displayName), qPrintable(row->resolution),
                    row->thumbnail.width(), row->thumbnail.height(), row->errorText.isEmpty() ? "" : ", error: ",
                    qPrintable(row->errorText));
    }
    const qint64 ms = timer.elapsed();
    setUiService(nullptr);
    std::printf("%lld files in %lld ms, peak resident %lld KB\n", static_cast<long long>(paths.size()),
                static_cast<long long>(ms), static_cast<long long>(peakResidentKb()));
    std::fflush(stdout);
    // Each preview in a process of its own: the peak is the process's.
    for (const QString& path : paths)
        QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("hugepreview"), path});
    return 0;
}

// The preview of one file, as a click on its row in the folder list shows it.
int runHugePreview(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zeraduvir-bench hugepreview FILE\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(args[0].c_str())).absoluteFilePath();
    ConsoleUi console;
    setUiService(&console);
    fncStartGDIPlus();
    frmMain w;
    const qint64 before = peakResidentKb();
    QElapsedTimer timer;
    timer.start();
    w.previewPane()->fncReadFile(path, w.previewPane()->ibMain);
    const qint64 ms = timer.elapsed();
    const QImage shown = w.previewPane()->ibMain->PictureObject();
    std::printf("preview %-22s %5dx%-5d in %6lld ms, peak resident %lld KB (%lld KB before)\n",
                qPrintable(QFileInfo(path).fileName()), shown.width(), shown.height(), static_cast<long long>(ms),
                static_cast<long long>(peakResidentKb()), static_cast<long long>(before));
    setUiService(nullptr);
    return 0;
}

BenchRegistrar registerHugeList("hugelist", "hugelist [FOLDER]", runHugeList);
BenchRegistrar registerHugePreview("hugepreview", "hugepreview FILE", runHugePreview);

} // namespace
