// Cutting sheets into tiles, and finding the tile a code names.
#include <allegro.h>
#include <gtest/gtest.h>

#include "tiles/TileCode.h"
#include "tiles/TileSet.h"

namespace {

struct SheetCase {
    const char* name;
    int width, height;
    // columns and rows count the whole 16-pixel tiles that fit in the sheet, while tileCount stops
    // at 256. For 512 x 512 that is 32 * 32 = 1024 places but only 256 tiles.
    int columns, rows, tileCount;
};

TEST(TileSet, CutsWholeTilesOnlyAndAtMost256)
{
    // Divisions round down: 100 / 16 is 6 and 40 / 16 is 2, giving 12 tiles. A sheet too small for
    // any tile still gives a set, with tileCount 0.
    const SheetCase cases[] = {
        {"256x256 fills the table", 256, 256, 16, 16, 256},
        {"100x40 drops the partial edges", 100, 40, 6, 2, 12},
        {"smaller than a tile", 15, 15, 0, 0, 0},
        {"one tile high, half a tile wide", 8, 16, 0, 1, 0},
        {"512x512 holds 1024, cut to 256", 512, 512, 32, 32, 256},
        {"one long row past 256", 8192, 16, 512, 1, 256},
    };
    for (const SheetCase& c : cases) {
        BITMAP* sheet = create_bitmap(c.width, c.height);
        TileSet* set = createTileSet(sheet);
        ASSERT_NE(set, nullptr) << c.name;
        EXPECT_EQ(set->sheet, sheet) << c.name;
        EXPECT_EQ(set->columns, c.columns) << c.name;
        EXPECT_EQ(set->rows, c.rows) << c.name;
        EXPECT_EQ(set->tileCount, c.tileCount) << c.name;
        for (int i = 0; i < set->tileCount; ++i) {
            ASSERT_NE(set->tiles[i], nullptr) << c.name << " tile " << i;
            EXPECT_EQ(set->tiles[i]->w, 16) << c.name;
            EXPECT_EQ(set->tiles[i]->h, 16) << c.name;
        }
        // In a freshly cut set the unused entries are null, up to the end of the table.
        for (int i = set->tileCount; i < MaxTilesPerSet; ++i) EXPECT_EQ(set->tiles[i], nullptr) << c.name << " " << i;
        // The set goes first, because its tiles are sub-bitmaps of the sheet. The sheet is not the
        // set's to free, so the test destroys it separately.
        destroyTileSet(set);
        destroy_bitmap(sheet);
    }
}

struct PlaceCase {
    const char* name;
    int width, height;
    int tile;
    int x, y;
};

// A tile shares the sheet's pixels: painting the sheet at the tile's corner shows in the tile.
TEST(TileSet, TileIsTheSheetAtItsRowByRowPlace)
{
    // Tile t lies at column t % columns and row t / columns, times 16. On the 512 x 512 sheet 255
    // is 7 * 32 + 31, so x is 31 * 16 = 496 and y is 7 * 16 = 112.
    const PlaceCase cases[] = {
        {"256x256 tile 17", 256, 256, 17, 16, 16},
        {"256x256 last tile", 256, 256, 255, 240, 240},
        {"100x40 tile 6 starts row 2", 100, 40, 6, 0, 16},
        {"100x40 tile 5 ends row 1", 100, 40, 5, 80, 0},
        {"512x512 tile 255 in row 7", 512, 512, 255, 496, 112},
    };
    for (const PlaceCase& c : cases) {
        BITMAP* sheet = create_bitmap(c.width, c.height);
        // A new bitmap's pixels are undefined, and the check at (1, 1) needs a known background.
        clear_to_color(sheet, makecol(0, 0, 0));
        TileSet* set = createTileSet(sheet);
        int marker = makecol(10, 200, 30);
        // Painted after the set is made, so a tile that held a copy of the pixels would not show
        // the marker.
        putpixel(sheet, c.x, c.y, marker);
        // The opposite corner catches a tile that begins at the right place but has the wrong
        // extent.
        putpixel(sheet, c.x + 15, c.y + 15, marker);
        EXPECT_TRUE(is_sub_bitmap(set->tiles[c.tile])) << c.name;
        EXPECT_EQ(getpixel(set->tiles[c.tile], 0, 0), marker) << c.name;
        EXPECT_EQ(getpixel(set->tiles[c.tile], 15, 15), marker) << c.name;
        EXPECT_EQ(getpixel(set->tiles[c.tile], 1, 1), makecol(0, 0, 0)) << c.name;
        destroyTileSet(set);
        destroy_bitmap(sheet);
    }
}

TEST(TileSet, NoSheetGivesNoSet)
{
    EXPECT_EQ(createTileSet(nullptr), nullptr);
}

// Set 0 is a 256x256 sheet, set 1 a 100x40 sheet of 12 tiles, set 2 is not loaded.
class TileCodeTable : public testing::Test {
protected:
    void SetUp() override
    {
        bigSheet = create_bitmap(256, 256);
        smallSheet = create_bitmap(100, 40);
        table[0] = createTileSet(bigSheet);
        table[1] = createTileSet(smallSheet);
    }
    void TearDown() override
    {
        // Sets before sheets, since the tiles point into the sheets' pixels.
        destroyTileSet(table[0]);
        destroyTileSet(table[1]);
        destroy_bitmap(bigSheet);
        destroy_bitmap(smallSheet);
    }
    BITMAP* bigSheet = nullptr;
    BITMAP* smallSheet = nullptr;
    // Starts out all null, so set 2 and those after it count as not loaded.
    TileSet* table[TileSetTableSize] = {};
};

TEST_F(TileCodeTable, NamesATileOnlyWhenItIsCut)
{
    struct CodeCase {
        const char* name;
        int code;
        int set;  // -1: no tile
        int tile;
    };
    // The code's high byte is the set and its low byte the tile: 0x0105 is set 1, tile 5. Code 0
    // is reserved for an empty cell, so tile 0 of set 0 can't be named.
    const CodeCase cases[] = {
        {"0 is an empty cell", 0x0000, -1, 0},
        {"tile 17 of set 0", 0x0011, 0, 17},
        {"tile 1 of set 0", 0x0001, 0, 1},
        {"last tile of set 0", 0x00FF, 0, 255},
        {"tile 0 of set 1 is not empty", 0x0100, 1, 0},
        {"tile 5 of set 1", 0x0105, 1, 5},
        {"last tile of set 1", 0x010B, 1, 11},
        {"index at tileCount of set 1", 0x010C, -1, 0},
        {"index past tileCount of set 1", 0x01FF, -1, 0},
        {"set 2 not loaded", 0x0203, -1, 0},
        {"set 63, last of the table, not loaded", 0x3F01, -1, 0},
        {"set 64 is past the table", 0x4001, -1, 0},
        {"largest 16-bit cell", 0x7FFF, -1, 0},
        {"negative foreign cell", -1, -1, 0},
        {"most negative 16-bit cell", -32768, -1, 0},
    };
    for (const CodeCase& c : cases) {
        BITMAP* expected = c.set < 0 ? nullptr : table[c.set]->tiles[c.tile];
        EXPECT_EQ(tileBitmap(table, c.code), expected) << c.name;
    }
}

// The invariant leaves entries from tileCount on meaningless, so a lookup must not trust them even when set.
TEST_F(TileCodeTable, NeverUsesAnEntryPastTileCount)
{
    // A shallow copy sharing its tile bitmaps with table[1], so it must not be destroyed itself.
    // It goes into slot 0, hence codes without a set number.
    TileSet stale = *table[1];
    // 12 is this set's tileCount, the first index that must be refused even with a bitmap in
    // place.
    stale.tiles[12] = stale.tiles[0];
    stale.tiles[255] = stale.tiles[0];
    TileSet* staleTable[TileSetTableSize] = {&stale};
    EXPECT_EQ(tileBitmap(staleTable, 0x000C), nullptr);
    EXPECT_EQ(tileBitmap(staleTable, 0x00FF), nullptr);
    // The last cut tile is still found, so the nulls above come from the count and not from a
    // table that finds nothing.
    EXPECT_EQ(tileBitmap(staleTable, 0x000B), stale.tiles[11]);
}

} // namespace
