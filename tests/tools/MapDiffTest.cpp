// maptool diff's model: regions of changed cells, cell and record comparison both ways, and JSON that stays
// valid whatever bytes a path holds.
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionMap.h"
#include "tools/maptool/diff/ChangedRegions.h"
#include "tools/maptool/diff/MapDiff.h"
#include "tests/support/CollisionEdits.h"

// Regions compare and print by their fields; found by the library's algorithms as CellRegion's own operators.
bool operator==(const CellRegion& a, const CellRegion& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom && a.cells == b.cells;
}

// googletest prints both sides of a failed comparison through this, so a region reads as its
// inclusive corners followed by its cell count: the L shape prints as (0, 0)-(3, 2) 6.
std::ostream& operator<<(std::ostream& out, const CellRegion& r)
{
    return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ") " << r.cells;
}

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// The pointer carries destroyTileMap as its deleter, so a map is released even when a failed
// ASSERT returns from the test early.
TileMapPointer makeMap(int width, int height)
{
    return TileMapPointer(createTileMap({"Test", width, height}), destroyTileMap);
}

// x and y must lie inside this map, because the index is worked out from the map itself. The code
// is narrowed to 16 bits, which keeps -1 as -1.
void setCell(TileMap& map, int layer, int x, int y, int code)
{
    map.layers[layer][tileCellIndex(map, x, y)] = static_cast<std::int16_t>(code);
}

// Regions of the '#' cells of a picture, fed row by row as the diff feeds them.
std::vector<CellRegion> regionsOf(const std::vector<std::string>& rows, std::size_t keep, long long& count)
{
    RegionTracker tracker;
    // keep limits only the regions stored, not those counted: with keep 2 and six separate cells,
    // kept has two entries and count is 6.
    tracker.keep = keep;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        const std::string& row = rows[y];
        // A row without any '#' is never begun, so the tracker learns of the gap only from the
        // next y it is given. For "##", "..", "##" it sees rows 0 and 2 and must not join them.
        bool begun = false;
        for (int x = 0; x < static_cast<int>(row.size());) {
            if (row[x] != '#') {
                ++x;
                continue;
            }
            int left = x;
            while (x < static_cast<int>(row.size()) && row[x] == '#') ++x;
            if (!begun) beginRegionRow(tracker, y);
            begun = true;
            // Runs are inclusive at both ends, and x already stands one past the last '#'. The row
            // "#.#" gives the runs 0-0 and 2-2.
            addRegionRun(tracker, left, x - 1);
        }
        if (begun) endRegionRow(tracker);
    }
    // Must come after the last row and before count and kept are read: a region that reaches the
    // last row might still have grown, so only this call tells the tracker that it is complete.
    finishRegions(tracker);
    count = tracker.count;
    return tracker.kept;
}

struct RegionCase {
    const char* name;
    std::vector<std::string> picture;
    std::size_t keep;
    long long count;
    std::vector<CellRegion> kept;
};

// Each expected region is left, top, right, bottom and cells, where cells counts only the '#' and
// not the area of the box: the L shape fills 1 + 1 + 4 = 6 of its 4 x 3 box. In the U shape the
// arms start as two regions and must merge in the bottom row, adding their cells: 2 + 2 + 4 = 8 in
// one region. Touching at a corner does not join.
const RegionCase RegionCases[] = {
    {"OneCell", {"...", ".#.", "..."}, 20, 1, {{1, 1, 1, 1, 1}}},
    {"Block", {"....", ".##.", ".##."}, 20, 1, {{1, 1, 2, 2, 4}}},
    {"LShape", {"#...", "#...", "####"}, 20, 1, {{0, 0, 3, 2, 6}}},
    {"UShapeJoinedAtTheBottom", {"#..#", "#..#", "####"}, 20, 1, {{0, 0, 3, 2, 8}}},
    {"TwoArmsJoinedThenSplit", {"#.#", "###", "#.#"}, 20, 1, {{0, 0, 2, 2, 7}}},
    {"DiagonalTouchIsApart", {"#.", ".#"}, 20, 2, {{0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}}},
    {"SkippedRowSeparates", {"##", "..", "##"}, 20, 2, {{0, 0, 1, 0, 2}, {0, 2, 1, 2, 2}}},
    {"SideBySide", {"#.#", "#.#"}, 20, 2, {{0, 0, 0, 1, 2}, {2, 0, 2, 1, 2}}},
    {"StaircaseJoinsThreeArms", {"#.#.#", "#.#.#", "#####"}, 20, 1, {{0, 0, 4, 2, 11}}},
    {"KeepsTheFirstByTopThenLeft", {"#.#.#", ".....", "#.#.#"}, 2, 6, {{0, 0, 0, 0, 1}, {2, 0, 2, 0, 1}}},
    {"NoneKept", {"#.#"}, 0, 2, {}},
};

class Regions : public testing::TestWithParam<RegionCase> {};

TEST_P(Regions, AreTheBoundingBoxesOfConnectedCells)
{
    const RegionCase& c = GetParam();
    long long count = 0;
    std::vector<CellRegion> kept = regionsOf(c.picture, c.keep, count);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(kept, c.kept);
}

// The name field becomes part of the test's name, so it must be unique within the table and hold
// only letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Pictures, Regions, testing::ValuesIn(RegionCases),
                         [](const testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

// A change to apply to a copy of the old map: layer, cell and new code.
struct CellEdit {
    int layer;
    int x;
    int y;
    int code;
};

struct TileDiffCase {
    const char* name;
    int oldWidth, oldHeight, newWidth, newHeight;
    std::vector<CellEdit> oldCells;
    std::vector<CellEdit> newCells;
    // Indexed by layer, as are the regions below: {0, 1, 0, 0} expects one changed cell in layer
    // 1.
    long long changed[TileLayerCount];
    long long regions[TileLayerCount];
};

// A cell outside the smaller map compares as empty. Growing 4 x 2 to 8 x 4 therefore changes
// nothing until a new cell is painted, while shrinking over (6, 3) and (7, 3) changes two cells,
// which touch and form one region.
const TileDiffCase TileDiffCases[] = {
    {"Equal", 8, 4, 8, 4, {{0, 1, 1, 5}}, {{0, 1, 1, 5}}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"OneCellPainted", 8, 4, 8, 4, {}, {{1, 3, 2, 7}}, {0, 1, 0, 0}, {0, 1, 0, 0}},
    {"CellCleared", 8, 4, 8, 4, {{3, 0, 0, 9}}, {}, {0, 0, 0, 1}, {0, 0, 0, 1}},
    {"TwoRegionsInOneLayer", 8, 4, 8, 4, {}, {{0, 0, 0, 1}, {0, 1, 0, 1}, {0, 6, 3, 2}}, {3, 0, 0, 0}, {2, 0, 0, 0}},
    {"NegativeCodeFromAForeignFile", 8, 4, 8, 4, {}, {{2, 7, 3, -1}}, {0, 0, 1, 0}, {0, 0, 1, 0}},
    {"GrownWithEmptyCellsChangesNoCell", 4, 2, 8, 4, {{0, 1, 1, 3}}, {{0, 1, 1, 3}}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"GrownAndPaintedOutsideTheOldSize", 4, 2, 8, 4, {}, {{0, 6, 3, 3}}, {1, 0, 0, 0}, {1, 0, 0, 0}},
    {"ShrunkOverPaintedCells", 8, 4, 4, 2, {{0, 6, 3, 3}, {0, 7, 3, 3}}, {}, {2, 0, 0, 0}, {1, 0, 0, 0}},
};

class TileDiffs : public testing::TestWithParam<TileDiffCase> {};

TEST_P(TileDiffs, CountCellsAndRegionsTheSameBothWays)
{
    const TileDiffCase& c = GetParam();
    TileMapPointer oldMap = makeMap(c.oldWidth, c.oldHeight), newMap = makeMap(c.newWidth, c.newHeight);
    // Each list goes to its own map, so its cells must fit that map's size: (6, 3) fits 8 x 4 but
    // not 4 x 2.
    for (const CellEdit& e : c.oldCells) setCell(*oldMap, e.layer, e.x, e.y, e.code);
    for (const CellEdit& e : c.newCells) setCell(*newMap, e.layer, e.x, e.y, e.code);
    TileDiff forward = diffTileMaps(*oldMap, *newMap, 20);
    TileDiff backward = diffTileMaps(*newMap, *oldMap, 20);
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        SCOPED_TRACE(TileLayerNames[layer]);
        const LayerDiff& f = forward.layers[layer];
        const LayerDiff& b = backward.layers[layer];
        EXPECT_EQ(f.changedCells, c.changed[layer]);
        EXPECT_EQ(f.regionCount, c.regions[layer]);
        EXPECT_EQ(b.changedCells, f.changedCells);
        // Which cells differ does not depend on the direction, so the regions must match exactly;
        // only the old and new codes of the listed cells trade places.
        EXPECT_EQ(b.regions, f.regions);
        // An ASSERT, because the loop below indexes both lists with the same i.
        ASSERT_EQ(b.cells.size(), f.cells.size());
        for (std::size_t i = 0; i < f.cells.size(); ++i) {
            EXPECT_EQ(f.cells[i].x, b.cells[i].x);
            EXPECT_EQ(f.cells[i].oldCode, b.cells[i].newCode);
            EXPECT_EQ(f.cells[i].newCode, b.cells[i].oldCode);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, TileDiffs, testing::ValuesIn(TileDiffCases),
                         [](const testing::TestParamInfo<TileDiffCase>& info) { return std::string(info.param.name); });

TEST(TileDiffLimit, ListsTheFirstCellsInRowOrderAndCountsTheRest)
{
    TileMapPointer oldMap = makeMap(16, 16), newMap = makeMap(16, 16);
    for (int y = 0; y < 16; ++y) {
        // The code 1 + x + y is never 0, so all 256 cells differ from the empty old map, and the
        // cell at (2, 0) gets 3.
        for (int x = 0; x < 16; ++x) setCell(*newMap, 0, x, y, 1 + x + y);
    }
    TileDiff diff = diffTileMaps(*oldMap, *newMap, 3);
    const LayerDiff& layer = diff.layers[0];
    EXPECT_EQ(layer.changedCells, 256);
    ASSERT_EQ(layer.cells.size(), 3u);
    EXPECT_EQ(layer.cells[2].x, 2);
    EXPECT_EQ(layer.cells[2].y, 0);
    EXPECT_EQ(layer.cells[2].newCode, 3);
    // The limit of 3 shortens the cell list but not the region, which still spans and counts the
    // whole layer.
    EXPECT_EQ(layer.regions, (std::vector<CellRegion>{{0, 0, 15, 15, 256}}));
}

// Gives shapes 0 to 2 and points 0 to 3: (0, 0), (16, 0), (16, 32) and (8, 8). The second segment
// starts on the first one's end and shares its point. The indexes expected below rest on this
// order.
const std::vector<Edit> BaseShapes = {{'S', Cl, 0, 0, 16, 0}, {'S', Pl, 16, 0, 16, 32}, {'M', LG, 8, 8, 0, 0}};

struct CollisionDiffCase {
    const char* name;
    std::vector<Edit> newEdits;
    // Counts of added, removed and changed records, in that order, for shapes here and for points
    // below.
    long long shapes[3];
    long long points[3];
    std::vector<int> listed;
};

// Removing a shape keeps its slot and its points, so a later shape takes slot 3 and not the freed
// slot 0. A segment with its ends swapped is still a duplicate. A refused zero-length segment adds
// no shape, yet its point stays. A shape added and then removed leaves an empty slot 3, which
// counts as changed, not added.
const CollisionDiffCase CollisionDiffCases[] = {
    {"Unchanged", {}, {0, 0, 0}, {0, 0, 0}, {}},
    {"SegmentAddedOnAnOldPoint", {{'S', Dr, 16, 32, 64, 32}}, {1, 0, 0}, {1, 0, 0}, {3}},
    {"ShapeRemoved", {{'R', 0, 1, 0, 0, 0}}, {0, 1, 0}, {0, 0, 0}, {1}},
    {"RefusedDuplicateLeavesNoShape", {{'S', Pl, 16, 32, 16, 0}}, {0, 0, 0}, {0, 0, 0}, {}},
    {"RefusedZeroLengthLeavesItsPoint", {{'S', Kl, 99, 99, 99, 99}}, {0, 0, 0}, {1, 0, 0}, {}},
    {"AddedThenRemovedIsASlotChange", {{'M', RG, 40, 40, 0, 0}, {'R', 0, 3, 0, 0, 0}}, {0, 0, 1}, {1, 0, 0}, {3}},
    {"RemovedAndAdded", {{'R', 0, 0, 0, 0, 0}, {'S', Cl, 16, 0, 0, 0}}, {1, 1, 0}, {0, 0, 0}, {0, 3}},
};

class CollisionDiffs : public testing::TestWithParam<CollisionDiffCase> {};

TEST_P(CollisionDiffs, ListAsAddedWhatTheReverseListsAsRemoved)
{
    const CollisionDiffCase& c = GetParam();
    CollisionMap oldMap, newMap;
    applyEdits(oldMap, BaseShapes);
    // Both maps start with the same records at the same indexes, so only newEdits can make a
    // difference.
    newMap = oldMap;
    applyEdits(newMap, c.newEdits);
    CollisionDiff forward = diffCollisionMaps(oldMap, newMap, 20);
    CollisionDiff backward = diffCollisionMaps(newMap, oldMap, 20);
    for (int change = 0; change < 3; ++change) {
        EXPECT_EQ(forward.shapeCounts[change], c.shapes[change]) << change;
        EXPECT_EQ(forward.pointCounts[change], c.points[change]) << change;
    }
    EXPECT_EQ(backward.shapeCounts[0], forward.shapeCounts[1]);
    EXPECT_EQ(backward.shapeCounts[1], forward.shapeCounts[0]);
    EXPECT_EQ(backward.shapeCounts[2], forward.shapeCounts[2]);
    EXPECT_EQ(backward.pointCounts[0], forward.pointCounts[1]);
    EXPECT_EQ(backward.pointCounts[1], forward.pointCounts[0]);
    std::vector<int> listed;
    for (const ShapeChange& s : forward.shapes) listed.push_back(s.index);
    EXPECT_EQ(listed, c.listed);
    ASSERT_EQ(backward.shapes.size(), forward.shapes.size());
    for (std::size_t i = 0; i < forward.shapes.size(); ++i) {
        const ShapeChange& f = forward.shapes[i];
        const ShapeChange& b = backward.shapes[i];
        EXPECT_EQ(b.index, f.index);
        // Added and removed trade places when the maps do. For a slot change this loop checks only
        // the index and the text.
        if (f.change == RecordChange::Added) {
            EXPECT_EQ(b.change, RecordChange::Removed);
        }
        if (f.change == RecordChange::Removed) {
            EXPECT_EQ(b.change, RecordChange::Added);
        }
        EXPECT_EQ(shapeViewText(f.after), shapeViewText(b.before));
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, CollisionDiffs, testing::ValuesIn(CollisionDiffCases),
                         [](const testing::TestParamInfo<CollisionDiffCase>& info) { return std::string(info.param.name); });

TEST(MapDiffText, AMapAgainstItselfPrintsNothing)
{
    TileMapPointer map = makeMap(8, 8);
    setCell(*map, 2, 3, 3, 0x0102);
    CollisionMap collision;
    applyEdits(collision, BaseShapes);
    MapDiff diff;
    // All three parts are marked present, so the empty text has to come from equal contents.
    diff.hasConfig = diff.hasTiles = diff.hasCollision = true;
    diff.oldName = diff.newName = "Same";
    diff.tiles = diffTileMaps(*map, *map, 20);
    diff.collision = diffCollisionMaps(collision, collision, 20);
    EXPECT_TRUE(mapsEqual(diff));
    EXPECT_EQ(mapDiffText(diff), "");
}

TEST(MapDiffText, NamesLayerRegionCellsShapesAndPoints)
{
    TileMapPointer oldMap = makeMap(8, 8), newMap = makeMap(8, 8);
    setCell(*newMap, 1, 2, 3, 0x0105);
    CollisionMap oldCollision, newCollision;
    applyEdits(oldCollision, BaseShapes);
    newCollision = oldCollision;
    // The new segment starts on old point 2, so only (48, 32) is added, as point 4. Removing shape
    // 0 leaves its points, hence 0 points removed.
    applyEdits(newCollision, {{'R', 0, 0, 0, 0, 0}, {'S', Cl, 16, 32, 48, 32}});
    MapDiff diff;
    diff.hasConfig = diff.hasTiles = diff.hasCollision = true;
    diff.oldName = "Cave";
    diff.newName = "Cave 2";
    diff.tiles = diffTileMaps(*oldMap, *newMap, 20);
    diff.collision = diffCollisionMaps(oldCollision, newCollision, 20);
    // Compared as one string, so the order of the parts, the singular "1 cell" and the four-digit
    // codes are all fixed. Layer 1 appears as B2.
    EXPECT_EQ(mapDiffText(diff), "Map.cfg: name \"Cave\" -> \"Cave 2\"\n"
                                 "TileMap.mpt: B2: 1 cell changed in 1 region\n"
                                 "  region (2, 3)-(2, 3): 1 cell\n"
                                 "  cell (2, 3): 0x0000 -> 0x0105\n"
                                 "ColMap.mpc: shapes 1 added, 1 removed, 0 changed; points 1 added, 0 removed, 0 changed\n"
                                 "  shape 0 removed: Cl (0, 0)-(16, 0)\n"
                                 "  shape 3 added: Cl (16, 32)-(48, 32)\n"
                                 "  point 4 added: (48, 32)\n");
}

} // namespace
