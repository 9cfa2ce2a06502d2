// Indexes that answer the editor's findOrAddPoint and findShape in constant time for the places and shapes a merge
// asks about, built with one pass over a map of a million shapes.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/CollisionMap.h"
#include "collision/FirstIndexTable.h"

// Invariant: table holds each wanted place's entry number k under the place's key; first[k] is the index of the
// first point of the map at that place, or -1 while it has none.
struct PointIndex {
    FirstIndexTable table;
    std::vector<std::int32_t> first;
};

// Notes a place that will be asked about; call before buildPointIndex.
void wantPlace(PointIndex& index, int x, int y);

// Finds the first point of map at each wanted place, in one pass over its points.
void buildPointIndex(PointIndex& index, const CollisionMap& map);

// What findOrAddPoint(map, x, y) gives, with the same effect on map: constant time for a wanted place, the editor's
// own scan for any other (which is then remembered).
int findOrAddIndexedPoint(PointIndex& index, CollisionMap& map, int x, int y);

// Invariant: as PointIndex, with one table per kind keyed by the two points of the core's ShapeKey, and first[k] the first usable
// shape of the map under entry k, or -1.
struct ShapeKeyIndex {
    FirstIndexTable tables[ShapeKindCount];
    std::vector<std::int32_t> first;
};

// Notes a shape key that will be asked about; call before buildShapeIndex.
void wantShape(ShapeKeyIndex& index, const ShapeKey& key);

// Finds the first usable shape of map under each wanted key, in one pass over its shapes.
void buildShapeIndex(ShapeKeyIndex& index, const CollisionMap& map);

// What findShape(map, kind, pointA, pointB) gives: constant time for a wanted key, the editor's own scan for any other.
int findIndexedShape(ShapeKeyIndex& index, const CollisionMap& map, int kind, int pointA, int pointB);

// Takes the shape just appended as map.shapes[shape] into the index, when it is usable and the first under its key.
void indexAppendedShape(ShapeKeyIndex& index, const CollisionMap& map, int shape);
