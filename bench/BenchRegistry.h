#pragma once
// Subcommands of zeraduvir-bench: each bench file registers its own.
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
