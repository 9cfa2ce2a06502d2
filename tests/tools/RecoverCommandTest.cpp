// maptool recover after a pull: the editor's recovery folder merged back keeps what the pull brought, refuses
// what both changed without writing anything, and refuses a folder with no base to merge against.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ToolTestSupport.h"
#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"

namespace {

using TileMapHolder = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// A map folder and a recovery folder as a failed save leaves them: the base (a Cl segment) in both, the
// session's map (B1 cell (1, 1) painted 7, an LG marker) in the recovery folder.
struct Recovery {
    std::string scratch;
    std::string map;
    std::string folder;
};

void writeVersion(const std::string& directory, int paintedCode, bool marker, bool config)
{
    std::filesystem::create_directories(directory);
    if (config) writeFile(directory + "Map.cfg", "Name = Level\nWidth = 64\nHeight = 32\n");
    TileMapHolder tiles(createTileMap({"Level", 64, 32}), destroyTileMap);
    ASSERT_NE(tiles, nullptr);
    if (paintedCode) tiles->layers[0][tileCellIndex(*tiles, 1, 1)] = static_cast<std::int16_t>(paintedCode);
    ASSERT_TRUE(saveTileMap(directory, *tiles));
    CollisionMap collision;
    addSegment(collision, Cl, 0, 32, 64, 32);
    if (marker) addMarker(collision, LG, 40, 40);
    ASSERT_TRUE(saveCollisionMap(directory, collision));
}

Recovery makeRecovery(const char* name)
{
    Recovery r{scratchFolder(name), "", ""};
    r.map = r.scratch + "Map1/";
    r.folder = r.scratch + "Map1-a1B2c3/";
    writeVersion(r.map, 0, false, true);
    writeVersion(r.folder + "base/", 0, false, false);
    writeVersion(r.folder, 7, true, false);
    return r;
}

// What a pull brought into the map folder: four cells of F1 and a Kl segment.
void pull(const std::string& map, int cellOneOne)
{
    TileMapHolder tiles(loadTileMap(map), destroyTileMap);
    ASSERT_NE(tiles, nullptr);
    for (int x = 10; x < 14; ++x) tiles->layers[2][tileCellIndex(*tiles, x, 5)] = 0x21;
    if (cellOneOne) tiles->layers[0][tileCellIndex(*tiles, 1, 1)] = static_cast<std::int16_t>(cellOneOne);
    ASSERT_TRUE(saveTileMap(map, *tiles));
    std::unique_ptr<CollisionMap> collision(loadCollisionMap(map));
    ASSERT_NE(collision, nullptr);
    addSegment(*collision, Kl, 100, 100, 200, 100);
    ASSERT_TRUE(saveCollisionMap(map, *collision));
}

ProgramRun recover(const Recovery& r)
{
    return runProgram(maptool("recover " + r.folder + " " + r.map), r.scratch);
}

} // namespace

TEST(RecoverCommand, TheRecoveredEditsGoOntoWhatAPullBroughtWhoseShapesKeepTheirNumbers)
{
    Recovery r = makeRecovery("merged");
    pull(r.map, 0);
    ProgramRun run = recover(r);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("the edits in " + r.folder + " were merged into it"), std::string::npos) << run.out;
    TileMapHolder tiles(loadTileMap(r.map), destroyTileMap);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->layers[0][tileCellIndex(*tiles, 1, 1)], 7);
    for (int x = 10; x < 14; ++x) EXPECT_EQ(tiles->layers[2][tileCellIndex(*tiles, x, 5)], 0x21) << x;
    std::unique_ptr<CollisionMap> collision(loadCollisionMap(r.map));
    ASSERT_NE(collision, nullptr);
    ASSERT_EQ(collision->shapes.size(), 3u);
    EXPECT_EQ(collision->shapes[1].kind, Kl) << "the pulled segment keeps its number";
    EXPECT_EQ(collision->shapes[2].kind, LG);
}

TEST(RecoverCommand, ACellBothChangedIsListedAndNothingIsWritten)
{
    Recovery r = makeRecovery("conflict");
    pull(r.map, 9);
    std::vector<unsigned char> tiles = fileBytes(r.map + "TileMap.mpt"), shapes = fileBytes(r.map + "ColMap.mpc");
    ProgramRun run = recover(r);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("TileMap.mpt: conflict: B1 cell (1, 1): base 0x0000, in the folder 0x0009, recovered 0x0007"),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
    EXPECT_EQ(fileBytes(r.map + "TileMap.mpt"), tiles);
    EXPECT_EQ(fileBytes(r.map + "ColMap.mpc"), shapes);
}

TEST(RecoverCommand, AFolderWithoutABaseOrWithOnlyTheUnsavedFile)
{
    Recovery r = makeRecovery("no-base");
    std::filesystem::remove_all(r.folder + "base");
    ProgramRun run = recover(r);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("holds no base/ folder"), std::string::npos) << run.err;

    // the tile file was saved after all: only the collision file is merged, and the tiles are left alone
    Recovery half = makeRecovery("collision-only");
    std::filesystem::remove(half.folder + "TileMap.mpt");
    pull(half.map, 9);
    std::vector<unsigned char> tiles = fileBytes(half.map + "TileMap.mpt");
    run = recover(half);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fileBytes(half.map + "TileMap.mpt"), tiles);
    std::unique_ptr<CollisionMap> collision(loadCollisionMap(half.map));
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(collision->shapes.size(), 3u);
}
