// Reading a Tiled TMX file back into the editor's tile map and collision map.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"

// The largest TMX file read: 1 GiB, more than the largest map (4096 x 4096, four layers of CSV) can take.
constexpr std::uint64_t MaxTmxFileBytes = 1ull << 30;

// Invariant after a successful importTmx: map is a new map the record owns (free it with releaseTmxImport),
// sized by the TMX file under Map.cfg's rules; collision holds the merged geometry; warnings lists, one line
// each, what was read differently from how Tiled shows it (flipped tiles, objects the editor cannot hold,
// shapes refused as the editor refuses them).
struct TmxImport {
    TileMap* map = nullptr;
    CollisionMap collision;
    std::vector<std::string> warnings;
};

// Reads the TMX document text of size bytes: an orthogonal, finite map of 16x16 tiles whose tile layers are named
// B1, B2, F1, F2 (a missing one is empty) and whose collision object layers are named after the kinds. Tileset k
// (in file order) is tile set k, so gid g of a tileset with first gid f becomes code k * 256 + (g - f). Cells
// carried in maptool-cells are put back where the layer still has no tile; the collision map is merged by
// mergeCollisionObjects. The name is the exact one of maptool-name-bytes while maptool-name still shows it, else
// maptool-name, else source's stem; a warning says when Map.cfg cannot hold it as it is (mapConfigName).
// Everything of the document that the editor's files cannot keep is a warning, one line for each kind of thing
// with its count. False, with a one-line reason that starts with source, when the text cannot be used; result
// then holds no map and no warnings.
bool importTmxText(const char* text, std::size_t size, const std::string& source, TmxImport& result,
                   std::string& reason);

// importTmxText of the file at path, path being the source.
bool importTmx(const std::string& path, TmxImport& result, std::string& reason);

// Frees the map of result.
void releaseTmxImport(TmxImport& result);
