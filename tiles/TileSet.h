// A tile sheet cut into 16x16 tiles that are numbered row by row.
#pragma once

struct BITMAP;

// Side of one square tile, in pixels.
constexpr int TileSize = 16;
// Pixel to cell is an arithmetic shift right by TileShift, cell to pixel a shift left.
constexpr int TileShift = 4;
static_assert(TileSize == 1 << TileShift, "a tile is 2^TileShift pixels on a side");
// The most tiles one set holds: the low byte of a tile code names at most 256.
constexpr int MaxTilesPerSet = 256;

// Invariant: columns = sheet width / 16 and rows = sheet height / 16, rounded down; tileCount =
// min(columns * rows, 256). Tile i (0 <= i < tileCount) is the 16x16 sub-bitmap of the sheet at pixel
// ((i mod columns) * 16, (i div columns) * 16); entries from tileCount on are null. Tiles share the
// sheet's pixels, so the sheet must outlive the set. Partial tiles at the right and bottom edge belong to no tile.
struct TileSet {
    BITMAP* sheet;
    int tileCount;
    int columns;
    int rows;
    BITMAP* tiles[256];
};

// Cuts sheet into a new set that the caller owns; null when sheet is null. Tiles past the 256th are not cut.
TileSet* createTileSet(BITMAP* sheet);

// Frees the set and its tiles, but not the sheet, which the caller keeps owning. Null is ignored.
void destroyTileSet(TileSet* set);
