// Choosing the subcommand from the table, and the overview that --help prints.
#include "tools/maptool/cli/Commands.h"

#include <cstdio>

#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"

int runMaptool(const std::vector<std::string>& words)
{
    // The comma expression prints first and then yields the status. This test must stay ahead of
    // the lines below, since words.begin() + 1 and words[0] both need at least one word.
    if (words.empty()) return std::fputs(MaptoolOverview, stderr), ExitUnusable;
    std::vector<std::string> rest(words.begin() + 1, words.end());
    const std::string& command = words[0];
    if (const Subcommand* subcommand = findSubcommand(command)) return runSubcommand(*subcommand, rest);
    // Help that was asked for goes to stdout with status 0, while a missing command prints the
    // same text on stderr with 2.
    if (command == "--help" || command == "-h" || command == "help") return std::fputs(MaptoolOverview, stdout), ExitDone;
    if (command == "--version") return std::printf("maptool %s\n", MAPTOOL_VERSION), ExitDone;
    std::fprintf(stderr, "maptool: unknown command %s (maptool --help lists them)\n", command.c_str());
    return ExitUnusable;
}
