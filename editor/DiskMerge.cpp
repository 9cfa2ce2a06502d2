// The session's edits merged onto map files changed on disk, by the map merge's three-way rules.
#include "editor/DiskMerge.h"

#include <cstring>
#include <memory>
#include <utility>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "merge/MapMerge.h"
#include "merge/WholeMapMerge.h"
#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"

namespace {

// The maps on disk, as the editor would open them, with the snapshots of the bytes read. Null tiles, with
// problem, when they cannot be read whole or kept changing while being read.
struct DiskMaps {
    OwnedTileMap tiles;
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

// A line of the collision merge, which took the disk as ours, in the user's words: the disk's and yours.
std::string inUsersWords(std::string line)
{
    const std::pair<const char*, const char*> words[] = {
        {", ours ", ", on disk "}, {", theirs ", ", yours "}, {"theirs' shape", "your shape"},
        {"that theirs does not hold", "that your map does not hold"}};
    for (const auto& [from, to] : words) {
        for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + std::strlen(to)))
            line.replace(at, std::strlen(from), to);
    }
    return line;
}

std::string collisionConflictText(const CollisionMergeReport& report)
{
    std::string text;
    for (const std::string& conflict : report.conflicts) text += (text.empty() ? "" : "; ") + inUsersWords(conflict);
    long long more = report.conflictCount - static_cast<long long>(report.conflicts.size());
    if (more > 0) text += " and " + std::to_string(more) + " more shapes";
    return text;
}

} // namespace

DiskMerge mergeWithDisk(const std::string& directory, const MapBase& base, SessionEdits& edits, OwnedTileMap& tiles,
                        CollisionMap& collision, OpenedMap& opened, bool changed)
{
    DiskMerge merge;
    // at every save, merged or not: the base is about to become the files saved
    if (base.tiles) noteSessionEdits(edits, *base.tiles, base.collision, *tiles, collision);
    merge.changed = changed;
    if (!merge.changed) return merge;
    long long ownEdits = static_cast<long long>(edits.cells.size() + edits.shapes.size());
    merge.setAside = ownEdits;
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
    TileMergeReport tileReport;
    OwnedTileMap mergedTiles(mergeWholeTileMaps(*base.tiles, *tiles, *disk.tiles, tileReport));
    if (!mergedTiles) {
        merge.conflicts = tileReport.wholeFile ? tileReport.wholeFileReason : "there was no memory to merge them";
        merge.diskTiles = std::move(disk.tiles);
        merge.diskCollision = *disk.collision;
        return merge;
    }
    // the files on disk are ours to the collision merge, so that their shapes keep their numbers
    CollisionMap mergedCollision = *disk.collision;
    CollisionMergeReport collisionReport;
    mergeCollisionMaps(base.collision, mergedCollision, collision, collisionReport);
    KeptEdits kept = keepSessionEdits(edits, *disk.tiles, *mergedTiles, mergedCollision);
    std::string tileText = tileConflictText(tileReport);
    std::string collisionText = collisionConflictText(collisionReport);
    for (const std::string* part : {&tileText, &collisionText, &kept.text}) {
        if (!part->empty()) merge.conflicts += (merge.conflicts.empty() ? "" : "; ") + *part;
    }
    merge.setAside = tileReport.conflictCount + collisionReport.conflictCount + kept.setAside;
    if (!merge.conflicts.empty()) {
        merge.diskTiles = std::move(disk.tiles);
        merge.diskCollision = std::move(*disk.collision);
        return merge;
    }
    tiles = std::move(mergedTiles);
    collision = std::move(mergedCollision);
    opened = std::move(disk.opened);
    merge.merged = true;
    merge.kept = kept.kept;
    merge.setAside = 0;
    return merge;
}

std::string diskMergeNotice(const std::string& directory, const DiskMerge& merge)
{
    std::string kept = keptEditsText(merge.kept);
    return folderName(directory) + " changed on disk; your edits were merged into it" + (kept.empty() ? "" : "; ") +
           kept;
}

std::string diskMergeFailure(const DiskMerge& merge)
{
    if (!merge.changed || merge.merged) return "";
    std::string aside;
    if (merge.setAside > 0)
        aside = "; " + std::to_string(merge.setAside) + (merge.setAside == 1 ? " edit of yours was" : " edits of yours were") +
                " set aside, kept with the files on disk and the map as last saved (maptool recover merges them back)";
    return "Your edits could not be merged with the files on disk: " + merge.conflicts + aside + ".";
}
