// Moving a map's cells and points onto a grid of another size.
#include "tools/maptool/resize/MapResize.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tiles/TileSet.h"

namespace {

// Adds the non-empty cells of row y of one old layer, columns [from, to), to cut.
void cutRowCells(const std::int16_t* row, int y, int from, int to, CutCells& cut)
{
    for (int x = from; x < to; ++x) {
        if (row[x] == 0) continue;
        if (cut.count == 0) cut.left = cut.right = x, cut.top = cut.bottom = y;
        cut.left = std::min(cut.left, x), cut.right = std::max(cut.right, x);
        cut.top = std::min(cut.top, y), cut.bottom = std::max(cut.bottom, y);
        ++cut.count;
    }
}

// Copies one layer into its resized place and counts what falls outside. The old columns kept are [keepFrom,
// keepTo), landing at keepFrom + shift.x.
void moveLayer(const TileMap& map, int layer, TileMap& resized, CellShift shift, CutCells& cut)
{
    int keepFrom = std::max(0, -shift.x), keepTo = std::min(map.width, resized.width - shift.x);
    for (int y = 0; y < map.height; ++y) {
        const std::int16_t* row = map.layers[layer] + tileCellIndex(map, 0, y);
        int newY = y + shift.y;
        // a row above or below the new map, or one whose columns all fall to its sides
        if (newY < 0 || newY >= resized.height || keepFrom >= keepTo) {
            cutRowCells(row, y, 0, map.width, cut);
            continue;
        }
        cutRowCells(row, y, 0, keepFrom, cut);
        cutRowCells(row, y, keepTo, map.width, cut);
        std::int16_t* target = resized.layers[layer] + tileCellIndex(resized, keepFrom + shift.x, newY);
        std::memcpy(target, row + keepFrom, sizeof(std::int16_t) * static_cast<std::size_t>(keepTo - keepFrom));
    }
}

bool fitsCoordinate(long long value) { return value >= INT32_MIN && value <= INT32_MAX; }

} // namespace

TileMap* resizeTileMap(const TileMap& map, int width, int height, CellShift shift, CutCells cut[TileLayerCount])
{
    TileMap* resized = createTileMap({map.name, width, height});
    if (!resized) return nullptr;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        cut[layer] = CutCells{};
        moveLayer(map, layer, *resized, shift, cut[layer]);
    }
    return resized;
}

bool moveCollisionPoints(CollisionMap& map, int dx, int dy, int& badPoint)
{
    for (std::size_t i = 0; i < map.points.size(); ++i) {
        const CollisionPoint& p = map.points[i];
        if (fitsCoordinate(static_cast<long long>(p.x) + dx) && fitsCoordinate(static_cast<long long>(p.y) + dy))
            continue;
        badPoint = static_cast<int>(i);
        return false;
    }
    for (CollisionPoint& p : map.points) p.x += dx, p.y += dy;
    return true;
}

std::vector<int> shapesOutside(const CollisionMap& map, int width, int height)
{
    long long right = static_cast<long long>(width) * TileSize, bottom = static_cast<long long>(height) * TileSize;
    auto inside = [&](std::int32_t point) {
        const CollisionPoint& p = map.points[static_cast<std::size_t>(point)];
        return p.x >= 0 && p.y >= 0 && p.x < right && p.y < bottom;
    };
    std::vector<int> outside;
    for (std::size_t i = 0; i < map.shapes.size(); ++i) {
        const CollisionShape& shape = map.shapes[i];
        if (!isUsableShape(map, shape)) continue;
        bool in = inside(shape.pointA) && (isMarkerKind(shape.kind) || inside(shape.pointB));
        if (!in) outside.push_back(static_cast<int>(i));
    }
    return outside;
}
