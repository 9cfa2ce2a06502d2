// Where a diff picture looks: the changed areas of two maps, one panel per group of changes lying close together.
#pragma once
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"
#include "tools/maptool/diff/ChangedRegions.h"

// Cells of map around the changes that a panel also shows.
constexpr int DiffPanelMargin = 4;
// Changes less than this many cells apart share a panel; farther apart they may get panels of their own.
constexpr int DiffPanelJoinCells = 32;
// The most panels a picture has: with more groups, one panel covers every change.
constexpr int DiffPanelMaxCount = 16;

// The panels, in cells and bounds included, top to bottom then left to right: each the bounding box of a group of
// changes (a cell of any layer, compared over the larger map, or a shape's old or new place) with DiffPanelMargin
// cells around it, kept to the larger map. Either collision map may be null (no shape compared). Empty when the
// maps are equal.
std::vector<CellRegion> diffPanels(const TileMap& oldTiles, const TileMap& newTiles, const CollisionMap* oldCollision,
                                   const CollisionMap* newCollision);
