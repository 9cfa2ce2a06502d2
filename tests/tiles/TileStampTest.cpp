// Stamping blocks of the sheet into a layer: the values written and the cut at every edge of the map.
#include <allegro.h>
#include <gtest/gtest.h>
#include <climits>
#include <vector>

#include "tiles/TileCode.h"
#include "tiles/TileDraw.h"
#include "tiles/TileSet.h"

namespace {

// A cell the case expects to be written.
struct Written {
    int x, y;
    int value;
};

// One call of stampTileBlock with the cells it should write. The code holds the set number above
// the low byte and the tile number in it, so 0x0104 is tile 4 of set 1 and 0x4000 names set 64.
struct StampCase {
    const char* name;
    int mapWidth, mapHeight;
    int code, w, h, dstX, dstY, layer;
    std::vector<Written> written; // every other cell of every layer keeps its stale value
};

// Any cell the stamp did not write keeps this.
constexpr std::int16_t Stale = -5;

// Set 0 is a 256x256 sheet (16 columns), set 1 a 100x40 sheet (6 columns), set 3 an 8x32 sheet without
// columns; set 2 is not loaded.
class StampFixture : public testing::Test {
protected:
    void SetUp() override
    {
        sheets[0] = create_bitmap(256, 256);
        sheets[1] = create_bitmap(100, 40);
        sheets[3] = create_bitmap(8, 32);
        // Entry 2 and the entries from 4 up keep the null they were initialised with, which is how
        // a set counts as not loaded here.
        for (int s : {0, 1, 3}) table[s] = createTileSet(sheets[s]);
    }
    void TearDown() override
    {
        // Each tile set goes before the bitmap it was created from, the reverse of SetUp's order.
        for (int s : {0, 1, 3}) {
            destroyTileSet(table[s]);
            destroy_bitmap(sheets[s]);
        }
    }
    // Stamps c into a map of stale cells and checks every cell of every layer.
    void check(const StampCase& c)
    {
        TileMap* map = createTileMap({"Map", c.mapWidth, c.mapHeight});
        // A failed ASSERT leaves only this helper, so the calling test still goes on to its next
        // case.
        ASSERT_NE(map, nullptr) << c.name;
        int cells = c.mapWidth * c.mapHeight;
        for (std::int16_t* layer : map->layers) std::fill(layer, layer + cells, Stale);
        std::vector<std::vector<std::int16_t>> expected(TileLayerCount, std::vector<std::int16_t>(cells, Stale));
        // Rows lie one after another: on a map 8 wide, (0, 3) is cell 24. A case whose layer is
        // out of range must list no written cells, because expected[c.layer] would then index
        // outside the vector.
        for (const Written& w : c.written) expected[c.layer][w.x + w.y * c.mapWidth] = static_cast<std::int16_t>(w.value);
        stampTileBlock(*map, table, c.code, c.w, c.h, c.dstX, c.dstY, c.layer);
        for (int layer = 0; layer < TileLayerCount; ++layer) {
            std::vector<std::int16_t> actual(map->layers[layer], map->layers[layer] + cells);
            // Comparing whole layers catches a write to a wrong cell or layer as well as a missing
            // one, since no case expects Stale as a written value.
            EXPECT_EQ(actual, expected[layer]) << c.name << ", layer " << layer;
        }
        destroyTileMap(map);
    }

    BITMAP* sheets[4] = {};
    TileSet* table[TileSetTableSize] = {};
};

// The cell at block column i and row j gets code + i + j * columns. From tile 17 on 16 columns,
// the last cell of the 3x2 block is 17 + 2 + 16 = 35; on the 6-column sheet the second row starts
// at 0x104 + 6 = 0x10A.
TEST_F(StampFixture, WritesTheSheetBlockAsItLies)
{
    const StampCase cases[] = {
        {"3x2 from tile 17", 16, 16, 17, 3, 2, 5, 7, 0,
         {{5, 7, 17}, {6, 7, 18}, {7, 7, 19}, {5, 8, 33}, {6, 8, 34}, {7, 8, 35}}},
        {"3x2 from code 0 empties its top-left cell", 16, 16, 0, 3, 2, 5, 7, 1,
         {{5, 7, 0}, {6, 7, 1}, {7, 7, 2}, {5, 8, 16}, {6, 8, 17}, {7, 8, 18}}},
        {"1x1 writes the start code", 16, 16, 0x23, 1, 1, 0, 0, 3, {{0, 0, 0x23}}},
        {"past the sheet's right edge into its next row", 16, 16, 14, 4, 1, 0, 0, 2,
         {{0, 0, 14}, {1, 0, 15}, {2, 0, 16}, {3, 0, 17}}},
        {"a 6-column sheet in set 1", 16, 16, 0x0104, 3, 2, 2, 3, 0,
         {{2, 3, 0x104}, {3, 3, 0x105}, {4, 3, 0x106}, {2, 4, 0x10A}, {3, 4, 0x10B}, {4, 4, 0x10C}}},
        {"start tile far down the sheet on a small map", 8, 4, 0xFF, 2, 2, 0, 0, 0,
         {{0, 0, 255}, {1, 0, 256}, {0, 1, 271}, {1, 1, 272}}},
    };
    for (const StampCase& c : cases) check(c);
}

TEST_F(StampFixture, WritesOnlyTheCellsInsideTheMap)
{
    // The result of the 10x6 block stamped at (-1, -1): map cell (x, y) shows block cell (x + 1, y
    // + 1), so (0, 0) gets 17 and (7, 3) gets 8 + 4 * 16 = 72.
    std::vector<Written> whole;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) whole.push_back({x, y, (x + 1) + (y + 1) * 16});
    }
    // Cutting must not shift the tiles: the 3x3 block from tile 1 at (-1, -2) starts at its column
    // 1 and row 2, so cell (0, 0) gets 1 + 1 + 32 = 34. At INT_MAX, adding the block's size to its
    // position would overflow an int.
    const StampCase cases[] = {
        {"past the right edge", 8, 4, 1, 4, 1, 6, 0, 0, {{6, 0, 1}, {7, 0, 2}}},
        {"past the bottom edge", 8, 4, 1, 1, 3, 0, 2, 0, {{0, 2, 1}, {0, 3, 17}}},
        {"past the left and top edges", 8, 4, 1, 3, 3, -1, -2, 0, {{0, 0, 34}, {1, 0, 35}}},
        {"past all four edges", 8, 4, 0, 10, 6, -1, -1, 0, whole},
        {"bottom-right corner", 8, 4, 0, 16, 16, 7, 3, 1, {{7, 3, 0}}},
        {"wholly right of the map", 8, 4, 1, 3, 3, 8, 0, 0, {}},
        {"wholly left of the map", 8, 4, 1, 3, 3, -3, 0, 0, {}},
        {"wholly above the map", 8, 4, 1, 3, 3, 0, -3, 0, {}},
        {"wholly below the map", 8, 4, 1, 3, 3, 0, 4, 0, {}},
        {"at the far end of int", 8, 4, 1, 3, 3, INT_MAX, INT_MAX, 0, {}},
        {"at the near end of int", 8, 4, 1, INT_MAX, INT_MAX, INT_MIN, INT_MIN, 0, {}},
        {"one column map", 1, 4, 1, 3, 3, 0, 1, 0, {{0, 1, 1}, {0, 2, 17}, {0, 3, 33}}},
    };
    for (const StampCase& c : cases) check(c);
}

TEST_F(StampFixture, WritesNothingWithoutASetSizeOrLayer)
{
    // Each case has one reason to write nothing and is otherwise a stamp that would land on the
    // map. Set 3 gives no columns because its sheet is 8 pixels wide, less than one tile of 16.
    const StampCase cases[] = {
        {"set 2 not loaded", 8, 4, 0x0205, 2, 2, 0, 0, 0, {}},
        {"negative code", 8, 4, -1, 2, 2, 0, 0, 0, {}},
        {"set 64 past the table", 8, 4, 0x4000, 2, 2, 0, 0, 0, {}},
        {"sheet without columns", 8, 4, 0x0300, 2, 2, 0, 0, 0, {}},
        {"zero width", 8, 4, 1, 0, 2, 0, 0, 0, {}},
        {"negative height", 8, 4, 1, 2, -1, 0, 0, 0, {}},
        {"layer 4", 8, 4, 1, 2, 2, 0, 0, 4, {}},
        {"layer -1", 8, 4, 1, 2, 2, 0, 0, -1, {}},
    };
    for (const StampCase& c : cases) check(c);
}

} // namespace
