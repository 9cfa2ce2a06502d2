// The resize of a map folder: its three files read, moved by the anchor's shift and replaced together.
#include "tools/maptool/resize/FolderResize.h"

#include <cstdio>
#include <memory>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "io/ReadableFile.h"
#include "io/SaveBatch.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"
#include "tools/maptool/check/DamagedFiles.h"
#include "tools/maptool/check/PendingSaves.h"
#include "tools/maptool/files/MapFolderWrites.h"
#include "tools/maptool/resize/MapResize.h"

namespace {

// The map folder as it is: Map.cfg's text (empty when it is missing) and size, TileMap.mpt open for reading (no
// file when it is missing), and the collision map.
struct LoadedMap {
    std::string configText;
    MapConfig config;
    // the tile file's stream buffer, before tiles so that it outlives the stream
    std::vector<char> tileBuffer;
    ReadableFile tiles;
    std::unique_ptr<CollisionMap> collision;
};

// TileMap.mpt opened, and refused where loadTileMap refuses it; its cells are read row by row as the new file is
// written, so that the old layers are never held whole.
bool openTileFile(const std::string& directory, LoadedMap& loaded, std::string& reason)
{
    std::string path = directory + TileMapFileName;
    FileOpening opening = openReadableFile(path, AnyFileSize, loaded.tiles, reason);
    if (opening == FileOpening::Refused) return reason = path + " " + reason, false;
    // read in large blocks: the rows are read in order, a few KiB each (a buffer of the stream's own would keep
    // to the file system's 4 KiB, whatever size is asked for)
    loaded.tileBuffer.resize(1 << 20);
    if (loaded.tiles.file)
        std::setvbuf(loaded.tiles.file, loaded.tileBuffer.data(), _IOFBF, loaded.tileBuffer.size());
    TileFileHead head = loaded.tiles.file ? readTileFileHead(loaded.tiles.file, loaded.tiles.size) : TileFileHead{};
    std::string why;
    // a file of another size than Map.cfg's would be moved scrambled: the editor refuses it too
    if (head.hasHeader && !tileHeaderMatches(head.header, loaded.config, why)) return reason = path + " " + why, false;
    return true;
}

bool loadMap(const std::string& directory, LoadedMap& loaded, std::string& reason)
{
    std::string path = directory + MapConfigFileName;
    std::vector<unsigned char> text;
    if (readReadableFile(path, MaxMapConfigBytes, text, reason) == FileOpening::Refused)
        return reason = path + " " + reason, false;
    loaded.configText.assign(text.begin(), text.end());
    TileMapProblem problem;
    if (!readMapDirectoryConfig(directory, loaded.config, problem))
        return reason = tileMapProblemReason(problem), false;
    if (!openTileFile(directory, loaded, reason)) return false;
    loaded.collision.reset(loadCollisionMap(directory, &reason));
    return loaded.collision != nullptr;
}

// The shapes outside, as listed: up to limit of them. Taken before --drop-outside removes them.
std::vector<OutsideShape> listedOutside(const CollisionMap& map, const std::vector<int>& outside, long long limit)
{
    std::vector<OutsideShape> listed;
    for (std::size_t i = 0; i < outside.size() && static_cast<long long>(i) < limit; ++i) {
        const CollisionShape& shape = map.shapes[static_cast<std::size_t>(outside[i])];
        const CollisionPoint& a = map.points[static_cast<std::size_t>(shape.pointA)];
        const CollisionPoint& b = isMarkerKind(shape.kind) ? a : map.points[static_cast<std::size_t>(shape.pointB)];
        listed.push_back({outside[i], shape.kind, a, b});
    }
    return listed;
}

// Map.cfg, TileMap.mpt and ColMap.mpc replaced together: all three new files are on the disk before the first
// rename, so a reader sees the old size or the new one, and a crash between renames is finished by the next open.
bool writeResized(const std::string& directory, const LoadedMap& loaded, const TileMove& move,
                  CutCells cut[TileLayerCount], std::string& reason)
{
    std::string text = resizedMapConfigText(loaded.configText, move.newWidth, move.newHeight);
    // the editor must read back the size the tiles are written for, or it would refuse the folder
    MapConfig config;
    MapConfigProblem problem;
    bool readsBack = parseMapConfig(reinterpret_cast<const unsigned char*>(text.data()), text.size(), config, problem);
    if (!readsBack || config.width != move.newWidth || config.height != move.newHeight)
        return reason = directory + MapConfigFileName + ": its Width and Height lines cannot be rewritten so that "
                        "the editor reads the new size; nothing was replaced", false;
    SaveBatch batch;
    openSaveBatch(batch, directory);
    writeFileBytes(addSaveBatchFile(batch, MapConfigFileName), text.data(), text.size());
    FileWriter& tiles = addSaveBatchFile(batch, TileMapFileName);
    tiles.startsWriteback = true;
    writeMovedTileMapFile(tiles, loaded.tiles.file, loaded.tiles.size, move, cut);
    FileWriter& collision = addSaveBatchFile(batch, CollisionFileName);
    collision.startsWriteback = true;
    writeCollisionFile(collision, *loaded.collision);
    if (closeSaveBatch(batch)) return true;
    reason = saveBatchFailure(directory, batch);
    return false;
}

// Moves the loaded map's points, writes the three files and records what fell outside.
bool resizeLoaded(const std::string& directory, LoadedMap& loaded, const ResizeRequest& request, ResizeReport& report)
{
    const MapConfig& old = loaded.config;
    CellShift shift = anchorShift(request.anchor, old.width, old.height, request.width, request.height);
    TileMove move{old.width, old.height, request.width, request.height, shift.dx, shift.dy};
    CollisionMap& collision = *loaded.collision;
    int badPoint = -1;
    if (!moveCollisionPoints(collision, shift.dx * TileSize, shift.dy * TileSize, badPoint))
        return report.refusal = "point " + std::to_string(badPoint) + " would move beyond a 32-bit coordinate", false;
    std::vector<int> outside = shapesOutside(collision, request.width, request.height);
    std::vector<OutsideShape> listed = listedOutside(collision, outside, request.limit);
    if (request.dropOutside) {
        for (int index : outside) removeShape(collision, index);
    }
    CutCells cut[TileLayerCount];
    if (!writeResized(directory, loaded, move, cut, report.refusal)) return false;
    report.old = old;
    report.shift = shift;
    for (int layer = 0; layer < TileLayerCount; ++layer) report.cut[layer] = cut[layer];
    report.outsideCount = outside.size();
    report.outside = std::move(listed);
    report.dropped = request.dropOutside;
    return true;
}

// The resize of a folder whose lock the caller holds.
bool resizeLocked(const std::string& directory, const ResizeRequest& request, ResizeReport& report)
{
    LoadedMap loaded;
    std::string& reason = report.refusal;
    bool resized = finishMapDirectorySave(directory, report.notes, reason) && loadMap(directory, loaded, reason);
    // a damaged map file rewritten would keep only what could be read of it
    if (resized) reason = damagedMapFileRefusal(directory), resized = reason.empty();
    resized = resized && resizeLoaded(directory, loaded, request, report);
    closeReadableFile(loaded.tiles);
    return resized;
}

} // namespace

ResizeReport resizeMapFolder(const std::string& directory, const ResizeRequest& request)
{
    ResizeReport report;
    // held until the files are replaced: an editor open on the folder would save the old size over them
    FolderLock lock;
    if (!lockFolder(lock, directory, report.refusal)) {
        report.refusal = folderName(directory) + " " + report.refusal;
        return report;
    }
    bool resized = resizeLocked(directory, request, report);
    unlockFolder(lock);
    if (resized) report.status = StatusClass::Done;
    return report;
}
