// maptool recover: the recovery folder merged back (mapmerge/FolderRecover.h), its conflicts and outcome printed.
#include <cstdio>
#include <string>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/mapmerge/FolderRecover.h"

namespace {

// Prints what recoverMapFolder did with a recovery folder and turns its report into an exit
// status. Notes come first, and a refusal ends the command there. Otherwise the tile and collision
// conflicts go to stderr, followed by either the message that nothing was written or the line on
// stdout that the edits were merged.
void printTileConflicts(const std::string& directory, const TileMergeReport& report)
{
    // Keeps the low 16 bits so that a negative code still prints as four digits: -1 becomes
    // 0xFFFF, not 0xFFFFFFFF.
    auto code = [](int c) { return static_cast<unsigned>(c) & 0xFFFFu; };
    for (const TileConflict& c : report.conflicts) {
        std::fprintf(stderr, "%s%s: conflict: %s cell (%d, %d): base 0x%04X, in the folder 0x%04X, recovered 0x%04X\n",
                     directory.c_str(), TileMapFileName, TileLayerNames[c.layer], c.x, c.y, code(c.base),
                     code(c.ours), code(c.theirs));
    }
    // The report may count more conflicts than it lists: 150 counted and 100 listed gives "50
    // more". The size is cast to a signed type so the difference cannot wrap round.
    long long more = report.conflictCount - static_cast<long long>(report.conflicts.size());
    if (more > 0) std::fprintf(stderr, "%s%s: %lld more conflicting cells\n", directory.c_str(), TileMapFileName, more);
}

void printCollisionConflicts(const std::string& directory, const CollisionMergeReport& report)
{
    // Unlike the tile conflicts, these arrive as finished text and only get the file's name in
    // front.
    for (const std::string& line : report.conflicts)
        std::fprintf(stderr, "%s%s: conflict: %s\n", directory.c_str(), CollisionFileName, line.c_str());
    long long more = report.conflictCount - static_cast<long long>(report.conflicts.size());
    if (more > 0) std::fprintf(stderr, "%s%s: %lld more conflicts\n", directory.c_str(), CollisionFileName, more);
}

} // namespace

int runRecover(const CommandLine& line)
{
    RecoverReport report = recoverMapFolder(line.positional[0], line.positional[1]);
    printPendingNotes("recover", report.notes);
    if (report.status == StatusClass::Unusable) return failCommand("recover", report.refusal);
    // Both lists must be printed before the status is tested, because the message below points to
    // "what is listed above".
    printTileConflicts(report.directory, report.tiles);
    printCollisionConflicts(report.directory, report.collision);
    if (report.status == StatusClass::Problems) {
        std::fprintf(stderr, "maptool recover: nothing was written: %s and %s both changed what is listed above\n",
                     report.folder.c_str(), report.directory.c_str());
        return ExitProblems;
    }
    std::printf("%s: the edits in %s were merged into it\n", folderName(report.directory).c_str(),
                report.folder.c_str());
    return ExitDone;
}
