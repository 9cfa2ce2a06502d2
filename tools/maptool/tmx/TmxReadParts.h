// The two halves of the TMX reader: the cells of one tile layer, and the collision object layers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"

namespace tinyxml2 {
class XMLElement;
}

// Fills layer index of map from the <layer> element: CSV, base64 (uncompressed, zlib or gzip) or <tile> elements.
// gid flip bits are dropped with a warning; tile 0 of tile set 0 (which the editor cannot hold) is read as empty
// with a warning. False, with a reason, for data of another size, another encoding, or a gid in no tileset.
bool readLayerCells(const tinyxml2::XMLElement* layer, TileMap& map, int index,
                    const std::vector<std::int64_t>& firstGids, std::vector<std::string>& warnings,
                    std::string& reason);

// Reads the object layers named after the collision kinds and merges their objects into collision, which starts
// from the map's carried maptool-points and maptool-shapes. Objects the editor cannot hold (rectangles in a
// segment layer, tile objects, polylines in a marker layer, places outside the int32 range) are left out with a
// warning. False, with a reason, when a carried list cannot be read.
bool readCollisionLayers(const tinyxml2::XMLElement* map, CollisionMap& collision, std::vector<std::string>& warnings,
                         std::string& reason);

// Adds one warning for each kind of thing in map that the import drops without a word elsewhere, with its count:
// custom properties that are not maptool's, object names, types and hidden objects, layers' opacity, visibility,
// offsets, tint, parallax and class, image layers, the background colour.
void noteDroppedParts(const tinyxml2::XMLElement* map, std::vector<std::string>& warnings);
