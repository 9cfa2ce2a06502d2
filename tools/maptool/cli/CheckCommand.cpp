// maptool check: the map folder checked (check/FolderCheck.h), every problem printed as lines or as JSON.
#include <cstdio>

#include "tools/maptool/check/FolderCheck.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"

int runCheck(const CommandLine& line)
{
    FolderCheckRequest request{line.positional[0], optionValue(line, "--sheet", ""), hasFlag(line, "--strict")};
    FolderCheckReport report = checkMapFolder(request);
    if (report.status == StatusClass::Unusable) return failCommand("check", report.refusal);
    if (hasFlag(line, "--json")) {
        std::fputs(checkJson(report.findings).c_str(), stdout);
    } else {
        for (const CheckProblem& problem : report.findings.problems) std::printf("%s\n", checkLine(problem).c_str());
    }
    return exitStatus(report.status);
}
