// Checking the bytes of a collision file: the counts of its header, then every point and shape it holds.
#include "tools/maptool/check/CollisionCheck.h"

#include <cstdint>
#include <unordered_map>

#include "collision/CollisionFile.h"
#include "collision/FirstIndexTable.h"
#include "tiles/TileMap.h"
#include "tiles/TileSet.h"

namespace {

std::string kindName(int kind)
{
    const char* name = shapeKindName(kind);
    return name ? name : "kind " + std::to_string(kind);
}

// The counts of the header against the size of the file.
void checkLayout(ProblemClass& problems, const unsigned char* bytes, std::size_t size)
{
    for (const CollisionLayoutFault& fault : collisionLayoutFaults(collisionFileHeadOf(bytes, size, size)))
        addProblem(problems, fault.record, fault.message);
}

bool indexInside(const CollisionMap& map, std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < map.points.size();
}

// What makes one shape unusable, or an empty string when it can be searched and drawn.
std::string shapeFault(const CollisionMap& map, const CollisionShape& shape)
{
    std::string points = " of the " + std::to_string(map.points.size()) + " points";
    if (!isSegmentKind(shape.kind) && !isMarkerKind(shape.kind))
        return "kind " + std::to_string(shape.kind) + " is unknown; kept but never drawn or found";
    if (!indexInside(map, shape.pointA))
        return "point A index " + std::to_string(shape.pointA) + " is outside the list" + points;
    if (isMarkerKind(shape.kind)) return "";
    if (!indexInside(map, shape.pointB))
        return "point B index " + std::to_string(shape.pointB) + " is outside the list" + points;
    const CollisionPoint& a = map.points[shape.pointA];
    const CollisionPoint& b = map.points[shape.pointB];
    if (a.x == b.x && a.y == b.y)
        return kindName(shape.kind) + " segment has length 0: points " + std::to_string(shape.pointA) + " and " +
               std::to_string(shape.pointB) + " are both at " + placeText(a);
    return "";
}

std::uint64_t placeKey(const CollisionPoint& p)
{
    return firstIndexPairKey(p.x, p.y);
}

// Two shapes are duplicates when they lie on the same places under findShape's rule: the core's key of their kind
// on the first point at each of their places.
struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& key) const
    {
        return std::hash<std::uint64_t>()(firstIndexPairKey(key.a, key.b)) ^ static_cast<std::size_t>(key.kind);
    }
};

// For each point, the first point at its place.
std::vector<std::int32_t> firstPointsOfPlaces(const CollisionMap& map)
{
    std::unordered_map<std::uint64_t, std::int32_t> first;
    std::vector<std::int32_t> firstOf(map.points.size());
    for (std::size_t i = 0; i < map.points.size(); ++i)
        firstOf[i] = first.emplace(placeKey(map.points[i]), static_cast<std::int32_t>(i)).first->second;
    return firstOf;
}

ShapeKey duplicateKey(const std::vector<std::int32_t>& firstOf, const CollisionShape& shape)
{
    std::int32_t b = isMarkerKind(shape.kind) ? 0 : firstOf[shape.pointB];
    return shapeKeyOf(shape.kind, firstOf[shape.pointA], b);
}

// Where shape reaches outside the map's area of area's width x 16 by height x 16 pixels, or an empty string when
// it lies inside. shape is usable.
std::string outsideFault(const CollisionMap& map, const CollisionShape& shape, const TileMap& area)
{
    long long right = static_cast<long long>(area.width) * TileSize - 1;
    long long bottom = static_cast<long long>(area.height) * TileSize - 1;
    auto inside = [&](const CollisionPoint& p) { return p.x >= 0 && p.y >= 0 && p.x <= right && p.y <= bottom; };
    std::string mapArea = "the map's " + std::to_string(right + 1) + " x " + std::to_string(bottom + 1) + " pixels";
    const CollisionPoint& a = map.points[shape.pointA];
    if (isMarkerKind(shape.kind))
        return inside(a) ? "" : kindName(shape.kind) + " marker at " + placeText(a) + " lies outside " + mapArea;
    const CollisionPoint& b = map.points[shape.pointB];
    if (inside(a) && inside(b)) return "";
    return kindName(shape.kind) + " segment from " + placeText(a) + " to " + placeText(b) + " reaches outside " +
           mapArea;
}

void checkShapes(CheckReport& report, const std::string& file, const CollisionMap& map, const TileMap* area)
{
    ProblemClass faults{report, file, CheckSeverity::Error, "shapes cannot be drawn or found"};
    ProblemClass duplicates{report, file, CheckSeverity::Warning, "shapes duplicate an earlier shape"};
    ProblemClass outside{report, file, CheckSeverity::Warning, "shapes reach outside the map"};
    std::unordered_map<ShapeKey, std::size_t, ShapeKeyHash> firstShape;
    std::vector<std::int32_t> firstOf = firstPointsOfPlaces(map);
    for (std::size_t i = 0; i < map.shapes.size(); ++i) {
        const CollisionShape& shape = map.shapes[i];
        if (shape.kind == Removed) continue;
        std::string record = "shape " + std::to_string(i);
        std::string fault = shapeFault(map, shape);
        if (!fault.empty()) {
            addProblem(faults, record, fault);
            continue;
        }
        auto inserted = firstShape.emplace(duplicateKey(firstOf, shape), i);
        if (!inserted.second)
            addProblem(duplicates, record, kindName(shape.kind) + " duplicates shape " +
                                               std::to_string(inserted.first->second));
        std::string beyond = area ? outsideFault(map, shape, *area) : "";
        if (!beyond.empty()) addProblem(outside, record, beyond);
    }
    closeProblemClass(faults);
    closeProblemClass(duplicates);
    closeProblemClass(outside);
}

// How the shapes refer to a point, in rising order: not at all, only through removed shapes, through a shape in use.
enum class PointUse { None, RemovedOnly, Used };

// The use of every point. A removed shape may have been a marker or a segment, so both its indices count.
std::vector<PointUse> pointUses(const CollisionMap& map)
{
    std::vector<PointUse> uses(map.points.size(), PointUse::None);
    auto mark = [&](std::int32_t index, PointUse use) {
        if (indexInside(map, index) && uses[index] < use) uses[index] = use;
    };
    for (const CollisionShape& shape : map.shapes) {
        PointUse use = shape.kind == Removed ? PointUse::RemovedOnly : PointUse::Used;
        mark(shape.pointA, use);
        if (shape.kind == Removed || !isMarkerKind(shape.kind)) mark(shape.pointB, use);
    }
    return uses;
}

void checkPoints(CheckReport& report, const std::string& file, const CollisionMap& map)
{
    std::vector<PointUse> uses = pointUses(map);
    ProblemClass duplicates{report, file, CheckSeverity::Warning, "points repeat an earlier point"};
    ProblemClass unused{report, file, CheckSeverity::Note, "points are used by no shape"};
    ProblemClass leftOver{report, file, CheckSeverity::Note, "points are used only by removed shapes"};
    std::unordered_map<std::uint64_t, std::size_t> firstPoint;
    for (std::size_t i = 0; i < map.points.size(); ++i) {
        std::string record = "point " + std::to_string(i);
        std::string place = placeText(map.points[i]);
        auto inserted = firstPoint.emplace(placeKey(map.points[i]), i);
        if (!inserted.second)
            addProblem(duplicates, record, place + " repeats point " + std::to_string(inserted.first->second));
        if (uses[i] == PointUse::None) addProblem(unused, record, place + " is used by no shape");
        if (uses[i] == PointUse::RemovedOnly) addProblem(leftOver, record, place + " is used only by removed shapes");
    }
    closeProblemClass(duplicates);
    closeProblemClass(unused);
    closeProblemClass(leftOver);
}

} // namespace

void checkCollisionBytes(CheckReport& report, const std::string& file, const unsigned char* bytes, std::size_t size,
                         const TileMap* area)
{
    ProblemClass layout{report, file, CheckSeverity::Error, "layout problems"};
    checkLayout(layout, bytes, size);
    closeProblemClass(layout);
    CollisionMap map;
    readCollisionMap(bytes, size, map);
    checkShapes(report, file, map, area);
    checkPoints(report, file, map);
}
