// Writing a map as a Tiled TMX file: four tile layers, one tileset, one object layer per collision kind.
#pragma once
#include <string>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"

struct ToolSheet;

// How the tile layers' cells are written: Tiled's CSV, or base64 of zlib-compressed little-endian gids.
enum class TmxData { Csv, Base64Zlib };

// Writes map and collision to path, with sheet as the tileset (its image referred to relative to path's folder,
// the mask colour as the transparent colour). Cell code c names gid c + 1 when it is a tile of the sheet;
// other nonzero cells are written as 0 and carried in the layer's maptool-cells. The collision map's lists are
// carried whole in maptool-points and maptool-shapes, and every drawable shape is also an object in the layer of
// its kind ("Cl", "LG", ...): a segment as a two-point polyline from A to B, a marker as a point. False, with a
// reason, when the file cannot be written whole; the old file is then untouched.
bool exportTmx(const std::string& path, const TileMap& map, const CollisionMap& collision, const ToolSheet& sheet,
               TmxData data, std::string& reason);
