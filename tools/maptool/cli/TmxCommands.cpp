// maptool export-tmx and import-tmx: the command lines read, the folder exported or imported (tmx/TmxFolder.h),
// its notes, warnings and refusal printed.
#include <cstdio>
#include <string>

#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/tmx/TmxFolder.h"

namespace {

// The report's notes, the TMX file's warnings and its refusal, in that order; the command's exit status.
int printTmxReport(const char* command, const std::string& tmx, const TmxFolderReport& report)
{
    printPendingNotes(command, report.notes);
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "maptool %s: %s: warning: %s\n", command, tmx.c_str(), warning.c_str());
    if (report.status == StatusClass::Unusable) return failCommand(command, report.refusal);
    return exitStatus(report.status);
}

} // namespace

int runExportTmx(const CommandLine& line)
{
    TmxExportRequest request;
    request.mapArgument = line.positional[0];
    request.tmxPath = line.positional[1];
    request.sheet = optionValue(line, "--sheet", "");
    std::string data = optionValue(line, "--data", "csv");
    if (data != "csv" && data != "base64") request.dataRefusal = "--data: \"" + data + "\" is neither csv nor base64";
    request.data = data == "base64" ? TmxData::Base64Zlib : TmxData::Csv;
    return printTmxReport("export-tmx", request.tmxPath, exportMapFolder(request));
}

int runImportTmx(const CommandLine& line)
{
    TmxImportRequest request{line.positional[0], line.positional[1]};
    return printTmxReport("import-tmx", request.tmxPath, importMapFolder(request));
}
