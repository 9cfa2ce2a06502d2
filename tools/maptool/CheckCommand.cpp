// maptool check: prints every problem of a map directory's files, as lines or as JSON.
#include <cstdio>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/CommandSupport.h"
#include "tools/maptool/Commands.h"
#include "tools/maptool/MapCheck.h"

namespace {

// The file names and the default sheet path come from the same constants and function the command
// uses, so the help follows them when they change.
std::string checkUsage()
{
    // Wrapping the first literal in std::string makes every + after it a string concatenation;
    // literals and plain character pointers cannot be added to each other.
    return std::string("usage: maptool check MAPDIR [--sheet FILE] [--json] [--strict]\n"
                       "Checks MAPDIR's ") +
           MapConfigFileName + ", " + TileMapFileName + " and " + CollisionFileName +
           " with the editor's own loaders and prints one line\n"
           "per problem: \"FILE: RECORD: message\", warnings as \"FILE: RECORD: warning: message\".\n"
           "  --sheet FILE  the tile sheet that cells must name tiles of (default: the editor's sheet beside the\n"
           "                map, " +
           editorSheetPathFor("MAPDIR/") +
           ", when it exists; else only tile set 0 is known)\n"
           "  --json        print the same findings as one JSON object\n"
           "  --strict      count warnings (duplicate and unused points, duplicate shapes) as problems\n"
           "Exit status: 0 no errors, 1 errors found (or warnings with --strict), 2 unusable input.\n";
}

} // namespace

int runCheck(const std::vector<std::string>& words)
{
    CommandLine line;
    std::string reason;
    if (!parseCommandLine(line, words, {"--sheet"}, {"--json", "--strict", "--help"}, reason))
        return failCommand("check", reason);
    // The comma operator prints the help and then yields ExitDone as the returned value. This
    // comes before the MAPDIR count, so --help works without a directory.
    if (hasFlag(line, "--help")) return std::fputs(checkUsage().c_str(), stdout), ExitDone;
    if (line.positional.size() != 1) return failCommand("check", "expects one MAPDIR (see maptool check --help)");
    std::string directory;
    if (!mapDirectoryArgument(line.positional[0], directory, reason)) return failCommand("check", reason);
    ToolSheet sheet;
    std::string sheetPath = chosenSheetPath(line, directory);
    // An empty path means there is no sheet to load, and sheet.bitmap stays null. A chosen sheet
    // that fails to load ends the command instead of checking the map without it.
    if (!sheetPath.empty() && !loadToolSheet(sheet, sheetPath, reason)) return failCommand("check", reason);
    CheckReport report;
    // A null set list tells the check that no sheet is loaded. The sheet is released only
    // afterwards, because the check is handed its sets.
    checkMapDirectory(report, directory, sheet.bitmap ? sheet.sets : nullptr);
    releaseToolSheet(sheet);
    if (hasFlag(line, "--json")) {
        std::fputs(checkJson(report).c_str(), stdout);
    } else {
        for (const CheckProblem& problem : report.problems) std::printf("%s\n", checkLine(problem).c_str());
    }
    // --strict changes the exit status but not the printed findings: 0 errors and 2 warnings give
    // ExitDone without it and ExitProblems with it.
    bool failed = report.errors > 0 || (hasFlag(line, "--strict") && report.warnings > 0);
    return failed ? ExitProblems : ExitDone;
}
