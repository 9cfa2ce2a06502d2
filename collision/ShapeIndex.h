// Where the points and shapes of a collision map lie: buckets of 256 x 256 map pixels, so that drawing a view and
// the editor's searches look at the shapes near them instead of walking the whole map.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "collision/CollisionMap.h"

// Bucket (bx, by) covers map pixels bx * 256 <= x < (bx + 1) * 256 and the same in y.
constexpr int ShapeBucketShift = 8;

// A usable shape in a bucket, with its kind and the map pixels of its two ends (a marker: its point twice), as
// they were when it was put there: a query passes over shapes far from it, and draws those near it, without
// reading the scattered shapes and points of a big map. Only the kind can have changed since, to Removed.
struct ShapeEntry {
    std::int32_t number;
    std::int32_t kind;
    std::int32_t ax, ay, bx, by;
};

// The points whose map pixels fall into one bucket and the shapes that cross it, each list in increasing order
// of number.
struct ShapeBucket {
    std::vector<std::int32_t> points;
    std::vector<ShapeEntry> shapes;
};

// Follows one map, followed. Every point below pointsIndexed is in the bucket of its pixel. Every usable shape
// below shapesIndexed is in each bucket its line crosses (a marker in the bucket of its point), or in farShapes
// when it has an end too far out for float coordinates to be exact, or crosses too many buckets. A marker or
// segment whose point numbers lie past the map's points waits in waitingShapes until the points reach them.
// Removed and unusable shapes are in no list. Searches apply every test of the plain loop to the listed shapes,
// and drawing draws a listed shape only while it has its entry's kind, so a shape removed by the plain
// removeShape, and so left in its lists, does no harm.
struct ShapeIndex {
    // The buckets of the columns gridLeft.. and rows gridTop.. of a rectangle laid over the points of the map it
    // was first handed (row by row, gridColumns a row), so that a big map's buckets are found without a hash;
    // the buckets elsewhere are kept by key.
    std::vector<ShapeBucket> grid;
    long long gridLeft = 0, gridTop = 0, gridColumns = 0, gridRows = 0;
    std::unordered_map<std::uint64_t, ShapeBucket> buckets;
    std::vector<ShapeEntry> farShapes;
    std::vector<std::int32_t> waitingShapes;
    std::size_t pointsIndexed = 0;
    std::size_t shapesIndexed = 0;
    const CollisionMap* followed = nullptr;
};

// A rectangle of map pixels, both ends included.
struct MapRect {
    long long left, top, right, bottom;
};

// Takes in the points and shapes appended to map since the index last saw it, through the plain operations or
// directly; another map object, or one with fewer points or shapes than the index saw, is indexed anew (a map
// assigned a copy of another that is no smaller is not noticed: start a new index for it). Every function
// below but bucketOfPixel and unlistShape calls it first, so the index can be handed the map as it is now.
void followMap(ShapeIndex& index, const CollisionMap& map);

// The numbers of the shapes that may lie in rect, in increasing order and each once, into shapeNumbers: every
// usable shape with a pixel of its line (or its marker point) in rect, every far one, and maybe others near rect.
void shapesNear(ShapeIndex& index, const CollisionMap& map, const MapRect& rect,
                std::vector<std::int32_t>& shapeNumbers);

// The entries of the shapes that shapesNear gives, in the same order. False, with entries left incomplete, as soon
// as more than most entries are found: a rectangle that holds much of the map is quicker walked shape by shape.
bool entriesNear(ShapeIndex& index, const CollisionMap& map, const MapRect& rect, std::vector<ShapeEntry>& entries,
                 std::size_t most = SIZE_MAX);

// The bucket that holds map pixel (x, y), or null when none was made; as of the last followMap.
const ShapeBucket* bucketOfPixel(const ShapeIndex& index, int x, int y);

// Takes shapes[shapeNumber] out of every list that holds it, as removing it must; the index has followed map.
void unlistShape(ShapeIndex& index, const CollisionMap& map, int shapeNumber);
// Puts shapes[shapeNumber], usable again, into every list it belongs in (once), as restoring it must; and takes
// points[pointNumber] out of its bucket, as taking it back must. The index has followed map.
void listShape(ShapeIndex& index, const CollisionMap& map, int shapeNumber);
void unlistPoint(ShapeIndex& index, const CollisionMap& map, std::size_t pointNumber);

// findOrAddPoint through the index: the first point equal to (x, y), appended when there is none.
int indexedFindOrAddPoint(ShapeIndex& index, CollisionMap& map, int x, int y);

// findShape through the index: the same shape, or -1.
int indexedFindShape(ShapeIndex& index, const CollisionMap& map, int kind, int pointA, int pointB);

// addSegment and addMarker through the index: the same points and shapes added, in the same order.
void indexedAddSegment(ShapeIndex& index, CollisionMap& map, int kind, int x1, int y1, int x2, int y2);
void indexedAddMarker(ShapeIndex& index, CollisionMap& map, int kind, int x, int y);

// removeShape, with the shape taken out of its buckets.
void indexedRemoveShape(ShapeIndex& index, CollisionMap& map, int shapeNumber);

// restoreShape, with the shape put back into its buckets.
void indexedRestoreShape(ShapeIndex& index, CollisionMap& map, int shapeNumber, int kind);

// takeBackNewest, with the points and shapes that go taken out of their buckets first, so that the index goes on
// following the map instead of being built anew.
void indexedTakeBackNewest(ShapeIndex& index, CollisionMap& map, std::size_t pointCount, std::size_t shapeCount);

// findMarker, findSegment and findFacingSegment through the index: the same shape, or -1.
int indexedFindMarker(ShapeIndex& index, const CollisionMap& map, int kind, int x, int y, int maxDist);
int indexedFindSegment(ShapeIndex& index, const CollisionMap& map, int kind, int x, int y, int maxDist);
int indexedFindFacingSegment(ShapeIndex& index, const CollisionMap& map, int x, int y, int maxDist);
