// maptool diff: the command line read into a request, the maps compared (diff/DiffMaps.h), the report printed as
// text or JSON.
#include <cstdio>
#include <string>

#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/diff/DiffMaps.h"
#include "tools/maptool/diff/DiffPng.h"
#include "tools/maptool/diff/MapDiff.h"

namespace {

int runTextconv(const CommandLine& line)
{
    if (line.positional.size() != 1) return failCommand("diff", "--textconv expects one FILE");
    std::string reason;
    if (writeTextconvListing(line.positional[0], stdout, reason) == StatusClass::Unusable)
        return failCommand("diff", reason);
    return std::fflush(stdout) == 0 ? ExitDone : ExitUnusable;
}

int runMapDiff(const CommandLine& line)
{
    if (line.positional.size() != 2) return failCommand("diff", "expects OLD and NEW (see maptool diff --help)");
    DiffRequest request;
    request.oldPath = line.positional[0];
    request.newPath = line.positional[1];
    request.limit = static_cast<std::size_t>(countOptionValue(line, "--limit", 20));
    request.picture = line.values.count("--png") != 0;
    request.pngPath = optionValue(line, "--png", "");
    request.sheet = optionValue(line, "--sheet", "");
    DiffReport report = diffMaps(request);
    printPendingNotes("diff", report.notes);
    if (report.status == StatusClass::Unusable) return failCommand("diff", report.refusal);
    // said on the error stream, so that the diff's text and JSON stay as they are
    if (report.pictureScale > 1)
        std::fprintf(stderr, "maptool diff: --png: the changes span more than %d pixels: drawn at 1:%d\n", DiffPngMaxSpan,
                     report.pictureScale);
    bool json = hasFlag(line, "--json");
    // the JSON stays one object: the damage goes to the error stream there
    std::string text = json ? mapDiffJson(report.diff) : mapDiffText(report.diff);
    std::string said;
    for (const std::string& damage : report.damaged) {
        if (json) std::fprintf(stderr, "maptool diff: %s", damage.c_str());
        else said += damage;
    }
    text = said + text;
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0) return ExitUnusable;
    return exitStatus(report.status);
}

} // namespace

int runDiff(const CommandLine& line)
{
    return hasFlag(line, "--textconv") ? runTextconv(line) : runMapDiff(line);
}
