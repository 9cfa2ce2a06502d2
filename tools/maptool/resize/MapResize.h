// A map's tiles and collision geometry moved onto a grid of another size, keeping the anchor's place.
#pragma once
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"
#include "tools/maptool/resize/ResizeAnchor.h"

// The non-empty cells of one layer that a resize leaves outside the new map: how many, and the rectangle of old
// cells (x, y inclusive) that holds them; the rectangle means nothing while count is 0.
struct CutCells {
    long long count = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A new map of width x height with map's name, owned by the caller: cell (x, y) of each layer of map lands at
// (x + shift.x, y + shift.y) when that lies inside, every other new cell is empty, and cut[L] tells the non-empty
// cells of layer L that fell outside. Null when width and height break TileMap's invariant or the layers cannot be
// allocated.
TileMap* resizeTileMap(const TileMap& map, int width, int height, CellShift shift, CutCells cut[TileLayerCount]);

// Moves every point of map by (dx, dy) pixels, so that every shape moves with them. False, with nothing moved and
// badPoint its index, when a point would leave the range of a 32-bit coordinate.
bool moveCollisionPoints(CollisionMap& map, int dx, int dy, int& badPoint);

// The usable shapes of map that reach outside a map of width x height cells (a marker whose point, or a segment
// one of whose ends, lies outside its width x 16 by height x 16 pixels), in increasing order: what maptool check
// reports as outside the map.
std::vector<int> shapesOutside(const CollisionMap& map, int width, int height);
