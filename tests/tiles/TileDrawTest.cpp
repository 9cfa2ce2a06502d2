// Drawing tiles and windows of the layers into memory bitmaps, compared pixel by pixel.
#include <allegro.h>
#include <gtest/gtest.h>
#include <vector>

#include "tiles/TileCode.h"
#include "tiles/TileDraw.h"
#include "tiles/TileSet.h"

namespace {

// The solid colour of tile i of the test sheet.
int tileColour(int i) { return makecol(20 * i + 10, 100, 200 - 10 * i); }

// The code painted at cell (x, y) of the scrolling map: neighbours differ, every code names a tile.
int paintedCode(int x, int y) { return 1 + (x + 2 * y) % 6; }

// A 64x32 sheet of 8 solid tiles in set 0 (tile 7's left half is the mask colour), an 8x4 map, and a
// 160x96 destination cleared to a background no tile has.
class DrawFixture : public testing::Test {
protected:
    // Tile i lies in column i % 4 and row i / 4 of the sheet, so tile 7 covers x 48 to 63 and y 16
    // to 31. rectfill includes both corners, hence the + 15. The mask colour has to go on after
    // the loop, or tile 7's own fill would cover it again.
    void SetUp() override
    {
        sheet = create_bitmap(64, 32);
        for (int i = 0; i < 8; ++i) rectfill(sheet, (i % 4) * 16, (i / 4) * 16, (i % 4) * 16 + 15, (i / 4) * 16 + 15, tileColour(i));
        rectfill(sheet, 48, 16, 55, 31, bitmap_mask_color(sheet));
        table[0] = createTileSet(sheet);
        // The map is 128 x 64 pixels on a destination of 160 x 96, so strips 32 pixels wide on the
        // right and at the bottom show whether drawing stops at the map's edge.
        map = createTileMap({"Map", 8, 4});
        destination = create_bitmap(160, 96);
        background = makecol(1, 2, 3);
        clear_to_color(destination, background);
    }
    // The tile set is destroyed before the sheet it was made from, an order that holds even if the
    // set still refers to the sheet.
    void TearDown() override
    {
        destroy_bitmap(destination);
        destroyTileMap(map);
        destroyTileSet(table[0]);
        destroy_bitmap(sheet);
    }
    void paintLayer0()
    {
        for (int y = 0; y < map->height; ++y) {
            // The painted codes run from 1 to 6, so layer 0 has neither empty cells nor the
            // half-masked tile 7, and every pixel of a drawn cell has its tile's colour.
            for (int x = 0; x < map->width; ++x) map->layers[0][tileCellIndex(*map, x, y)] = static_cast<std::int16_t>(paintedCode(x, y));
        }
    }
    // Whether every pixel of the destination is still the background.
    bool untouched()
    {
        for (int y = 0; y < destination->h; ++y) {
            for (int x = 0; x < destination->w; ++x) {
                if (getpixel(destination, x, y) != background) return false;
            }
        }
        return true;
    }

    BITMAP* sheet = nullptr;
    // Only entry 0 is filled in by SetUp; the others stay null and stand for sets that are not
    // loaded.
    TileSet* table[TileSetTableSize] = {};
    TileMap* map = nullptr;
    BITMAP* destination = nullptr;
    int background = 0;
    const bool allLayers[4] = {true, true, true, true};
};

// A destination pixel and the map cell expected there (cellX -1: the background).
struct Probe {
    int x, y;
    // cellY is not looked at when cellX is -1.
    int cellX, cellY;
};

// The scroll is the map pixel shown at the destination's corner and may be negative. columns and
// rows count cells from the one that holds that pixel, so a cell cut off at the left still uses up
// one column.
struct WindowCase {
    const char* name;
    int scrollX, scrollY;
    int columns, rows;
    std::vector<Probe> probes;
};

TEST_F(DrawFixture, WindowDrawsTheMapCellsInsideItAtTheirScrolledPlace)
{
    // At scroll (20, 5) the first cell is 20 / 16 = 1 with 4 pixels hidden, so it ends at pixel 11
    // and cell 2 starts at 12. The map's 128 x 64 pixels then end at 107 and 58. With three
    // columns, cells 1 to 3 are drawn and the last ends at 43, so 44 must be background. The 52 x
    // 39 window is larger than the map and must be cut to it.
    const WindowCase cases[] = {
        {"map smaller than the view: last row and column drawn", 0, 0, 52, 39,
         {{8, 8, 0, 0}, {7 * 16 + 8, 8, 7, 0}, {8, 3 * 16 + 8, 0, 3}, {7 * 16 + 15, 3 * 16 + 15, 7, 3},
          {8 * 16, 8, -1, 0}, {8, 4 * 16, -1, 0}, {159, 95, -1, 0}}},
        {"scroll (20, 5): cell (1, 0) at (-4, -5)", 20, 5, 52, 39,
         {{0, 0, 1, 0}, {11, 10, 1, 0}, {12, 0, 2, 0}, {0, 11, 1, 1}, {107, 58, 7, 3}, {108, 0, -1, 0}, {0, 59, -1, 0}}},
        {"window of 3x1 cells from cell (1, 0)", 20, 5, 3, 1,
         {{0, 0, 1, 0}, {2 * 16 + 11, 10, 3, 0}, {44, 0, -1, 0}, {0, 11, -1, 0}}},
        {"window of 2x2 cells", 0, 0, 2, 2, {{8, 8, 0, 0}, {24, 24, 1, 1}, {40, 8, -1, 0}, {8, 40, -1, 0}}},
        {"scroll one tile before the map", -16, 0, 52, 39, {{0, 0, -1, 0}, {16, 0, 0, 0}, {127, 0, 6, 0}, {143, 0, 7, 0}, {144, 0, -1, 0}}},
        {"scroll to the map's last cell", 7 * 16, 3 * 16, 52, 39, {{0, 0, 7, 3}, {15, 15, 7, 3}, {16, 0, -1, 0}, {0, 16, -1, 0}}},
        {"scroll past the map's right edge", 8 * 16, 0, 52, 39, {{0, 0, -1, 0}, {8, 8, -1, 0}}},
        {"scroll past the map's bottom edge", 0, 4 * 16 + 3, 52, 39, {{0, 0, -1, 0}}},
        {"empty window", 0, 0, 0, 0, {{8, 8, -1, 0}}},
    };
    paintLayer0();
    for (const WindowCase& c : cases) {
        // Each case starts from a clean background, otherwise cells left by the case before could
        // satisfy a probe.
        clear_to_color(destination, background);
        drawTileLayerWindow(destination, *map, table, c.scrollX, c.scrollY, allLayers, c.columns, c.rows);
        for (const Probe& p : c.probes) {
            int expected = p.cellX < 0 ? background : tileColour(paintedCode(p.cellX, p.cellY));
            EXPECT_EQ(getpixel(destination, p.x, p.y), expected) << c.name << ", pixel (" << p.x << ", " << p.y << ")";
        }
    }
}

TEST_F(DrawFixture, NoFlagSetLeavesTheDestinationUnchanged)
{
    paintLayer0();
    // Every cell of all four layers gets a code that can be drawn, so an unchanged destination can
    // only come from the flags.
    for (std::int16_t* cells : map->layers) std::fill(cells, cells + 32, std::int16_t(3));
    const bool none[4] = {false, false, false, false};
    drawTileLayerWindow(destination, *map, table, 0, 0, none, 52, 39);
    EXPECT_TRUE(untouched());
}

TEST_F(DrawFixture, LaterLayersCoverEarlierOnesExceptWhereMasked)
{
    // The first cell stacks the half-masked tile 7 on a solid one, and the second stacks two solid
    // tiles. Together they show that a later layer wins where it has pixels and lets the earlier
    // one through where it is masked.
    map->layers[0][tileCellIndex(*map, 0, 0)] = 1;
    map->layers[1][tileCellIndex(*map, 0, 0)] = 7; // left half transparent
    map->layers[2][tileCellIndex(*map, 1, 0)] = 2;
    map->layers[3][tileCellIndex(*map, 1, 0)] = 3;
    const struct {
        const char* name;
        bool visible[4];
        int leftHalf, rightHalf, secondCell;
    } cases[] = {
        {"all layers", {true, true, true, true}, tileColour(1), tileColour(7), tileColour(3)},
        {"layer 1 alone", {false, true, false, false}, background, tileColour(7), background},
        {"layer 0 alone", {true, false, false, false}, tileColour(1), tileColour(1), background},
        {"layer 2 without 3", {false, false, true, false}, background, background, tileColour(2)},
    };
    for (const auto& c : cases) {
        clear_to_color(destination, background);
        drawTileLayerWindow(destination, *map, table, 0, 0, c.visible, 52, 39);
        // Tile 7 is masked in columns 0 to 7, so x = 2 tests the masked half and x = 12 the solid
        // one. x = 20 lies in the second cell.
        EXPECT_EQ(getpixel(destination, 2, 2), c.leftHalf) << c.name;
        EXPECT_EQ(getpixel(destination, 12, 2), c.rightHalf) << c.name;
        EXPECT_EQ(getpixel(destination, 20, 2), c.secondCell) << c.name;
    }
}

TEST_F(DrawFixture, CodesNamingNoTileAreSkippedAndKept)
{
    // 0x0008 is the first code past the eight tiles of set 0, and the last two are negative values
    // that a 16-bit cell can hold.
    const std::int16_t foreign[] = {0x0008, 0x00FF, 0x0101, 0x3F01, 0x4001, -1, -32768};
    int cell = 0;
    // The seven codes fill cells 0 to 6 of the first row, and the drawable tile takes cell 7, the
    // row's last. One more code would push that tile into the second row, away from the pixel
    // probed below.
    for (std::int16_t code : foreign) map->layers[2][cell++] = code;
    map->layers[2][cell] = 5; // a drawable neighbour after them
    drawTileLayerWindow(destination, *map, table, 0, 0, allLayers, 52, 39);
    for (int i = 0; i < cell; ++i) EXPECT_EQ(getpixel(destination, i * 16 + 8, 8), background) << "code " << foreign[i];
    EXPECT_EQ(getpixel(destination, cell * 16 + 8, 8), tileColour(5));
    // Drawing must not tidy up the map: a code that cannot be shown is still data and has to be
    // there unchanged afterwards.
    for (int i = 0; i < cell; ++i) EXPECT_EQ(map->layers[2][i], foreign[i]);
}

// Without a graphics driver the screen is 0x0, so the window is the 2x2 cells of the margin.
TEST_F(DrawFixture, DrawTileLayersWindowFollowsTheScreenSize)
{
    // The expected window depends on a screen of size zero, so the test stops here if a graphics
    // mode has been set.
    ASSERT_EQ(SCREEN_W, 0);
    paintLayer0();
    drawTileLayers(destination, *map, table, 0, 0, allLayers);
    EXPECT_EQ(getpixel(destination, 8, 8), tileColour(paintedCode(0, 0)));
    EXPECT_EQ(getpixel(destination, 24, 24), tileColour(paintedCode(1, 1)));
    // Cell (2, 0) exists and the destination has room for it, so background here shows that the
    // window follows the screen and not the bitmap drawn into.
    EXPECT_EQ(getpixel(destination, 40, 8), background);
    EXPECT_EQ(getpixel(destination, 8, 40), background);
}

TEST_F(DrawFixture, DrawTileDrawsMaskedAtItsCornerOrNothing)
{
    // At x = 5 the masked half covers pixels 5 to 12 and the solid half 13 to 20, so 13 and 20
    // must show the tile while 5 and 21 keep the background.
    drawTile(destination, table, 7, 5, 7);
    EXPECT_EQ(getpixel(destination, 5 + 8, 7), tileColour(7));
    EXPECT_EQ(getpixel(destination, 5 + 15, 7 + 15), tileColour(7));
    EXPECT_EQ(getpixel(destination, 5, 7), background); // masked half
    EXPECT_EQ(getpixel(destination, 5 + 16, 7), background);
    clear_to_color(destination, background);
    const int nothing[] = {0, 0x0008, 0x0105, -1};
    // All four codes go to the same place, since one look at the whole destination afterwards is
    // enough when none of them may leave a pixel.
    for (int code : nothing) drawTile(destination, table, code, 0, 0);
    EXPECT_TRUE(untouched());
}

// A bitmap covered from an origin shows exactly its window of the whole map drawn from origin 0, whatever the
// screen's size (0x0 here), masked tiles and empty cells included.
TEST_F(DrawFixture, CoveringFromAnOriginEqualsTheWindowOfTheWholeMap)
{
    paintLayer0();
    for (int cell = 0; cell < 32; cell += 3) map->layers[2][cell] = 7; // left half masked: layer 0 shows through
    // This drawing from scroll 0 is the reference for all cases below, so destination must not be
    // drawn into again during the loop.
    drawTileLayerWindow(destination, *map, table, 0, 0, allLayers, map->width, map->height);
    const struct {
        const char* name;
        // The origin is the map pixel expected at the part's corner, and w and h are the size of
        // the part. From (100, 40) only 28 x 24 pixels of the map remain, and the rest of that
        // part must stay background.
        int originX, originY, w, h;
    } cases[] = {
        {"origin 0, the whole destination", 0, 0, 160, 96},
        {"a band of one tile row", 0, 16, 160, 16},
        {"a band shorter than its last tile row", 0, 48, 160, 9},
        {"origin inside a cell, odd size", 20, 5, 37, 23},
        {"one pixel", 53, 29, 1, 1},
        {"origin before the map", -16, -5, 60, 40},
        {"the map's bottom-right corner and beyond", 100, 40, 60, 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BITMAP* part = create_bitmap(c.w, c.h);
        // A new bitmap's pixels are undefined, and the places the map does not reach are compared
        // too.
        clear_to_color(part, background);
        drawTileLayersCovering(part, *map, table, c.originX, c.originY, allLayers);
        int differing = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                int mx = x + c.originX, my = y + c.originY;
                // Outside the destination getpixel would return -1 and not the background, so such
                // pixels get their expected colour directly. Nothing of the map is lost by this,
                // because the destination is larger than the map.
                bool inDestination = mx >= 0 && my >= 0 && mx < destination->w && my < destination->h;
                int expected = inDestination ? getpixel(destination, mx, my) : background;
                // Differences are counted and not reported one by one, since the largest part has
                // 15360 pixels and a single fault could fill the log.
                if (getpixel(part, x, y) != expected) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
        destroy_bitmap(part);
    }
}

} // namespace
