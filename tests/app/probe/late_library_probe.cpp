// One use of the engine's late libraries, run by the program's tests in a
// process of its own, where one of them may be hidden. Prints "ok", or the
// number and text of the program's error; a library that takes the process
// down shows as a signal instead.
//
//   late_library_probe preview|metadata FILE
//   late_library_probe tiff16|pdf FILE OUT
//   late_library_probe scan
#include "engine/ImageCore.h"
#include "engine/RuntimeError.h"
#include "platform/ImageBox.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {

void run(int argc, char** argv)
{
    const char* use = argv[1];
    if (std::strcmp(use, "scan") == 0) {
        ImageBox box;
        if (!box.TwainReady())
            RAISE_ERROR(kErrFileAccess, box.TwainLastError());
        return;
    }
    if (argc < 3)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("no file"));
    ImageCore core;
    core.OpenImageFile(QString::fromLocal8Bit(argv[2]));
    if (std::strcmp(use, "metadata") == 0) {
        std::printf("%d tags, %s\n", core.ExifTagCount(), qPrintable(core.ExifValueOf(QStringLiteral("Model"))));
    } else if (std::strcmp(use, "tiff16") == 0 && argc > 3) {
        core.setColourFormat(3);
        core.SaveImageFile(QString::fromLocal8Bit(argv[3]));
    } else if (std::strcmp(use, "pdf") == 0 && argc > 3) {
        core.AppendPdfPage(0);
        core.WritePendingPdf(QString::fromLocal8Bit(argv[3]));
    } else if (std::strcmp(use, "preview") != 0) {
        RAISE_ERROR(kErrBadArgument, QStringLiteral("unknown use"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    try {
        run(argc, argv);
    } catch (const RuntimeError& e) {
        std::printf("error %ld: %s\n", e.number(), qPrintable(e.description()));
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
