// Errors, directory arguments and sheet choice for every subcommand.
#include "tools/maptool/CommandSupport.h"

#include <cstdio>
#include <sys/stat.h>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMapFile.h"

namespace {

const char* const PlacedMessage = "a save that was cut short is finished: this file now holds its new bytes";
const char* const RemovedMessage = "a save that was cut short left this temporary file; it was removed";

} // namespace

int failCommand(const std::string& command, const std::string& message)
{
    std::fprintf(stderr, "maptool %s: %s\n", command.c_str(), message.c_str());
    return ExitUnusable;
}

bool isDirectory(const std::string& path)
{
    struct stat status;
    // stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
    // examined gives false.
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool mapDirectoryArgument(const std::string& argument, std::string& directory, std::string& reason)
{
    if (!isDirectory(argument)) {
        reason = argument + ": not a map directory";
        return false;
    }
    // back() needs a non-empty string, which holds here because stat fails on an empty path.
    // "maps/a" becomes "maps/a/", while "maps/a/" is kept.
    directory = argument.back() == '/' ? argument : argument + "/";
    return true;
}

std::string chosenSheetPath(const CommandLine& line, const std::string& mapDirectory)
{
    std::string given = optionValue(line, "--sheet", "");
    // An empty --sheet value counts as not given and falls through to the editor's sheet.
    if (!given.empty()) return given;
    std::string editorSheet = editorSheetPathFor(mapDirectory);
    struct stat status;
    // Only existence is tested here; whether the file can be used as a sheet shows when it is
    // loaded.
    return stat(editorSheet.c_str(), &status) == 0 ? editorSheet : "";
}

std::vector<std::string> mapDirectoryFileNames()
{
    return {MapConfigFileName, TileMapFileName, CollisionFileName};
}

// Files placed or removed raise only the note count, so a save that was finished without trouble
// adds no error. A non-empty problem adds one error, filed under the manifest.
void addPendingSaveFindings(CheckReport& report, const PendingSave& pending)
{
    for (const std::string& path : pending.placed)
        report.problems.push_back({path, "file", PlacedMessage, CheckSeverity::Note});
    for (const std::string& path : pending.removed)
        report.problems.push_back({path, "file", RemovedMessage, CheckSeverity::Note});
    report.notes += static_cast<int>(pending.placed.size() + pending.removed.size());
    if (pending.problem.empty()) return;
    report.problems.push_back({pending.manifest, "file", pending.problem, CheckSeverity::Error});
    ++report.errors;
}

bool settleMapDirectory(const std::string& directory, CheckReport& report)
{
    FolderLock lock;
    std::string held;
    // When the lock is not obtained, the pending save is left alone, nothing is reported, and the
    // result is still true, so the caller carries on.
    if (!lockFolder(lock, directory, held)) return true;
    PendingSave pending;
    bool settled = finishPendingSave(directory, mapDirectoryFileNames(), pending);
    // The lock covers only the work on the folder; the findings are built from the local result
    // and do not need it.
    unlockFolder(lock);
    addPendingSaveFindings(report, pending);
    return settled;
}

// This takes no lock itself; settleBeforeReading holds the folder's lock around the call, and any
// other caller needs to hold it too.
bool finishForCommand(const std::string& command, const std::string& directory, std::string& reason)
{
    PendingSave pending;
    bool settled = finishPendingSave(directory, mapDirectoryFileNames(), pending);
    CheckReport report;
    addPendingSaveFindings(report, pending);
    for (const CheckProblem& problem : report.problems) {
        // Notes go to stderr, which leaves stdout to the command's own output. An error is not
        // printed here, since a failure reaches the caller through reason.
        if (problem.severity == CheckSeverity::Note)
            std::fprintf(stderr, "maptool %s: %s\n", command.c_str(), checkLine(problem).c_str());
    }
    if (!settled) reason = pending.manifest + " " + pending.problem;
    return settled;
}

bool settleBeforeReading(const std::string& command, const std::string& directory, std::string& reason)
{
    FolderLock lock;
    std::string held;
    // A folder that cannot be locked is read as it stands: the result is true and reason is not
    // set.
    if (!lockFolder(lock, directory, held)) return true;
    bool settled = finishForCommand(command, directory, reason);
    unlockFolder(lock);
    return settled;
}
