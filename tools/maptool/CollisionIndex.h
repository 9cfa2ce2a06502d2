// Hash indexes that answer the editor's findOrAddPoint and findShape in constant time, for maps of a million shapes.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/CollisionMap.h"

// Invariant: slots (a power of two in size, at most half full) hold -1 or the index of the first point of
// map.points at each place; every place of the map's points is held.
struct PointIndex {
    std::vector<std::int32_t> slots;
    std::size_t used = 0;
};

// Indexes every point of map.
void buildPointIndex(PointIndex& index, const CollisionMap& map);

// What findOrAddPoint(map, x, y) gives, with the same effect on map: the first point at (x, y), appended when absent.
int findOrAddIndexedPoint(PointIndex& index, CollisionMap& map, int x, int y);

// Invariant: slots (a power of two in size, at most half full) hold -1 or the index of a usable shape of map, at
// most one per key of the duplicate rule (kind with pointA and pointB, the pair ordered for Pl, Dr and Kl, pointB
// left out for markers); every usable shape's key is held.
struct ShapeIndex {
    std::vector<std::int32_t> slots;
    std::size_t used = 0;
};

// Indexes every usable shape of map.
void buildShapeIndex(ShapeIndex& index, const CollisionMap& map);

// A shape that findShape(map, kind, pointA, pointB) would find (the first such when the map holds several), or -1.
int findIndexedShape(const ShapeIndex& index, const CollisionMap& map, int kind, int pointA, int pointB);

// Adds map.shapes[shape] to the index when it is usable; call after appending it.
void indexShape(ShapeIndex& index, const CollisionMap& map, int shape);
