// The spatial index of the collision map: its adds build the very map the plain adds build, and its searches
// find what the plain scans find, on random maps and pointers.
#include "collision/ShapeIndex.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace {

constexpr int EditorDistance = 5;
constexpr int MapPixels = 4096 * 16;

const int Kinds[] = {Cl, LG, RG, Pl, Dr, Kl};

void expectSameMaps(const CollisionMap& a, const CollisionMap& b)
{
    ASSERT_EQ(a.points.size(), b.points.size());
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_EQ(a.points[i].x, b.points[i].x) << "point " << i;
        EXPECT_EQ(a.points[i].y, b.points[i].y) << "point " << i;
    }
    ASSERT_EQ(a.shapes.size(), b.shapes.size());
    for (std::size_t i = 0; i < a.shapes.size(); ++i) {
        EXPECT_EQ(a.shapes[i].kind, b.shapes[i].kind) << "shape " << i;
        EXPECT_EQ(a.shapes[i].pointA, b.shapes[i].pointA) << "shape " << i;
        EXPECT_EQ(a.shapes[i].pointB, b.shapes[i].pointB) << "shape " << i;
    }
}

// Points crowded on a small grid, so that ends are shared, shapes repeat and pointers meet several shapes at
// equal distances; some long lines across many buckets, and a few far out where floats are no longer exact.
struct RandomEdits {
    std::mt19937 random;
    explicit RandomEdits(unsigned seed) : random(seed) {}

    int coordinate()
    {
        switch (random() % 8) {
        case 0: return static_cast<int>(random() % MapPixels);
        case 1: return (1 << 24) + static_cast<int>(random() % 64) - 32;
        case 2: return INT_MIN + static_cast<int>(random() % 64);
        default: return 250 + 4 * static_cast<int>(random() % 6);  // beside the corner of four buckets
        }
    }
    // within spread of c, kept inside int
    int near(int c, int spread)
    {
        const long long offset = static_cast<long long>(random() % (2 * spread + 1)) - spread;
        return static_cast<int>(std::clamp<long long>(c + offset, INT_MIN, INT_MAX));
    }
};

// Applies the same random edit to the plain map and, through the index, to the indexed one.
void editBoth(RandomEdits& edits, CollisionMap& plain, CollisionMap& indexed, ShapeIndex& index)
{
    const int kind = Kinds[edits.random() % 6];
    const int x = edits.coordinate(), y = edits.coordinate();
    const int spread = edits.random() % 5 == 0 ? 3000 : 12;
    const int x2 = edits.near(x, spread), y2 = edits.near(y, spread);
    switch (edits.random() % 6) {
    case 0: {
        // a right click: the same shape found and removed
        const int px = edits.near(x, 8), py = edits.near(y, 8);
        int found = isMarkerKind(kind) ? findMarker(plain, kind, px, py, EditorDistance)
                    : kind == Cl       ? findFacingSegment(plain, px, py, EditorDistance)
                                       : findSegment(plain, kind, px, py, EditorDistance);
        removeShape(plain, found);
        indexedRemoveShape(index, indexed, found);
        break;
    }
    case 1:
        addMarker(plain, kind, x, y);
        indexedAddMarker(index, indexed, kind, x, y);
        break;
    default:
        addSegment(plain, kind, x, y, x2, y2);
        indexedAddSegment(index, indexed, kind, x, y, x2, y2);
        break;
    }
}

TEST(ShapeIndexEdits, BuildTheMapThePlainOperationsBuild)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RandomEdits edits(seed);
        CollisionMap plain, indexed;
        ShapeIndex index;
        for (int i = 0; i < 600; ++i) editBoth(edits, plain, indexed, index);
        expectSameMaps(plain, indexed);
    }
}

// Every search from pointers near the shapes' ends and along their lines, at the editor's distance and others.
void expectSameSearches(const CollisionMap& map, ShapeIndex& index, RandomEdits& edits, int queries)
{
    int found = 0;
    for (int q = 0; q < queries; ++q) {
        const CollisionShape& shape = map.shapes[edits.random() % map.shapes.size()];
        if (shape.pointA < 0 || static_cast<std::size_t>(shape.pointA) >= map.points.size()) continue;
        const CollisionPoint& a = map.points[shape.pointA];
        const int x = edits.near(a.x, 10), y = edits.near(a.y, 10);
        const int maxDist = q % 4 == 0 ? static_cast<int>(edits.random() % 40) - 2 : EditorDistance;
        SCOPED_TRACE(testing::Message() << "at " << x << ", " << y << " within " << maxDist);
        for (int kind : Kinds) {
            int plain = isMarkerKind(kind) ? findMarker(map, kind, x, y, maxDist)
                                           : findSegment(map, kind, x, y, maxDist);
            int indexed = isMarkerKind(kind) ? indexedFindMarker(index, map, kind, x, y, maxDist)
                                             : indexedFindSegment(index, map, kind, x, y, maxDist);
            EXPECT_EQ(plain, indexed) << "kind " << kind;
            found += plain >= 0;
        }
        EXPECT_EQ(findFacingSegment(map, x, y, maxDist), indexedFindFacingSegment(index, map, x, y, maxDist));
    }
    EXPECT_GT(found, queries / 4) << "too few searches found anything to compare";
}

TEST(ShapeIndexSearches, FindWhatThePlainScansFind)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RandomEdits edits(seed);
        CollisionMap plain, indexed;
        ShapeIndex index;
        for (int i = 0; i < 500; ++i) editBoth(edits, plain, indexed, index);
        expectSameSearches(indexed, index, edits, 400);
        // an index handed the whole map at once, as the editor's at open: with a grid of buckets over its points
        ShapeIndex atOpen;
        expectSameSearches(indexed, atOpen, edits, 400);
        EXPECT_FALSE(atOpen.grid.empty());
    }
}

// Shapes appended directly (as a loader or a test does) and maps replaced whole are taken in at the next use.
TEST(ShapeIndexSearches, FollowTheMapChangedBehindTheirBack)
{
    RandomEdits edits(77);
    CollisionMap map;
    ShapeIndex index;
    for (int i = 0; i < 300; ++i) addSegment(map, Kinds[i % 6], edits.coordinate(), 16, edits.coordinate(), 30);
    expectSameSearches(map, index, edits, 100);
    for (int i = 0; i < 300; ++i) addMarker(map, i % 2 ? LG : RG, edits.coordinate(), edits.coordinate());
    removeShape(map, 5);
    expectSameSearches(map, index, edits, 100);
    map = CollisionMap();
    addSegment(map, Pl, 0, 0, 100, 0);
    EXPECT_EQ(indexedFindSegment(index, map, Pl, 50, 3, EditorDistance), 0) << "a replaced map is indexed anew";
    EXPECT_EQ(indexedFindSegment(index, map, Pl, 300, 3, EditorDistance), -1);
}

// A marker read with a point number past the points is found once the points reach it, as by the plain scan.
TEST(ShapeIndexSearches, WaitingMarkerIsFoundOnceItsPointIsThere)
{
    CollisionMap map;
    map.points = {{0, 0}};
    map.shapes.push_back({LG, 2, -7, 0, 0, {}, 0});
    ShapeIndex index;
    EXPECT_EQ(indexedFindMarker(index, map, LG, 40, 40, EditorDistance), -1);
    EXPECT_EQ(indexedFindOrAddPoint(index, map, 500, 500), 1);
    EXPECT_EQ(indexedFindOrAddPoint(index, map, 40, 41), 2);
    EXPECT_EQ(findMarker(map, LG, 40, 40, EditorDistance), 0);
    EXPECT_EQ(indexedFindMarker(index, map, LG, 40, 40, EditorDistance), 0);
    EXPECT_EQ(indexedFindShape(index, map, LG, 2, 0), 0);
    EXPECT_EQ(indexedFindOrAddPoint(index, map, 500, 500), 1) << "the first equal point";
}

// A line across the whole map lies in every bucket it crosses, found from any place along it; and a removed one
// from none.
TEST(ShapeIndexSearches, LongLinesAcrossBuckets)
{
    struct Case { const char* name; int x1, y1, x2, y2; };
    const Case cases[] = {
        {"across the map", 0, 5, MapPixels, 5},
        {"down the map", 300, -40, 300, MapPixels},
        {"diagonal", -100, 0, MapPixels, MapPixels / 3},
        {"steep", 7, 0, 20, MapPixels},
        {"longer than buckets are kept for", -(1 << 23), 17, 1 << 23, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionMap map;
        ShapeIndex index;
        indexedAddSegment(index, map, Dr, c.x1, c.y1, c.x2, c.y2);
        for (int step = 0; step <= 64; ++step) {
            const long long x = c.x1 + (static_cast<long long>(c.x2) - c.x1) * step / 64;
            const long long y = c.y1 + (static_cast<long long>(c.y2) - c.y1) * step / 64;
            EXPECT_EQ(indexedFindSegment(index, map, Dr, static_cast<int>(x) + 3, static_cast<int>(y), 5), 0)
                << "step " << step;
        }
        indexedRemoveShape(index, map, 0);
        EXPECT_EQ(indexedFindSegment(index, map, Dr, c.x1, c.y1, 5), -1);
        indexedAddSegment(index, map, Dr, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(indexedFindSegment(index, map, Dr, c.x2, c.y2, 5), 1) << "added again at a new number";
    }
}

}  // namespace
