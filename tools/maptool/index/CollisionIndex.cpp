// Hash-table doubles of the collision map's find-or-add scans, for imports that add a shape per polyline edge.
#include "tools/maptool/index/CollisionIndex.h"

#include <algorithm>

namespace {

std::uint64_t pointKey(int x, int y)
{
    return firstIndexPairKey(x, y);
}

// The key of a shape in its kind's table: the core's duplicate rule, its two points in one value.
std::uint64_t shapeKey(int kind, int pointA, int pointB)
{
    ShapeKey key = shapeKeyOf(kind, pointA, pointB);
    return firstIndexPairKey(key.a, key.b);
}

void indexUsableShape(CollisionIndex& index, const CollisionMap& map, int shapeIndex)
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
        indexUsableShape(index, map, shapeIndex);
        ++index.nextPending;
    }
}

// Edges whose points are looked up before their shapes, and how far ahead of its use a slot is fetched: enough
// to cover a memory access, few enough that the run stays in the nearest cache.
constexpr std::size_t RunEdges = 512;
constexpr std::size_t FetchAhead = 16;

// Puts the shapes added since the last search into their tables, in the order they were added.
void indexAddedShapes(CollisionIndex& index, const CollisionMap& map)
{
    std::size_t first = index.shapesIndexed, end = map.shapes.size();
    if (first == end) return;
    std::size_t added[ShapeKindCount] = {};
    for (std::size_t i = first; i < end; ++i) {
        int kind = map.shapes[i].kind;
        if (kind >= Cl && kind <= Kl) ++added[kind];
    }
    for (int kind = Cl; kind <= Kl; ++kind) {
        FirstIndexTable& table = index.shapesOfKind[kind];
        if (added[kind] > 0) reserveFirstIndex(table, std::max(index.shapeRoom[kind], table.count + added[kind]));
    }
    for (std::size_t i = first; i < end; ++i) {
        if (i + FetchAhead < end) {
            const CollisionShape& ahead = map.shapes[i + FetchAhead];
            int kind = ahead.kind >= Cl && ahead.kind <= Kl ? ahead.kind : Cl;
            std::uint64_t aheadKey = shapeKey(kind, ahead.pointA, ahead.pointB);
            __builtin_prefetch(firstIndexHomeSlot(index.shapesOfKind[kind], aheadKey));
        }
        indexUsableShape(index, map, static_cast<int>(i));
    }
    index.shapesIndexed = end;
}

bool hasDuplicate(CollisionIndex& index, const CollisionMap& map, int kind, int pointA, int pointB)
{
    indexAddedShapes(index, map);
    return findFirstIndex(index.shapesOfKind[kind], shapeKey(kind, pointA, pointB)) >= 0;
}

// Adds the segment of kind (a segment kind) on points a and b, looked up already, unless they are one point or
// a duplicate stands there; true when it was added. endAdded says that either look-up added its point.
bool addSegmentOn(CollisionIndex& index, CollisionMap& map, int kind, int a, int b, bool endAdded)
{
    // both ends on one point
    if (a == b) return false;
    // a usable segment on a point that was just added cannot exist: every segment read on a point index past the
    // end had no length, and keeps none
    if (!endAdded && hasDuplicate(index, map, kind, a, b)) return false;
    CollisionShape shape{kind, a, b, 0, 0, Vec2{0.0f, 0.0f}, 0.0f};
    deriveSegmentGeometry(map, shape);
    map.shapes.push_back(shape);
    return true;
}

// One edge of a path with its ends looked up; endAdded when either look-up added its point.
struct LookedUpEdge {
    std::int32_t a, b;
    bool endAdded;
};

} // namespace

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
        else indexUsableShape(index, map, static_cast<int>(i));
    }
    index.shapesIndexed = map.shapes.size();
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
    addSegmentOn(index, map, kind, a, b, aAdded || bAdded);
}

void indexedAddPath(CollisionIndex& index, CollisionMap& map, int kind, const std::vector<CollisionPoint>& path,
                    std::vector<std::size_t>& refusedEdges)
{
    std::size_t edges = path.size() < 2 ? 0 : path.size() - 1;
    // as addSegment: not a segment kind adds nothing, not even the points
    if (!isSegmentKind(kind)) {
        for (std::size_t edge = 0; edge < edges; ++edge) refusedEdges.push_back(edge);
        return;
    }
    LookedUpEdge run[RunEdges];
    for (std::size_t first = 0; first < edges; first += RunEdges) {
        std::size_t count = std::min(RunEdges, edges - first);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t edge = first + i;
            if (edge + 1 + FetchAhead < path.size()) {
                const CollisionPoint& ahead = path[edge + 1 + FetchAhead];
                __builtin_prefetch(firstIndexHomeSlot(index.points, pointKey(ahead.x, ahead.y)));
            }
            run[i].a = indexedFindOrAddPoint(index, map, path[edge].x, path[edge].y);
            bool aAdded = index.lastAdded;
            run[i].b = indexedFindOrAddPoint(index, map, path[edge + 1].x, path[edge + 1].y);
            run[i].endAdded = aAdded || index.lastAdded;
        }
        // only an edge between two points that were there already is searched for
        const FirstIndexTable& shapes = index.shapesOfKind[kind];
        for (std::size_t i = 0; i < count && i < FetchAhead; ++i) {
            if (!run[i].endAdded) __builtin_prefetch(firstIndexHomeSlot(shapes, shapeKey(kind, run[i].a, run[i].b)));
        }
        for (std::size_t i = 0; i < count; ++i) {
            const LookedUpEdge& ahead = run[std::min(i + FetchAhead, count - 1)];
            if (!ahead.endAdded) __builtin_prefetch(firstIndexHomeSlot(shapes, shapeKey(kind, ahead.a, ahead.b)));
            if (!addSegmentOn(index, map, kind, run[i].a, run[i].b, run[i].endAdded)) refusedEdges.push_back(first + i);
        }
    }
}

void indexedAddMarker(CollisionIndex& index, CollisionMap& map, int kind, int x, int y)
{
    if (!isMarkerKind(kind)) return;
    int a = indexedFindOrAddPoint(index, map, x, y);
    // a marker that was waiting for this point is indexed by now, so a new point is no shortcut here
    if (hasDuplicate(index, map, kind, a, 0)) return;
    map.shapes.push_back(CollisionShape{kind, a, 0, 0, 0, Vec2{0.0f, 0.0f}, 0.0f});
}
