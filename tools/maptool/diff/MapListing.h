// One map file as plain text, for git's textconv: a line per stretch of painted cells, per point and per shape.
#pragma once
#include <cstdio>

#include "collision/CollisionMap.h"
#include "tools/maptool/files/MapFileReaders.h"

// Cells per listing line: a change shows as one changed line of this many cells.
constexpr int ListingCellsPerLine = 16;

// Writes the size line, then for each layer and row every stretch of ListingCellsPerLine cells that holds a
// non-empty cell, as "B1 y 3 x 16-31: 0101*4 0000 0102*11": each code in hex, a run of equal codes as CODE*COUNT.
// Reads the rows from reader, in file order.
void writeTileListing(std::FILE* out, TileRowReader& reader);

// Writes the counts line, then "point N: (x, y)" for every point and "shape N: ..." for every shape, in order.
void writeCollisionListing(std::FILE* out, const CollisionMap& map);
