// Three-way merges of whole maps held in memory, as maptool merge merges their files, a resize on one side included.
#pragma once
#include "merge/MapMerge.h"

// Merges ours and theirs with base as maptool merge does the tile files: a side whose cells equal base's yields
// to the other whole; a resize that kept the top-left corner is merged cell by cell (mergeResizedTileRows); a
// resize that moved the cells, or both sides resized differently, is a whole-file conflict with its reason. The
// result, with ours' name, is owned by the caller; null with report.wholeFile set on a whole-file conflict, null
// alone when there was no memory.
TileMap* mergeWholeTileMaps(const TileMap& base, const TileMap& ours, const TileMap& theirs, TileMergeReport& report);
