// Reading a Tiled TMX file back into the editor's tile map and collision map.
#pragma once
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"

// Invariant after a successful importTmx: map is a new map the record owns (free it with releaseTmxImport),
// sized by the TMX file under Map.cfg's rules; collision holds the merged geometry; warnings lists, one line
// each, what was read differently from how Tiled shows it (flipped tiles, objects the editor cannot hold,
// shapes refused as the editor refuses them).
struct TmxImport {
    TileMap* map = nullptr;
    CollisionMap collision;
    std::vector<std::string> warnings;
};

// Reads path: an orthogonal, finite map of 16x16 tiles whose tile layers are named B1, B2, F1, F2 (a missing one
// is empty) and whose collision object layers are named after the kinds. Tileset k (in file order) is tile set k,
// so gid g of a tileset with first gid f becomes code k * 256 + (g - f). Cells carried in maptool-cells are put
// back where the layer still has no tile; the collision map is merged by mergeCollisionObjects. False, with a
// one-line reason that starts with path, when the file cannot be used.
bool importTmx(const std::string& path, TmxImport& result, std::string& reason);

// Frees the map of result.
void releaseTmxImport(TmxImport& result);
