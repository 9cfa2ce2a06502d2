// Finishing a map directory's cut-short save for the commands, and its findings.
#include "tools/maptool/check/PendingSaves.h"

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMapFile.h"

namespace {

const char* const PlacedMessage = "a save that was cut short is finished: this file now holds its new bytes";
const char* const RemovedMessage = "a save that was cut short left this temporary file; it was removed";

} // namespace

std::vector<std::string> mapDirectoryFileNames()
{
    // Both ways of finishing a save below pass this one list, so they treat the same files as
    // belonging to the map.
    return {MapConfigFileName, TileMapFileName, CollisionFileName};
}

void addPendingSaveFindings(CheckReport& report, const PendingSave& pending)
{
    for (const std::string& path : pending.placed)
        report.problems.push_back({path, "file", PlacedMessage, CheckSeverity::Note});
    for (const std::string& path : pending.removed)
        report.problems.push_back({path, "file", RemovedMessage, CheckSeverity::Note});
    // The count must match the notes pushed above: two files placed and one removed add 3.
    report.notes += static_cast<int>(pending.placed.size() + pending.removed.size());
    // The notes are already in the report here, so what was placed or removed is still told when
    // the save could not be finished.
    if (pending.problem.empty()) return;
    report.problems.push_back({pending.manifest, "file", pending.problem, CheckSeverity::Error});
    ++report.errors;
}

bool settleMapDirectory(const std::string& directory, CheckReport& report)
{
    FolderLock lock;
    std::string held;
    // A lock that cannot be taken counts as settled: nothing is touched, report gains nothing, and
    // the text in held is dropped.
    if (!lockFolder(lock, directory, held)) return true;
    PendingSave pending;
    bool settled = finishPendingSave(directory, mapDirectoryFileNames(), pending);
    // The findings are built from pending alone, so the lock can go before they are added.
    unlockFolder(lock);
    addPendingSaveFindings(report, pending);
    return settled;
}

bool finishMapDirectorySave(const std::string& directory, std::vector<CheckProblem>& notes, std::string& reason)
{
    PendingSave pending;
    bool settled = finishPendingSave(directory, mapDirectoryFileNames(), pending);
    // A scratch report lets these notes share their wording with the check's findings. Its error
    // entry is filtered out below, because the failure reaches the caller through reason instead.
    CheckReport report;
    addPendingSaveFindings(report, pending);
    for (const CheckProblem& problem : report.problems) {
        if (problem.severity == CheckSeverity::Note) notes.push_back(problem);
    }
    if (!settled) reason = pending.manifest + " " + pending.problem;
    return settled;
}

bool settleBeforeRead(const std::string& directory, std::vector<CheckProblem>& notes, std::string& reason)
{
    FolderLock lock;
    std::string held;
    if (!lockFolder(lock, directory, held)) return true;
    // The lock is held for the whole call, as finishMapDirectorySave requires, and is released
    // whether or not the save could be finished.
    bool settled = finishMapDirectorySave(directory, notes, reason);
    unlockFolder(lock);
    return settled;
}
