// zeraduvir-bench: timing runs of the program's hot paths. Prints numbers, judges nothing.
#include "BenchRegistry.h"

#include <QApplication>
#include <cstdio>

// The map is built on the first call. Registrars in other source files run before main in no fixed
// order, so a plain global map might not exist yet.
std::map<std::string, BenchEntry>& benchCommands()
{
    static std::map<std::string, BenchEntry> commands;
    return commands;
}

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || !benchCommands().count(argv[1])) {
        std::fprintf(stderr, "usage:\n");
        for (const auto& [name, entry] : benchCommands())
            std::fprintf(stderr, "  zeraduvir-bench %s\n", entry.usage.c_str());
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    return benchCommands()[argv[1]].run(args);
}
