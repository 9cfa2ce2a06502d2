// A map's "TileMap.mpt" written again at another size with its cells moved, row by row from the old file, so
// that a resize of the largest map never holds its layers in memory.
#pragma once
#include <cstdint>
#include <cstdio>

#include "io/FileWriter.h"
#include "tiles/TileMap.h"

// Where the cells of an old map land in a new one: both sizes, in cells, obey TileMap's invariant, and old cell
// (x, y) of each layer lands at (x + shiftX, y + shiftY).
struct TileMove {
    int oldWidth;
    int oldHeight;
    int newWidth;
    int newHeight;
    int shiftX;
    int shiftY;
};

// The non-empty cells of one layer that a move leaves outside the new map: how many, and the rectangle of old
// cells (x, y inclusive) that holds them; the rectangle means nothing while count is 0.
struct CutCells {
    long long count = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Writes into an open writer the TileMap.mpt of move's new size whose every cell is the old cell that lands on it,
// or empty where none does, reading the old file row by row. old is the open old file, of size bytes when it was
// opened (never read past), whose header the caller has checked to give move's old size; cells past its end are
// read as the loader reads them (empty, or a cut cell's one byte as its low byte). cut[L] gets layer L's non-empty
// old cells that land outside the new map. A read that fails fails the writer (EIO), which then replaces nothing.
void writeMovedTileMapFile(FileWriter& writer, std::FILE* old, std::uint64_t size, const TileMove& move,
                           CutCells cut[TileLayerCount]);
