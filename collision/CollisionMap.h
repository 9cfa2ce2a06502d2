// The collision geometry of one map: shared integer points and the segments and markers built on them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collision/Vec2.h"

// The kind of a shape. Cl is a one-sided segment (its normal side counts), Pl, Dr and Kl are two-sided segments,
// LG and RG are markers on one point. Removed marks a deleted shape that keeps its slot.
enum ShapeKind : std::int32_t { Removed = -1, Cl = 0, LG = 1, RG = 2, Pl = 3, Dr = 4, Kl = 5 };

// The known kinds, Cl to Kl.
constexpr int ShapeKindCount = Kl + 1;

// The name of kind ("Cl", "LG", ...), as the editor's buttons, maptool and TMX files give it; null for Removed
// and unknown kinds. The end-to-end tests keep their own copy on purpose, to check the editor independently.
const char* shapeKindName(int kind);

// A point in map-view pixels (x right, y down).
struct CollisionPoint {
    std::int32_t x;
    std::int32_t y;
};

// The point as the tools write it for people: "(x, y)".
std::string placeText(const CollisionPoint& point);

// One shape. pointA and pointB index the map's points (pointB is 0 for a marker); reserved1 and reserved2 are 0
// for shapes made here and kept as read from a file. direction and length are derived from the two points: for a
// segment the unit vector from A to B and the distance, greater than 0; zero for markers and other kinds.
struct CollisionShape {
    std::int32_t kind;
    std::int32_t pointA;
    std::int32_t pointB;
    std::int32_t reserved1;
    std::int32_t reserved2;
    Vec2 direction;
    float length;
};

// Points are never changed and those added here are unique; shapes are only appended, and removing one marks it
// Removed, so every index stays valid for the life of the map. Only an undo takes the newest points and shapes
// back (takeBackNewest), to the numbers they had before. Shapes read from a file may be unusable (see
// isUsableShape): they keep their slot and are saved back, but searches and drawing pass over them.
struct CollisionMap {
    std::vector<CollisionPoint> points;
    std::vector<CollisionShape> shapes;
};

// True for the segment kinds Cl, Pl, Dr and Kl.
bool isSegmentKind(int kind);

// True for the marker kinds LG and RG.
bool isMarkerKind(int kind);

// True when shape can be searched and drawn: a known kind (not Removed), its point indices inside map.points,
// and for a segment a length greater than 0.
bool isUsableShape(const CollisionMap& map, const CollisionShape& shape);

// Index of the first point equal to (x, y); the point is appended when there is none.
int findOrAddPoint(CollisionMap& map, int x, int y);

// True when shape is of kind and on points a and b under the kind's duplicate rule (see findShape), usable or not.
bool shapeMatches(const CollisionShape& shape, int kind, int pointA, int pointB);

// Index of the first usable shape of kind on points a and b under the kind's duplicate rule, or -1: Cl needs the
// same order, Pl, Dr and Kl either order, LG and RG only the same pointA. Removed and unknown kinds never match.
int findShape(const CollisionMap& map, int kind, int pointA, int pointB);

// findShape's duplicate rule as a value: two usable shapes of one kind are the same shape exactly when their keys
// are equal. The kind with its two points, the pair in increasing order for Pl, Dr and Kl (either way round is the
// same shape) and kept in its order for Cl (its solid side depends on it), pointB left out (0) for markers.
struct ShapeKey {
    std::int32_t kind;
    std::int32_t a;
    std::int32_t b;
};

// The key of a shape of kind on points pointA and pointB; kind is a segment or marker kind.
inline ShapeKey shapeKeyOf(int kind, int pointA, int pointB)
{
    if (kind == LG || kind == RG) return {kind, pointA, 0};
    // two-sided segments are the same shape either way round
    if (kind != Cl && pointB < pointA) return {kind, pointB, pointA};
    return {kind, pointA, pointB};
}

// True when two keys are the same shape.
inline bool operator==(const ShapeKey& x, const ShapeKey& y)
{
    return x.kind == y.kind && x.a == y.a && x.b == y.b;
}

// Adds a segment of kind (Cl, Pl, Dr or Kl) from (x1, y1) to (x2, y2). The end points are added when new even if
// no shape follows; no shape is added when both ends are one point or findShape finds a duplicate. Other kinds
// add nothing at all.
void addSegment(CollisionMap& map, int kind, int x1, int y1, int x2, int y2);

// Adds a marker of kind (LG or RG) at (x, y) unless one of that kind stands there. Other kinds add nothing.
void addMarker(CollisionMap& map, int kind, int x, int y);

// Index of the first usable marker of kind whose point lies in the square |dx| <= maxDist, |dy| <= maxDist around
// (x, y), or -1. The first in list order wins, not the nearest; a kind that is not a marker kind finds nothing.
int findMarker(const CollisionMap& map, int kind, int x, int y, int maxDist);

// Index of the nearest usable segment of kind within maxDist of (x, y), measured to the segment itself, or -1.
// At equal distance the higher index wins; a kind that is not a segment kind finds nothing.
int findSegment(const CollisionMap& map, int kind, int x, int y, int maxDist);

// Index of the nearest usable Cl segment within maxDist of (x, y) whose normal side holds the point, or -1.
// A point on the segment's line or behind it never finds it; at equal distance the higher index wins.
int findFacingSegment(const CollisionMap& map, int x, int y, int maxDist);

// findMarker, findSegment and findFacingSegment over only the shapes numbered in shapeNumbers, which are in
// increasing order: the same result as the search of the whole list whenever shapeNumbers holds every usable shape
// of the kind within maxDist (plus rounding) of (x, y).
int findMarkerAmong(const CollisionMap& map, const std::vector<std::int32_t>& shapeNumbers, int kind, int x, int y,
                    int maxDist);
int findSegmentAmong(const CollisionMap& map, const std::vector<std::int32_t>& shapeNumbers, int kind, int x, int y,
                     int maxDist);
int findFacingSegmentAmong(const CollisionMap& map, const std::vector<std::int32_t>& shapeNumbers, int x, int y,
                           int maxDist);

// Marks shapes[index] Removed; its points and every index stay. An index outside the list does nothing.
void removeShape(CollisionMap& map, int index);

// Gives shapes[index], marked Removed, its kind back: the undo of removeShape. An index outside the list or a shape
// that is not Removed does nothing.
void restoreShape(CollisionMap& map, int index, int kind);

// Keeps the first pointCount points and shapeCount shapes and drops the newer ones: the undo of the additions that
// made them. Counts at or beyond the list's size keep it whole; no kept shape may name a dropped point.
void takeBackNewest(CollisionMap& map, std::size_t pointCount, std::size_t shapeCount);

// Sets shape's direction and length from its two points, as addSegment and the loader store them: zero for a shape
// that is not a segment or whose point indices lie outside map.points, length 0 and a zero direction when its two
// points are equal.
void deriveSegmentGeometry(const CollisionMap& map, CollisionShape& shape);

// Sets the direction and length of shapes [first, last) of map exactly as deriveSegmentGeometry does, the square
// roots and divisions of many shapes in one loop the compiler can vectorise: for a loader's million shapes.
void deriveSegmentGeometries(CollisionMap& map, std::size_t first, std::size_t last);
