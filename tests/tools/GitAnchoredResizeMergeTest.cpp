// Merges across a resize about any anchor, in real repositories: one branch resized, the other edited its shapes
// (and cells), merged both ways; the other side's edits move with the resize, or the merge says it cannot tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"
#include "GitTestRepository.h"
#include "ToolTestSupport.h"

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

const std::string MapFolder = "Maps/Level/";

struct Cell {
    int layer, x, y, code;
};

TileMapPointer paintedMap(int width, int height, const std::vector<Cell>& cells, int dx = 0, int dy = 0)
{
    TileMapPointer map(createTileMap({"Level", width, height}), destroyTileMap);
    for (const Cell& c : cells)
        map->layers[c.layer][tileCellIndex(*map, c.x + dx, c.y + dy)] = static_cast<std::int16_t>(c.code);
    return map;
}

// A floor along the bottom of the 16 x 8 base and a stone above it: cells that tell where a resize put them.
std::vector<Cell> baseCells()
{
    std::vector<Cell> cells = {{0, 2, 2, 0x0005}};
    for (int x = 0; x < 16; ++x) cells.push_back({0, x, 7, 0x0003});
    return cells;
}

// The usable shapes of a collision map, each as its kind and places moved by (dx, dy) pixels, sorted.
std::vector<std::string> shapePlaces(const CollisionMap& map, int dx = 0, int dy = 0)
{
    std::vector<std::string> places;
    for (const CollisionShape& shape : map.shapes) {
        if (!isUsableShape(map, shape)) continue;
        const CollisionPoint& a = map.points[shape.pointA];
        std::string text = std::string(shapeKindName(shape.kind)) + " (" + std::to_string(a.x + dx) + ", " +
                           std::to_string(a.y + dy) + ")";
        if (!isMarkerKind(shape.kind)) {
            const CollisionPoint& b = map.points[shape.pointB];
            text += "-(" + std::to_string(b.x + dx) + ", " + std::to_string(b.y + dy) + ")";
        }
        places.push_back(text);
    }
    std::sort(places.begin(), places.end());
    return places;
}

class GitAnchoredResize : public GitTestRepository {
protected:
    // The base commit on main: a 16 x 8 level, painted or blank, with a floor segment, a platform and a marker.
    void makeBase(bool painted)
    {
        makeRepository(MapFolder);
        if (IsSkipped()) return;
        writeFile(repo + MapFolder + "Map.cfg", "Name = Level\nWidth = 16\nHeight = 8\n");
        ASSERT_TRUE(saveTileMap(repo + MapFolder, *paintedMap(16, 8, painted ? baseCells() : std::vector<Cell>{})));
        CollisionMap collision;
        addSegment(collision, Cl, 0, 112, 256, 112);
        addSegment(collision, Pl, 32, 32, 96, 32);
        addMarker(collision, LG, 48, 80);
        ASSERT_TRUE(saveCollisionMap(repo + MapFolder, collision));
        ProgramRun setup = runProgram(maptool("git-setup " + repo), scratch);
        ASSERT_EQ(setup.status, 0) << setup.err;
        commit("base");
    }

    void resize(const std::string& size, const std::string& anchor)
    {
        ProgramRun resized = runProgram(maptool("resize " + repo + MapFolder + " " + size + " --anchor " + anchor),
                                        scratch);
        ASSERT_EQ(resized.status, 0) << resized.out << resized.err;
    }

    // A branch from main resized about anchor to 32 x 16.
    void resizedBranch(const std::string& anchor)
    {
        ASSERT_EQ(git("checkout -q -b resized main").status, 0);
        resize("32x16", anchor);
        commit("resized");
    }

    // A branch from main that removed the platform, added a segment and, when given, painted cells.
    void editedBranch(const std::vector<Cell>& painted)
    {
        ASSERT_EQ(git("checkout -q -b edited main").status, 0);
        std::unique_ptr<CollisionMap> collision(loadCollisionMap(repo + MapFolder));
        ASSERT_TRUE(collision);
        removeShape(*collision, 1);
        addSegment(*collision, Pl, 160, 48, 208, 48);
        ASSERT_TRUE(saveCollisionMap(repo + MapFolder, *collision));
        if (!painted.empty()) {
            std::unique_ptr<TileMap, void (*)(TileMap*)> map(loadTileMap(repo + MapFolder), destroyTileMap);
            ASSERT_TRUE(map);
            for (const Cell& c : painted) map->layers[c.layer][tileCellIndex(*map, c.x, c.y)] = std::int16_t(c.code);
            ASSERT_TRUE(saveTileMap(repo + MapFolder, *map));
        }
        commit("edited");
    }

    // The edited branch's shapes, moved by (dx, dy) cells.
    std::vector<std::string> editedShapes(int dx, int dy)
    {
        std::unique_ptr<CollisionMap> edited(loadCollisionMap(repo + MapFolder));
        return edited ? shapePlaces(*edited, dx * TileSize, dy * TileSize) : std::vector<std::string>{};
    }

    std::vector<std::string> shapesHere()
    {
        std::unique_ptr<CollisionMap> collision(loadCollisionMap(repo + MapFolder));
        return collision ? shapePlaces(*collision) : std::vector<std::string>{};
    }

    ProgramRun check() { return runProgram(maptool("check " + repo + MapFolder), scratch); }
};

// A resize about an anchor on one branch, shape edits (and painting) on the other.
struct AnchorCase {
    const char* name;
    const char* anchor;
    int dx, dy; // the shift the anchor gives from 16 x 8 to 32 x 16, in cells
    bool painted;
};

const AnchorCase AnchorCases[] = {
    {"Right", "right", 16, 4, true},
    {"Bottom", "bottom", 8, 8, true},
    {"Centre", "centre", 8, 4, true},
    {"BottomRight", "bottom-right", 16, 8, true},
    {"TopLeft", "top-left", 0, 0, true},
    {"RightOfABlankLevel", "right", 16, 4, false},
    {"BottomRightOfABlankLevel", "bottom-right", 16, 8, false},
};

class AnchoredResizeMerges : public GitAnchoredResize, public testing::WithParamInterface<AnchorCase> {};

TEST_P(AnchoredResizeMerges, TheOtherSidesEditsMoveWithTheResizeInBothDirections)
{
    const AnchorCase& c = GetParam();
    makeBase(c.painted);
    if (IsSkipped()) return;
    std::vector<Cell> painted = c.painted ? std::vector<Cell>{{2, 5, 3, 0x0006}} : std::vector<Cell>{};
    editedBranch(painted);
    std::vector<std::string> expected = editedShapes(c.dx, c.dy);
    resizedBranch(c.anchor);
    std::vector<Cell> cells = c.painted ? baseCells() : std::vector<Cell>{};
    cells.insert(cells.end(), painted.begin(), painted.end());
    std::vector<unsigned char> expectedTiles = tileMapBytes(*paintedMap(32, 16, cells, c.dx, c.dy));
    for (const char* direction : {"resized edited", "edited resized"}) {
        SCOPED_TRACE(direction);
        std::string into(direction, std::string(direction).find(' '));
        std::string from = std::string(direction).substr(into.size() + 1);
        ASSERT_EQ(git("checkout -q -B merged-" + into + " " + into).status, 0);
        ProgramRun merged = git("merge --no-edit " + from);
        EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
        EXPECT_EQ(git("status --porcelain").out, "");
        EXPECT_EQ(shapesHere(), expected);
        EXPECT_EQ(fileBytes(repo + MapFolder + "TileMap.mpt"), expectedTiles);
        ProgramRun checked = check();
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
        git("merge --abort");
    }
}

INSTANTIATE_TEST_SUITE_P(Anchors, AnchoredResizeMerges, testing::ValuesIn(AnchorCases),
                         [](const testing::TestParamInfo<AnchorCase>& info) { return std::string(info.param.name); });

TEST_F(GitAnchoredResize, TheOtherSideResizedAlikeMergesWithBothSidesEdits)
{
    makeBase(true);
    if (IsSkipped()) return;
    editedBranch({{2, 5, 3, 0x0006}});
    // the advice of a resize conflict, followed before the merge: the edited side resized as the other was
    resize("32x16", "right");
    commit("resized-alike");
    std::vector<std::string> expected = editedShapes(0, 0);
    resizedBranch("right");
    ASSERT_EQ(git("checkout -q edited").status, 0);
    ProgramRun merged = git("merge --no-edit resized");
    EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
    std::vector<Cell> cells = baseCells();
    cells.push_back({2, 5, 3, 0x0006});
    EXPECT_EQ(fileBytes(repo + MapFolder + "TileMap.mpt"), tileMapBytes(*paintedMap(32, 16, cells, 16, 4)));
    EXPECT_EQ(shapesHere(), expected);
    ProgramRun checked = check();
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

// The tile file holds no record of its resize and git hands the driver no other file: on a blank level every
// anchor fits the cells alike, so the other side's painting has no known place in the resized map. The tile file
// conflicts whole, saying why and how to go on; the collision map tells its shift by its points all the same.
TEST_F(GitAnchoredResize, PaintingABlankLevelResizedAboutAnyAnchorConflicts)
{
    makeBase(false);
    if (IsSkipped()) return;
    editedBranch({{2, 5, 3, 0x0006}});
    std::vector<unsigned char> edited = fileBytes(repo + MapFolder + "TileMap.mpt");
    for (const char* anchor : {"top-left", "right"}) {
        SCOPED_TRACE(anchor);
        ASSERT_EQ(git("checkout -q main").status, 0);
        git("branch -q -D resized");
        resizedBranch(anchor);
        ASSERT_EQ(git("checkout -q edited").status, 0);
        ProgramRun merged = git("merge --no-edit resized");
        EXPECT_NE(merged.status, 0);
        EXPECT_NE(merged.err.find("TileMap.mpt: conflict: the whole file: the cells do not tell where theirs' resize "
                                  "from 16 x 8 to 32 x 16 put base's cells (several anchors fit them alike)"),
                  std::string::npos)
            << merged.err;
        EXPECT_NE(git("status --porcelain").out.find("UU " + MapFolder + "TileMap.mpt"), std::string::npos);
        EXPECT_EQ(fileBytes(repo + MapFolder + "TileMap.mpt"), edited) << "ours kept as it was";
        ASSERT_EQ(git("merge --abort").status, 0);
    }
    // the advice followed: the painted side resized alike merges with the resize, the painting where it put it
    resize("32x16", "right");
    commit("resized-alike");
    ProgramRun merged = git("merge --no-edit resized");
    EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
    EXPECT_EQ(fileBytes(repo + MapFolder + "TileMap.mpt"),
              tileMapBytes(*paintedMap(32, 16, {{2, 5, 3, 0x0006}}, 16, 4)));
}

TEST_F(GitAnchoredResize, BothSidesResizedToOneSizeAboutDifferentAnchorsConflictWhole)
{
    makeBase(true);
    if (IsSkipped()) return;
    resizedBranch("right");
    ASSERT_EQ(git("checkout -q -b other main").status, 0);
    resize("32x16", "bottom");
    commit("other");
    ProgramRun merged = git("merge --no-edit resized");
    EXPECT_NE(merged.status, 0);
    EXPECT_NE(merged.err.find("TileMap.mpt: conflict: the whole file: both sides resized to 32 x 16, ours moving "
                              "the cells by (8, 8), theirs by (16, 4)"),
              std::string::npos)
        << merged.err;
    EXPECT_NE(merged.err.find("ColMap.mpc: conflict: the whole file: ours moved every point by (128, 128), theirs "
                              "by (256, 64)"),
              std::string::npos)
        << merged.err;
}

} // namespace
