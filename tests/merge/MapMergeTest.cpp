// maptool merge's rules on small maps: tiles cell by cell, collision maps record by record with theirs' new shapes
// replayed by the editor's own rules, and the sizes and record counts that cannot merge.
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "merge/MapMerge.h"
#include "tests/support/CollisionEdits.h"

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// The four cells of layer 2 of a 4 x 1 map; the other layers stay empty.
TileMapPointer rowMap(std::vector<int> cells)
{
    // The map comes from createTileMap and must go back through destroyTileMap, so the deleter is
    // part of the pointer type and has to be passed with each map.
    TileMapPointer map(createTileMap({"Row", 4, 1}), destroyTileMap);
    // The map is one row high, so the index into the layer is the column itself. The vector must
    // hold at least four cells, since the loop does not look at its size.
    for (int x = 0; x < 4; ++x) map->layers[2][x] = static_cast<std::int16_t>(cells[x]);
    return map;
}

// One cell-by-cell merge: the three input rows, the row expected in ours afterwards and the two
// counters of the report.
struct TileMergeCase {
    const char* name;
    std::vector<int> base, ours, theirs, result;
    long long conflicts;
    // Counts the cells that only theirs changed. A cell both sides changed to the same value is
    // not counted, which is why BothAlike expects 0.
    long long taken;
};

// Each cell is judged on its own against base. In DisjointCells ours turns 1 into 9 and theirs
// turns 4 into 7, so both edits survive and one cell counts as taken. A 0 is a value like the
// others: clearing a cell the other side painted is a conflict, and clearing one the other side
// left alone is taken, as in TheirsOnly.
const TileMergeCase TileMergeCases[] = {
    {"NothingChanged", {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, 0, 0},
    {"OursOnly", {1, 2, 3, 4}, {9, 2, 3, 4}, {1, 2, 3, 4}, {9, 2, 3, 4}, 0, 0},
    {"TheirsOnly", {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 8, 3, 0}, {1, 8, 3, 0}, 0, 2},
    {"DisjointCells", {1, 2, 3, 4}, {9, 2, 3, 4}, {1, 2, 3, 7}, {9, 2, 3, 7}, 0, 1},
    {"BothAlike", {1, 2, 3, 4}, {1, 5, 3, 4}, {1, 5, 3, 4}, {1, 5, 3, 4}, 0, 0},
    {"BothDifferentKeepsOurs", {1, 2, 3, 4}, {1, 5, 3, 4}, {1, 6, 3, 4}, {1, 5, 3, 4}, 1, 0},
    {"ClearedOnOneSidePaintedOnTheOther", {1, 2, 3, 4}, {0, 2, 3, 4}, {7, 2, 3, 4}, {0, 2, 3, 4}, 1, 0},
};

class TileMerges : public testing::TestWithParam<TileMergeCase> {};

// Runs one row of the table through mergeTileMaps and checks the merged cells, the counters and
// what the report says of each listed conflict.
TEST_P(TileMerges, FollowTheCellRules)
{
    const TileMergeCase& c = GetParam();
    TileMapPointer base = rowMap(c.base), ours = rowMap(c.ours), theirs = rowMap(c.theirs);
    TileMergeReport report;
    mergeTileMaps(*base, *ours, *theirs, report);
    EXPECT_FALSE(report.wholeFile);
    // The merge writes its result into ours, so ours is read back here and the inputs are compared
    // through the case's own vectors.
    EXPECT_EQ(std::vector<int>(ours->layers[2], ours->layers[2] + 4), c.result);
    EXPECT_EQ(report.conflictCount, c.conflicts);
    EXPECT_EQ(report.takenFromTheirs, c.taken);
    // The map has a single row, so a conflict's x is enough to find its three values in the case.
    // They must be the values from before the merge, whichever of them ended up in the map.
    for (const TileConflict& conflict : report.conflicts) {
        EXPECT_EQ(conflict.layer, 2);
        EXPECT_EQ(conflict.base, c.base[conflict.x]);
        EXPECT_EQ(conflict.ours, c.ours[conflict.x]);
        EXPECT_EQ(conflict.theirs, c.theirs[conflict.x]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, TileMerges, testing::ValuesIn(TileMergeCases),
                         [](const testing::TestParamInfo<TileMergeCase>& info) { return std::string(info.param.name); });

// Maps of different sizes are not merged by this function: it reports the whole file as one
// conflict with a reason and leaves ours as it was.
TEST(TileMergeSizes, DifferentSizesConflictWholeAndKeepOurs)
{
    // Theirs differs from base in its last cell, so there is an edit that a cell-by-cell merge
    // would have taken.
    TileMapPointer base = rowMap({1, 2, 3, 4}), theirs = rowMap({1, 2, 3, 5});
    TileMapPointer ours(createTileMap({"Wide", 8, 1}), destroyTileMap);
    // Column 7 exists only in the 8-wide map; finding its 3 again afterwards shows that ours kept
    // its own size and cells.
    ours->layers[0][7] = 3;
    TileMergeReport report;
    mergeTileMaps(*base, *ours, *theirs, report);
    EXPECT_TRUE(report.wholeFile);
    EXPECT_NE(report.wholeFileReason.find("ours 8 x 1"), std::string::npos) << report.wholeFileReason;
    EXPECT_EQ(ours->layers[0][7], 3);
    // A whole-file conflict is told by the flag and the reason alone; the cell counter stays at 0.
    EXPECT_EQ(report.conflictCount, 0);
}

// The limit bounds the list of conflicts and not the count, so the total stays right however long
// the list may grow.
TEST(TileMergeLimit, CountsEveryConflictAndListsTheFirst)
{
    TileMapPointer base = rowMap({0, 0, 0, 0}), ours = rowMap({1, 1, 1, 1}), theirs = rowMap({2, 2, 2, 2});
    TileMergeReport report;
    report.limit = 2;
    mergeTileMaps(*base, *ours, *theirs, report);
    EXPECT_EQ(report.conflictCount, 4);
    ASSERT_EQ(report.conflicts.size(), 2u);
    // All four cells conflict and the list holds two, so its last entry is the cell at x = 1: the
    // list is filled from the left and later conflicts are only counted.
    EXPECT_EQ(report.conflicts[1].x, 1);
}

// A conflicting cell under each choice; the clean edits of both sides are kept whatever it is.
struct TileChoiceCase {
    const char* name;
    ConflictChoice choice;
    std::vector<int> result;
    // Conflicts still left for someone to judge. Ours and PreferOurs give the same cells and
    // differ only in this number.
    long long unsettled;
};

const TileChoiceCase TileChoiceCases[] = {
    {"OursLeftToJudge", ConflictChoice::Ours, {9, 5, 3, 7}, 1},
    {"OursPreferred", ConflictChoice::PreferOurs, {9, 5, 3, 7}, 0},
    {"TheirsPreferred", ConflictChoice::PreferTheirs, {9, 6, 3, 7}, 0},
    // git's base of the merge bases: neither side, so that the merge after it sees both changed the cell
    {"MarkedUnmerged", ConflictChoice::MarkUnmerged, {9, UnmergedCellCode, 3, 7}, 0},
};

class TileChoices : public testing::TestWithParam<TileChoiceCase> {};

TEST_P(TileChoices, TakeTheChosenSideForConflictsOnly)
{
    const TileChoiceCase& c = GetParam();
    TileMapPointer base = rowMap({1, 2, 3, 4}), ours = rowMap({9, 5, 3, 4}), theirs = rowMap({1, 6, 3, 7});
    TileMergeReport report;
    report.choice = c.choice;
    mergeTileMaps(*base, *ours, *theirs, report);
    EXPECT_EQ(std::vector<int>(ours->layers[2], ours->layers[2] + 4), c.result);
    // A preference settles a conflict but does not hide it: the count stays 1 under each choice.
    EXPECT_EQ(report.conflictCount, 1);
    EXPECT_EQ(report.unsettledCount, c.unsettled);
}

INSTANTIATE_TEST_SUITE_P(Choices, TileChoices, testing::ValuesIn(TileChoiceCases),
                         [](const testing::TestParamInfo<TileChoiceCase>& info) { return std::string(info.param.name); });

// A map in memory for mergeResizedTileRows: its size and its layer 0, row by row; the other layers empty.
struct SizedRows {
    TileSize size;
    std::vector<std::int16_t> cells;
};

// Builds a map from as many layer 0 cells as the case cares to give; the rest become 0, so an
// empty list makes a blank map.
SizedRows sizedRows(int width, int height, std::vector<std::int16_t> layer0)
{
    // The cast makes the product a size_t multiplication instead of an int one.
    layer0.resize(static_cast<std::size_t>(width) * height);
    return {{width, height}, layer0};
}

// Fetches rows in file order as the command's readers do, checking that order.
TileRowFetch fetchOf(const SizedRows& map, std::vector<std::int16_t>& blank, int& next)
{
    // The three captures are references, so the map, the buffer and the counter must outlive the
    // returned fetch.
    return [&map, &blank, &next](int layer, int y) -> const std::int16_t* {
        // File order is layer by layer and row by row within a layer, so the position of a row
        // equals the number of fetches before it. In a map two rows high, layer 1 row 0 must be
        // fetch number 2.
        EXPECT_EQ(layer * map.size.height + y, next++);
        // Each side needs a buffer of its own: with one shared buffer, a fetch for a wider side
        // could reallocate it and leave another side's row pointer dangling.
        blank.assign(static_cast<std::size_t>(map.size.width), 0);
        return layer == 0 ? map.cells.data() + static_cast<std::size_t>(y) * map.size.width : blank.data();
    };
}

// One merge where at least one side changed the size. The result gives the merged size and layer
// 0; the conflicts include changed cells that the new size cuts off.
struct ResizeCase {
    const char* name;
    SizedRows base, ours, theirs;
    SizedRows result;
    long long conflicts;
    long long unsettled;
    ConflictChoice choice;
};

const ResizeCase ResizeCases[] = {
    // ours widened 2 x 2 to 4 x 2 and painted its new column 3; theirs painted (1, 1)
    {"WidenedAgainstPainting", sizedRows(2, 2, {1, 2, 3, 4}), sizedRows(4, 2, {1, 2, 0, 8, 3, 4, 0, 0}),
     sizedRows(2, 2, {1, 2, 3, 9}), sizedRows(4, 2, {1, 2, 0, 8, 3, 9, 0, 0}), 0, 0, ConflictChoice::Ours},
    // theirs grew taller; ours' change inside the old map merges
    {"HeightenedAgainstPainting", sizedRows(2, 1, {1, 2}), sizedRows(2, 1, {5, 2}), sizedRows(2, 3, {1, 2, 0, 7, 0, 0}),
     sizedRows(2, 3, {5, 2, 0, 7, 0, 0}), 0, 0, ConflictChoice::Ours},
    // theirs shrank to 2 x 1; ours painted (3, 0) and (0, 1), both cut off
    {"ShrunkCutsOffPainting", sizedRows(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}), sizedRows(4, 2, {1, 2, 3, 9, 9, 6, 7, 8}),
     sizedRows(2, 1, {1, 2}), sizedRows(2, 1, {1, 2}), 2, 2, ConflictChoice::Ours},
    {"ShrunkPreferredSettlesTheCutOff", sizedRows(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}),
     sizedRows(4, 2, {1, 2, 3, 9, 9, 6, 7, 8}), sizedRows(2, 1, {1, 2}), sizedRows(2, 1, {1, 2}), 2, 0,
     ConflictChoice::PreferTheirs},
    {"PaintingPreferredCannotBeKept", sizedRows(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}),
     sizedRows(4, 2, {1, 2, 3, 9, 9, 6, 7, 8}), sizedRows(2, 1, {1, 2}), sizedRows(2, 1, {1, 2}), 2, 2,
     ConflictChoice::PreferOurs},
    // a cut-off cell has no place for a mark: left unsettled, for the whole file to be marked
    {"CutOffCannotBeMarked", sizedRows(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}), sizedRows(4, 2, {1, 2, 3, 9, 9, 6, 7, 8}),
     sizedRows(2, 1, {1, 2}), sizedRows(2, 1, {1, 2}), 2, 2, ConflictChoice::MarkUnmerged},
    {"ResizedAlikeConflictInsideMarked", sizedRows(2, 1, {1, 2}), sizedRows(4, 1, {3, 2, 0, 0}),
     sizedRows(4, 1, {4, 2, 0, 6}), sizedRows(4, 1, {UnmergedCellCode, 2, 0, 6}), 1, 0, ConflictChoice::MarkUnmerged},
    // codes with the high bit set (sets past 127) read as negative int16 and are cells like any other
    {"NegativeCodesAreCells", sizedRows(2, 1, {-2, -1}), sizedRows(4, 1, {-2, -1, 0, -3}), sizedRows(2, 1, {-2, -4}),
     sizedRows(4, 1, {-2, -4, 0, -3}), 0, 0, ConflictChoice::Ours},
    // both resized alike, a conflict inside taking theirs
    {"ResizedAlikeConflictInside", sizedRows(2, 1, {1, 2}), sizedRows(4, 1, {3, 2, 0, 0}), sizedRows(4, 1, {4, 2, 0, 6}),
     sizedRows(4, 1, {4, 2, 0, 6}), 1, 0, ConflictChoice::PreferTheirs},
};

class ResizedTileMerges : public testing::TestWithParam<ResizeCase> {};

// Feeds the three maps row by row through checking fetches, collects the rows handed out and
// compares them with the expected map.
TEST_P(ResizedTileMerges, MergeCellByCellAtTheResizedSize)
{
    const ResizeCase& c = GetParam();
    std::vector<std::int16_t> blanks[3];
    int next[3] = {0, 0, 0};
    std::vector<std::int16_t> merged;
    TileMergeReport report;
    report.choice = c.choice;
    // The merged rows arrive without their layer or row number, so they are simply appended; the
    // row width is the expected result's, which the size check further down relies on.
    bool done = mergeResizedTileRows(
        c.base.size, c.ours.size, c.theirs.size, fetchOf(c.base, blanks[0], next[0]),
        fetchOf(c.ours, blanks[1], next[1]), fetchOf(c.theirs, blanks[2], next[2]),
        [&](const std::int16_t* row) { merged.insert(merged.end(), row, row + c.result.size.width); }, report);
    ASSERT_TRUE(done) << report.wholeFileReason;
    // every row of every side fetched once, the merged map's rows handed out
    EXPECT_EQ(next[0], 4 * c.base.size.height);
    // A map has four layers, so a side of height 2 must have been fetched exactly 8 times.
    // Together with the order check in fetchOf this rules out skipped and repeated rows.
    EXPECT_EQ(next[1], 4 * c.ours.size.height);
    EXPECT_EQ(next[2], 4 * c.theirs.size.height);
    ASSERT_EQ(merged.size(), 4 * c.result.cells.size());
    // Rows are handed out in file order, so layer 0 is the front part of the collected cells.
    EXPECT_EQ(std::vector<std::int16_t>(merged.begin(), merged.begin() + c.result.cells.size()), c.result.cells);
    EXPECT_EQ(report.conflictCount, c.conflicts);
    EXPECT_EQ(report.unsettledCount, c.unsettled);
    for (const TileConflict& conflict : report.conflicts) {
        // The flag must mark just those conflicts whose cell has no place in the merged map.
        bool inside = conflict.x < c.result.size.width && conflict.y < c.result.size.height;
        EXPECT_EQ(conflict.outside, !inside);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizedTileMerges, testing::ValuesIn(ResizeCases),
                         [](const testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

TEST(UnmergedTileFiles, AreThoseMarkedInEveryCell)
{
    SizedRows marked = sizedRows(2, 1, {UnmergedCellCode, UnmergedCellCode});
    std::vector<std::int16_t> markedRest(2, UnmergedCellCode);
    auto rowsOf = [&](const SizedRows& map) {
        return [&map, &markedRest](int layer, int) { return layer == 0 ? map.cells.data() : markedRest.data(); };
    };
    EXPECT_TRUE(allCellsUnmerged(2, 1, rowsOf(marked)));
    SizedRows oneCellMarked = sizedRows(2, 1, {UnmergedCellCode, 5});
    EXPECT_FALSE(allCellsUnmerged(2, 1, rowsOf(oneCellMarked)));
}

// A size merges like a single value: the side that changed it wins, and two equal changes are one.
// Two different changes are refused, because a width from one side and a height from the other
// would be a size neither side chose.
TEST(ResizedTileMergeSizes, BothResizedDifferentlyIsRefusedNamingBothSizes)
{
    TileSize merged{};
    std::string reason;
    EXPECT_FALSE(mergedTileSize({16, 8}, {32, 8}, {16, 16}, merged, reason));
    EXPECT_NE(reason.find("ours to 32 x 8, theirs to 16 x 16"), std::string::npos) << reason;
    ASSERT_TRUE(mergedTileSize({16, 8}, {16, 8}, {8, 8}, merged, reason));
    EXPECT_EQ(merged, (TileSize{8, 8}));
    ASSERT_TRUE(mergedTileSize({16, 8}, {32, 32}, {32, 32}, merged, reason));
    EXPECT_EQ(merged, (TileSize{32, 32}));
}

// A resize's shift judged from layer 0 of base and the resized map (the other layers empty).
struct ShiftCase {
    const char* name;
    SizedRows base, resized;
    CellShift shift;
    bool told;
};

const ShiftCase ShiftCases[] = {
    {"BlankKeepsTheCornerUntold", sizedRows(2, 2, {}), sizedRows(4, 4, {}), {0, 0}, false},
    {"GrownAtTheCornerAndRepainted", sizedRows(2, 2, {1, 2, 3, 4}), sizedRows(4, 2, {1, 7, 0, 0, 3, 4, 0, 5}), {0, 0},
     true},
    {"GrownAboutTheRight", sizedRows(2, 2, {1, 2, 3, 4}), sizedRows(4, 2, {0, 0, 1, 2, 0, 0, 3, 4}), {2, 0}, true},
    {"GrownAboutTheCentre", sizedRows(2, 1, {1, 2}), sizedRows(4, 3, {0, 0, 0, 0, 0, 1, 2, 0}), {1, 1}, true},
    {"ShrunkAboutTheBottomRight", sizedRows(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}), sizedRows(2, 1, {7, 8}), {-2, -1}, true},
};

class ResizeShifts : public testing::TestWithParam<ShiftCase> {};

TEST_P(ResizeShifts, FindWhereTheCellsWent)
{
    const ShiftCase& c = GetParam();
    std::vector<std::int16_t> blanks[2];
    auto layersOf = [](const SizedRows& map, std::vector<std::int16_t>& blank) {
        return [&map, &blank](int layer) -> const std::int16_t* {
            blank.assign(map.cells.size(), 0);
            return layer == 0 ? map.cells.data() : blank.data();
        };
    };
    ShiftJudgement judged =
        resizeShift(c.base.size, c.resized.size, layersOf(c.base, blanks[0]), layersOf(c.resized, blanks[1]));
    EXPECT_EQ(judged.shift.dx, c.shift.dx);
    EXPECT_EQ(judged.shift.dy, c.shift.dy);
    EXPECT_EQ(judged.told, c.told);
}

INSTANTIATE_TEST_SUITE_P(Anchors, ResizeShifts, testing::ValuesIn(ShiftCases),
                         [](const testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

// These edits give shapes 0 to 3. Segments that meet share a point: shape 0 uses points 0 and 1,
// shape 1 uses points 1 and 2, the LG mark is shape 2 on point 3, and shape 3 uses points 4 and 5.
// The cases below refer to these numbers, so a change here shifts them.
const std::vector<Edit> BaseEdits = {
    {'S', Cl, 0, 0, 16, 0}, {'S', Pl, 16, 0, 16, 32}, {'M', LG, 8, 8, 0, 0}, {'S', Dr, 32, 32, 64, 32}};

// A clean merge gives what the editor makes of base with ours' edits and then theirs' edits replayed: theirs' removals
// name base shapes, whose numbers do not change.
struct CollisionMergeCase {
    const char* name;
    std::vector<Edit> ours;
    std::vector<Edit> theirs;
    // How many of theirs' new shapes got another number in the result than they had in theirs.
    long long renumbered;
    long long notes;
};

// Both sides number their first new shape 4. When ours has added one, theirs' shapes 4 and 5
// become 5 and 6, hence 2 in BothAppendTheirsRenumbered. A Pl segment drawn backwards is the same
// shape and is dropped with a note, while a reversed Cl is a different one. In the last case
// theirs' edits add no shape, so nothing is renumbered.
const CollisionMergeCase CollisionMergeCases[] = {
    {"NothingChanged", {}, {}, 0, 0},
    {"OursAddsOnly", {{'S', Kl, 64, 32, 64, 64}}, {}, 0, 0},
    {"TheirsAddsOnlyAndKeepsItsNumbers", {}, {{'S', Kl, 64, 32, 64, 64}, {'M', RG, 8, 8, 0, 0}}, 0, 0},
    {"BothAppendTheirsRenumbered",
     {{'S', Cl, 100, 0, 200, 0}},
     {{'S', Pl, 300, 0, 400, 0}, {'M', LG, 300, 0, 0, 0}},
     2,
     0},
    {"BothAppendOnAPointEachAddedAnew", {{'S', Cl, 500, 500, 0, 0}}, {{'S', Pl, 500, 500, 16, 32}}, 1, 0},
    {"DuplicateAddedOnBothSidesKeptOnce", {{'S', Pl, 100, 100, 200, 100}}, {{'S', Pl, 200, 100, 100, 100}}, 0, 1},
    {"ReversedClOnTheOtherSideIsNoDuplicate", {{'S', Cl, 100, 100, 200, 100}}, {{'S', Cl, 200, 100, 100, 100}}, 1, 0},
    {"RemovedOnOurSide", {{'R', 0, 1, 0, 0, 0}}, {{'S', Kl, 64, 32, 64, 64}}, 0, 0},
    {"RemovedOnTheirSide", {{'S', Kl, 64, 32, 64, 64}}, {{'R', 0, 2, 0, 0, 0}}, 0, 0},
    {"RemovedOnBothSides", {{'R', 0, 3, 0, 0, 0}}, {{'R', 0, 3, 0, 0, 0}}, 0, 0},
    {"TheirsReaddsWhatItRemoved", {{'S', Cl, 100, 0, 200, 0}}, {{'R', 0, 1, 0, 0, 0}, {'S', Pl, 16, 0, 16, 32}}, 1, 0},
    {"OrphanPointOfARefusedSegment", {{'S', Cl, 100, 0, 200, 0}}, {{'S', Pl, 16, 0, 16, 32}, {'S', Dr, 9, 9, 9, 9}}, 0, 0},
};

class CollisionMerges : public testing::TestWithParam<CollisionMergeCase> {};

TEST_P(CollisionMerges, GiveWhatTheEditorMakesOfBothSidesEdits)
{
    const CollisionMergeCase& c = GetParam();
    CollisionMap base;
    applyEdits(base, BaseEdits);
    // All maps are copied after the base edits, so the base records carry the same numbers in each
    // of them.
    CollisionMap ours = base, theirs = base, expected = base;
    applyEdits(ours, c.ours);
    applyEdits(theirs, c.theirs);
    // The order matters: ours' edits come first, as the merge keeps ours' numbers and appends
    // theirs' shapes behind them.
    applyEdits(expected, c.ours);
    applyEdits(expected, c.theirs);
    CollisionMergeReport report;
    mergeCollisionMaps(base, ours, theirs, report);
    EXPECT_FALSE(report.wholeFile);
    EXPECT_EQ(report.conflictCount, 0) << (report.conflicts.empty() ? "" : report.conflicts[0]);
    EXPECT_EQ(collisionMapBytes(ours), collisionMapBytes(expected));
    EXPECT_EQ(report.renumberedCount, c.renumbered);
    EXPECT_EQ(report.noteCount, c.notes) << (report.notes.empty() ? "" : report.notes[0]);
    // Only shapes whose number changed are listed, and they can only move up, pushed back by the
    // shapes ours added.
    for (const Renumbering& r : report.renumbered) EXPECT_GT(r.result, r.theirs);
    // a removed shape keeps no geometry once written and read; the live ones have it as the editor made it
    for (std::size_t i = 0; i < ours.shapes.size(); ++i) {
        // The length is not one of a shape's stored fields, so the comparison of bytes above would
        // not notice a wrong one.
        if (isUsableShape(ours, ours.shapes[i])) {
            EXPECT_EQ(ours.shapes[i].length, expected.shapes[i].length) << "shape " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, CollisionMerges, testing::ValuesIn(CollisionMergeCases),
                         [](const testing::TestParamInfo<CollisionMergeCase>& info) { return std::string(info.param.name); });

// Changes the editor never makes, as files written elsewhere hold them: fields of a base record on both sides.
struct RecordConflictCase {
    const char* name;
    void (*changeOurs)(CollisionMap&);
    void (*changeTheirs)(CollisionMap&);
    long long conflicts;
    CollisionShape shape1; // shape 1 of the result, its five stored fields
    CollisionShape theirsShape1; // shape 1 when theirs is preferred
    int point3x; // where the result's point 3 lies, and where when theirs is preferred
    int theirsPoint3x;
    bool marked; // shape 1 is marked unmerged in git's base of the merge bases; a moved point cannot be
};

const RecordConflictCase RecordConflictCases[] = {
    {"ReservedChangedDifferently", [](CollisionMap& m) { m.shapes[1].reserved1 = 5; },
     [](CollisionMap& m) { m.shapes[1].reserved1 = 7; }, 1, {Pl, 1, 2, 5, 0, {0, 0}, 0}, {Pl, 1, 2, 7, 0, {0, 0}, 0}, 8, 8,
     true},
    {"ReservedChangedAlike", [](CollisionMap& m) { m.shapes[1].reserved2 = 4; },
     [](CollisionMap& m) { m.shapes[1].reserved2 = 4; }, 0, {Pl, 1, 2, 0, 4, {0, 0}, 0}, {Pl, 1, 2, 0, 4, {0, 0}, 0}, 8, 8,
     false},
    {"ReservedChangedOnTheirSideOnly", [](CollisionMap&) {}, [](CollisionMap& m) { m.shapes[1].reserved1 = 3; }, 0,
     {Pl, 1, 2, 3, 0, {0, 0}, 0}, {Pl, 1, 2, 3, 0, {0, 0}, 0}, 8, 8, false},
    {"RemovedWhileTheOtherSideChangedAField", [](CollisionMap& m) { removeShape(m, 1); },
     [](CollisionMap& m) { m.shapes[1].reserved1 = 3; }, 1, {Removed, 1, 2, 0, 0, {0, 0}, 0},
     {Pl, 1, 2, 3, 0, {0, 0}, 0}, 8, 8, true},
    {"KindChangedDifferently", [](CollisionMap& m) { m.shapes[1].kind = Dr; }, [](CollisionMap& m) { m.shapes[1].kind = Kl; },
     1, {Dr, 1, 2, 0, 0, {0, 0}, 0}, {Kl, 1, 2, 0, 0, {0, 0}, 0}, 8, 8, true},
    {"PointMovedDifferently", [](CollisionMap& m) { m.points[3] = {1, 1}; }, [](CollisionMap& m) { m.points[3] = {2, 2}; },
     1, {Pl, 1, 2, 0, 0, {0, 0}, 0}, {Pl, 1, 2, 0, 0, {0, 0}, 0}, 1, 2, false},
};

class RecordConflicts : public testing::TestWithParam<RecordConflictCase> {};

// Shape 1 and point 3 of the merge of the case's two sides under choice, and the conflicts it leaves unsettled.
void expectRecordMerge(const RecordConflictCase& c, ConflictChoice choice, const CollisionShape& shape1, int point3x,
                       long long unsettled)
{
    CollisionMap base;
    applyEdits(base, BaseEdits);
    CollisionMap ours = base, theirs = base;
    c.changeOurs(ours);
    c.changeTheirs(theirs);
    CollisionMergeReport report;
    report.choice = choice;
    mergeCollisionMaps(base, ours, theirs, report);
    EXPECT_EQ(report.conflictCount, c.conflicts);
    EXPECT_EQ(report.unsettledCount, unsettled);
    const CollisionShape& s = ours.shapes[1];
    EXPECT_EQ(s.kind, shape1.kind);
    EXPECT_EQ(s.pointA, shape1.pointA);
    EXPECT_EQ(s.pointB, shape1.pointB);
    EXPECT_EQ(s.reserved1, shape1.reserved1);
    EXPECT_EQ(s.reserved2, shape1.reserved2);
    EXPECT_EQ(ours.points[3].x, point3x);
}

// a preference settles every conflict between the sides
TEST_P(RecordConflicts, KeepOursWhereBothSidesDiffer)
{
    const RecordConflictCase& c = GetParam();
    expectRecordMerge(c, ConflictChoice::Ours, c.shape1, c.point3x, c.conflicts);
    expectRecordMerge(c, ConflictChoice::PreferOurs, c.shape1, c.point3x, 0);
}

TEST_P(RecordConflicts, TakeTheirsWhereTheirsIsPreferred)
{
    const RecordConflictCase& c = GetParam();
    expectRecordMerge(c, ConflictChoice::PreferTheirs, c.theirsShape1, c.theirsPoint3x, 0);
}

// ours' shape with its kind marked, its points and reserved fields as ours has them; a moved point stays unsettled
TEST_P(RecordConflicts, MarkOursShapeUnmergedForGitsBase)
{
    const RecordConflictCase& c = GetParam();
    CollisionShape shape1 = c.shape1;
    if (c.marked) shape1.kind = UnmergedShapeKind;
    expectRecordMerge(c, ConflictChoice::MarkUnmerged, shape1, c.point3x, c.marked ? 0 : c.conflicts);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordConflicts, testing::ValuesIn(RecordConflictCases),
                         [](const testing::TestParamInfo<RecordConflictCase>& info) { return std::string(info.param.name); });

TEST(CollisionMergeCarries, TheReservedFieldsOfTheirNewShapes)
{
    CollisionMap base;
    applyEdits(base, BaseEdits);
    CollisionMap ours = base, theirs = base;
    applyEdits(ours, {{'S', Cl, 100, 0, 200, 0}});
    applyEdits(theirs, {{'S', Kl, 64, 32, 64, 64}});
    // The reserved fields are set by hand, as edits leave them 0, and a replay of the drawing
    // alone would therefore lose them.
    theirs.shapes.back().reserved1 = 11;
    theirs.shapes.back().reserved2 = -3;
    CollisionMergeReport report;
    mergeCollisionMaps(base, ours, theirs, report);
    // Four base shapes, then ours' new one as 4 and theirs' as 5.
    ASSERT_EQ(ours.shapes.size(), 6u);
    EXPECT_EQ(ours.shapes[5].kind, Kl);
    EXPECT_EQ(ours.shapes[5].reserved1, 11);
    EXPECT_EQ(ours.shapes[5].reserved2, -3);
    ASSERT_EQ(report.renumbered.size(), 1u);
    EXPECT_EQ(report.renumbered[0].theirs, 4);
    EXPECT_EQ(report.renumbered[0].result, 5);
}

TEST(CollisionMergeTakenOut, ShapesASideLacksAtTheEndAreRemovedThere)
{
    CollisionMap base;
    applyEdits(base, BaseEdits);
    CollisionMap ours = base, theirs = base;
    // The last record is missing altogether here, instead of staying in place with the kind
    // Removed.
    theirs.shapes.pop_back();
    applyEdits(ours, {{'S', Cl, 100, 0, 200, 0}});
    CollisionMap expected = ours;
    // Ours has a shape 4 behind the one theirs lacks, so shape 3 must be marked as removed in
    // place; erasing the record would renumber shape 4.
    removeShape(expected, 3);
    CollisionMergeReport report;
    mergeCollisionMaps(base, ours, theirs, report);
    EXPECT_FALSE(report.wholeFile) << report.wholeFileReason;
    EXPECT_EQ(report.conflictCount, 0);
    EXPECT_EQ(collisionMapBytes(ours), collisionMapBytes(expected));
}

// Without a common ancestor there is nothing to compare records with, so all records of both sides
// count as additions.
TEST(CollisionMergeNoAncestor, AnEmptyBaseAppendsBothSides)
{
    CollisionMap base, ours, theirs, expected;
    applyEdits(ours, {{'S', Cl, 0, 0, 16, 0}});
    applyEdits(theirs, {{'S', Cl, 0, 0, 16, 0}, {'M', LG, 16, 0, 0, 0}});
    expected = ours;
    // Replaying theirs on top of ours refuses the second Cl, which ours already has, and adds only
    // the mark. The merge must do the same and leave one note for the dropped duplicate.
    applyEdits(expected, {{'S', Cl, 0, 0, 16, 0}, {'M', LG, 16, 0, 0, 0}});
    CollisionMergeReport report;
    mergeCollisionMaps(base, ours, theirs, report);
    EXPECT_EQ(collisionMapBytes(ours), collisionMapBytes(expected));
    EXPECT_EQ(report.noteCount, 1);
}

// A resize on one side (every point moved by (32, 16) pixels) against edits on the other, each way round.
struct ResizedCollisionCase {
    const char* name;
    bool oursResized;
    bool movedFurther; // the resized side also moved shape 1's second point 16 pixels further right
    long long conflicts;
};

const ResizedCollisionCase ResizedCollisionCases[] = {
    {"OursResizedTheirsRemoved", true, false, 0},
    {"TheirsResizedOursRemoved", false, false, 0},
    {"OursMovedFurtherTheirsRemoved", true, true, 1},
    {"TheirsMovedFurtherOursRemoved", false, true, 1},
};

class ResizedCollisionMerges : public testing::TestWithParam<ResizedCollisionCase> {};

TEST_P(ResizedCollisionMerges, MoveTheOtherSideWithTheResizeAndConflictOnAPointMovedAgainstARemoval)
{
    const ResizedCollisionCase& c = GetParam();
    CollisionMap base;
    addSegment(base, Cl, 0, 0, 16, 0);
    addSegment(base, Pl, 32, 32, 64, 32);
    addMarker(base, LG, 8, 8);
    CollisionMap resized = base, edited = base;
    for (CollisionPoint& p : resized.points) p.x += 32, p.y += 16;
    if (c.movedFurther) resized.points[3].x += 16;
    removeShape(edited, 1);
    addSegment(edited, Dr, 96, 0, 128, 0);
    CollisionMap ours = c.oursResized ? resized : edited;
    const CollisionMap& theirs = c.oursResized ? edited : resized;
    CollisionMergeReport report;
    mergeCollisionMaps(base, ours, theirs, report);
    ASSERT_FALSE(report.wholeFile) << report.wholeFileReason;
    EXPECT_EQ(report.conflictCount, c.conflicts);
    for (const std::string& line : report.conflicts) EXPECT_NE(line.find("removed it"), std::string::npos) << line;
    // the edited side's new segment sits where the resize moved everything
    int added = -1;
    for (std::size_t i = 0; i < ours.shapes.size(); ++i) {
        if (ours.shapes[i].kind == Dr) added = static_cast<int>(i);
    }
    ASSERT_GE(added, 0);
    EXPECT_EQ(ours.points[ours.shapes[added].pointA].x, 96 + 32);
    EXPECT_EQ(ours.points[ours.shapes[added].pointA].y, 16);
    // removed, unless it was a conflict, which keeps ours: the resized side's moved shape, or the removal
    bool live = false;
    for (const CollisionShape& shape : ours.shapes) live = live || (shape.kind == Pl && isUsableShape(ours, shape));
    EXPECT_EQ(live, c.conflicts > 0 && c.oursResized);
}

INSTANTIATE_TEST_SUITE_P(Sides, ResizedCollisionMerges, testing::ValuesIn(ResizedCollisionCases),
                         [](const testing::TestParamInfo<ResizedCollisionCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
