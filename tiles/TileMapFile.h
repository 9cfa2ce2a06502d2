// A map directory's "Map.cfg" (name and size, only read) and "TileMap.mpt" (the four layers).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "io/FileWriter.h"
#include "tiles/TileMap.h"

// The file of a map directory that holds the four layers. The end-to-end tests keep their own copy of the name
// on purpose, to check the editor independently.
constexpr const char* TileMapFileName = "TileMap.mpt";

// The map directory the editor opens, relative to its working directory; the bundled demo is laid out so.
constexpr const char* EditorMapDirectory = "Data/Maps/Map1/";

// Size of the header of "TileMap.mpt": format number 1, width and height, 32-bit little-endian each.
constexpr std::size_t TileMapHeaderSize = 12;

// Makes directory + "Map.cfg" the current configuration (it stays so) and builds the map it describes, with the
// layers of directory + "TileMap.mpt". Null, with *reason set, when Map.cfg is refused or the map cannot be
// allocated. A missing or short TileMap.mpt leaves the cells it does not hold empty; its header is ignored.
TileMap* loadTileMap(const std::string& directory, std::string* reason = nullptr);

// As loadTileMap, but the library's configuration is left as the caller had it, and a refusal is given as a
// problem (mapConfigReason gives loadTileMap's reason): for tools that read several maps in one run.
TileMap* loadTileMapKeepingConfig(const std::string& directory, MapConfigProblem& problem);

// Replaces directory + "TileMap.mpt" with map's layers, durably. False when it could not be written whole: then
// the old file is intact and no temporary file is left (unless *outcome says it was replaced but the folder's
// sync failed). *outcome, when given, gets the errno of the first failure.
bool saveTileMap(const std::string& directory, const TileMap& map, WriteOutcome* outcome = nullptr);

// Fills every cell of map's layers from the bytes of a TileMap.mpt, sized by map and not by the header:
// layer after layer from offset 12. Cells past the end of the bytes become 0; a cell cut after its first byte
// keeps that byte as its low byte.
void readTileLayers(TileMap& map, const unsigned char* bytes, std::size_t size);

// The exact bytes of map's TileMap.mpt: 12 + 8 * width * height of them.
std::vector<unsigned char> tileMapBytes(const TileMap& map);
