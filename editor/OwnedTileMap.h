// A tile map held by the one who frees it: destroyTileMap runs when the holder lets go.
#pragma once
#include <memory>

#include "tiles/TileMap.h"

// Frees a map made by createTileMap, copyTileMap or loadTileMap.
struct TileMapRelease {
    void operator()(TileMap* map) const { destroyTileMap(map); }
};

// Null, or a map owned here.
using OwnedTileMap = std::unique_ptr<TileMap, TileMapRelease>;
