// maptool recover: an editor's recovery folder merged back into its map folder by the editor's own merge rules.
#include <cstdio>
#include <memory>
#include <string>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "io/SaveBatch.h"
#include "merge/WholeMapMerge.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/files/MapFileReaders.h"

namespace {

using TileMapHolder = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// One version of the map: its tile and collision files, as read; tiles null when the version has no tile file.
struct MapVersion {
    TileMapHolder tiles{nullptr, destroyTileMap};
    CollisionMap collision;
    bool hasCollision = false;
};

// A tile file read at the size its own header gives, since a recovery folder holds no Map.cfg.
bool readTileVersion(const std::string& path, MapVersion& version, std::string& reason)
{
    MapConfig size;
    if (!readTileFileSize(path, size, reason)) return false;
    version.tiles.reset(loadTileFileWithSize(path, size, reason));
    return version.tiles != nullptr;
}

// The session's files of the recovery folder (a file saved after all is not there) and the base beside them.
bool readRecovered(const std::string& folder, MapVersion& session, MapVersion& base, std::string& reason)
{
    std::string baseFolder = folder + "base/";
    if (!isDirectory(baseFolder)) {
        reason = folder + " holds no base/ folder, the map as the editor last read or saved it, to merge against; "
                 "copy its files into the map folder by hand, or merge each with maptool merge";
        return false;
    }
    if (fileExists(folder + TileMapFileName)) {
        if (!readTileVersion(folder + TileMapFileName, session, reason)) return false;
        if (!readTileVersion(baseFolder + TileMapFileName, base, reason)) return false;
    }
    if (fileExists(folder + CollisionFileName)) {
        session.hasCollision = base.hasCollision = true;
        if (!loadCollisionFile(folder + CollisionFileName, session.collision, false, reason)) return false;
        if (!loadCollisionFile(baseFolder + CollisionFileName, base.collision, false, reason)) return false;
    }
    if (session.tiles || session.hasCollision) return true;
    reason = folder + " holds neither " + TileMapFileName + " nor " + CollisionFileName;
    return false;
}

void printTileConflicts(const std::string& directory, const TileMergeReport& report)
{
    auto code = [](int c) { return static_cast<unsigned>(c) & 0xFFFFu; };
    for (const TileConflict& c : report.conflicts) {
        std::fprintf(stderr, "%s%s: conflict: %s cell (%d, %d): base 0x%04X, in the folder 0x%04X, recovered 0x%04X\n",
                     directory.c_str(), TileMapFileName, TileLayerNames[c.layer], c.x, c.y, code(c.base),
                     code(c.ours), code(c.theirs));
    }
    long long more = report.conflictCount - static_cast<long long>(report.conflicts.size());
    if (more > 0) std::fprintf(stderr, "%s%s: %lld more conflicting cells\n", directory.c_str(), TileMapFileName, more);
}

void printCollisionConflicts(const std::string& directory, const CollisionMergeReport& report)
{
    for (const std::string& line : report.conflicts)
        std::fprintf(stderr, "%s%s: conflict: %s\n", directory.c_str(), CollisionFileName, line.c_str());
    long long more = report.conflictCount - static_cast<long long>(report.conflicts.size());
    if (more > 0) std::fprintf(stderr, "%s%s: %lld more conflicts\n", directory.c_str(), CollisionFileName, more);
}

// The merge, under the folder's lock: the folder's files are ours (their shapes keep their numbers), the
// recovered ones theirs. Written together only when nothing conflicts.
int recoverLocked(const std::string& folder, const std::string& directory)
{
    std::string reason;
    if (!finishForCommand("recover", directory, reason)) return failCommand("recover", reason);
    MapVersion session, base;
    if (!readRecovered(folder, session, base, reason)) return failCommand("recover", reason);
    TileMapHolder tiles(loadTileMap(directory, &reason), destroyTileMap);
    std::unique_ptr<CollisionMap> collision(tiles ? loadCollisionMap(directory, &reason) : nullptr);
    if (!collision) return failCommand("recover", reason);
    TileMergeReport tileReport;
    if (session.tiles) {
        tiles.reset(mergeWholeTileMaps(*base.tiles, *tiles, *session.tiles, tileReport));
        if (tileReport.wholeFile) return failCommand("recover", directory + TileMapFileName + ": " + tileReport.wholeFileReason);
        if (!tiles) return failCommand("recover", "there was no memory to merge " + directory + TileMapFileName);
    }
    CollisionMergeReport collisionReport;
    if (session.hasCollision) mergeCollisionMaps(base.collision, *collision, session.collision, collisionReport);
    printTileConflicts(directory, tileReport);
    printCollisionConflicts(directory, collisionReport);
    if (tileReport.conflictCount + collisionReport.conflictCount > 0) {
        std::fprintf(stderr, "maptool recover: nothing was written: %s and %s both changed what is listed above\n",
                     folder.c_str(), directory.c_str());
        return ExitProblems;
    }
    SaveBatch batch;
    openSaveBatch(batch, directory);
    if (session.tiles) writeTileMapFile(addSaveBatchFile(batch, TileMapFileName), *tiles);
    if (session.hasCollision) writeCollisionFile(addSaveBatchFile(batch, CollisionFileName), *collision);
    if (!closeSaveBatch(batch)) return failCommand("recover", saveBatchFailure(directory, batch));
    std::printf("%s: the edits in %s were merged into it\n", folderName(directory).c_str(), folder.c_str());
    return ExitDone;
}

} // namespace

int runRecover(const CommandLine& line)
{
    std::string folder, directory, reason;
    if (!mapDirectoryArgument(line.positional[0], folder, reason) ||
        !mapDirectoryArgument(line.positional[1], directory, reason))
        return failCommand("recover", reason);
    // held until the files are replaced: an editor open on the folder would save over the merge
    FolderLock lock;
    if (!lockFolder(lock, directory, reason)) return failCommand("recover", folderName(directory) + " " + reason);
    int status = recoverLocked(folder, directory);
    unlockFolder(lock);
    return status;
}
