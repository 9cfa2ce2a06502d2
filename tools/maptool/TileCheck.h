// Checking the bytes of a tile file against the size that Map.cfg gives and the tiles of the sheet.
#pragma once
#include <cstddef>
#include <string>

#include "tiles/TileMap.h"
#include "tools/maptool/CheckReport.h"

struct TileSet;

// Checks the bytes of a tile file named file against map's size (from Map.cfg): a short header, a header of
// another size, too few or too many bytes, and cells that name no tile. sets is a table of TileSetTableSize
// entries; when it is null only codes outside tile set 0 count as naming no tile.
void checkTileBytes(CheckReport& report, const std::string& file, const TileMap& map, const unsigned char* bytes,
                    std::size_t size, TileSet* const* sets);
