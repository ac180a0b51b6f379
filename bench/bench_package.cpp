// zeraduvir-bench package KIND OUT FILES...: a player package of KIND (saver,
// slide, simple, watery, fallingtext, clock) made from image files through the
// package writer with the default options; prints the time last.
#include "BenchRegistry.h"
#include "basket/BasketItem.h"
#include "foundation/SettingsRecord.h"
#include "packages/PlayerPackages.h"
#include "engine/ImageCore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

namespace {

int runPackage(const std::vector<std::string>& args)
{
    // The order is part of the logic: a name's index chooses the writer below and the number
    // passed to it.
    static const QStringList kinds = {QStringLiteral("saver"),  QStringLiteral("slide"),       QStringLiteral("simple"),
                                      QStringLiteral("watery"), QStringLiteral("fallingtext"), QStringLiteral("clock")};
    // Fewer than three arguments give -1, as an unknown name does, so past this check args[2]
    // exists.
    const int kind = args.size() >= 3 ? int(kinds.indexOf(QString::fromStdString(args[0]))) : -1;
    if (kind < 0) {
        std::fprintf(stderr,
                     "usage: zeraduvir-bench package saver|slide|simple|watery|fallingtext|clock OUT FILES...\n");
        return 2;
    }
    ConsoleUi console;
    setUiService(&console);
    PackageWorkspace workspace;
    // Pages start at the third argument, after KIND and OUT.
    for (size_t i = 2; i < args.size(); ++i) {
        const QString path = QFileInfo(QString::fromStdString(args[i])).absoluteFilePath();
        BasketItem item;
        item.FileName = QFileInfo(path).fileName();
        item.PageFile = item.SourcePath = path;
        workspace.pages.push_back(item);
    }
    // Built-in defaults, not stored settings, keep runs comparable.
    const SettingsRecordType defaults = DefaultSettings();
    const QString out = QString::fromStdString(args[1]);

    QElapsedTimer timer;
    timer.start();
    int pictures = 0;
    try {
        // Indexes 0 and 1 go to the saver writer unchanged; 2 to 5 go to the effect writer less 2,
        // so "watery", index 3, is passed as 1.
        if (kind <= 1) {
            // Colour and interval are not arguments of the writer, so they are set in SaverOptions
            // before the call.
            SaverOptions.BackColor = defaults.ScreenSaverOptions.BackColor;
            SaverOptions.Interval = defaults.ScreenSaverOptions.Interval;
            pictures = fncWriteSaverPackage(quint8(kind), out, workspace, defaults.ScreenSaverOptions.Quality,
                                            defaults.ScreenSaverOptions.ProcessEditingList, nullptr)
                           .pictures;
        } else {
            const GreetingOptionsType& g = defaults.GreetingOptions;
            // Filled by position: the values must stay in the member order of EffectsOptionsType.
            EffectsOptions =
                EffectsOptionsType{g.RollingText,       g.RollingTextColor, g.ClockType,   g.ShowDate,   g.DateColor,
                                   g.DigitalClockColor, g.HourColor,        g.MinuteColor, g.SecondColor};
            // Only the first file is named here, though the workspace holds them all, and the
            // count reported is a fixed 1.
            fncWriteEffectPackage(qint16(kind - 2), out, QString::fromStdString(args[2]), workspace);
            pictures = 1;
        }
    } catch (const std::exception& e) {
        // The service points at the local console, so it is cleared on this way out as well as on
        // the normal one.
        setUiService(nullptr);
        std::fprintf(stderr, "package not written: %s\n", e.what());
        return 1;
    }
    // Read before any printing, so the time covers setting the options and writing the package,
    // not collecting the pages.
    const qint64 ms = timer.elapsed();
    setUiService(nullptr);
    std::printf("%s: %d pictures, %lld bytes\n", qPrintable(out), pictures,
                static_cast<long long>(QFileInfo(out).size()));
    std::printf("time: %lld ms\n", static_cast<long long>(ms));
    return 0;
}

BenchRegistrar registerPackage("package", "package KIND OUT FILES...", runPackage);

} // namespace
