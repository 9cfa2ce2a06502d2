// Finding what the editor would refuse, lose or silently repair in the files of a map directory.
#pragma once
#include <string>

#include "tools/maptool/CheckReport.h"

struct TileSet;

// Checks directory's Map.cfg, TileMap.mpt and ColMap.mpc; directory ends with a separator. A missing tile or
// collision file is no problem: the editor starts such a map empty. Shapes are held to the map's area only when
// Map.cfg gives a size the editor takes.
void checkMapDirectory(CheckReport& report, const std::string& directory, TileSet* const* sets);
