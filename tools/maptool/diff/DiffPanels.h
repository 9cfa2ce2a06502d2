// Where a diff picture looks: the changed areas of two maps, one panel per group of changes lying close together.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"
#include "tiles/TileRowReader.h"
#include "tools/maptool/diff/ChangedRegions.h"

// Cells of map around the changes that a panel also shows.
constexpr int DiffPanelMargin = 4;
// Changes less than this many cells apart share a panel; farther apart they may get panels of their own.
constexpr int DiffPanelJoinCells = 32;
// The most panels a picture has: with more groups, one panel covers every change.
constexpr int DiffPanelMaxCount = 16;

// Invariant: boxes holds one box per block of DiffPanelJoinCells x DiffPanelJoinCells cells, columns x rows
// blocks row by row, over the larger map's mapWidth x mapHeight cells; a box with cells 0 holds no change.
struct PanelFinder {
    int columns = 0;
    int rows = 0;
    int mapWidth = 0;
    int mapHeight = 0;
    std::vector<CellRegion> boxes;
};

// Starts finding the panels of two maps whose larger size is width x height cells.
void startPanelFinder(PanelFinder& finder, int width, int height);

// Adds the changes of row y of one layer: oldRow holds oldWidth cells, newRow newWidth (0 where the row lies
// outside that map); a cell past a row's end counts as empty.
void addChangedRow(PanelFinder& finder, int y, const std::int16_t* oldRow, int oldWidth, const std::int16_t* newRow,
                   int newWidth);

// Adds the old and new places of every shape that differs between the two maps.
void addChangedShapes(PanelFinder& finder, const CollisionMap& oldMap, const CollisionMap& newMap);

// The panels, in cells and bounds included, top to bottom then left to right: each the bounding box of a group of
// the changes added with DiffPanelMargin cells around it, kept to the larger map. Empty when nothing changed.
std::vector<CellRegion> finishPanels(PanelFinder& finder);

// The panels of two maps in memory: every changed cell of any layer, compared over the larger map, and every
// changed shape's places (either collision map may be null: no shape compared).
std::vector<CellRegion> diffPanels(const TileMap& oldTiles, const TileMap& newTiles, const CollisionMap* oldCollision,
                                   const CollisionMap* newCollision);

// A new map holding the cells of panel: map cell (panel.left + x, panel.top + y) at (x, y), empty where the panel
// lies outside map; its width is the power of two the panel's width rounds up to. Owned by the caller; null when
// it cannot be allocated.
TileMap* cutPanelWindow(const TileMap& map, const CellRegion& panel);

// The windows of panels (as cutPanelWindow cuts them) read from reader, which must be freshly opened: every row is
// read once, in file order. Null entries where a window cannot be allocated.
std::vector<TileMap*> readPanelWindows(TileRowReader& reader, const std::vector<CellRegion>& panels);
