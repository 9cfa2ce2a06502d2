// Tables of only the places and shapes a merge asks about, filled by one sequential pass over the map.
#include "merge/MergeIndex.h"

namespace {

// The entry of place (x, y), added with first as given when there is none.
std::int32_t placeEntry(PointIndex& index, int x, int y, std::int32_t first)
{
    std::int32_t next = static_cast<std::int32_t>(index.first.size());
    std::int32_t entry = putFirstIndex(index.table, firstIndexPairKey(x, y), next);
    if (entry == next) index.first.push_back(first);
    return entry;
}

std::int32_t findPlace(const PointIndex& index, int x, int y)
{
    return findFirstIndex(index.table, firstIndexPairKey(x, y));
}

// key is of a segment or marker kind: callers ask about no other.
std::int32_t keyEntry(ShapeKeyIndex& index, const ShapeKey& key, std::int32_t first)
{
    std::int32_t next = static_cast<std::int32_t>(index.first.size());
    std::int32_t entry = putFirstIndex(index.tables[key.kind], firstIndexPairKey(key.a, key.b), next);
    if (entry == next) index.first.push_back(first);
    return entry;
}

std::int32_t findKey(const ShapeKeyIndex& index, const ShapeKey& key)
{
    // Removed and unknown kinds have no table, and never match
    if (key.kind < Cl || key.kind > Kl) return -1;
    return findFirstIndex(index.tables[key.kind], firstIndexPairKey(key.a, key.b));
}

} // namespace

void wantPlace(PointIndex& index, int x, int y)
{
    placeEntry(index, x, y, -1);
}

void buildPointIndex(PointIndex& index, const CollisionMap& map)
{
    // nothing wanted: nothing to look for
    if (index.first.empty()) return;
    for (std::size_t p = 0; p < map.points.size(); ++p) {
        std::int32_t entry = findPlace(index, map.points[p].x, map.points[p].y);
        // a repeated place keeps its first point, as findOrAddPoint's scan from index 0 finds it
        if (entry >= 0 && index.first[entry] < 0) index.first[entry] = static_cast<std::int32_t>(p);
    }
}

int findOrAddIndexedPoint(PointIndex& index, CollisionMap& map, int x, int y)
{
    std::int32_t entry = findPlace(index, x, y);
    // a place nobody announced: the editor's scan answers, and the index remembers it
    if (entry < 0) return index.first[placeEntry(index, x, y, findOrAddPoint(map, x, y))];
    if (index.first[entry] < 0) {
        index.first[entry] = static_cast<std::int32_t>(map.points.size());
        map.points.push_back(CollisionPoint{x, y});
    }
    return index.first[entry];
}

void wantShape(ShapeKeyIndex& index, const ShapeKey& key)
{
    keyEntry(index, key, -1);
}

void buildShapeIndex(ShapeKeyIndex& index, const CollisionMap& map)
{
    if (index.first.empty()) return;
    for (std::size_t s = 0; s < map.shapes.size(); ++s) {
        const CollisionShape& shape = map.shapes[s];
        if (!isSegmentKind(shape.kind) && !isMarkerKind(shape.kind)) continue;
        std::int32_t entry = findKey(index, shapeKeyOf(shape.kind, shape.pointA, shape.pointB));
        if (entry >= 0 && index.first[entry] < 0 && isUsableShape(map, shape)) index.first[entry] = static_cast<std::int32_t>(s);
    }
}

int findIndexedShape(ShapeKeyIndex& index, const CollisionMap& map, int kind, int pointA, int pointB)
{
    // Removed and unknown kinds never match
    if (!isSegmentKind(kind) && !isMarkerKind(kind)) return -1;
    ShapeKey key = shapeKeyOf(kind, pointA, pointB);
    std::int32_t entry = findKey(index, key);
    if (entry < 0) entry = keyEntry(index, key, findShape(map, kind, pointA, pointB));
    return index.first[entry];
}

void indexAppendedShape(ShapeKeyIndex& index, const CollisionMap& map, int shape)
{
    const CollisionShape& s = map.shapes[shape];
    if (!isUsableShape(map, s)) return;
    ShapeKey key = shapeKeyOf(s.kind, s.pointA, s.pointB);
    std::int32_t entry = findKey(index, key);
    if (entry < 0) {
        keyEntry(index, key, findShape(map, s.kind, s.pointA, s.pointB));
        return;
    }
    if (index.first[entry] < 0) index.first[entry] = shape;
}
