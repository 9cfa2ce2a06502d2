// maptool resize: a map folder's Map.cfg, TileMap.mpt and ColMap.mpc made another size together, by an anchor.
#include <cstdio>
#include <memory>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "io/ReadableFile.h"
#include "io/SaveBatch.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/resize/MapResize.h"

namespace {

using TileMapHolder = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// What the command line asks for.
struct ResizeRequest {
    int width;
    int height;
    ResizeAnchor anchor;
    bool dropOutside;
    long long limit;
};

// The map folder as it is: Map.cfg's text (empty when it is missing) and the two models.
struct LoadedMap {
    std::string configText;
    TileMapHolder tiles{nullptr, destroyTileMap};
    std::unique_ptr<CollisionMap> collision;
};

bool loadMap(const std::string& directory, LoadedMap& loaded, std::string& reason)
{
    std::string path = directory + MapConfigFileName;
    std::vector<unsigned char> text;
    if (readReadableFile(path, MaxMapConfigBytes, text, reason) == FileOpening::Refused)
        return reason = path + " " + reason, false;
    loaded.configText.assign(text.begin(), text.end());
    loaded.tiles.reset(loadTileMap(directory, &reason));
    if (!loaded.tiles) return false;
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

// Lists the cells and shapes that fall outside, on stdout, up to limit shapes.
void reportOutside(const CutCells cut[TileLayerCount], const CollisionMap& map, const std::vector<int>& outside,
                   const ResizeRequest& request)
{
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        if (cut[layer].count == 0) continue;
        bool one = cut[layer].count == 1;
        std::printf("%s: %lld painted %s outside the new map and %s gone (old cells (%d, %d) to (%d, %d))\n",
                    TileLayerNames[layer], cut[layer].count, one ? "cell falls" : "cells fall", one ? "is" : "are",
                    cut[layer].left, cut[layer].top, cut[layer].right, cut[layer].bottom);
    }
    if (outside.empty()) return;
    std::printf("%zu %s outside the new map: %s\n", outside.size(), outside.size() == 1 ? "shape reaches" : "shapes reach",
                request.dropOutside ? "removed (--drop-outside)"
                                    : "kept, and maptool check lists them (--drop-outside removes them)");
    for (std::size_t i = 0; i < outside.size() && static_cast<long long>(i) < request.limit; ++i)
        std::printf("  %s\n", shapeLine(map, outside[i]).c_str());
    if (static_cast<long long>(outside.size()) > request.limit)
        std::printf("  ... and %lld more\n", static_cast<long long>(outside.size()) - request.limit);
}

// Map.cfg, TileMap.mpt and ColMap.mpc replaced together: all three new files are on the disk before the first
// rename, so a reader sees the old size or the new one, and a crash between renames is finished by the next open.
bool writeResized(const std::string& directory, const std::string& configText, const TileMap& tiles,
                  const CollisionMap& collision, std::string& reason)
{
    std::string text = resizedMapConfigText(configText, tiles.width, tiles.height);
    // the editor must read back the size the tiles are written for, or it would refuse the folder
    MapConfig config;
    MapConfigProblem problem;
    bool readsBack = parseMapConfig(reinterpret_cast<const unsigned char*>(text.data()), text.size(), config, problem);
    if (!readsBack || config.width != tiles.width || config.height != tiles.height)
        return reason = directory + MapConfigFileName + ": its Width and Height lines cannot be rewritten so that "
                        "the editor reads the new size; nothing was replaced", false;
    SaveBatch batch;
    openSaveBatch(batch, directory);
    writeFileBytes(addSaveBatchFile(batch, MapConfigFileName), text.data(), text.size());
    writeTileMapFile(addSaveBatchFile(batch, TileMapFileName), tiles);
    writeCollisionFile(addSaveBatchFile(batch, CollisionFileName), collision);
    if (closeSaveBatch(batch)) return true;
    reason = saveBatchFailure(directory, batch);
    return false;
}

// The resize of a folder whose lock the caller holds.
bool resizeLocked(const std::string& directory, const ResizeRequest& request, std::string& reason)
{
    LoadedMap loaded;
    if (!finishForCommand("resize", directory, reason) || !loadMap(directory, loaded, reason)) return false;
    const TileMap& old = *loaded.tiles;
    CellShift shift = anchorShift(request.anchor, old.width, old.height, request.width, request.height);
    CutCells cut[TileLayerCount];
    TileMapHolder resized(resizeTileMap(old, request.width, request.height, shift, cut), destroyTileMap);
    if (!resized) return reason = "the resized map's layers cannot be allocated", false;
    CollisionMap& collision = *loaded.collision;
    int badPoint = -1;
    if (!moveCollisionPoints(collision, shift.x * TileSize, shift.y * TileSize, badPoint))
        return reason = "point " + std::to_string(badPoint) + " would move beyond a 32-bit coordinate", false;
    std::vector<int> outside = shapesOutside(collision, request.width, request.height);
    std::printf("%s: %d x %d -> %d x %d cells, anchored %s: cells and points moved by (%d, %d) cells\n",
                folderName(directory).c_str(), old.width, old.height, request.width, request.height,
                ResizeAnchorNames[static_cast<int>(request.anchor)], shift.x, shift.y);
    // listed while the shapes still have their kinds
    reportOutside(cut, collision, outside, request);
    if (request.dropOutside) {
        for (int index : outside) removeShape(collision, index);
    }
    return writeResized(directory, loaded.configText, *resized, collision, reason);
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
