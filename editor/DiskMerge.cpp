// The session's edits merged onto map files changed on disk, by the map merge's three-way rules.
#include "editor/DiskMerge.h"

#include <memory>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "merge/MapMerge.h"
#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"

namespace {

using TileMapHolder = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// The maps on disk, as the editor would open them, with the snapshots of the bytes read. Null tiles, with
// problem, when they cannot be read whole or kept changing while being read.
struct DiskMaps {
    // Released through destroyTileMap rather than delete. Once readDiskMaps returns, a null here
    // is the sign of failure that mergeWithDisk tests.
    TileMapHolder tiles{nullptr, destroyTileMap};
    std::unique_ptr<CollisionMap> collision;
    OpenedMap opened;
    std::string problem;
};

// The snapshots are taken before the loads and compared with the files after them, so a file
// rewritten in between is noticed instead of merged. Each failure leaves tiles null, even if they
// had loaded, and the reason in problem.
void readDiskMaps(const std::string& directory, DiskMaps& disk)
{
    snapshotMapFiles(directory, disk.opened);
    disk.tiles.reset(loadTileMap(directory, &disk.problem));
    // Skipped when the tiles failed, which keeps their problem text and leaves collision null, so
    // the one test below catches either failure.
    if (disk.tiles) disk.collision.reset(loadCollisionMap(directory, &disk.problem));
    if (!disk.collision) {
        disk.tiles.reset();
        return;
    }
    if (!mapFilesStillAsSnapshot(directory, disk.opened)) {
        disk.tiles.reset();
        disk.problem = "they kept changing while they were being read";
        return;
    }
    // bytes the loaders left out or changed would be lost by writing the result over them
    judgeDamage(disk.opened, *disk.tiles);
    // The first damage text found becomes the problem: resetting the tiles also makes the
    // condition false for the entries after it.
    for (const std::string& damage : disk.opened.damage) {
        if (!damage.empty() && disk.tiles) {
            disk.problem = damage;
            disk.tiles.reset();
        }
    }
}

// "B1 cell (10, 12), F2 cell (0, 3) and 5 more cells".
std::string tileConflictText(const TileMergeReport& report)
{
    // A conflict over the whole file is told by its reason alone, with no cells listed.
    if (report.wholeFile) return report.wholeFileReason;
    std::string text;
    for (const TileConflict& conflict : report.conflicts) {
        text += (text.empty() ? "" : ", ") + std::string(TileLayerNames[conflict.layer]) + " cell (" +
                std::to_string(conflict.x) + ", " + std::to_string(conflict.y) + ")";
    }
    // The report can count more conflicts than it lists: 7 counted with 2 listed adds " and 5 more
    // cells".
    long long more = report.conflictCount - static_cast<long long>(report.conflicts.size());
    if (more > 0) text += " and " + std::to_string(more) + " more cells";
    return text;
}

// Empty when the report counts no conflict, which mergeWithDisk reads as a clean merge of the
// shapes.
std::string collisionConflictText(const CollisionMergeReport& report)
{
    std::string text;
    for (const std::string& conflict : report.conflicts) text += (text.empty() ? "" : "; ") + conflict;
    long long more = report.conflictCount - static_cast<long long>(report.conflicts.size());
    if (more > 0) text += " and " + std::to_string(more) + " more shapes";
    return text;
}

} // namespace

// The merge works on copies, and the session's maps and opened are replaced only after the last
// early return, so a refused merge cannot leave them half changed.
DiskMerge mergeWithDisk(const std::string& directory, const MapBase& base, TileMap*& tiles, CollisionMap& collision,
                        OpenedMap& opened)
{
    DiskMerge merge;
    merge.changed = mapFilesChangedOnDisk(opened, directory);
    if (!merge.changed) return merge;
    // Without the common ancestor a three-way merge cannot tell which side changed a cell or
    // shape, so the attempt ends before the disk is read.
    if (!base.tiles) {
        merge.conflicts = "the map as it was opened was not kept to merge with";
        return merge;
    }
    DiskMaps disk;
    readDiskMaps(directory, disk);
    if (!disk.tiles) {
        merge.conflicts = "the files on disk could not be read to merge with: " + disk.problem;
        return merge;
    }
    TileMapHolder mergedTiles(copyTileMap(*tiles), destroyTileMap);
    if (!mergedTiles) {
        merge.conflicts = "there was no memory to merge them";
        return merge;
    }
    TileMergeReport tileReport;
    mergeTileMaps(*base.tiles, *mergedTiles, *disk.tiles, tileReport);
    CollisionMap mergedCollision = collision;
    CollisionMergeReport collisionReport;
    mergeCollisionMaps(base.collision, mergedCollision, *disk.collision, collisionReport);
    std::string tileText = tileConflictText(tileReport);
    std::string collisionText = collisionConflictText(collisionReport);
    // This text is also the verdict: a conflict in either the tiles or the shapes makes it
    // non-empty and stops both from being replaced.
    merge.conflicts = tileText + (tileText.empty() || collisionText.empty() ? "" : "; ") + collisionText;
    if (!merge.conflicts.empty()) return merge;
    // tiles is a reference to the caller's pointer, so the caller sees the merged map; any other
    // copy of the old pointer dangles from here on.
    destroyTileMap(tiles);
    tiles = mergedTiles.release();
    collision = std::move(mergedCollision);
    opened = std::move(disk.opened);
    merge.merged = true;
    return merge;
}

std::string diskMergeNotice(const std::string& directory)
{
    return folderName(directory) + " changed on disk; your edits were merged into it";
}

std::string diskMergeFailure(const DiskMerge& merge)
{
    // conflicts is a fragment without a full stop, completed here into a sentence; an unchanged
    // disk or a clean merge has none to report.
    if (!merge.changed || merge.merged) return "";
    return "Your edits could not be merged with the files on disk: " + merge.conflicts + ".";
}
