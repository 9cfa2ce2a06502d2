// Moving a map's collision points with its cells, and finding the shapes left outside.
#include "tools/maptool/resize/MapResize.h"

#include <cstdint>

#include "tiles/TileSet.h"

namespace {

// Shifts a collision map's points in two passes, so that a refused move changes nothing, and tests
// its shapes against a grid's pixel bounds.
bool fitsCoordinate(long long value) { return value >= INT32_MIN && value <= INT32_MAX; }

} // namespace

bool moveCollisionPoints(CollisionMap& map, int dx, int dy, int& badPoint)
{
    for (std::size_t i = 0; i < map.points.size(); ++i) {
        const CollisionPoint& p = map.points[i];
        // The sum is taken in 64 bits, since 2147483647 + 1 would overflow an int before it could
        // be tested. Passing every point here also keeps the additions below in range.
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
        // inside indexes points without a bounds check, so isUsableShape must come before it.
        if (!isUsableShape(map, shape)) continue;
        // A marker is judged by pointA alone; its pointB is never looked up.
        bool in = inside(shape.pointA) && (isMarkerKind(shape.kind) || inside(shape.pointB));
        if (!in) outside.push_back(static_cast<int>(i));
    }
    return outside;
}
