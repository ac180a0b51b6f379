#pragma once
// Subcommands of zeraduvir-bench: each bench file registers its own.
#include "platform/UiService.h"

#include <QString>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using BenchCommand = std::function<int(const std::vector<std::string>& args)>;

struct BenchEntry {
    std::string usage;
    BenchCommand run;
};

std::map<std::string, BenchEntry>& benchCommands();

struct BenchRegistrar {
    BenchRegistrar(const std::string& name, const std::string& usage, BenchCommand run)
    {
        benchCommands()[name] = {usage, std::move(run)};
    }
};

// Messages and error reports go to stderr instead of waiting for a person.
class ConsoleUi : public UiService {
public:
    int messageBox(QWidget*, const QString& prompt, int, const QString&) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(prompt));
        return vbOK;
    }
    int execDialog(QDialog*) override
    {
        std::fprintf(stderr, "(a dialog was refused)\n");
        return 0;
    }
    bool openUrl(const QUrl&) override { return false; }
};
