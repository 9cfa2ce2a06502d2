// The merge's point and shape indexes against the editor's linear searches.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "collision/CollisionMap.h"
#include "merge/MergeIndex.h"

namespace {

// The indexes must answer exactly as the editor's linear searches, for announced places and keys and for others,
// also on files with repeated points.
TEST(CollisionIndexes, AgreeWithTheEditorsSearches)
{
    std::mt19937 random(7);
    auto coordinate = [&random] { return static_cast<int>(random() % 24) * 8; };
    CollisionMap indexed, plain;
    // a file written elsewhere: points repeated, a shape on the second of two equal points
    for (int i = 0; i < 30; ++i) indexed.points.push_back({coordinate(), coordinate()});
    indexed.points.push_back(indexed.points[3]);
    indexed.shapes.push_back({Pl, 30, 4, 0, 0, {0, 0}, 0});
    indexed.shapes.push_back({Pl, 3, 4, 0, 0, {0, 0}, 0});
    for (CollisionShape& shape : indexed.shapes) deriveSegmentGeometry(indexed, shape);
    plain = indexed;
    struct Step {
        int x1, y1, x2, y2, kind;
    };
    std::vector<Step> steps;
    for (int step = 0; step < 4000; ++step)
        steps.push_back({coordinate(), coordinate(), coordinate(), coordinate(), static_cast<int>(random() % 6)});
    PointIndex points;
    ShapeKeyIndex shapes;
    // half the places announced, and keys on the file's own points for every kind
    for (std::size_t i = 0; i < steps.size(); i += 2) wantPlace(points, steps[i].x1, steps[i].y1);
    for (int a = 0; a < 31; ++a) {
        for (int kind = 0; kind < ShapeKindCount; ++kind) wantShape(shapes, shapeKeyOf(kind, a, (a * 7) % 31));
    }
    wantShape(shapes, shapeKeyOf(Pl, 4, 30));
    buildPointIndex(points, indexed);
    buildShapeIndex(shapes, indexed);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        int a = findOrAddIndexedPoint(points, indexed, s.x1, s.y1);
        int b = findOrAddIndexedPoint(points, indexed, s.x2, s.y2);
        ASSERT_EQ(a, findOrAddPoint(plain, s.x1, s.y1)) << i;
        ASSERT_EQ(b, findOrAddPoint(plain, s.x2, s.y2)) << i;
        ASSERT_EQ(findIndexedShape(shapes, indexed, s.kind, a, b), findShape(plain, s.kind, a, b)) << i;
        int onFilePoints = static_cast<int>(i % 31);
        ASSERT_EQ(findIndexedShape(shapes, indexed, s.kind, onFilePoints, (onFilePoints * 7) % 31),
                  findShape(plain, s.kind, onFilePoints, (onFilePoints * 7) % 31))
            << i;
        if (i % 3 == 0 && a != b && findShape(plain, s.kind, a, b) < 0) {
            CollisionShape shape{s.kind, a, isMarkerKind(s.kind) ? 0 : b, 0, 0, {0, 0}, 0};
            deriveSegmentGeometry(indexed, shape);
            indexed.shapes.push_back(shape);
            plain.shapes.push_back(shape);
            indexAppendedShape(shapes, indexed, static_cast<int>(indexed.shapes.size() - 1));
        }
    }
    EXPECT_EQ(findIndexedShape(shapes, indexed, Pl, 4, 30), 0);
    EXPECT_EQ(indexed.points.size(), plain.points.size());
    EXPECT_GT(indexed.shapes.size(), 100u);
}

} // namespace
