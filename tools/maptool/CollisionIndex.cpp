// Hash-table doubles of the collision map's find-or-add scans, for imports that add a shape per polyline edge.
#include "tools/maptool/CollisionIndex.h"

namespace {

std::uint64_t mixed(std::uint64_t key)
{
    // a 64-bit finaliser: neighbouring points and indices spread over the whole table
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    return key ^ (key >> 33);
}

std::size_t slotOf(const FirstIndexTable& table, std::uint64_t key)
{
    std::size_t mask = table.keys.size() - 1;
    std::size_t slot = mixed(key) & mask;
    while (table.values[slot] >= 0 && table.keys[slot] != key) slot = (slot + 1) & mask;
    return slot;
}

void grow(FirstIndexTable& table)
{
    FirstIndexTable larger;
    std::size_t size = table.keys.empty() ? 64 : 2 * table.keys.size();
    larger.keys.assign(size, 0);
    larger.values.assign(size, -1);
    for (std::size_t i = 0; i < table.keys.size(); ++i) {
        if (table.values[i] < 0) continue;
        std::size_t slot = slotOf(larger, table.keys[i]);
        larger.keys[slot] = table.keys[i];
        larger.values[slot] = table.values[i];
    }
    larger.count = table.count;
    table = std::move(larger);
}

std::uint64_t pointKey(int x, int y)
{
    return std::uint64_t{static_cast<std::uint32_t>(x)} << 32 | static_cast<std::uint32_t>(y);
}

// The key of a shape under its kind's duplicate rule: Cl in its order, Pl, Dr and Kl in either, markers by
// pointA alone. Point indices are 0 or more, so 32 bits each hold them.
std::uint64_t shapeKey(int kind, int pointA, int pointB)
{
    if (isMarkerKind(kind)) return static_cast<std::uint32_t>(pointA);
    if (kind != Cl && pointB < pointA) return pointKey(pointB, pointA);
    return pointKey(pointA, pointB);
}

void indexShape(CollisionIndex& index, const CollisionMap& map, int shapeIndex)
{
    const CollisionShape& shape = map.shapes[shapeIndex];
    // Removed, unknown kinds and unusable shapes are never found as duplicates
    if (shape.kind < Cl || shape.kind > Kl || !isUsableShape(map, shape)) return;
    putFirstIndex(index.shapesOfKind[shape.kind], shapeKey(shape.kind, shape.pointA, shape.pointB), shapeIndex);
}

bool hasDuplicate(const CollisionIndex& index, int kind, int pointA, int pointB)
{
    return findFirstIndex(index.shapesOfKind[kind], shapeKey(kind, pointA, pointB)) >= 0;
}

} // namespace

std::int32_t findFirstIndex(const FirstIndexTable& table, std::uint64_t key)
{
    if (table.keys.empty()) return -1;
    return table.values[slotOf(table, key)];
}

std::int32_t putFirstIndex(FirstIndexTable& table, std::uint64_t key, std::int32_t value)
{
    if (2 * (table.count + 1) > table.keys.size()) grow(table);
    std::size_t slot = slotOf(table, key);
    if (table.values[slot] >= 0) return table.values[slot];
    table.keys[slot] = key;
    table.values[slot] = value;
    ++table.count;
    return value;
}

void buildCollisionIndex(CollisionIndex& index, const CollisionMap& map)
{
    index = CollisionIndex{};
    for (std::size_t i = 0; i < map.points.size(); ++i)
        putFirstIndex(index.points, pointKey(map.points[i].x, map.points[i].y), static_cast<std::int32_t>(i));
    for (std::size_t i = 0; i < map.shapes.size(); ++i) indexShape(index, map, static_cast<int>(i));
}

int indexedFindOrAddPoint(CollisionIndex& index, CollisionMap& map, int x, int y)
{
    std::int32_t next = static_cast<std::int32_t>(map.points.size());
    std::int32_t found = putFirstIndex(index.points, pointKey(x, y), next);
    if (found == next) map.points.push_back(CollisionPoint{x, y});
    return found;
}

void indexedAddSegment(CollisionIndex& index, CollisionMap& map, int kind, int x1, int y1, int x2, int y2)
{
    // as addSegment: not a segment kind adds nothing, not even the points
    if (!isSegmentKind(kind)) return;
    int a = indexedFindOrAddPoint(index, map, x1, y1);
    int b = indexedFindOrAddPoint(index, map, x2, y2);
    // both ends on one point
    if (a == b) return;
    if (hasDuplicate(index, kind, a, b)) return;
    CollisionShape shape{kind, a, b, 0, 0, Vec2{0.0f, 0.0f}, 0.0f};
    deriveSegmentGeometry(map, shape);
    map.shapes.push_back(shape);
    indexShape(index, map, static_cast<int>(map.shapes.size()) - 1);
}

void indexedAddMarker(CollisionIndex& index, CollisionMap& map, int kind, int x, int y)
{
    if (!isMarkerKind(kind)) return;
    int a = indexedFindOrAddPoint(index, map, x, y);
    if (hasDuplicate(index, kind, a, 0)) return;
    map.shapes.push_back(CollisionShape{kind, a, 0, 0, 0, Vec2{0.0f, 0.0f}, 0.0f});
    indexShape(index, map, static_cast<int>(map.shapes.size()) - 1);
}
