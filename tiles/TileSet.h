// A tile sheet cut into 16x16 tiles that are numbered row by row.
#pragma once
#include "tiles/TileCode.h"

struct BITMAP;

// Side of one square tile, in pixels. The end-to-end tests keep their own copy on purpose, to check the editor
// independently.
constexpr int TileSize = 16;
// Pixels to cells and back: pixel p lies in cell p >> TileShift, whose first pixel is cell << TileShift.
constexpr int TileShift = 4;
static_assert(1 << TileShift == TileSize, "cells are addressed by a shift");
// From a tile's corner to its centre, in pixels.
constexpr int HalfTileSize = TileSize / 2;

// The editor's tile sheet is TileSheetFileName in TileSheetDirectory, relative to its working directory. That
// folder lies beside the folder of the map directories ("Data/Maps/NAME/"), so from a map directory the
// sheet's folder is TileSheetDirectoryFromMap. The end-to-end tests keep their own copy of the layout on purpose.
constexpr const char* TileSheetDirectory = "Data/Tiles/";
constexpr const char* TileSheetDirectoryFromMap = "../../Tiles/";
constexpr const char* TileSheetFileName = "Tile1.bmp";

// Invariant: columns = sheet width / 16 and rows = sheet height / 16, rounded down; tileCount =
// min(columns * rows, 256). Tile i (0 <= i < tileCount) is the 16x16 sub-bitmap of the sheet at pixel
// ((i mod columns) * 16, (i div columns) * 16); entries from tileCount on are null. Tiles share the
// sheet's pixels, so the sheet must outlive the set. Partial tiles at the right and bottom edge belong to no tile.
struct TileSet {
    BITMAP* sheet;
    int tileCount;
    int columns;
    int rows;
    BITMAP* tiles[MaxTilesPerSet];
};

// Cuts sheet into a new set that the caller owns; null when sheet is null. Tiles past the 256th are not cut.
TileSet* createTileSet(BITMAP* sheet);

// Frees the set and its tiles, but not the sheet, which the caller keeps owning. Null is ignored.
void destroyTileSet(TileSet* set);
