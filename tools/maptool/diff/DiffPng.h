// The picture of a diff: the new map drawn as render draws it, with what changed since the old one marked over it.
#pragma once
#include <string>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"

struct TileSet;

// The most cells a map drawn by --png may have (1024 x 1024, a 16384 x 16384 image): it draws on one thread.
constexpr long long DiffPngMaxCells = 1024 * 1024;

// The colours of the marks, as 0xRRGGBB: a changed cell's outline for each layer, B1 to F2, and the retracing
// of added and removed shapes. None is a collision kind's colour or near one, nor near the map-view blue: B1
// white, B2 olive, F1 azure, F2 purple, added pink (which shows on a pale sky where white would not), removed black.
constexpr unsigned DiffLayerColours[TileLayerCount] = {0xFFFFFF, 0x808000, 0x0080FF, 0x800080};
constexpr unsigned DiffAddedColour = 0xFF80C0;
constexpr unsigned DiffRemovedColour = 0x000000;

// Writes newTiles with newCollision (either collision map may be null: nothing drawn, nothing compared) as an RGB
// PNG at path, band by band, on the editor's map-view blue. Over the drawing: each changed cell outlined in its
// layer's colour (DiffLayerColours; one pixel further in for each later layer, so that all show), added shapes
// retraced 3 pixels wide in DiffAddedColour, removed shapes drawn as wide in DiffRemovedColour. False, with a one-line reason, when the
// map is larger than DiffPngMaxCells or the file cannot be written whole.
bool writeDiffPng(const TileMap& oldTiles, const TileMap& newTiles, const CollisionMap* oldCollision,
                  const CollisionMap* newCollision, TileSet* const* sets, const std::string& path, std::string& reason);
