// The collision map's editing operations and right-click searches through its shape index: the same points,
// shapes and results as the plain ones, looking only at what lies near the place in question.
#include "collision/ShapeIndex.h"

#include <algorithm>

namespace {

// How far a search reaches past maxDist: the float distances of points up to 2^24 out round by far less.
constexpr long long SearchSlack = 64;

void appendShapeNumbers(const std::vector<ShapeEntry>& entries, std::vector<std::int32_t>& out)
{
    for (const ShapeEntry& entry : entries) out.push_back(entry.number);
}

// The shapes near the square around (x, y) that a search within maxDist must look at.
std::vector<std::int32_t> shapesToSearch(ShapeIndex& index, const CollisionMap& map, int x, int y, int maxDist)
{
    const long long reach = static_cast<long long>(std::max(maxDist, 0)) + SearchSlack;
    std::vector<std::int32_t> shapeNumbers;
    shapesNear(index, map, MapRect{x - reach, y - reach, x + reach, y + reach}, shapeNumbers);
    return shapeNumbers;
}

}  // namespace

int indexedFindOrAddPoint(ShapeIndex& index, CollisionMap& map, int x, int y)
{
    followMap(index, map);
    const CollisionPoint wanted{x, y};
    if (const ShapeBucket* bucket = bucketOfPixel(index, x, y)) {
        for (std::int32_t number : bucket->points) {
            const CollisionPoint& p = map.points[number];
            if (p.x == x && p.y == y) return number;
        }
    }
    map.points.push_back(wanted);
    followMap(index, map);
    return static_cast<int>(map.points.size() - 1);
}

int indexedFindShape(ShapeIndex& index, const CollisionMap& map, int kind, int pointA, int pointB)
{
    followMap(index, map);
    // Removed and unknown kinds have no duplicate rule; a point that is not there has no usable shape
    if (!isSegmentKind(kind) && !isMarkerKind(kind)) return -1;
    if (pointA < 0 || static_cast<std::size_t>(pointA) >= map.points.size()) return -1;
    // every shape on pointA crosses the bucket of that point, or is far
    const CollisionPoint& a = map.points[pointA];
    std::vector<std::int32_t> candidates;
    appendShapeNumbers(index.farShapes, candidates);
    if (const ShapeBucket* bucket = bucketOfPixel(index, a.x, a.y)) appendShapeNumbers(bucket->shapes, candidates);
    std::sort(candidates.begin(), candidates.end());
    for (std::int32_t number : candidates) {
        const CollisionShape& shape = map.shapes[number];
        if (shapeMatches(shape, kind, pointA, pointB) && isUsableShape(map, shape)) return number;
    }
    return -1;
}

void indexedAddSegment(ShapeIndex& index, CollisionMap& map, int kind, int x1, int y1, int x2, int y2)
{
    // not a segment kind: nothing is added, not even the points
    if (!isSegmentKind(kind)) return;
    int a = indexedFindOrAddPoint(index, map, x1, y1);
    int b = indexedFindOrAddPoint(index, map, x2, y2);
    // both ends on one point
    if (a == b) return;
    if (indexedFindShape(index, map, kind, a, b) >= 0) return;
    CollisionShape shape{kind, a, b, 0, 0, Vec2{0.0f, 0.0f}, 0.0f};
    deriveSegmentGeometry(map, shape);
    map.shapes.push_back(shape);
    followMap(index, map);
}

void indexedAddMarker(ShapeIndex& index, CollisionMap& map, int kind, int x, int y)
{
    // not a marker kind: nothing is added
    if (!isMarkerKind(kind)) return;
    int a = indexedFindOrAddPoint(index, map, x, y);
    if (indexedFindShape(index, map, kind, a, 0) >= 0) return;
    map.shapes.push_back(CollisionShape{kind, a, 0, 0, 0, Vec2{0.0f, 0.0f}, 0.0f});
    followMap(index, map);
}

void indexedRemoveShape(ShapeIndex& index, CollisionMap& map, int shapeNumber)
{
    followMap(index, map);
    // an index no search could have returned
    if (shapeNumber < 0 || static_cast<std::size_t>(shapeNumber) >= map.shapes.size()) return;
    unlistShape(index, map, shapeNumber);
    removeShape(map, shapeNumber);
}

void indexedRestoreShape(ShapeIndex& index, CollisionMap& map, int shapeNumber, int kind)
{
    followMap(index, map);
    restoreShape(map, shapeNumber, kind);
    // an index outside the list, or a shape that was not Removed, changed nothing
    if (shapeNumber < 0 || static_cast<std::size_t>(shapeNumber) >= map.shapes.size()) return;
    if (map.shapes[shapeNumber].kind == kind) listShape(index, map, shapeNumber);
}

void indexedTakeBackNewest(ShapeIndex& index, CollisionMap& map, std::size_t pointCount, std::size_t shapeCount)
{
    followMap(index, map);
    for (std::size_t i = shapeCount; i < map.shapes.size(); ++i) unlistShape(index, map, static_cast<int>(i));
    auto& waiting = index.waitingShapes;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [shapeCount](std::int32_t n) { return static_cast<std::size_t>(n) >= shapeCount; }),
                  waiting.end());
    for (std::size_t i = map.points.size(); i-- > pointCount;) unlistPoint(index, map, i);
    takeBackNewest(map, pointCount, shapeCount);
    index.pointsIndexed = map.points.size();
    index.shapesIndexed = map.shapes.size();
}

int indexedFindMarker(ShapeIndex& index, const CollisionMap& map, int kind, int x, int y, int maxDist)
{
    return findMarkerAmong(map, shapesToSearch(index, map, x, y, maxDist), kind, x, y, maxDist);
}

int indexedFindSegment(ShapeIndex& index, const CollisionMap& map, int kind, int x, int y, int maxDist)
{
    return findSegmentAmong(map, shapesToSearch(index, map, x, y, maxDist), kind, x, y, maxDist);
}

int indexedFindFacingSegment(ShapeIndex& index, const CollisionMap& map, int x, int y, int maxDist)
{
    return findFacingSegmentAmong(map, shapesToSearch(index, map, x, y, maxDist), x, y, maxDist);
}
