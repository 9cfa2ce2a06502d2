// Hash-table doubles of the collision map's find-or-add scans, for imports that add a shape per polyline edge.
#include "tools/maptool/CollisionIndex.h"

#include <algorithm>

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
    std::size_t mask = table.slots.size() - 1;
    std::size_t slot = mixed(key) & mask;
    while (table.slots[slot].value >= 0 && table.slots[slot].key != key) slot = (slot + 1) & mask;
    return slot;
}

// Rehashes table into size slots, a power of two that holds its keys at most half full.
void resize(FirstIndexTable& table, std::size_t size)
{
    FirstIndexTable larger;
    larger.slots.assign(size, FirstIndexSlot{0, -1});
    for (const FirstIndexSlot& slot : table.slots) {
        if (slot.value >= 0) larger.slots[slotOf(larger, slot.key)] = slot;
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

// Indexes the pending markers that the points now reach.
void indexReachedMarkers(CollisionIndex& index, const CollisionMap& map)
{
    while (index.nextPending < index.pendingMarkers.size()) {
        int shapeIndex = index.pendingMarkers[index.nextPending];
        if (static_cast<std::size_t>(map.shapes[shapeIndex].pointA) >= map.points.size()) return;
        indexShape(index, map, shapeIndex);
        ++index.nextPending;
    }
}

bool hasDuplicate(const CollisionIndex& index, int kind, int pointA, int pointB)
{
    return findFirstIndex(index.shapesOfKind[kind], shapeKey(kind, pointA, pointB)) >= 0;
}

} // namespace

std::int32_t findFirstIndex(const FirstIndexTable& table, std::uint64_t key)
{
    if (table.slots.empty()) return -1;
    return table.slots[slotOf(table, key)].value;
}

void reserveFirstIndex(FirstIndexTable& table, std::size_t count)
{
    std::size_t size = table.slots.empty() ? 64 : table.slots.size();
    while (size < 2 * count) size *= 2;
    if (size > table.slots.size()) resize(table, size);
}

std::int32_t putFirstIndex(FirstIndexTable& table, std::uint64_t key, std::int32_t value)
{
    if (2 * (table.count + 1) > table.slots.size()) resize(table, table.slots.empty() ? 64 : 2 * table.slots.size());
    FirstIndexSlot& slot = table.slots[slotOf(table, key)];
    if (slot.value >= 0) return slot.value;
    slot = FirstIndexSlot{key, value};
    ++table.count;
    return value;
}

void buildCollisionIndex(CollisionIndex& index, const CollisionMap& map)
{
    index = CollisionIndex{};
    for (std::size_t i = 0; i < map.points.size(); ++i)
        putFirstIndex(index.points, pointKey(map.points[i].x, map.points[i].y), static_cast<std::int32_t>(i));
    for (std::size_t i = 0; i < map.shapes.size(); ++i) {
        const CollisionShape& shape = map.shapes[i];
        // a marker on a point index the list does not reach yet: findShape matches it once the points do
        bool waits = isMarkerKind(shape.kind) && shape.pointA >= 0 &&
                     static_cast<std::size_t>(shape.pointA) >= map.points.size();
        if (waits) index.pendingMarkers.push_back(static_cast<std::int32_t>(i));
        else indexShape(index, map, static_cast<int>(i));
    }
    std::stable_sort(index.pendingMarkers.begin(), index.pendingMarkers.end(),
                     [&map](std::int32_t a, std::int32_t b) { return map.shapes[a].pointA < map.shapes[b].pointA; });
}

int indexedFindOrAddPoint(CollisionIndex& index, CollisionMap& map, int x, int y)
{
    // the end of one polyline edge is the start of the next; a point's first index never changes
    if (index.haveLast && index.lastX == x && index.lastY == y) {
        index.lastAdded = false;
        return index.lastIndex;
    }
    std::int32_t next = static_cast<std::int32_t>(map.points.size());
    std::int32_t found = putFirstIndex(index.points, pointKey(x, y), next);
    index.lastAdded = found == next;
    if (index.lastAdded) {
        map.points.push_back(CollisionPoint{x, y});
        indexReachedMarkers(index, map);
    }
    index.haveLast = true;
    index.lastX = x;
    index.lastY = y;
    index.lastIndex = found;
    return found;
}

void indexedAddSegment(CollisionIndex& index, CollisionMap& map, int kind, int x1, int y1, int x2, int y2)
{
    // as addSegment: not a segment kind adds nothing, not even the points
    if (!isSegmentKind(kind)) return;
    int a = indexedFindOrAddPoint(index, map, x1, y1);
    bool aAdded = index.lastAdded;
    int b = indexedFindOrAddPoint(index, map, x2, y2);
    bool bAdded = index.lastAdded;
    // both ends on one point
    if (a == b) return;
    // a usable segment on a point that was just added cannot exist: every segment read on a point index past the
    // end had no length, and keeps none
    if (!aAdded && !bAdded && hasDuplicate(index, kind, a, b)) return;
    CollisionShape shape{kind, a, b, 0, 0, Vec2{0.0f, 0.0f}, 0.0f};
    deriveSegmentGeometry(map, shape);
    map.shapes.push_back(shape);
    indexShape(index, map, static_cast<int>(map.shapes.size()) - 1);
}

void indexedAddMarker(CollisionIndex& index, CollisionMap& map, int kind, int x, int y)
{
    if (!isMarkerKind(kind)) return;
    int a = indexedFindOrAddPoint(index, map, x, y);
    // a marker that was waiting for this point is indexed by now, so a new point is no shortcut here
    if (hasDuplicate(index, kind, a, 0)) return;
    map.shapes.push_back(CollisionShape{kind, a, 0, 0, 0, Vec2{0.0f, 0.0f}, 0.0f});
    indexShape(index, map, static_cast<int>(map.shapes.size()) - 1);
}
