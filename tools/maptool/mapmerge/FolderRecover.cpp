// Merging a recovery folder back into its map folder: the versions read, merged in memory, written together.
#include "tools/maptool/mapmerge/FolderRecover.h"

#include <memory>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "io/SaveBatch.h"
#include "merge/WholeMapMerge.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/check/PendingSaves.h"
#include "tools/maptool/files/CommandPaths.h"
#include "tools/maptool/files/MapFileReaders.h"
#include "tools/maptool/files/MapFolderWrites.h"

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

// The merge, under the folder's lock: refusal set, and false, when it cannot be done or written.
bool recoverLocked(RecoverReport& report)
{
    const std::string& directory = report.directory;
    std::string& reason = report.refusal;
    if (!finishMapDirectorySave(directory, report.notes, reason)) return false;
    MapVersion session, base;
    if (!readRecovered(report.folder, session, base, reason)) return false;
    TileMapHolder tiles(loadTileMap(directory, &reason), destroyTileMap);
    std::unique_ptr<CollisionMap> collision(tiles ? loadCollisionMap(directory, &reason) : nullptr);
    if (!collision) return false;
    if (session.tiles) {
        tiles.reset(mergeWholeTileMaps(*base.tiles, *tiles, *session.tiles, report.tiles));
        if (report.tiles.wholeFile)
            return reason = directory + TileMapFileName + ": " + report.tiles.wholeFileReason, false;
        if (!tiles) return reason = "there was no memory to merge " + directory + TileMapFileName, false;
    }
    if (session.hasCollision) mergeCollisionMaps(base.collision, *collision, session.collision, report.collision);
    if (report.tiles.conflictCount + report.collision.conflictCount > 0) {
        report.status = StatusClass::Problems;
        return true;
    }
    SaveBatch batch;
    openSaveBatch(batch, directory);
    if (session.tiles) writeTileMapFile(addSaveBatchFile(batch, TileMapFileName), *tiles);
    if (session.hasCollision) writeCollisionFile(addSaveBatchFile(batch, CollisionFileName), *collision);
    if (!closeSaveBatch(batch)) return reason = saveBatchFailure(directory, batch), false;
    report.status = StatusClass::Done;
    return true;
}

} // namespace

RecoverReport recoverMapFolder(const std::string& recoveryArgument, const std::string& mapArgument)
{
    RecoverReport report;
    if (!mapDirectoryArgument(recoveryArgument, report.folder, report.refusal) ||
        !mapDirectoryArgument(mapArgument, report.directory, report.refusal))
        return report;
    // held until the files are replaced: an editor open on the folder would save over the merge
    FolderLock lock;
    if (!lockFolder(lock, report.directory, report.refusal)) {
        report.refusal = folderName(report.directory) + " " + report.refusal;
        return report;
    }
    if (!recoverLocked(report)) report.status = StatusClass::Unusable;
    unlockFolder(lock);
    return report;
}
