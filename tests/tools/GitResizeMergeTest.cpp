// Merges that a team meets as a map grows, in real repositories: a resize on one branch and painting on another
// merged cell by cell (painting cut off by a shrink left conflicted), and a conflicted map resolved by side with
// git mergetool, both sides' clean edits kept.
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "GitTestRepository.h"
#include "ToolTestSupport.h"

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

const std::string MapFolder = "Maps/Level/";

// One painted cell of a layer; codes of tile set 0, which check knows without a sheet.
struct Cell {
    int layer, x, y, code;
};

std::string configText(int width, int height)
{
    return "Name = Level\nWidth = " + std::to_string(width) + "\nHeight = " + std::to_string(height) + "\n";
}

TileMapPointer paintedMap(int width, int height, const std::vector<Cell>& cells)
{
    TileMapPointer map(createTileMap({"Level", width, height}), destroyTileMap);
    for (const Cell& c : cells) map->layers[c.layer][tileCellIndex(*map, c.x, c.y)] = static_cast<std::int16_t>(c.code);
    return map;
}

// A cell in the top-left corner that a resize keeping that corner keeps: without it a level blank there fits
// every anchor alike, and the merge could not tell where the resize put the cells.
const Cell Landmark = {1, 0, 0, 0x000A};

// The cells every branch starts from: a floor along the bottom of a 16 x 8 map, and the landmark.
std::vector<Cell> baseCells()
{
    std::vector<Cell> cells;
    for (int x = 0; x < 16; ++x) cells.push_back({0, x, 7, 0x0003});
    cells.push_back(Landmark);
    return cells;
}

std::vector<Cell> plus(std::vector<Cell> cells, const std::vector<Cell>& more)
{
    cells.insert(cells.end(), more.begin(), more.end());
    return cells;
}

class GitMapGrowth : public GitTestRepository {
protected:
    void SetUp() override
    {
        makeRepository(MapFolder);
        if (IsSkipped()) return;
        CollisionMap collision;
        addSegment(collision, Cl, 0, 112, 256, 112);
        ASSERT_TRUE(saveCollisionMap(repo + MapFolder, collision));
        writeMapFiles(16, 8, baseCells());
        ProgramRun setup = runProgram(maptool("git-setup " + repo), scratch);
        ASSERT_EQ(setup.status, 0) << setup.err;
        commit("base");
    }

    void writeMapFiles(int width, int height, const std::vector<Cell>& cells)
    {
        writeFile(repo + MapFolder + "Map.cfg", configText(width, height));
        ASSERT_TRUE(saveTileMap(repo + MapFolder, *paintedMap(width, height, cells)));
    }

    // A branch from main whose map is width x height with cells painted, and the base segment's first reserved
    // field set to reserved (a field the editor carries but never sets) unless it is 0.
    void branch(const std::string& name, int width, int height, const std::vector<Cell>& cells, int reserved = 0)
    {
        ASSERT_EQ(git("checkout -q -b " + name + " main").status, 0);
        writeMapFiles(width, height, cells);
        if (reserved != 0) {
            std::unique_ptr<CollisionMap> collision(loadCollisionMap(repo + MapFolder));
            ASSERT_TRUE(collision);
            collision->shapes[0].reserved1 = reserved;
            ASSERT_TRUE(saveCollisionMap(repo + MapFolder, *collision));
        }
        commit(name);
    }

    std::vector<unsigned char> tileBytes() { return fileBytes(repo + MapFolder + "TileMap.mpt"); }

    ProgramRun check() { return runProgram(maptool("check " + repo + MapFolder), scratch); }
};

// Painting on one branch against a resize on the other, each size change keeping the top-left corner (the
// landmark there tells it).
struct GrowthCase {
    const char* name;
    int width, height;            // the resized branch's size
    std::vector<Cell> resized;    // what the resized branch painted beside the floor it kept
    std::vector<Cell> painted;    // what the other branch painted on the 16 x 8 map
    std::vector<Cell> merged;     // the merged map's cells beside the floor as the resize left it
    const char* conflict;         // "" when the merge is clean
};

const GrowthCase GrowthCases[] = {
    {"WiderAndTaller", 32, 16, {{1, 20, 12, 0x0007}}, {{2, 3, 2, 0x0005}, {0, 15, 7, 0x0004}},
     {{1, 20, 12, 0x0007}, {2, 3, 2, 0x0005}, {0, 15, 7, 0x0004}}, ""},
    {"ShrunkAroundThePainting", 8, 8, {{3, 1, 1, 0x0002}}, {{2, 3, 2, 0x0005}}, {{3, 1, 1, 0x0002}, {2, 3, 2, 0x0005}},
     ""},
    {"PaintingCutOffByAShrink", 8, 4, {}, {{2, 3, 2, 0x0005}, {2, 12, 6, 0x0006}}, {{2, 3, 2, 0x0005}},
     "TileMap.mpt: conflict: F1 cell (12, 6): base 0x0000, ours 0x0006, theirs 0x0000; ours painted it outside the "
     "merged 8 x 4 map"},
};

class GrowthMerges : public GitMapGrowth, public testing::WithParamInterface<GrowthCase> {};

TEST_P(GrowthMerges, MergeCellByCellAtTheResizedSize)
{
    if (IsSkipped()) return;
    const GrowthCase& c = GetParam();
    std::vector<Cell> floor = {Landmark};
    for (int x = 0; x < std::min(16, c.width); ++x) {
        if (c.height > 7) floor.push_back({0, x, 7, 0x0003});
    }
    branch("resized", c.width, c.height, plus(floor, c.resized));
    branch("painted", 16, 8, plus(baseCells(), c.painted));
    ProgramRun merged = git("merge --no-edit resized");
    EXPECT_EQ(fileText(repo + MapFolder + "Map.cfg"), configText(c.width, c.height));
    std::vector<Cell> expected = floor;
    for (const Cell& cell : c.merged) expected.push_back(cell);
    EXPECT_EQ(tileBytes(), tileMapBytes(*paintedMap(c.width, c.height, expected)));
    if (*c.conflict == 0) {
        EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
        EXPECT_EQ(git("status --porcelain").out, "");
        ProgramRun checked = check();
        EXPECT_EQ(checked.status, 0) << checked.out;
        // the editor's own loaders open the result
        std::string reason;
        TileMapPointer loaded(loadTileMap(repo + MapFolder, &reason), destroyTileMap);
        ASSERT_TRUE(loaded) << reason;
        EXPECT_EQ(loaded->width, c.width);
        return;
    }
    EXPECT_NE(merged.status, 0);
    EXPECT_NE(merged.err.find(c.conflict), std::string::npos) << merged.err;
    EXPECT_NE(git("status --porcelain").out.find("UU " + MapFolder + "TileMap.mpt"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GrowthMerges, testing::ValuesIn(GrowthCases),
                         [](const testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

TEST_F(GitMapGrowth, BothSidesResizedDifferentlyConflictWholeNamingBothSizes)
{
    branch("wide", 32, 8, baseCells());
    branch("tall", 16, 16, baseCells());
    ProgramRun merged = git("merge --no-edit wide");
    EXPECT_NE(merged.status, 0);
    EXPECT_NE(merged.err.find("conflict: the whole file: both sides resized differently: ours to 16 x 16, theirs to "
                              "32 x 8 (base 16 x 8)"),
              std::string::npos)
        << merged.err;
    // Map.cfg conflicts on its size too and keeps ours, the size of the tiles kept: the two never disagree
    EXPECT_NE(merged.err.find("Map.cfg: conflict: size: base 16 x 8, ours 16 x 16, theirs 32 x 8; kept ours"),
              std::string::npos) << merged.err;
    EXPECT_NE(git("status --porcelain").out.find("UU " + MapFolder + "Map.cfg"), std::string::npos);
    ProgramRun checked = check();
    EXPECT_EQ(checked.status, 0) << checked.out;
}

// git mergetool with one of git-setup's tools on a map whose cell both branches painted differently.
struct ToolCase {
    const char* tool;
    int conflictingCell; // the code the conflicting cell ends with
    int reserved;        // and the base segment's reserved field
    const char* said;
};

const ToolCase ToolCases[] = {
    {"maptool-theirs", 0x0006, 2, "took theirs"},
    {"maptool-ours", 0x0005, 1, "kept ours"},
};

class MergeTools : public GitMapGrowth, public testing::WithParamInterface<ToolCase> {};

TEST_P(MergeTools, ResolveAConflictedMapBySideKeepingBothSidesCleanEdits)
{
    if (IsSkipped()) return;
    const ToolCase& c = GetParam();
    branch("left", 16, 8, plus(baseCells(), {{2, 4, 4, 0x0005}, {1, 0, 0, 0x0001}}), 1);
    branch("right", 16, 8, plus(baseCells(), {{2, 4, 4, 0x0006}, {3, 9, 2, 0x0002}}), 2);
    ASSERT_EQ(git("checkout -q left").status, 0);
    ProgramRun merged = git("merge --no-edit right");
    ASSERT_NE(merged.status, 0) << merged.out;
    ASSERT_NE(git("status --porcelain").out.find("UU " + MapFolder + "TileMap.mpt"), std::string::npos);
    ASSERT_NE(git("status --porcelain").out.find("UU " + MapFolder + "ColMap.mpc"), std::string::npos);
    // as a user runs it: git asks to hit return before it starts the tool on each of the two files
    ProgramRun tool = runProgram("printf '\\n\\n' | git -C " + repo + " mergetool --tool=" + c.tool, scratch);
    EXPECT_EQ(tool.status, 0) << tool.out << tool.err;
    EXPECT_NE((tool.out + tool.err).find(c.said), std::string::npos) << tool.out << tool.err;
    EXPECT_EQ(tileBytes(), tileMapBytes(*paintedMap(16, 8, plus(baseCells(), {{2, 4, 4, c.conflictingCell},
                                                                             {1, 0, 0, 0x0001},
                                                                             {3, 9, 2, 0x0002}}))));
    std::unique_ptr<CollisionMap> collision(loadCollisionMap(repo + MapFolder));
    ASSERT_TRUE(collision);
    EXPECT_EQ(collision->shapes[0].reserved1, c.reserved);
    // resolved as git's own tools leave a path: staged, nothing unmerged
    EXPECT_EQ(git("ls-files -u").out, "");
    EXPECT_NE(git("status --porcelain").out.find("M  " + MapFolder + "TileMap.mpt"), std::string::npos)
        << git("status --porcelain").out;
    ProgramRun done = git("commit -q --no-edit");
    EXPECT_EQ(done.status, 0) << done.err;
}

INSTANTIATE_TEST_SUITE_P(Sides, MergeTools, testing::ValuesIn(ToolCases),
                         [](const testing::TestParamInfo<ToolCase>& info) {
                             std::string name = info.param.tool;
                             return name.substr(name.find('-') + 1);
                         });

TEST_F(GitMapGrowth, AResizeBesideARenameMergesCleanlyInMapCfgAndTheTiles)
{
    branch("wider", 32, 8, plus(baseCells(), {{1, 20, 3, 0x0007}}));
    ASSERT_EQ(git("checkout -q -b renamed main").status, 0);
    writeFile(repo + MapFolder + "Map.cfg", "Name = Cave\nWidth = 16\nHeight = 8\n");
    ASSERT_TRUE(saveTileMap(repo + MapFolder, *paintedMap(16, 8, plus(baseCells(), {{2, 3, 2, 0x0005}}))));
    commit("renamed");
    // the Name line and the Width line touch, which git's text merge would call one conflict: the driver merges
    // them by value
    ProgramRun merged = git("merge --no-edit wider");
    ASSERT_EQ(merged.status, 0) << merged.out << merged.err;
    // both sides' changes, as neither changed the other's value
    EXPECT_EQ(fileText(repo + MapFolder + "Map.cfg"), "Name = Cave\nWidth = 32\nHeight = 8\n");
    EXPECT_EQ(tileBytes(), tileMapBytes(*paintedMap(32, 8, plus(baseCells(), {{1, 20, 3, 0x0007}, {2, 3, 2, 0x0005}}))));
    EXPECT_EQ(git("ls-files -u").out, "");
    ProgramRun checked = check();
    EXPECT_EQ(checked.status, 0) << checked.out;
}

TEST_F(GitMapGrowth, ADriverSetToPreferTheirsMergesCleanlyWithTheirCell)
{
    branch("left", 16, 8, plus(baseCells(), {{2, 4, 4, 0x0005}, {1, 0, 0, 0x0001}}));
    branch("right", 16, 8, plus(baseCells(), {{2, 4, 4, 0x0006}, {3, 9, 2, 0x0002}}));
    ASSERT_EQ(git("checkout -q left").status, 0);
    std::string driver = std::string(MAPTOOL_EXE) + " git-merge --prefer theirs %O %A %B %P";
    ASSERT_EQ(git("config merge.maptool.driver '" + driver + "'").status, 0);
    ProgramRun merged = git("merge --no-edit right");
    EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
    EXPECT_NE(merged.err.find("F1 cell (4, 4): base 0x0000, ours 0x0005, theirs 0x0006; took theirs"),
              std::string::npos)
        << merged.err;
    EXPECT_EQ(tileBytes(), tileMapBytes(*paintedMap(16, 8, plus(baseCells(), {{2, 4, 4, 0x0006},
                                                                             {1, 0, 0, 0x0001},
                                                                             {3, 9, 2, 0x0002}}))));
    EXPECT_EQ(git("status --porcelain").out, "");
}

} // namespace
