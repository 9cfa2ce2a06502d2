// The four layers of tile codes of one map, on a grid whose rows are addressed by a shift.
#pragma once
#include <cstdint>
#include <string>

#include "tiles/MapConfig.h"

// Layers per map: 0 is drawn first, 3 last.
constexpr int TileLayerCount = 4;

// The layers' names, in layer order, as the editor's buttons, maptool and TMX files give them. The end-to-end
// tests keep their own copy on purpose, to check the editor independently.
inline constexpr const char* TileLayerNames[TileLayerCount] = {"B1", "B2", "F1", "F2"};

// Invariant: width is a power of two >= 1, height >= 1, width * height <= MaxTileMapCells, rowShift =
// floorLog2(width), heightShift = floorLog2(height). Each layer holds width * height cells; cell (x, y),
// 0 <= x < width, 0 <= y < height, is element x + (y << rowShift). A cell is a tile code: 0 is empty, and a
// cell read from a foreign file may name no tile (even be negative); such a cell is kept as it is.
struct TileMap {
    std::string name;
    int width;
    int height;
    int rowShift;
    int heightShift;
    std::int16_t* layers[TileLayerCount];
};

// How many times n can be halved while it is greater than 1: 7 for 128, 6 for 100, 0 for 1, 0 and below.
int floorLog2(int n);

// The element of cell (x, y) in each of map's layers; x and y must lie inside the map.
inline int tileCellIndex(const TileMap& map, int x, int y) { return x + (y << map.rowShift); }

// A new map of config's name and size with four empty layers, owned by the caller; null when config breaks
// MapConfig's invariant or the layers cannot be allocated.
TileMap* createTileMap(const MapConfig& config);

// A new map with map's name, size and cells, owned by the caller; null when its layers cannot be allocated.
TileMap* copyTileMap(const TileMap& map);

// Frees a map made by createTileMap, copyTileMap or loadTileMap. Null is ignored.
void destroyTileMap(TileMap* map);
