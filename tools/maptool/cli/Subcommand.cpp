// The preamble every subcommand shares: parse, --help, --version, the count of positional arguments.
#include "tools/maptool/cli/Subcommand.h"

#include <cstdio>

#include "tools/maptool/cli/CommandSupport.h"

namespace {

// What --help adds to every subcommand's usage, since the runner gives these to all of them.
const char* const CommonOptionsHelp =
    "Every command also takes -h or --help (this text) and --version. A value option is --NAME VALUE or\n"
    "--NAME=VALUE, and a long option may be shortened to any unambiguous start; -- ends the options.\n";

// "one MAPDIR", "MAPDIR and OUT.tmx", "A, B and C".
std::string positionalList(const std::vector<const char*>& names)
{
    if (names.empty()) return "no arguments";
    if (names.size() == 1) return std::string("one ") + names[0];
    std::string list = names[0];
    for (std::size_t i = 1; i < names.size(); ++i)
        list += (i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
    return list;
}

} // namespace

int runSubcommand(const Subcommand& subcommand, const std::vector<std::string>& words)
{
    std::vector<OptionRule> options = subcommand.options;
    options.push_back({"--help", false, 'h'});
    options.push_back({"--version", false});
    CommandLine line;
    std::string reason;
    if (!parseCommandLine(line, words, options, reason)) return failCommand(subcommand.name, reason);
    if (hasFlag(line, "--help")) return std::printf("%s%s", subcommand.usage.c_str(), CommonOptionsHelp), ExitDone;
    if (hasFlag(line, "--version")) return std::printf("maptool %s\n", MAPTOOL_VERSION), ExitDone;
    std::size_t given = line.positional.size(), most = subcommand.positionals.size();
    if (given > most || given + subcommand.optional < most)
        return failCommand(subcommand.name, std::string("expects ") + (subcommand.optional ? "at most " : "") +
                                          positionalList(subcommand.positionals) + " (see maptool " + subcommand.name + " --help)");
    return subcommand.run(line);
}
