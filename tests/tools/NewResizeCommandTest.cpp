// maptool new and resize as a team uses them, in a real git repository: a level made, grown, shrunk and grown
// back with every anchor, what falls outside listed, and the refusals that leave the folder as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GitTestRepository.h"
#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"

namespace {

using TileMapHolder = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// The map as the editor loads it; null when the editor would refuse the folder.
TileMapHolder editorTiles(const std::string& directory)
{
    std::string reason;
    // The holder owns what loadTileMap returns and frees it through destroyTileMap. A failed load
    // is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value, so
    // callers check for null before they use the map.
    TileMapHolder map(loadTileMap(directory, &reason), destroyTileMap);
    EXPECT_TRUE(map) << reason;
    return map;
}

// The collision counterpart of editorTiles: a failed load marks the test failed with the loader's
// reason and still returns, with a null pointer.
std::unique_ptr<CollisionMap> editorCollision(const std::string& directory)
{
    std::string reason;
    std::unique_ptr<CollisionMap> map(loadCollisionMap(directory, &reason));
    EXPECT_TRUE(map) << reason;
    return map;
}

// A cell painted in the test's map: layer, place, code.
struct PaintedCell {
    // The layer indexes TileMap::layers. Going by the shrink test, maptool reports layers 0 to 3
    // as B1, B2, F1 and F2. x and y are in cells.
    int layer, x, y;
    // Must not be 0, because the tests count zero cells as unpainted.
    std::int16_t code;
};

// The 16 x 8 level every anchor case starts from: a cell in each corner and one in the middle, on different
// layers, and shapes near the corners so that every edge's move shows.
const PaintedCell LevelCells[] = {{0, 0, 0, 0x0011}, {1, 15, 0, 0x0012}, {2, 0, 7, 0x0013},
                                  {3, 15, 7, 0x0014}, {0, 8, 4, 0x0015}};

// Needs a map of at least 16 x 8 cells already in the directory. It loads and saves through the
// editor's own functions, so the bytes on disk are the ones the editor writes, and those are what
// later byte comparisons start from.
void paintLevel(const std::string& directory)
{
    TileMapHolder tiles = editorTiles(directory);
    ASSERT_TRUE(tiles);
    for (const PaintedCell& cell : LevelCells)
        tiles->layers[cell.layer][tileCellIndex(*tiles, cell.x, cell.y)] = cell.code;
    ASSERT_TRUE(saveTileMap(directory, *tiles));
    std::unique_ptr<CollisionMap> collision = editorCollision(directory);
    // Shape coordinates are in pixels, 16 to a cell, so the level spans 256 x 128 and the Pl
    // segment's end at (255, 127) is still inside. The order of these four calls fixes the shape
    // numbers 0 to 3 that later tests look for in maptool's output.
    addSegment(*collision, Cl, 0, 16, 64, 16);
    addSegment(*collision, Pl, 200, 100, 255, 127);
    addMarker(*collision, LG, 8, 120);
    addMarker(*collision, RG, 250, 4);
    ASSERT_TRUE(saveCollisionMap(directory, *collision));
}

// Gives each test a git repository with a Data/Maps folder and runs maptool from its root. The
// level itself is made by the tests, through the new command.
class NewResizeCommand : public GitTestRepository {
protected:
    void SetUp() override
    {
        makeRepository("Data/Maps");
        // A skip raised inside makeRepository ends only that function, so SetUp has to ask for it
        // and stop as well.
        if (IsSkipped()) return;
        map = repo + "Data/Maps/Level/";
    }

    // Running from the repository's root keeps the paths relative, so the messages the tests
    // expect can say Data/Maps/Level whatever the scratch folder is called. With && maptool does
    // not run if the cd fails.
    ProgramRun maptoolIn(const std::string& arguments)
    {
        return runProgram("cd " + repo + " && " + maptool(arguments), scratch);
    }

    // maptool check's findings of the map and its status.
    ProgramRun check(const std::string& extra = "") { return maptoolIn("check Data/Maps/Level " + extra); }

    // Path of the level's folder, ending in a slash because the tests append file names to it
    // directly.
    std::string map;
};

TEST_F(NewResizeCommand, NewMakesALevelTheEditorOpensAndGitKeeps)
{
    // Widths are powers of two, 1 included, while the height is free: 2x3 must be accepted.
    const struct {
        const char* size;
        int width, height;
    } cases[] = {{"64x32", 64, 32}, {"1x1", 1, 1}, {"2x3", 2, 3}, {"256x128", 256, 128}};
    for (const auto& c : cases) {
        // The level of the previous round has to go first, since new refuses a folder that already
        // holds one of the map's files.
        std::filesystem::remove_all(map);
        ProgramRun run = maptoolIn(std::string("new Data/Maps/Level --size ") + c.size + " --name 'Level 2'");
        ASSERT_EQ(run.status, 0) << c.size << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.size;
        TileMapHolder tiles = editorTiles(map);
        ASSERT_TRUE(tiles) << c.size;
        EXPECT_EQ(tiles->name, "Level 2");
        EXPECT_EQ(tiles->width, c.width) << c.size;
        EXPECT_EQ(tiles->height, c.height) << c.size;
        EXPECT_EQ(fileBytes(map + "TileMap.mpt").size(), tileMapFileBytes(c.width, c.height)) << c.size;
        for (const std::int16_t* layer : tiles->layers)
            EXPECT_EQ(std::count(layer, layer + c.width * c.height, 0), c.width * c.height) << c.size;
        EXPECT_EQ(editorCollision(map)->shapes.size(), 0u) << c.size;
        // With --strict a warning also gives a failing status, so status 0 and no output mean that
        // check found nothing to say about a new map.
        ProgramRun checked = check("--strict");
        EXPECT_EQ(checked.status, 0) << c.size << ": " << checked.out;
        EXPECT_EQ(checked.out, "") << c.size;
        commit(std::string("Level of ") + c.size);
        EXPECT_EQ(git("status --porcelain").out, "") << c.size;
    }
}

TEST_F(NewResizeCommand, NewNamesTheMapAfterItsFolderByDefault)
{
    // Without --name the last part of the path, Level, becomes the name. The whole text of Map.cfg
    // is compared, line ends included.
    ASSERT_EQ(maptoolIn("new Data/Maps/Level --size 16x8").status, 0);
    EXPECT_EQ(fileText(map + "Map.cfg"), "Name = Level\nWidth = 16\nHeight = 8\n");
}

// A name Map.cfg cannot give back as it was: what new reports, and warns of, is what the editor reads.
TEST_F(NewResizeCommand, NewReportsTheNameTheMapReadsBackAs)
{
    // The arguments carry their own single quotes for the shell, which keep the spaces and the
    // empty name as one argument. An empty name reads back as Map, and the outer spaces of the
    // second case are lost; both must be warned of.
    const struct {
        const char* argument;
        const char* readBack;
        bool warned;
    } cases[] = {{"''", "Map", true}, {"'  Level 2  '", "Level 2", true}, {"'Level\t2'", "Level 2", false},
                 {"'Level 2'", "Level 2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        std::filesystem::remove_all(map);
        ProgramRun run = maptoolIn(std::string("new Data/Maps/Level --size 16x8 --name ") + c.argument);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, std::string("Data/Maps/Level: new map \"") + c.readBack +
                               "\" of 16 x 8 cells (Map.cfg, TileMap.mpt, ColMap.mpc)\n");
        // Comparing the search result with c.warned tests both ways: the warning must be there
        // when expected and absent when not.
        EXPECT_EQ(run.err.find(std::string("warning: the name reads back as \"") + c.readBack + "\"") !=
                      std::string::npos, c.warned) << run.err;
        TileMapHolder tiles = editorTiles(map);
        ASSERT_TRUE(tiles);
        EXPECT_EQ(tiles->name, c.readBack);
    }
}

// A level in a repository that has no map yet: the folders above it are made too, as mkdir -p makes them, and a
// refused one leaves none of them behind.
TEST_F(NewResizeCommand, NewMakesTheFoldersAboveTheMapThatAreMissing)
{
    ASSERT_EQ(maptoolIn("new Data/Levels/World1/Level --size 16x8").status, 0);
    EXPECT_EQ(fileText(repo + "Data/Levels/World1/Level/Map.cfg"), "Name = Level\nWidth = 16\nHeight = 8\n");
    // Width 100 is refused because it is not a power of two. Neither World2 nor Other above it
    // existed before, so Other must not exist afterwards.
    ProgramRun refused = maptoolIn("new Data/Other/World2/Level --size 100x8");
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(std::filesystem::exists(repo + "Data/Other")) << "a refused new map left folders it made";
}

TEST_F(NewResizeCommand, NewRefusesAndLeavesTheFolderAsItWas)
{
    const struct {
        const char* name;
        const char* present;  // a file already in the folder, or null for no folder at all
        // A std::string, so that it can be joined to the literal command text with + below.
        std::string arguments;
        const char* errPart;
    } cases[] = {
        {"a Map.cfg already there", "Map.cfg", "--size 16x8", "Map.cfg is already there"},
        {"a TileMap.mpt already there", "TileMap.mpt", "--size 16x8", "TileMap.mpt is already there"},
        {"a ColMap.mpc already there", "ColMap.mpc", "--size 16x8", "ColMap.mpc is already there"},
        {"a width that is no power of two", nullptr, "--size 100x8", "Width 100 is not a power of two"},
        {"a zero height", nullptr, "--size 16x0", "Height 0 is less than 1"},
        {"more cells than a map holds", nullptr, "--size 4096x8192", "is more than 16777216 cells"},
        {"no size at all", nullptr, "", "--size WxH is needed"},
        {"a size that is no size", nullptr, "--size 16by8", "is not a size WxH"},
        {"a signed size", nullptr, "--size 16x-8", "is not a size WxH"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(map);
        if (c.present) {
            std::filesystem::create_directories(map);
            // The content is no valid map file, so the refusal has to come from the file being
            // there, not from reading it.
            writeFile(map + c.present, "kept");
        }
        ProgramRun run = maptoolIn("new Data/Maps/Level " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << c.name << ": " << run.err;
        // One newline means one line of error, with no second message following the first.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        if (c.present) {
            EXPECT_EQ(fileText(map + c.present), "kept") << c.name;
            // Counts the folder's entries: the file put there must still be the only one, with no
            // half-made map file beside it.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(map), {}), 1) << c.name;
        } else {
            EXPECT_FALSE(std::filesystem::exists(map)) << c.name << ": a refused new map made its folder";
        }
    }
}

TEST_F(NewResizeCommand, EveryAnchorGrowsKeepsEverythingInPlaceAndShrinksBackToTheSameBytes)
{
    // 16 x 8 grown to 32 x 12: the shift of each anchor, in cells
    const struct {
        const char* anchor;
        // Growing adds 16 columns and 4 rows. A left anchor shifts by 0, a middle one by half (8
        // columns, 2 rows) and a right or bottom one by the full amount, so bottom-right gives
        // (16, 4).
        int sx, sy;
    } cases[] = {
        {"top-left", 0, 0}, {"top", 8, 0},   {"top-right", 16, 0},   {"left", 0, 2},      {"centre", 8, 2},
        {"right", 16, 2},   {"bottom-left", 0, 4}, {"bottom", 8, 4}, {"bottom-right", 16, 4},
    };
    ASSERT_EQ(maptoolIn("new Data/Maps/Level --size 16x8").status, 0);
    paintLevel(map);
    commit("A small level");
    // Loaded once and used for every anchor, which works because each round ends with the level
    // shrunk back to this state.
    std::unique_ptr<CollisionMap> before = editorCollision(map);
    for (const auto& c : cases) {
        ProgramRun grown = maptoolIn(std::string("resize Data/Maps/Level 32x12 --anchor ") + c.anchor);
        ASSERT_EQ(grown.status, 0) << c.anchor << ": " << grown.err;
        EXPECT_NE(grown.out.find("moved by (" + std::to_string(c.sx) + ", " + std::to_string(c.sy) + ") cells"),
                  std::string::npos) << c.anchor << ": " << grown.out;
        TileMapHolder tiles = editorTiles(map);
        ASSERT_TRUE(tiles) << c.anchor;
        ASSERT_EQ(tiles->width, 32);
        ASSERT_EQ(tiles->height, 12);
        long long painted = 0;
        // Counts the cells that are not 0 over the layers, 384 cells in each. A total of 5 shows
        // that no painted cell was lost or doubled; the loop after it checks where each one
        // landed.
        for (const std::int16_t* layer : tiles->layers) painted += 32 * 12 - std::count(layer, layer + 32 * 12, 0);
        EXPECT_EQ(painted, 5) << c.anchor;
        for (const PaintedCell& cell : LevelCells)
            EXPECT_EQ(tiles->layers[cell.layer][tileCellIndex(*tiles, cell.x + c.sx, cell.y + c.sy)], cell.code)
                << c.anchor << ": cell (" << cell.x << ", " << cell.y << ")";
        std::unique_ptr<CollisionMap> moved = editorCollision(map);
        ASSERT_EQ(moved->points.size(), before->points.size());
        ASSERT_EQ(moved->shapes.size(), before->shapes.size());
        for (std::size_t i = 0; i < moved->points.size(); ++i) {
            // Cells become pixels here: for bottom-right the RG marker at (250, 4) moves by (256,
            // 64) to (506, 68).
            EXPECT_EQ(moved->points[i].x, before->points[i].x + c.sx * TileSize) << c.anchor << " point " << i;
            EXPECT_EQ(moved->points[i].y, before->points[i].y + c.sy * TileSize) << c.anchor << " point " << i;
        }
        ProgramRun checked = check("--strict");
        EXPECT_EQ(checked.status, 0) << c.anchor << ": " << checked.out;
        // This commit must come before the shrink. It makes main~1 the small level as committed
        // before growing, which is what the diff below compares the shrunk files with.
        commit(std::string("Grown from the ") + c.anchor);

        // The same anchor undoes the shift, so what was moved in by growing comes back inside and
        // nothing may be reported as outside.
        ProgramRun shrunk = maptoolIn(std::string("resize Data/Maps/Level 16x8 --anchor ") + c.anchor);
        ASSERT_EQ(shrunk.status, 0) << c.anchor << ": " << shrunk.err;
        EXPECT_EQ(shrunk.out.find("outside"), std::string::npos) << c.anchor << ": " << shrunk.out;
        // back where it began, byte for byte, so git sees no change against the first commit
        ProgramRun same = git("diff --stat main~1 -- Data/Maps/Level");
        EXPECT_EQ(same.out, "") << c.anchor;
        commit(std::string("Shrunk back from the ") + c.anchor);
    }
}

TEST_F(NewResizeCommand, ShrinkListsWhatFallsOutsideAndCheckReportsTheShapesKept)
{
    ASSERT_EQ(maptoolIn("new Data/Maps/Level --size 16x8").status, 0);
    paintLevel(map);
    commit("A small level");
    // The bottom-left anchor keeps columns 0 to 7 and rows 4 to 7, so everything moves up by 4
    // cells, or 64 pixels. The cell at (8, 4) is lost because column 8 is the first one cut off.
    ProgramRun run = maptoolIn("resize Data/Maps/Level 8x4 --anchor bottom-left");
    ASSERT_EQ(run.status, 0) << run.err;
    // kept: the cell at (0, 7) lands at (0, 3); gone: B1's two, B2's and F2's corners
    EXPECT_NE(run.out.find("B1: 2 painted cells fall outside the new map and are gone (old cells (0, 0) to (8, 4))"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("B2: 1 painted cell falls outside the new map and is gone"), std::string::npos) << run.out;
    // The one painted cell of F1 is kept, and a layer that loses nothing gets no line.
    EXPECT_EQ(run.out.find("F1:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("F2: 1 painted cell falls"), std::string::npos) << run.out;
    // the Cl segment at y 16 moves to -48; the Pl, the RG beyond x 128; the LG at (8, 120) lands at (8, 56)
    EXPECT_NE(run.out.find("3 shapes reach outside the new map: kept"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("shape 0: Cl segment from (0, -48) to (64, -48)"), std::string::npos) << run.out;
    // The marker was at (250, 4): 4 - 64 gives -60, and x stays 250, past the new width of 128
    // pixels.
    EXPECT_NE(run.out.find("shape 3: RG marker at (250, -60)"), std::string::npos) << run.out;
    TileMapHolder tiles = editorTiles(map);
    ASSERT_TRUE(tiles);
    EXPECT_EQ(tiles->layers[2][tileCellIndex(*tiles, 0, 3)], 0x0013);
    ProgramRun checked = check();
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("shape 0: warning: Cl segment from (0, -48) to (64, -48) reaches outside"),
              std::string::npos) << checked.out;
    // The kept shapes are only warnings, so the plain check above ends with 0 and --strict turns
    // the same findings into status 1.
    EXPECT_EQ(check("--strict").status, 1);
    commit("Shrunk, shapes kept");
}

TEST_F(NewResizeCommand, DropOutsideRemovesTheShapesAsTheEditorRemoves)
{
    ASSERT_EQ(maptoolIn("new Data/Maps/Level --size 16x8").status, 0);
    paintLevel(map);
    // No anchor is given, and the result fits top-left: nothing moves, so the Cl segment at y 16
    // stays inside the new 128 x 64 pixels while the other three shapes do not. With --limit 1 one
    // of the three is listed and the other 2 are summed up.
    ProgramRun run = maptoolIn("resize Data/Maps/Level 8x4 --drop-outside --limit 1");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("3 shapes reach outside the new map: removed (--drop-outside)"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  ... and 2 more"), std::string::npos) << run.out;
    std::unique_ptr<CollisionMap> collision = editorCollision(map);
    ASSERT_EQ(collision->shapes.size(), 4u);  // removed shapes keep their slots and numbers
    const std::int32_t kinds[] = {Cl, Removed, Removed, Removed};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(collision->shapes[i].kind, kinds[i]) << "shape " << i;
    // Removed shapes still fill their slots but are no longer reported, so even the strict check
    // passes.
    EXPECT_EQ(check("--strict").status, 0);
}

TEST_F(NewResizeCommand, KeepsTheRestOfMapCfgAsTheTeamWroteIt)
{
    ASSERT_EQ(maptoolIn("new Data/Maps/Level --size 16x8").status, 0);
    // The size has to stay 16 x 8 to match TileMap.mpt, or resize would refuse. The comment line,
    // the other name and the CRLF line ends are what must survive.
    writeFile(map + "Map.cfg", "# the cave level\r\nName = Cave\r\nWidth = 16\r\nHeight = 8\r\n");
    ASSERT_EQ(maptoolIn("resize Data/Maps/Level 64x8").status, 0);
    // Only the number after Width may differ from the text written above.
    EXPECT_EQ(fileText(map + "Map.cfg"), "# the cave level\r\nName = Cave\r\nWidth = 64\r\nHeight = 8\r\n");
}

TEST_F(NewResizeCommand, RefusalsLeaveEveryFileAsItWas)
{
    ASSERT_EQ(maptoolIn("new Data/Maps/Level --size 16x8").status, 0);
    paintLevel(map);
    // With the level committed, any file that a refused command changed or added would show up in
    // git status.
    commit("A small level");
    const struct {
        const char* name;
        std::string arguments;
        const char* errPart;
    } cases[] = {
        {"a width that is no power of two", "resize Data/Maps/Level 24x8", "Width 24 is not a power of two"},
        {"more cells than a map holds", "resize Data/Maps/Level 8192x4096", "is more than 16777216 cells"},
        {"an anchor of no name", "resize Data/Maps/Level 32x8 --anchor center", "\"center\" is none of"},
        {"no such folder", "resize Data/Maps/Nowhere 32x8", "Nowhere"},
    };
    for (const auto& c : cases) {
        ProgramRun run = maptoolIn(c.arguments);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(git("status --porcelain").out, "") << c.name;
    }

    // the editor would refuse a TileMap.mpt of another size than Map.cfg: so does resize, touching nothing
    writeFile(map + "Map.cfg", "Name = Level\nWidth = 32\nHeight = 8\n");
    // 64x8 is a valid size, so the refusal can only come from the two files disagreeing.
    ProgramRun mismatched = maptoolIn("resize Data/Maps/Level 64x8");
    EXPECT_EQ(mismatched.status, 2);
    EXPECT_NE(mismatched.err.find("is a 16 x 8 map, but Map.cfg gives 32 x 8"), std::string::npos) << mismatched.err;
    // The one change listed is the Map.cfg this test wrote itself; TileMap.mpt and ColMap.mpc must
    // not appear.
    EXPECT_EQ(git("status --porcelain").out, " M Data/Maps/Level/Map.cfg\n");
}

TEST_F(NewResizeCommand, AnEditorsLockRefusesBothAndLeavesTheFiles)
{
    ASSERT_EQ(maptoolIn("new Data/Maps/Level --size 16x8").status, 0);
    paintLevel(map);
    commit("A small level");
    FolderLock editor;
    std::string problem;
    // The test's own process plays the other editor and holds the lock while maptool runs as a
    // separate process.
    ASSERT_TRUE(lockFolder(editor, map, problem)) << problem;
    ProgramRun resized = maptoolIn("resize Data/Maps/Level 32x8");
    ProgramRun made = maptoolIn("new Data/Maps/Level --size 32x8");
    // Released only after both commands have run, since each of them has to meet the lock.
    unlockFolder(editor);
    EXPECT_EQ(resized.status, 2);
    EXPECT_NE(resized.err.find("Data/Maps/Level is open in another editor"), std::string::npos) << resized.err;
    EXPECT_EQ(made.status, 2);
    // The folder already holds a map, which new would refuse anyway; this message shows that the
    // lock is what it reports first.
    EXPECT_NE(made.err.find("is open in another editor"), std::string::npos) << made.err;
    EXPECT_EQ(git("status --porcelain").out, "");
}

} // namespace
