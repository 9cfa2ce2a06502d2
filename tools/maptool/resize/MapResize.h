// A map's collision geometry moved with its cells onto a grid of another size (the cells themselves are moved
// as their file is written: tiles/TileMapMove.h).
#pragma once
#include <vector>

#include "collision/CollisionMap.h"
#include "tools/maptool/resize/ResizeAnchor.h"

// Moves every point of map by (dx, dy) pixels, so that every shape moves with them. False, with nothing moved and
// badPoint its index, when a point would leave the range of a 32-bit coordinate.
bool moveCollisionPoints(CollisionMap& map, int dx, int dy, int& badPoint);

// The usable shapes of map that reach outside a map of width x height cells (a marker whose point, or a segment
// one of whose ends, lies outside its width x 16 by height x 16 pixels), in increasing order: what maptool check
// reports as outside the map.
std::vector<int> shapesOutside(const CollisionMap& map, int width, int height);
