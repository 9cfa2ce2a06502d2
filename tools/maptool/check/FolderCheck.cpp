// Checking a whole map folder: its sheet, its settling and the verdict around the file checks.
#include "tools/maptool/check/FolderCheck.h"

#include "tools/maptool/check/MapCheck.h"
#include "tools/maptool/check/PendingSaves.h"
#include "tools/maptool/files/CommandPaths.h"
#include "tools/maptool/files/ToolSheet.h"

FolderCheckReport checkMapFolder(const FolderCheckRequest& request)
{
    FolderCheckReport report;
    std::string directory;
    if (!mapDirectoryArgument(request.mapArgument, directory, report.refusal)) return report;
    ToolSheet sheet;
    std::string sheetPath = sheetToUse(request.sheet, directory);
    if (!sheetPath.empty() && !loadToolSheet(sheet, sheetPath, report.refusal)) return report;
    CheckReport& findings = report.findings;
    // a save cut short is finished first, so that the files checked are the ones the editor will open
    settleMapDirectory(directory, findings);
    checkMapDirectory(findings, directory, sheet.bitmap ? sheet.sets : nullptr);
    releaseToolSheet(sheet);
    bool failed = findings.errors > 0 || (request.strict && findings.warnings > 0);
    report.status = failed ? StatusClass::Problems : StatusClass::Done;
    return report;
}
