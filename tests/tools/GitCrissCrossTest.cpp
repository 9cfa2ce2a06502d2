// Criss-cross merges against real git under both strategies: two branches that each merged the other and resolved
// one cell, one shape or the size differently conflict when merged, never take a side silently.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "GitTestRepository.h"
#include "ToolTestSupport.h"

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

const std::string MapFolder = "Maps/Level/";
const std::string TilePath = MapFolder + "TileMap.mpt";
const std::string CollisionPath = MapFolder + "ColMap.mpc";

// One branch's version of the map: its size, the code of F1 cell (10, 2) and of B1 cell (3, 1), the kind
// shape 0 (a Cl in base) has on it, and its name.
struct MapVersion {
    int width;
    int height;
    std::int16_t contested;
    std::int16_t clean;
    std::int32_t shapeKind;
    const char* name = "Level";
};

const MapVersion Base = {16, 8, 0, 0, Cl};

// The two branches x and y, each merged into the other (x1 keeps x's side, y1 y's) and changed again after it;
// then x1 merges y1. What that last merge must report: expected is in its conflict lines (none when empty).
struct CrissCrossCase {
    const char* name;
    MapVersion x;
    MapVersion y;
    MapVersion x1;
    MapVersion y1;
    const char* path;
    const char* expected;
};

const CrissCrossCase CrissCrossCases[] = {
    {"CellResolvedDifferently", {16, 8, 0x0101, 0, Cl}, {16, 8, 0x0105, 0, Cl}, {16, 8, 0x0101, 0, Cl},
     {16, 8, 0x0105, 0, Cl}, "TileMap.mpt",
     "conflict: F1 cell (10, 2): base: the merge bases differ, ours 0x0101, theirs 0x0105; kept ours"},
    {"ShapeResolvedDifferently", {16, 8, 0, 0, Pl}, {16, 8, 0, 0, Removed}, {16, 8, 0, 0, Pl},
     {16, 8, 0, 0, Removed}, "ColMap.mpc",
     "conflict: shape 0: base: the merge bases differ, ours Pl on points 0, 1, theirs Removed on points 0, 1; kept ours"},
    {"SizeResolvedDifferently", {32, 8, 0, 0, Cl}, {16, 16, 0, 0, Cl}, {32, 8, 0, 0, Cl}, {16, 16, 0, 0, Cl},
     "TileMap.mpt", "conflict: the whole file: git's merge bases of it could not be merged into one"},
    // x shrank the map that y painted outside it: the cut-off cell has no place in git's base for a mark
    {"CutOffCellResolvedDifferently", {8, 8, 0, 0, Cl}, {16, 8, 0x0101, 0, Cl}, {8, 8, 0, 0, Cl},
     {16, 8, 0x0101, 0, Cl}, "TileMap.mpt", "conflict: the whole file: git's merge bases of it could not be merged"},
    {"NameResolvedDifferently", {16, 8, 0, 0, Cl, "Cave"}, {16, 8, 0, 0, Cl, "Grotto"}, {16, 8, 0, 0, Cl, "Cave"},
     {16, 8, 0, 0, Cl, "Grotto"}, "Map.cfg", "conflict: the whole file: git's merge bases of it could not be merged"},
    // resolved alike, with a clean edit after it on one side: the mark in git's base is no conflict
    {"CellResolvedAlike", {16, 8, 0x0101, 0, Cl}, {16, 8, 0x0105, 0, Cl}, {16, 8, 0x0101, 0, Cl},
     {16, 8, 0x0101, 0x0202, Cl}, "TileMap.mpt", ""},
};

// Names a case in gtest's messages.
void PrintTo(const CrissCrossCase& c, std::ostream* out) { *out << c.name; }

const char* const Strategies[] = {"ort", "recursive"};

class GitCrissCross : public GitTestRepository,
                      public testing::WithParamInterface<std::tuple<CrissCrossCase, const char*>> {
protected:
    // A version may equal the one it is committed over, and still makes a commit of the history.
    const std::string AllowEmpty = "--allow-empty";

    void SetUp() override
    {
        makeRepository(MapFolder);
        if (IsSkipped()) return;
        ProgramRun setup = runProgram(maptool("git-setup " + repo), scratch);
        ASSERT_EQ(setup.status, 0) << setup.err;
        writeVersion(Base);
        commit("base", AllowEmpty);
    }

    void writeVersion(const MapVersion& v)
    {
        writeFile(repo + MapFolder + "Map.cfg",
                  "Name = " + std::string(v.name) + "\nWidth = " + std::to_string(v.width) + "\nHeight = " + std::to_string(v.height) + "\n");
        ASSERT_TRUE(saveTileMap(repo + MapFolder, *tilesOf(v)));
        CollisionMap collision;
        addSegment(collision, Cl, 0, 64, 256, 64);
        collision.shapes[0].kind = v.shapeKind;
        ASSERT_TRUE(saveCollisionMap(repo + MapFolder, collision));
    }

    // v's tile map.
    static TileMapPointer tilesOf(const MapVersion& v)
    {
        TileMapPointer tiles(createTileMap({"Level", v.width, v.height}), destroyTileMap);
        tiles->layers[2][tileCellIndex(*tiles, 10, 2)] = v.contested;
        tiles->layers[0][tileCellIndex(*tiles, 3, 1)] = v.clean;
        return tiles;
    }

    void branch(const std::string& name, const std::string& from, const MapVersion& v)
    {
        ASSERT_EQ(git("checkout -q -b " + name + " " + from).status, 0);
        writeVersion(v);
        commit(name, AllowEmpty);
    }

    // Merges other into the branch checked out, which conflicts, and commits resolved as v.
    void mergeResolvedAs(const std::string& other, const MapVersion& v)
    {
        ProgramRun merged = git("merge --no-edit " + other);
        ASSERT_NE(merged.status, 0) << "the two branches should conflict";
        writeVersion(v);
        commit("resolved", AllowEmpty);
    }
};

TEST_P(GitCrissCross, MergesOfMergesThatResolvedDifferentlyConflict)
{
    const CrissCrossCase& c = std::get<0>(GetParam());
    const std::string strategy = std::get<1>(GetParam());
    branch("x", "main", c.x);
    branch("y", "main", c.y);
    ASSERT_EQ(git("checkout -q -b x1 x").status, 0);
    mergeResolvedAs("y", c.x);
    ASSERT_EQ(git("checkout -q -b y1 y").status, 0);
    mergeResolvedAs("x", c.y);
    branch("x2", "x1", c.x1);
    branch("y2", "y1", c.y1);
    ASSERT_EQ(git("checkout -q x2").status, 0);

    ProgramRun merged = git("merge -s " + strategy + " --no-edit y2");
    std::string path = MapFolder + c.path;
    if (*c.expected == '\0') {
        EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
        EXPECT_EQ(merged.err.find(path + ": conflict"), std::string::npos) << merged.err;
        EXPECT_EQ(git("status --porcelain").out, "");
        EXPECT_EQ(fileBytes(repo + TilePath), tileMapBytes(*tilesOf(c.y1)));
        return;
    }
    EXPECT_NE(merged.status, 0) << merged.out << merged.err;
    EXPECT_NE(merged.err.find(path + ": " + c.expected), std::string::npos) << merged.err;
    EXPECT_NE(git("ls-files -u -- " + path).out, "");
    ProgramRun listed = runProgram("cd " + repo + " && " + maptool("conflicts " + path), scratch);
    EXPECT_EQ(listed.status, 1) << listed.err;
    EXPECT_NE(listed.out.find(path + ": " + c.expected), std::string::npos) << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Strategies, GitCrissCross,
                         testing::Combine(testing::ValuesIn(CrissCrossCases), testing::ValuesIn(Strategies)),
                         [](const testing::TestParamInfo<GitCrissCross::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

} // namespace
