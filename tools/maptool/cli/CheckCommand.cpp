// maptool check: prints every problem of a map directory's files, as lines or as JSON.
#include <cstdio>

#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/check/MapCheck.h"
#include "tools/maptool/cli/SubcommandTable.h"

int runCheck(const CommandLine& line)
{
    std::string directory;
    std::string reason;
    if (!mapDirectoryArgument(line.positional[0], directory, reason)) return failCommand("check", reason);
    ToolSheet sheet;
    std::string sheetPath = chosenSheetPath(line, directory);
    if (!sheetPath.empty() && !loadToolSheet(sheet, sheetPath, reason)) return failCommand("check", reason);
    CheckReport report;
    // a save cut short is finished first, so that the files checked are the ones the editor will open
    settleMapDirectory(directory, report);
    checkMapDirectory(report, directory, sheet.bitmap ? sheet.sets : nullptr);
    releaseToolSheet(sheet);
    if (hasFlag(line, "--json")) {
        std::fputs(checkJson(report).c_str(), stdout);
    } else {
        for (const CheckProblem& problem : report.problems) std::printf("%s\n", checkLine(problem).c_str());
    }
    bool failed = report.errors > 0 || (hasFlag(line, "--strict") && report.warnings > 0);
    return failed ? ExitProblems : ExitDone;
}
