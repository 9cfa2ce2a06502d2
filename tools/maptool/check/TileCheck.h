// Checking the bytes of a tile file against the size that Map.cfg gives and the tiles of the sheet.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/check/CheckReport.h"

struct TileSet;

// Checks the first bytes of a tile file named file, fileSize bytes long, against map's size (from Map.cfg): a short
// header, a header of another size (which the editor refuses), too few or too many bytes, and cells that name no
// tile. bytes holds the file's first size bytes, at least as many as the map needs when the file has them. sets
// is a table of TileSetTableSize entries; when it is null only codes outside tile set 0 count as naming no tile.
void checkTileBytes(CheckReport& report, const std::string& file, const TileMap& map, const unsigned char* bytes,
                    std::size_t size, std::uint64_t fileSize, TileSet* const* sets);

// Why maptool check would call the tile file at path an error of its layout (a short or cut header, another format
// number, too few or too many bytes), judged by the size its own header gives, as a tool without a Map.cfg (a
// merge) must; or why it is no file to read. Empty when check would find no such error, or the file is missing.
std::string tileFileLayoutError(const std::string& path);

// tileFileLayoutError of the tile file at path, already opened, from its head.
std::string tileFileLayoutError(const std::string& path, const TileFileHead& head);
