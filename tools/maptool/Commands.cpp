// Choosing the subcommand, and the overview that --help prints.
#include "tools/maptool/Commands.h"
#include "tools/maptool/DiffMergeCommands.h"

#include <cstdio>

namespace {

// Matches the first word of the command line, letter for letter, against the subcommand names and
// passes the words behind it to the function that runs it; what that function returns becomes the
// result. A first word that matches nothing ends in ExitUnusable with a message on stderr. The
// usage text below answers a request for help and also an empty command line.
const char* const Overview =
    "usage: maptool COMMAND ...\n"
    "  check MAPDIR [--sheet FILE] [--json] [--strict]        list the problems of a map's files\n"
    "  render MAPDIR OUT.png|OUT.bmp [--sheet FILE] [--layers B1,B2,F1,F2] [--no-collision]\n"
    "         [--background RRGGBB|none]                       draw the whole map to an image\n"
    "  export-tmx MAPDIR OUT.tmx [--sheet FILE] [--data csv|base64]   write the map as a Tiled map\n"
    "  import-tmx IN.tmx MAPDIR                                 write a Tiled map as the editor's files\n"
    "  diff OLD NEW [--json] [--png OUT.png] [--sheet FILE]   list what changed between two maps or map files\n"
    "  merge BASE OURS THEIRS OUT                               merge two versions of a TileMap.mpt or ColMap.mpc\n"
    "  git-merge BASE OURS THEIRS PATH                          git's merge driver (%O %A %B %P)\n"
    "  git-setup [REPO]                                         set git up to diff and merge maps with maptool\n"
    "maptool COMMAND --help tells more.\n";

} // namespace

int runMaptool(const std::vector<std::string>& words)
{
    // The comma operator prints first and then yields the status. This test must precede
    // words.begin() + 1 and words[0], which need at least one word.
    if (words.empty()) return std::fputs(Overview, stderr), ExitUnusable;
    std::vector<std::string> rest(words.begin() + 1, words.end());
    const std::string& command = words[0];
    if (command == "check") return runCheck(rest);
    if (command == "render") return runRender(rest);
    if (command == "export-tmx") return runExportTmx(rest);
    if (command == "import-tmx") return runImportTmx(rest);
    if (command == "diff") return runDiff(rest);
    if (command == "merge") return runMerge(rest);
    if (command == "git-merge") return runGitMerge(rest);
    if (command == "git-setup") return runGitSetup(rest);
    // Help that was asked for goes to stdout with ExitDone; the same text for an empty command
    // line goes to stderr with ExitUnusable.
    if (command == "--help" || command == "-h" || command == "help") return std::fputs(Overview, stdout), ExitDone;
    std::fprintf(stderr, "maptool: unknown command %s (maptool --help lists them)\n", command.c_str());
    return ExitUnusable;
}
