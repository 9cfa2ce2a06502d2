// maptool resize: a map folder's Map.cfg, TileMap.mpt and ColMap.mpc made another size together, by an anchor.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "io/ReadableFile.h"
#include "io/SaveBatch.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileMapMove.h"
#include "tiles/TileSet.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/check/DamagedFiles.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/resize/MapResize.h"

namespace {

// What the command line asks for.
struct ResizeRequest {
    int width;
    int height;
    ResizeAnchor anchor;
    bool dropOutside;
    long long limit;
};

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
    unsigned char header[TileMapHeaderSize];
    bool wholeHeader = loaded.tiles.file && std::fread(header, 1, sizeof header, loaded.tiles.file) == sizeof header;
    std::string why;
    // a file of another size than Map.cfg's would be moved scrambled: the editor refuses it too
    if (wholeHeader && !tileHeaderMatches(header, loaded.config, why)) return reason = path + " " + why, false;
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

std::string pointText(const CollisionPoint& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// One line about a shape outside the new map, where it now stands.
std::string shapeLine(const CollisionMap& map, int index)
{
    const CollisionShape& shape = map.shapes[static_cast<std::size_t>(index)];
    std::string where = isMarkerKind(shape.kind)
                            ? " marker at " + pointText(map.points[static_cast<std::size_t>(shape.pointA)])
                            : " segment from " + pointText(map.points[static_cast<std::size_t>(shape.pointA)]) +
                                  " to " + pointText(map.points[static_cast<std::size_t>(shape.pointB)]);
    return "shape " + std::to_string(index) + ": " + shapeKindName(shape.kind) + where;
}

// The shapes outside, as listed: up to limit lines, the rest counted. Taken before --drop-outside removes them.
std::vector<std::string> outsideLines(const CollisionMap& map, const std::vector<int>& outside, long long limit)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < outside.size() && static_cast<long long>(i) < limit; ++i)
        lines.push_back(shapeLine(map, outside[i]));
    if (static_cast<long long>(outside.size()) > limit)
        lines.push_back("... and " + std::to_string(static_cast<long long>(outside.size()) - limit) + " more");
    return lines;
}

// Lists the cells and shapes that fall outside, on stdout.
void reportOutside(const CutCells cut[TileLayerCount], std::size_t shapesOutside, const std::vector<std::string>& lines,
                   bool dropped)
{
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        if (cut[layer].count == 0) continue;
        bool one = cut[layer].count == 1;
        std::printf("%s: %lld painted %s outside the new map and %s gone (old cells (%d, %d) to (%d, %d))\n",
                    TileLayerNames[layer], cut[layer].count, one ? "cell falls" : "cells fall", one ? "is" : "are",
                    cut[layer].left, cut[layer].top, cut[layer].right, cut[layer].bottom);
    }
    if (shapesOutside == 0) return;
    const char* fate = dropped ? "removed (--drop-outside)"
                               : "kept, and maptool check lists them (--drop-outside removes them)";
    std::printf("%zu %s outside the new map: %s\n", shapesOutside, shapesOutside == 1 ? "shape reaches" : "shapes reach",
                fate);
    for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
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

// Moves the loaded map's points, writes the three files and lists what fell outside.
bool resizeLoaded(const std::string& directory, LoadedMap& loaded, const ResizeRequest& request, std::string& reason)
{
    const MapConfig& old = loaded.config;
    CellShift shift = anchorShift(request.anchor, old.width, old.height, request.width, request.height);
    TileMove move{old.width, old.height, request.width, request.height, shift.x, shift.y};
    CollisionMap& collision = *loaded.collision;
    int badPoint = -1;
    if (!moveCollisionPoints(collision, shift.x * TileSize, shift.y * TileSize, badPoint))
        return reason = "point " + std::to_string(badPoint) + " would move beyond a 32-bit coordinate", false;
    std::vector<int> outside = shapesOutside(collision, request.width, request.height);
    std::vector<std::string> lines = outsideLines(collision, outside, request.limit);
    if (request.dropOutside) {
        for (int index : outside) removeShape(collision, index);
    }
    CutCells cut[TileLayerCount];
    if (!writeResized(directory, loaded, move, cut, reason)) return false;
    std::printf("%s: %d x %d -> %d x %d cells, anchored %s: cells and points moved by (%d, %d) cells\n",
                folderName(directory).c_str(), old.width, old.height, request.width, request.height,
                ResizeAnchorNames[static_cast<int>(request.anchor)], shift.x, shift.y);
    reportOutside(cut, outside.size(), lines, request.dropOutside);
    return true;
}

// False, with the refusal, when a map file is damaged: rewritten, it would keep only what could be read of it.
bool wholeMapFiles(const std::string& directory, std::string& reason)
{
    reason = damagedMapFileRefusal(directory);
    return reason.empty();
}

// The resize of a folder whose lock the caller holds.
bool resizeLocked(const std::string& directory, const ResizeRequest& request, std::string& reason)
{
    LoadedMap loaded;
    bool resized = finishForCommand("resize", directory, reason) && loadMap(directory, loaded, reason) &&
                   wholeMapFiles(directory, reason) && resizeLoaded(directory, loaded, request, reason);
    closeReadableFile(loaded.tiles);
    return resized;
}

bool readRequest(const CommandLine& line, ResizeRequest& request, std::string& reason)
{
    if (!parseMapSize("WxH", line.positional[1], request.width, request.height, reason)) return false;
    std::string anchor = optionValue(line, "--anchor", ResizeAnchorNames[0]);
    if (!parseResizeAnchor(anchor, request.anchor)) {
        reason = "--anchor: \"" + anchor + "\" is none of top-left, top, top-right, left, centre, right, "
                 "bottom-left, bottom, bottom-right";
        return false;
    }
    request.dropOutside = hasFlag(line, "--drop-outside");
    request.limit = countOptionValue(line, "--limit", 20);
    return true;
}

} // namespace

int runResize(const CommandLine& line)
{
    std::string directory;
    std::string reason;
    ResizeRequest request;
    if (!readRequest(line, request, reason)) return failCommand("resize", reason);
    if (!mapDirectoryArgument(line.positional[0], directory, reason)) return failCommand("resize", reason);
    // held until the files are replaced: an editor open on the folder would save the old size over them
    FolderLock lock;
    if (!lockFolder(lock, directory, reason)) return failCommand("resize", folderName(directory) + " " + reason);
    bool resized = resizeLocked(directory, request, reason);
    unlockFolder(lock);
    return resized ? ExitDone : failCommand("resize", reason);
}
