// maptool diff --textconv, the text git diffs: a small map's listing as the exact lines expected.
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "ToolTestSupport.h"

namespace {

using TileMapPointer = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// One painted cell of the small map.
struct PaintedCell {
    int layer, x, y, code;
};

// The listing cuts rows into stretches of 16 cells and writes repeats as code*count. Row 0 starts
// 3 + 2 + 1 + 10 = 16 cells. x 31 and 47 are the last cells of their stretches, and -1 prints as
// its 16 bits, FFFF.
const PaintedCell SmallMapCells[] = {
    {0, 0, 0, 0x0101}, {0, 1, 0, 0x0101}, {0, 2, 0, 0x0101}, {0, 5, 0, 0x0102}, {0, 31, 0, 0x0103},
    {1, 17, 1, 0x0202}, {3, 40, 2, 0x7FFF}, {3, 47, 2, -1},
};

// The listing of the small map: rows with nothing painted, and stretches of empty cells, have no line.
const char* const SmallMapListing[] = {
    "TileMap.mpt: 64 x 3",
    "B1 y 0 x 0-15: 0101*3 0000*2 0102 0000*10",
    "B1 y 0 x 16-31: 0000*15 0103",
    "B2 y 1 x 16-31: 0000 0202 0000*14",
    "F2 y 2 x 32-47: 0000*8 7FFF 0000*6 FFFF",
};

const char* const SmallCollisionListing[] = {
    "ColMap.mpc: 3 points, 2 shapes",
    "point 0: (0, 256)",
    "point 1: (512, 256)",
    "point 2: (32, 240)",
    "shape 0: Cl (0, 256)-(512, 256)",
    "shape 1: LG (32, 240)",
};

// Every line gets a newline, the last one too, so the program's output must also end with one.
std::string joinedLines(const char* const* lines, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += std::string(lines[i]) + "\n";
    return text;
}

TEST(TextconvListing, ASmallMapListsAsTheExpectedLines)
{
    // File names are appended directly, so the folder's path must end with a separator.
    std::string scratch = scratchFolder("ASmallMapListsAsTheExpectedLines");
    writeFile(scratch + "Map.cfg", "Name = Small\nWidth = 64\nHeight = 3\n");
    TileMapPointer tiles(createTileMap({"Small", 64, 3}), destroyTileMap);
    for (const PaintedCell& cell : SmallMapCells)
        tiles->layers[cell.layer][tileCellIndex(*tiles, cell.x, cell.y)] = static_cast<std::int16_t>(cell.code);
    // An ASSERT, because the program run below reads this file.
    ASSERT_TRUE(saveTileMap(scratch, *tiles));
    CollisionMap collision;
    // The order fixes the numbers in the listing: the segment's ends become points 0 and 1, the
    // marker's point 2.
    addSegment(collision, Cl, 0, 256, 512, 256);
    addMarker(collision, LG, 32, 240);
    ASSERT_TRUE(saveCollisionMap(scratch, collision));
    ProgramRun tileText = runProgram(maptool("diff --textconv " + scratch + "TileMap.mpt"), scratch);
    // The exit status is checked first and prints the program's error text, which explains a
    // listing that does not match.
    EXPECT_EQ(tileText.status, 0) << tileText.err;
    EXPECT_EQ(tileText.out, joinedLines(SmallMapListing, std::size(SmallMapListing)));
    ProgramRun collisionText = runProgram(maptool("diff --textconv " + scratch + "ColMap.mpc"), scratch);
    EXPECT_EQ(collisionText.status, 0) << collisionText.err;
    EXPECT_EQ(collisionText.out, joinedLines(SmallCollisionListing, std::size(SmallCollisionListing)));
}

} // namespace
