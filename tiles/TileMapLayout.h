// Where the fields of "TileMap.mpt" stand, private to tiles/: other folders ask TileMapFile.h, never the bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tiles/TileMapFile.h"

// Size of the header of "TileMap.mpt": format number 1, width and height, 32-bit little-endian each.
constexpr std::size_t TileMapHeaderSize = 12;
// Bytes of one cell: an int16, little-endian.
constexpr std::size_t TileCellBytes = 2;

// The header in the 12 bytes at p.
TileMapHeader decodeTileMapHeader(const unsigned char* p);

// Writes the header of a width x height map into the 12 bytes at p: the format number, then the size.
void storeTileMapHeader(unsigned char* p, int width, int height);
