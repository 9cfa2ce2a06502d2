// Steps as the edits make them: what a stroke keeps of each cell, what an addition takes back, the area touched.
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <memory>
#include <random>

#include "history/EditStep.h"
#include "history/ShapeEdits.h"
#include "history/TileStroke.h"
#include "tests/history/HistoryFixture.h"

namespace {

using TileMapPtr = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// createTileMap hands out a raw pointer that must go back to destroyTileMap, so the deleter is
// part of the pointer type.
TileMapPtr emptyMap(int width, int height) { return TileMapPtr(createTileMap({"Map", width, height}), destroyTileMap); }

TEST(TileStroke, KeepsEachCellsFirstOldAndLastNewValueAndLeavesOutCellsPaintedBack)
{
    SheetTable sheet;
    TileMapPtr map = emptyMap(8, 8);
    // Written straight into the layer before the stroke begins, so 40 is the value the stroke must
    // remember as old.
    map->layers[1][tileCellIndex(*map, 2, 2)] = 40;
    TileStroke stroke;
    stampIntoStroke(stroke, *map, sheet.sets(), 5, 2, 1, 1, 2, 1); // (1,2) = 5, (2,2) = 6 over 40
    stampIntoStroke(stroke, *map, sheet.sets(), 9, 1, 1, 2, 2, 1); // (2,2) = 9
    stampIntoStroke(stroke, *map, sheet.sets(), 0, 1, 1, 1, 2, 1); // (1,2) back to empty
    stampIntoStroke(stroke, *map, sheet.sets(), 9, 1, 1, 2, 2, 1); // (2,2) with its own value: no change
    EditStep step = finishStroke(stroke);
    // Cell (2, 2) went 40, 6, 9, 9 and is kept as 40 to 9; the 6 in between is forgotten. Cell (1,
    // 2) went 0, 5, 0 and drops out because its first and last values agree.
    ASSERT_EQ(1u, step.cells.size());
    EXPECT_EQ(1, step.cells[0].layer);
    EXPECT_EQ(tileCellIndex(*map, 2, 2), step.cells[0].cell);
    EXPECT_EQ(40, step.cells[0].before);
    EXPECT_EQ(9, step.cells[0].after);
    EXPECT_TRUE(finishStroke(stroke).cells.empty()) << "a finished stroke starts afresh";
}

TEST(TileStroke, SortsCellsByLayerThenElementAndClipsAtTheEdges)
{
    SheetTable sheet;
    TileMapPtr map = emptyMap(4, 4);
    TileStroke stroke;
    // Layer 3 is stamped before layer 0, so the expected list comes out right only if the step is
    // sorted. In a map 4 cells wide, (2, 2), (3, 2), (2, 3) and (3, 3) are elements 10, 11, 14 and
    // 15.
    stampIntoStroke(stroke, *map, sheet.sets(), 1, 3, 3, 2, 2, 3);   // cut to 2 x 2 at the bottom right
    stampIntoStroke(stroke, *map, sheet.sets(), 1, 2, 2, -1, -1, 0); // cut to its bottom-right cell
    stampIntoStroke(stroke, *map, sheet.sets(), 1, 2, 2, 9, 9, 0);   // wholly outside
    stampIntoStroke(stroke, *map, sheet.sets(), 1, 1, 1, 0, 0, 4);   // no such layer
    EditStep step = finishStroke(stroke);
    std::vector<std::pair<int, int>> cells;
    for (const TileCellChange& c : step.cells) cells.push_back({c.layer, c.cell});
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {3, 10}, {3, 11}, {3, 14}, {3, 15}}), cells);
}

// Each cell's first old and last new value, gathered from whole copies of the layers before and after the stroke.
std::vector<TileCellChange> changesBetween(const ModelCopy& before, const ModelCopy& after, int layerCells)
{
    // The copies hold the layers one after another, so i / layerCells is the layer and i %
    // layerCells the element in it. Walking i upwards gives the order that finishStroke sorts
    // into.
    std::vector<TileCellChange> changes;
    for (std::size_t i = 0; i < before.cells.size(); ++i)
        if (before.cells[i] != after.cells[i])
            changes.push_back(TileCellChange{static_cast<std::int32_t>(i / layerCells),
                                             static_cast<std::int32_t>(i % layerCells), before.cells[i],
                                             after.cells[i]});
    return changes;
}

// Compares position by position, so the same changes in another order count as different.
bool sameChanges(const std::vector<TileCellChange>& a, const std::vector<TileCellChange>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].layer != b[i].layer || a[i].cell != b[i].cell || a[i].before != b[i].before ||
            a[i].after != b[i].after)
            return false;
    return true;
}

// Checks the stroke's own bookkeeping against a plain comparison of the whole map before and
// after, which knows nothing of single stamps.
TEST(TileStroke, LongStrokesAndManyStrokesGiveWhatTheLayersSay)
{
    SheetTable sheet;
    TileMapPtr map = emptyMap(128, 64);
    CollisionMap none;
    TileStroke stroke;
    // The fixed seed repeats the run for a given build. The draws inside one call are function
    // arguments, whose order of evaluation C++ leaves open, so another compiler may make other
    // stamps.
    std::mt19937 random(7);
    // strokes of a few cells up to tens of thousands, past the table's first sizes and past its round count
    for (int strokeNumber = 0; strokeNumber < 40; ++strokeNumber) {
        // Puts the count at its highest value between two strokes, so that it wraps to 0 when it
        // next advances. The strokes that follow must still come out right.
        if (strokeNumber == 20) stroke.round = UINT32_MAX;
        ModelCopy before = copyModel(*map, none);
        // The loop includes 0, so each fifth stroke has 1 to 400 stamps and the others 1 to 8.
        // Stamps start at columns -8 to 131 and rows -8 to 67 of a 128 x 64 map, so some are
        // clipped at an edge and some may miss the map wholly.
        for (int stamp = static_cast<int>(random() % (strokeNumber % 5 == 0 ? 400 : 8)); stamp >= 0; --stamp)
            stampIntoStroke(stroke, *map, sheet.sets(), static_cast<int>(random() % 200), 1 + random() % 16,
                            1 + random() % 16, static_cast<int>(random() % 140) - 8,
                            static_cast<int>(random() % 76) - 8, random() % TileLayerCount);
        EditStep step = finishStroke(stroke);
        ASSERT_TRUE(sameChanges(changesBetween(before, copyModel(*map, none), 128 * 64), step.cells))
            << "stroke " << strokeNumber;
    }
}

TEST(ShapeEdits, UndoingAnAdditionTakesBackOnlyThePointsItAdded)
{
    TileMapPtr tiles = emptyMap(1, 1);
    CollisionMap map;
    EditStep first, second, marker;
    ASSERT_TRUE(addSegmentEdit(map, Pl, 0, 0, 10, 0, first));
    ModelCopy afterFirst = copyModel(*tiles, map);
    ASSERT_TRUE(addSegmentEdit(map, Dr, 10, 0, 20, 5, second)); // shares (10, 0)
    // The map has (0, 0) and (10, 0) already, so only (20, 5) is new. Undoing this step must leave
    // (10, 0), which the first segment still uses.
    EXPECT_EQ(1, second.addition.pointsAdded);
    ASSERT_TRUE(addMarkerEdit(map, LG, 0, 0, marker)); // on a point already there
    EXPECT_EQ(0, marker.addition.pointsAdded);

    // The marker added a shape but no point, so the shape count alone shows that this segment is
    // not the newest addition.
    EXPECT_FALSE(undoEdit(*tiles, map, second)) << "not the newest: the marker came after it";
    ASSERT_TRUE(undoEdit(*tiles, map, marker));
    ASSERT_TRUE(undoEdit(*tiles, map, second));
    EXPECT_TRUE(sameModel(afterFirst, copyModel(*tiles, map)));
    ASSERT_TRUE(redoEdit(*tiles, map, second));
    EXPECT_EQ(3u, map.points.size());
    EXPECT_FALSE(redoEdit(*tiles, map, second)) << "done already";
}

TEST(ShapeEdits, EditsThatChangeNothingMakeNoStep)
{
    CollisionMap map;
    EditStep step;
    ASSERT_TRUE(addSegmentEdit(map, Cl, 0, 0, 10, 0, step));
    EXPECT_FALSE(addSegmentEdit(map, Cl, 0, 0, 10, 0, step)) << "a duplicate";
    // Neither a point nor a shape would be added: a zero-length segment makes no shape and its
    // point exists. At (7, 7) below the point is new, which is enough for a step.
    EXPECT_FALSE(addSegmentEdit(map, Cl, 0, 0, 0, 0, step)) << "both ends on a point already there";
    EXPECT_FALSE(addSegmentEdit(map, LG, 0, 0, 5, 5, step)) << "not a segment kind";
    EXPECT_FALSE(removeShapeEdit(map, 1, step)) << "no such shape";
    ASSERT_TRUE(removeShapeEdit(map, 0, step));
    // The removal must carry the old kind, since undoing it has nothing else to restore the kind
    // from.
    EXPECT_EQ(Cl, step.removal.kindBefore);
    EXPECT_FALSE(removeShapeEdit(map, 0, step)) << "Removed already";
    // a zero-length segment on a new point adds the point alone, and that is a step
    ASSERT_TRUE(addSegmentEdit(map, Kl, 7, 7, 7, 7, step));
    EXPECT_EQ(1, step.addition.pointsAdded);
    EXPECT_EQ(0, step.addition.shapesAdded);
}

TEST(ShapeEdits, UndoingARemovalGivesTheShapeItsKindBack)
{
    TileMapPtr tiles = emptyMap(1, 1);
    CollisionMap map;
    EditStep added, removed;
    ASSERT_TRUE(addMarkerEdit(map, RG, 3, 4, added));
    ModelCopy before = copyModel(*tiles, map);
    ASSERT_TRUE(removeShapeEdit(map, 0, removed));
    ASSERT_TRUE(undoEdit(*tiles, map, removed));
    // Comparing whole copies also shows that the shape came back at its old index with its point
    // unchanged.
    EXPECT_TRUE(sameModel(before, copyModel(*tiles, map)));
    EXPECT_FALSE(undoEdit(*tiles, map, removed)) << "not Removed now";
}

TEST(EditStep, AStepThatDoesNotFitTheMapChangesNothing)
{
    TileMapPtr tiles = emptyMap(4, 2);
    CollisionMap map;
    EditStep stroke;
    // Each cell is layer, element, old value and new value.
    stroke.cells = {{0, 1, 0, 5}, {2, 3, 0, 6}};
    ASSERT_TRUE(redoEdit(*tiles, map, stroke));
    tiles->layers[2][3] = 7; // edited behind the step's back
    ModelCopy now = copyModel(*tiles, map);
    // Layer 0 still holds the 5 the stroke left, but layer 2 holds 7 instead of 6. All cells must
    // be checked before the first is written, or the undo would stop halfway with layer 0 already
    // changed.
    EXPECT_FALSE(undoEdit(*tiles, map, stroke));
    EXPECT_TRUE(sameModel(now, copyModel(*tiles, map))) << "the first cell was not taken back alone";
    EditStep outside;
    // A 4 x 2 map has elements 0 to 7, so 8 is the first one past its end.
    outside.cells = {{0, 8, 0, 1}};
    EXPECT_FALSE(redoEdit(*tiles, map, outside)) << "a cell past the map";
    EditStep segment;
    ASSERT_TRUE(addSegmentEdit(map, Cl, 0, 0, 4, 0, segment));
    // The segment is already on the map, so there are now two points and one shape where the step
    // found none of either.
    EXPECT_FALSE(redoEdit(*tiles, map, segment)) << "other counts than it found";
    EXPECT_EQ(1u, map.shapes.size());
    // the counts fit, but the newest point is the segment's end, not the marker's
    EditStep marker;
    marker.kind = StepKind::Marker;
    // Claims to have found one point and one shape and to have added one point and no shape. That
    // makes two points and one shape, exactly what the map holds, so the counts cannot refuse it.
    // The coordinates must: the newest point is (4, 0), not (5, 5).
    marker.addition = ShapeAddition{LG, 5, 5, 0, 0, 1, 1, 1, 0};
    now = copyModel(*tiles, map);
    EXPECT_FALSE(undoEdit(*tiles, map, marker));
    EXPECT_TRUE(sameModel(now, copyModel(*tiles, map))) << "a point another shape names stays";
}

struct AreaCase {
    const char* name;
    EditStep step;
    MapArea expected;
};

TEST(EditStep, TheAreaCoversTheCellsAndPointsTouched)
{
    TileMapPtr tiles = emptyMap(8, 4);
    CollisionMap map;
    // These two shapes serve the removal cases, whose steps name a shape by its index: 0 is the
    // segment and 1 the marker. A removal's area must therefore be looked up in the map.
    addSegment(map, Pl, 5, 6, -3, 40);
    addMarker(map, LG, 100, 2);
    EditStep stroke, segment, marker, removal, removedMarker;
    // Element 17 in a map 8 wide is column 1, row 2. With cells of 16 pixels and inclusive edges,
    // the two cells together reach from 1 * 16 = 16 to 6 * 16 + 15 = 111 across, and from 0 to 2 *
    // 16 + 15 = 47 down.
    stroke.cells = {{0, 1 + 8 * 2, 0, 1}, {3, 6, 0, 1}}; // cells (1, 2) and (6, 0)
    segment.kind = StepKind::Segment;
    // The ends run right to left, so the area has to order them: 4 to 10 across. This step was
    // never done on the map; its area comes from its own coordinates.
    segment.addition = ShapeAddition{Cl, 10, 20, 4, 30, 0, 0, 2, 1};
    marker.kind = StepKind::Marker;
    // A marker has one point, so the zeros in place of a second must not stretch the area to the
    // origin.
    marker.addition = ShapeAddition{RG, -7, 9, 0, 0, 0, 0, 1, 1};
    removal.kind = StepKind::Removal;
    removal.removal = ShapeRemoval{0, Pl};
    removedMarker.kind = StepKind::Removal;
    removedMarker.removal = ShapeRemoval{1, LG};
    const AreaCase cases[] = {
        {"stroke", stroke, {16, 0, 6 * 16 + 15, 2 * 16 + 15}},
        {"segment", segment, {4, 20, 10, 30}},
        {"marker", marker, {-7, 9, -7, 9}},
        {"removed segment", removal, {-3, 6, 5, 40}},
        {"removed marker", removedMarker, {100, 2, 100, 2}},
    };
    for (const AreaCase& c : cases) {
        MapArea area = stepArea(c.step, *tiles, map);
        EXPECT_EQ(c.expected.left, area.left) << c.name;
        EXPECT_EQ(c.expected.top, area.top) << c.name;
        EXPECT_EQ(c.expected.right, area.right) << c.name;
        EXPECT_EQ(c.expected.bottom, area.bottom) << c.name;
    }
}

}  // namespace
