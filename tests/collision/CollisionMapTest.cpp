// Editing and searching the collision map: shared points, duplicate rules, search order, bounds and removal.
#include "collision/CollisionMap.h"

#include <gtest/gtest.h>
#include <climits>
#include <cmath>

namespace {

// Directions and lengths come from one division and one square root of small integers.
constexpr float Tolerance = 1e-6f;

// The search distance the editor always uses.
constexpr int EditorDistance = 5;

// The ends are in drawing order, first end to second end. The order decides which side a Cl faces,
// so swapping them in a test changes its meaning.
struct SegmentEnds { int kind; int x1, y1, x2, y2; };

// Adds the segments in list order. The expected indices in the tests equal positions in the list
// as long as addSegment accepts every entry; a refused one shifts those after it.
CollisionMap mapOf(std::initializer_list<SegmentEnds> segments)
{
    CollisionMap map;
    for (const SegmentEnds& s : segments) addSegment(map, s.kind, s.x1, s.y1, s.x2, s.y2);
    return map;
}

// One search from (x, y); expected is the index in map.shapes, or -1 when nothing may be found.
struct QueryCase { const char* name; int x; int y; int expected; };

TEST(AddSegment, StoresUnitDirectionLengthAndZeroReserved)
{
    // The second segment spans 3 by 4, so its length is 5 and its direction (3/5, 4/5).
    CollisionMap map = mapOf({{Cl, 0, 0, 10, 0}, {Pl, 1, 2, 4, 6}});
    ASSERT_EQ(2u, map.shapes.size());
    const CollisionShape& flat = map.shapes[0];
    EXPECT_EQ(Cl, flat.kind);
    EXPECT_NEAR(1.0f, flat.direction.x, Tolerance);
    EXPECT_NEAR(0.0f, flat.direction.y, Tolerance);
    EXPECT_NEAR(10.0f, flat.length, Tolerance);
    // For the direction (1, 0) the normal is (0, -1), towards negative y. The facing search
    // depends on this sign, so turning the other way would make every Cl face its other side.
    Vec2 normal = perpendicular(flat.direction);
    EXPECT_NEAR(0.0f, normal.x, Tolerance);
    EXPECT_NEAR(-1.0f, normal.y, Tolerance);

    const CollisionShape& slanted = map.shapes[1];
    EXPECT_NEAR(0.6f, slanted.direction.x, Tolerance);
    EXPECT_NEAR(0.8f, slanted.direction.y, Tolerance);
    EXPECT_NEAR(5.0f, slanted.length, Tolerance);
    EXPECT_EQ(0, slanted.reserved1);
    EXPECT_EQ(0, slanted.reserved2);
}

TEST(AddSegment, SharesPointsAndRefusesDegenerateOrDuplicateShapes)
{
    // The initializer_list does not own its elements. They live as long as the cases array they
    // initialise, so the cases are read by reference and not stored elsewhere.
    struct Case { const char* name; std::initializer_list<SegmentEnds> segments; size_t points; size_t shapes; };
    // Points and shapes are counted separately because a refused segment may still leave points: a
    // drag that ends where it began keeps its one point, while a kind that is not a segment must
    // be turned away before any point is added.
    const Case cases[] = {
        {"a drag on one point adds the point, no shape", {{Pl, 3, 3, 3, 3}}, 1, 0},
        {"a shared end is stored once", {{Pl, 0, 0, 10, 0}, {Pl, 10, 0, 10, 10}}, 3, 2},
        {"Pl reversed is a duplicate", {{Pl, 0, 0, 10, 0}, {Pl, 10, 0, 0, 0}}, 2, 1},
        {"Dr reversed is a duplicate", {{Dr, 0, 0, 10, 0}, {Dr, 10, 0, 0, 0}}, 2, 1},
        {"Kl reversed is a duplicate", {{Kl, 0, 0, 10, 0}, {Kl, 10, 0, 0, 0}}, 2, 1},
        {"Cl reversed faces the other side", {{Cl, 0, 0, 10, 0}, {Cl, 10, 0, 0, 0}}, 2, 2},
        {"Cl repeated is a duplicate", {{Cl, 0, 0, 10, 0}, {Cl, 0, 0, 10, 0}}, 2, 1},
        {"kinds do not clash on the same points", {{Pl, 0, 0, 10, 0}, {Dr, 0, 0, 10, 0}, {Cl, 0, 0, 10, 0}}, 2, 3},
        {"a marker kind adds nothing", {{LG, 0, 0, 10, 0}}, 0, 0},
        {"Removed adds nothing", {{Removed, 0, 0, 10, 0}}, 0, 0},
        {"an unknown kind adds nothing", {{9, 0, 0, 10, 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionMap map = mapOf(c.segments);
        EXPECT_EQ(c.points, map.points.size());
        EXPECT_EQ(c.shapes, map.shapes.size());
    }
}

TEST(AddSegment, ReversedClHasTheOppositeDirection)
{
    // Both segments use the same two points with the indices swapped, so the second is a shape of
    // its own and not a duplicate.
    CollisionMap map = mapOf({{Cl, 0, 0, 10, 0}, {Cl, 10, 0, 0, 0}});
    ASSERT_EQ(2u, map.shapes.size());
    EXPECT_EQ(map.shapes[0].pointA, map.shapes[1].pointB);
    EXPECT_EQ(map.shapes[0].pointB, map.shapes[1].pointA);
    EXPECT_NEAR(-1.0f, map.shapes[1].direction.x, Tolerance);
}

TEST(AddSegment, ExtremeCoordinatesGiveAFiniteGeometry)
{
    // the end differences do not fit 32 bits
    CollisionMap map = mapOf({{Pl, INT_MIN, INT_MIN, INT_MAX, INT_MAX}});
    ASSERT_EQ(1u, map.shapes.size());
    const CollisionShape& shape = map.shapes[0];
    // Each difference is 4294967295, and the diagonal is that times the square root of 2, about
    // 6.0740e9. Floats of this size are 512 apart, so the usual tolerance would make no sense
    // here.
    EXPECT_NEAR(6.0737e9f, shape.length, 1e6f);
    EXPECT_NEAR(std::sqrt(0.5f), shape.direction.x, Tolerance);
    EXPECT_NEAR(std::sqrt(0.5f), shape.direction.y, Tolerance);
    EXPECT_EQ(0, findSegment(map, Pl, INT_MAX, INT_MAX, EditorDistance));
    // The other corner of the square lies about 3.0e9 away from the diagonal. Arithmetic that
    // wrapped at 32 bits could make it seem near.
    EXPECT_EQ(-1, findSegment(map, Pl, INT_MIN, INT_MAX, EditorDistance));
}

TEST(AddMarker, OnePerKindAndPoint)
{
    CollisionMap twice;
    addMarker(twice, LG, 4, 4);
    addMarker(twice, LG, 4, 4);
    EXPECT_EQ(1u, twice.shapes.size());

    CollisionMap both;
    addMarker(both, LG, 4, 4);
    addMarker(both, RG, 4, 4);
    ASSERT_EQ(2u, both.shapes.size());
    // The second marker reuses the point of the first: being a duplicate depends on the kind as
    // well, so LG and RG can share a place.
    EXPECT_EQ(1u, both.points.size());
    EXPECT_EQ(both.shapes[0].pointA, both.shapes[1].pointA);
    // A marker has a single point; pointB is stored as 0 and the length stays 0.
    EXPECT_EQ(0, both.shapes[1].pointB);
    EXPECT_EQ(0.0f, both.shapes[1].length);

    CollisionMap wrongKind;
    // A segment kind passed to addMarker must leave the map wholly untouched, so the kind has to
    // be checked before the point is added.
    addMarker(wrongKind, Pl, 4, 4);
    EXPECT_TRUE(wrongKind.points.empty() && wrongKind.shapes.empty());
}

TEST(FindOrAddPoint, FirstEqualPointWins)
{
    CollisionMap map;
    // The repeated point stands for a map loaded with duplicates. Index 1 has to win over index 2,
    // and (2, 1) is new because the coordinates are compared in order.
    map.points = {{7, 7}, {1, 2}, {1, 2}};
    EXPECT_EQ(1, findOrAddPoint(map, 1, 2));
    EXPECT_EQ(3, findOrAddPoint(map, 2, 1));
    EXPECT_EQ(4u, map.points.size());
}

TEST(FindShape, DuplicateRulesByKind)
{
    // Gives shapes 0 (Cl) and 1 (Pl) on points 0 and 1, and shape 2 (LG) on point 0. The LG case
    // asks for pointB 5, which is no valid point, to show that it is not looked at.
    CollisionMap map = mapOf({{Cl, 0, 0, 10, 0}, {Pl, 0, 0, 10, 0}});
    addMarker(map, LG, 0, 0);
    struct Case { const char* name; int kind; int a; int b; int expected; };
    const Case cases[] = {
        {"Cl in the same order", Cl, 0, 1, 0},
        {"Cl reversed is another shape", Cl, 1, 0, -1},
        {"Pl in the same order", Pl, 0, 1, 1},
        {"Pl reversed", Pl, 1, 0, 1},
        {"Dr has none", Dr, 0, 1, -1},
        {"LG ignores pointB", LG, 0, 5, 2},
        {"RG has none", RG, 0, 0, -1},
        {"Removed never matches", Removed, 0, 1, -1},
        {"an unknown kind never matches", 7, 0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, findShape(map, c.kind, c.a, c.b));
    }
}

// The indexes outside this folder find duplicates by the key alone: it must say "same" exactly when findShape does.
TEST(FindShape, FindsAShapeExactlyWhenItsKeyIsTheKeyAskedFor)
{
    CollisionMap map;
    // The points are (0, 0), (16, 8) and (32, 32), three different places, so any two different
    // indices make a segment with a length.
    for (int i = 0; i < 3; ++i) findOrAddPoint(map, 16 * i, 8 * i * i);
    for (int kind = 0; kind < ShapeKindCount; ++kind) {
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                // a segment on one point is never usable, so it is no duplicate of anything
                if (isSegmentKind(kind) && a == b) continue;
                // A fresh copy holds just this one shape, so a match can have no index but 0.
                CollisionMap one = map;
                one.shapes.push_back(CollisionShape{kind, a, isMarkerKind(kind) ? 0 : b, 0, 0, Vec2{0.0f, 0.0f}, 0.0f});
                // Fills in the direction and length that the literal leaves at zero, so that the
                // segment is complete before it is searched for.
                deriveSegmentGeometry(one, one.shapes.back());
                for (int p = 0; p < 3; ++p) {
                    for (int q = 0; q < 3; ++q) {
                        // The stored key is normalised to pointB 0 for markers, but the key asked
                        // for gets q as it is, so shapeKeyOf itself has to ignore q for them. For
                        // a Pl on 0, 1 the question 1, 0 must give the same key; for a Cl it must
                        // not.
                        bool sameKey = shapeKeyOf(kind, a, isMarkerKind(kind) ? 0 : b) == shapeKeyOf(kind, p, q);
                        EXPECT_EQ(sameKey, findShape(one, kind, p, q) == 0)
                            << shapeKindName(kind) << " on " << a << ", " << b << " asked for " << p << ", " << q;
                    }
                }
            }
        }
    }
}

TEST(FindFacingSegment, OnlyFromTheNormalSideWithinTheBound)
{
    // a left-to-right Cl: its normal points up (negative y)
    CollisionMap map = mapOf({{Cl, 0, 0, 10, 0}});
    // Beside the segment the distance is measured to the nearer end: (-3, -4) is exactly 5 from A
    // and counts, (-4, -4) is about 5.66 away and does not. A point on the line is not in front,
    // so it finds nothing even at distance 0.
    const QueryCase cases[] = {
        {"above the middle", 5, -3, 0},
        {"exactly the bound above", 5, -5, 0},
        {"just past the bound above", 5, -6, -1},
        {"below: behind the normal", 5, 3, -1},
        {"on the line", 5, 0, -1},
        {"before A, 5 from A", -3, -4, 0},
        {"before A, more than 5 from A", -4, -4, -1},
        {"beyond B, 5 from B", 13, -4, 0},
        {"beyond B, more than 5 from B", 14, -4, -1},
        {"behind, near A", -3, 4, -1},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, findFacingSegment(map, c.x, c.y, EditorDistance));
    }
}

TEST(FindFacingSegment, NearestWinsAndTiesGoToTheLaterShape)
{
    // From (5, -3) the Cl at y = 0 is 3 below and faces up, and the reversed one at y = -6 is 3
    // above and faces down, so both see the point and the later wins. Moved to y = -1 a Cl is 2
    // away and wins in either order. In the reversed pair, the first has the point behind it.
    struct Case { const char* name; std::initializer_list<SegmentEnds> segments; int expected; };
    // queries at (5, -3); a right-to-left Cl faces down
    const Case cases[] = {
        {"tie, up-facing first", {{Cl, 0, 0, 10, 0}, {Cl, 10, -6, 0, -6}}, 1},
        {"tie, down-facing first", {{Cl, 10, -6, 0, -6}, {Cl, 0, 0, 10, 0}}, 1},
        {"nearer first", {{Cl, 0, -1, 10, -1}, {Cl, 0, 0, 10, 0}}, 0},
        {"nearer second", {{Cl, 0, 0, 10, 0}, {Cl, 0, -1, 10, -1}}, 1},
        {"the far side of a reversed pair", {{Cl, 10, 0, 0, 0}, {Cl, 0, 0, 10, 0}}, 1},
        {"a Pl on the line is not a Cl", {{Pl, 0, 0, 10, 0}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, findFacingSegment(mapOf(c.segments), 5, -3, EditorDistance));
    }
}

TEST(FindSegment, DistanceToTheSegmentWithinTheBound)
{
    CollisionMap map = mapOf({{Pl, 0, 0, 10, 0}});
    // Unlike the facing search, this one accepts both sides and the line itself. The bound is
    // inclusive and holds past the ends too: (15, 0) is 5 from B and is found, (16, 0) is not.
    const QueryCase cases[] = {
        {"below the middle", 5, 3, 0},
        {"above the middle", 5, -3, 0},
        {"on the line", 5, 0, 0},
        {"exactly the bound from the line", 5, 5, 0},
        {"past the bound from the line", 5, 6, -1},
        {"beyond B, exactly the bound", 15, 0, 0},
        {"beyond B, past the bound", 16, 0, -1},
        {"before A, 5 from A", -3, -4, 0},
        {"before A, diagonal past the bound", -4, -4, -1},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, findSegment(map, Pl, c.x, c.y, EditorDistance));
    }
    // The Pl is 3 away, but a search for another kind must pass over it.
    EXPECT_EQ(-1, findSegment(map, Dr, 5, 3, EditorDistance));
}

TEST(Searches, ZeroAndNegativeDistances)
{
    // Shapes 0, 1 and 2 are the Pl, the Cl at y = 20 and the marker. Each search has its own
    // target, so a wrong index shows which shape was hit.
    CollisionMap map = mapOf({{Pl, 0, 0, 10, 0}, {Cl, 0, 20, 10, 20}});
    addMarker(map, LG, 30, 30);
    struct Case { const char* name; int found; int expected; };
    // The searches run while this table is built, and found holds their results. With distance 0
    // an exact hit counts. With -1 nothing does, so the distance must not be squared before its
    // sign is considered.
    const Case cases[] = {
        {"a point on a segment is 0 away", findSegment(map, Pl, 5, 0, 0), 0},
        {"on the end point, 0 away", findSegment(map, Pl, 10, 0, 0), 0},
        {"1 away with distance 0", findSegment(map, Pl, 5, 1, 0), -1},
        {"nothing is a negative distance away", findSegment(map, Pl, 5, 0, -1), -1},
        {"facing needs a point in front", findFacingSegment(map, 5, 20, 0), -1},
        {"facing with a negative distance", findFacingSegment(map, 5, 19, -1), -1},
        {"a marker on the point, distance 0", findMarker(map, LG, 30, 30, 0), 2},
        {"a marker with a negative distance", findMarker(map, LG, 30, 30, -1), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.found);
    }
}

TEST(FindSegment, NearestWinsAndTiesGoToTheLaterShape)
{
    // From (5, 3) the segments at y = 0 and y = 6 are both 3 away. Those at y = 2 and y = 7 are 1
    // and 4 away, both within the bound, so the nearer must win by distance and not by position.
    // The Dr at y = 3 touches the point but has the wrong kind.
    struct Case { const char* name; std::initializer_list<SegmentEnds> segments; int expected; };
    // queries at (5, 3)
    const Case cases[] = {
        {"tie between two Pl", {{Pl, 0, 0, 10, 0}, {Pl, 0, 6, 10, 6}}, 1},
        {"tie, other order", {{Pl, 0, 6, 10, 6}, {Pl, 0, 0, 10, 0}}, 1},
        {"nearer first", {{Pl, 0, 2, 10, 2}, {Pl, 0, 7, 10, 7}}, 0},
        {"nearer second", {{Pl, 0, 7, 10, 7}, {Pl, 0, 2, 10, 2}}, 1},
        {"another kind nearer", {{Pl, 0, 0, 10, 0}, {Dr, 0, 3, 10, 3}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, findSegment(mapOf(c.segments), Pl, 5, 3, EditorDistance));
    }
}

TEST(FindSegment, FindsOnlySegments)
{
    CollisionMap map;
    // The marker lies exactly on the point asked for and has the kind asked for, so the search
    // must reject it for not being a segment.
    addMarker(map, LG, 5, 3);
    EXPECT_EQ(-1, findSegment(map, LG, 5, 3, EditorDistance));
}

TEST(FindMarker, FirstInsideTheSquareWins)
{
    CollisionMap map;
    addMarker(map, LG, 0, 0);
    addMarker(map, LG, 3, 0);
    addMarker(map, RG, 20, 0);
    // Each axis is compared on its own, so (5, 5) is found though it is about 7.07 away. The first
    // marker in the list wins: from (3, 0) that is index 0, although index 1 lies right there.
    // From (8, 0) the first is 8 away and the second exactly 5.
    const QueryCase cases[] = {
        {"the first, though the second is nearer", 3, 0, 0},
        {"a corner of the square", 5, 5, 0},
        {"the opposite corner", -5, -5, 0},
        {"outside the square on the first, inside on the second", 8, 0, 1},
        {"outside both", 9, 0, -1},
        {"another kind is not found", 20, 0, -1},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, findMarker(map, LG, c.x, c.y, EditorDistance));
    }
    // A separate map is needed to test one step past the square: at (6, 0) the second marker
    // above, 3 away, would answer instead.
    CollisionMap single;
    addMarker(single, LG, 0, 0);
    EXPECT_EQ(-1, findMarker(single, LG, 6, 0, EditorDistance));
    EXPECT_EQ(2, findMarker(map, RG, 20, 0, EditorDistance));
}

TEST(FindMarker, FindsOnlyMarkers)
{
    CollisionMap map = mapOf({{Pl, 0, 0, 10, 0}});
    // The query lies on an end point of the Pl, so it is the kind and not the distance that rules
    // it out.
    EXPECT_EQ(-1, findMarker(map, Pl, 0, 0, EditorDistance));
}

TEST(RemoveShape, KeepsIndicesAndPoints)
{
    CollisionMap map = mapOf({{Pl, 0, 0, 10, 0}, {Pl, 0, 20, 10, 20}});
    // The shape stays in the list with the kind Removed. Index 1 must go on meaning the second
    // segment, as the search below shows.
    removeShape(map, 0);
    ASSERT_EQ(2u, map.shapes.size());
    EXPECT_EQ(Removed, map.shapes[0].kind);
    EXPECT_EQ(4u, map.points.size());
    EXPECT_EQ(-1, findSegment(map, Pl, 5, 0, EditorDistance));
    EXPECT_EQ(1, findSegment(map, Pl, 5, 20, EditorDistance));
    EXPECT_EQ(-1, findShape(map, Pl, 0, 1));

    // A removed shape does not count as a duplicate, so drawing the same segment again is allowed.
    // It is appended as shape 2, the old slot is not reused, and its ends find the two points that
    // were kept.
    addSegment(map, Pl, 0, 0, 10, 0);
    ASSERT_EQ(3u, map.shapes.size());
    EXPECT_EQ(4u, map.points.size());
    EXPECT_EQ(2, findSegment(map, Pl, 5, 0, EditorDistance));

    CollisionMap markers;
    addMarker(markers, RG, 1, 1);
    removeShape(markers, 0);
    EXPECT_EQ(-1, findMarker(markers, RG, 1, 1, EditorDistance));
    // The same holds for markers: the removed one keeps index 0 and the new one becomes index 1.
    addMarker(markers, RG, 1, 1);
    EXPECT_EQ(1, findMarker(markers, RG, 1, 1, EditorDistance));
}

TEST(RemoveShape, IndexOutsideTheListDoesNothing)
{
    CollisionMap map = mapOf({{Pl, 0, 0, 10, 0}});
    // Covers just below the list, just past its end and both extremes. The list has one shape, so
    // 1 is the first invalid index.
    for (int index : {-1, 1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(index);
        removeShape(map, index);
        EXPECT_EQ(Pl, map.shapes[0].kind);
        EXPECT_EQ(1u, map.shapes.size());
    }
}

TEST(RestoreShape, GivesARemovedShapeItsKindBackAndLeavesLiveShapesAlone)
{
    CollisionMap map = mapOf({{Pl, 0, 0, 10, 0}, {Dr, 0, 20, 10, 20}});
    removeShape(map, 0);
    // Removal overwrote the kind, so the caller has to pass it in again. The point indices and the
    // geometry were left in the shape, which is why the search finds it without anything being
    // derived anew.
    restoreShape(map, 0, Pl);
    EXPECT_EQ(Pl, map.shapes[0].kind);
    EXPECT_EQ(0, findSegment(map, Pl, 5, 0, EditorDistance));
    restoreShape(map, 1, Kl);
    EXPECT_EQ(Dr, map.shapes[1].kind) << "a live shape keeps its kind";
    // Indices outside the list are ignored, as in removeShape; 2 is one past the last shape.
    for (int index : {-1, 2, INT_MAX, INT_MIN}) restoreShape(map, index, Cl);
    EXPECT_EQ(2u, map.shapes.size());
}

TEST(TakeBackNewest, DropsTheNewerPointsAndShapesOnly)
{
    CollisionMap map = mapOf({{Pl, 0, 0, 10, 0}, {Cl, 10, 0, 20, 0}});
    // The arguments are the numbers of points and shapes to keep, in that order. Of the points (0,
    // 0), (10, 0) and (20, 0) the last goes, together with the Cl that used it, so no remaining
    // shape refers to a missing point.
    takeBackNewest(map, 2, 1);
    ASSERT_EQ(2u, map.points.size());
    ASSERT_EQ(1u, map.shapes.size());
    EXPECT_EQ(-1, findSegment(map, Cl, 15, -2, EditorDistance));
    takeBackNewest(map, 9, 9);
    EXPECT_EQ(2u, map.points.size()) << "counts beyond the lists keep them whole";
    EXPECT_EQ(1u, map.shapes.size());
    // The end (10, 0) is still there and is reused; (20, 0) has to be stored again, which brings
    // the count back to 3.
    addSegment(map, Cl, 10, 0, 20, 0);
    EXPECT_EQ(3u, map.points.size()) << "a point taken back is added again as new";
}

// Shapes as a file written elsewhere may hold them: two valid points at (0, 0) and (10, 0), and a point equal
// to the first.
CollisionMap mapWithUnusableShapes()
{
    CollisionMap map;
    map.points = {{0, 0}, {10, 0}, {0, 0}};
    const CollisionShape shapes[] = {
        {Pl, 0, 5, 0, 0, {}, 0},    // pointB past the points
        {Cl, -1, 1, 0, 0, {}, 0},   // negative pointA
        {Pl, 0, 2, 0, 0, {}, 0},    // two distinct points at one place
        {Dr, 1, 1, 0, 0, {}, 0},    // both ends one point
        {9, 0, 1, 0, 0, {}, 0},     // unknown kind
        {LG, 3, 0, 0, 0, {}, 0},    // marker past the points
        {Removed, 0, 1, 0, 0, {}, 0},
    };
    for (CollisionShape shape : shapes) {
        // Deriving the geometry before the shape is stored imitates loading, and it must cope with
        // indices outside the points without reading past them.
        deriveSegmentGeometry(map, shape);
        map.shapes.push_back(shape);
    }
    return map;
}

TEST(UnusableShapes, AreNeverFound)
{
    CollisionMap map = mapWithUnusableShapes();
    for (const CollisionShape& shape : map.shapes) {
        EXPECT_FALSE(isUsableShape(map, shape)) << "kind " << shape.kind << " at " << shape.pointA;
        EXPECT_TRUE(std::isfinite(shape.direction.x) && std::isfinite(shape.direction.y));
    }
    // Each search is placed where an unusable shape would answer if it were considered. Here both
    // Pl shapes start at the point (0, 0).
    EXPECT_EQ(-1, findSegment(map, Pl, 0, 0, EditorDistance));
    EXPECT_EQ(-1, findSegment(map, Dr, 10, 0, EditorDistance));
    EXPECT_EQ(-1, findFacingSegment(map, 5, -1, EditorDistance));
    // With this distance the square covers every point of the map, so the marker can be missed for
    // no other reason than its index 3.
    EXPECT_EQ(-1, findMarker(map, LG, 0, 0, INT_MAX));
    // Asks for exactly the index pair stored in the third shape. Matching indices are not enough
    // when the ends lie at one place.
    EXPECT_EQ(-1, findShape(map, Pl, 0, 2));
    EXPECT_EQ(-1, findShape(map, Dr, 1, 1));
}

TEST(UnusableShapes, DoNotBlockNewShapes)
{
    CollisionMap map = mapWithUnusableShapes();
    // Seven shapes exist already, so the new Pl becomes shape 7 and the new LG shape 8.
    size_t before = map.shapes.size();
    addSegment(map, Pl, 0, 0, 10, 0);
    addMarker(map, LG, 0, 0);
    ASSERT_EQ(before + 2, map.shapes.size());
    EXPECT_TRUE(isUsableShape(map, map.shapes[before]));
    // The search must pass over the broken shapes of the same kind and reach the new one.
    EXPECT_EQ(static_cast<int>(before), findSegment(map, Pl, 5, 0, EditorDistance));
}

TEST(UsableShapes, SegmentsAndMarkersMadeHere)
{
    // A segment of length 1, the shortest between two integer points, is usable. So is the marker,
    // although its length is 0: having no length rules out segments, not markers.
    CollisionMap map = mapOf({{Kl, 0, 0, 1, 0}});
    addMarker(map, RG, 0, 0);
    for (const CollisionShape& shape : map.shapes) EXPECT_TRUE(isUsableShape(map, shape));
}

}  // namespace
