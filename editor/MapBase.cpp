// Keeping the map as last read or saved.
#include "editor/MapBase.h"

bool setMapBase(MapBase& base, const TileMap& tiles, const CollisionMap& collision)
{
    base = MapBase{};
    base.tiles.reset(copyTileMap(tiles));
    if (!base.tiles) return false;
    base.collision = collision;
    return true;
}
