// The map as the editor last read or saved it: the base against which a save merges files changed on disk.
#pragma once
#include "collision/CollisionMap.h"
#include "editor/OwnedTileMap.h"

// Invariant: tiles is null, or a map owned here; collision goes with it. Both are what the map's files held when
// the editor last read or wrote them.
struct MapBase {
    OwnedTileMap tiles;
    CollisionMap collision;
};

// Makes base a copy of the two maps. False when the copy of the tiles cannot be allocated: base is then empty,
// and a save can only refuse files changed on disk, as without a base.
bool setMapBase(MapBase& base, const TileMap& tiles, const CollisionMap& collision);
