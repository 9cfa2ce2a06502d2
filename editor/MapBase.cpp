// Keeping the map as last read or saved.
#include "editor/MapBase.h"

#include "tiles/TileMap.h"

// Swaps in a copy of both maps by freeing the old one first, so neither argument may belong to
// base itself.
bool setMapBase(MapBase& base, const TileMap& tiles, const CollisionMap& collision)
{
    releaseMapBase(base);
    base.tiles = copyTileMap(tiles);
    if (!base.tiles) return false;
    base.collision = collision;
    return true;
}

void releaseMapBase(MapBase& base)
{
    destroyTileMap(base.tiles);
    base.tiles = nullptr;
    base.collision = CollisionMap{};
}
