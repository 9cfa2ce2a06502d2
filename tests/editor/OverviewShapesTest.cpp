// The overview's kept picture of the shapes, brought up to date where a shape was removed or given back, against
// drawing every shape again.
#include <allegro.h>
#include <gtest/gtest.h>

#include <random>

#include "collision/CollisionMap.h"
#include "collision/ShapeIndex.h"
#include "editor/Overview.h"
#include "tiles/TileMap.h"

namespace {

// Whether two overviews keep the same kind at every pixel; the first differing pixel in where.
bool sameKinds(const Overview& a, const Overview& b, std::string& where)
{
    // Rows are walked from the top, so where names the topmost difference and the leftmost in its
    // row. The bounds come from a alone, so both pictures must have the same size.
    for (int y = 0; y < a.size.height; ++y)
        for (int x = 0; x < a.size.width; ++x)
            if (getpixel(a.shapeKinds, x, y) != getpixel(b.shapeKinds, x, y)) {
                where = std::to_string(x) + ", " + std::to_string(y);
                return false;
            }
    return true;
}

// An LG or RG marker has its place in pointA alone, so pointB is not used as an index for it. The
// corners are sorted: a segment from (100, 50) to (40, 90) gives {40, 50, 100, 90}.
MapRect boxOf(const CollisionMap& map, const CollisionShape& shape)
{
    const CollisionPoint& a = map.points[shape.pointA];
    const CollisionPoint& b = (shape.kind == LG || shape.kind == RG) ? a : map.points[shape.pointB];
    return MapRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

TEST(OverviewShapes, AShapeRemovedOrGivenBackRedrawsItsPlaceAsDrawingEveryShapeWould)
{
    TileMap* tiles = createTileMap({"Test", 256, 128});
    ASSERT_NE(tiles, nullptr);
    TileSet* sets[TileSetTableSize] = {};
    const bool visible[4] = {true, true, true, true};
    // The fixed seed lets a failing round be run again with the same shapes and edits.
    std::mt19937 random(20261225);
    for (int round = 0; round < 4; ++round) {
        CollisionMap map;
        // The offsets can carry a segment's second end off the map: ax = 10 with -300 gives -290.
        std::uniform_int_distribution<int> x(0, 256 * 16 - 1), y(0, 128 * 16 - 1), kind(0, 5), near(-300, 300);
        for (int i = 0; i < 3000; ++i) {
            int k = kind(random), ax = x(random), ay = y(random);
            if (k == LG || k == RG) addMarker(map, k, ax, ay);
            else addSegment(map, k, ax, ay, ax + near(random), ay + near(random));
        }
        ShapeIndex index;
        followMap(index, map);
        Overview kept;
        paintOverview(kept, *tiles, sets, map, visible, true, {0, 0, 255});
        ASSERT_TRUE(kept.shapeKindsCurrent);
        std::uniform_int_distribution<int> pick(0, static_cast<int>(map.shapes.size()) - 1);
        for (int edit = 0; edit < 60; ++edit) {
            int n = pick(random);
            CollisionShape& shape = map.shapes[n];
            // Unusable shapes are skipped, but removed ones stay in play as candidates for giving
            // back.
            if (!isUsableShape(map, shape) && shape.kind != Removed) continue;
            // Taken before the edit, since shape refers into the map and its kind is about to
            // change.
            MapRect where = boxOf(map, shape);
            if (shape.kind == Removed) {
                // The kind given back is drawn anew, so it may differ from the one removed.
                restoreShape(map, n, kind(random) % 2 ? Pl : Cl);
                index = ShapeIndex{};  // a shape given back, which the index does not notice
            } else {
                indexedRemoveShape(index, map, n);
            }
            noteShapeChanged(kept, *tiles, map, index, where);
        }
        Overview fresh;
        paintOverview(fresh, *tiles, sets, map, visible, true, {0, 0, 255});
        std::string where;
        // EXPECT rather than ASSERT, so a difference still lets both overviews be released and
        // later rounds run.
        EXPECT_TRUE(sameKinds(kept, fresh, where)) << "round " << round << ": first difference at " << where;
        releaseOverview(kept);
        releaseOverview(fresh);
    }
    destroyTileMap(tiles);
}
