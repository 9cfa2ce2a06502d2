// The picture of a diff: the new map drawn as render draws it, with what changed since the old one marked over it.
#pragma once
#include <string>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"

struct TileSet;

// The most cells a map drawn by --png may have (1024 x 1024, a 16384 x 16384 image): it draws on one thread.
constexpr long long DiffPngMaxCells = 1024 * 1024;

// Writes newTiles with newCollision (either collision map may be null: nothing drawn, nothing compared) as an RGB
// PNG at path, band by band, on the editor's map-view blue. Over the drawing: each changed cell outlined in its
// layer's colour (B1 red, B2 yellow, F1 cyan, F2 orange; one pixel further in for each later layer, so that all show),
// added shapes retraced wide in green and removed shapes drawn in white. False, with a one-line reason, when the
// map is larger than DiffPngMaxCells or the file cannot be written whole.
bool writeDiffPng(const TileMap& oldTiles, const TileMap& newTiles, const CollisionMap* oldCollision,
                  const CollisionMap* newCollision, TileSet* const* sets, const std::string& path, std::string& reason);
