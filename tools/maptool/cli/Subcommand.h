// What one subcommand declares about its command line, and the one runner that reads it.
#pragma once
#include <string>
#include <vector>

#include "tools/maptool/cli/CommandLine.h"

// Invariant: name is the word after "maptool"; usage is the --help text, ending with a newline; options are the
// subcommand's own (every subcommand also takes -h, --help and --version); positionals names each positional
// argument in order, and run is called only with that many or with up to optional of the last ones left out.
struct Subcommand {
    const char* name;
    std::string usage;
    std::vector<OptionRule> options;
    std::vector<const char*> positionals;
    int (*run)(const CommandLine& line);
    std::size_t optional = 0;
};

// Parses words (those after the subcommand's name) by its rules, prints the usage and the common options for -h or
// --help and "maptool VERSION" for --version, checks the count of positional arguments and calls subcommand.run.
// A refused command line is one line on stderr and ExitUnusable.
int runSubcommand(const Subcommand& subcommand, const std::vector<std::string>& words);
