// Finding what the editor would refuse, lose or silently repair in the files of a map directory.
#pragma once
#include <string>

#include "tools/maptool/check/CheckReport.h"

struct TileSet;

// What a leftover temporary file of a cut-short save is reported with, as a warning of record "file".
constexpr const char* LeftoverMessage =
    "a save that was cut short left this temporary file; it is not part of the map and can be deleted";

// Checks directory's Map.cfg, TileMap.mpt and ColMap.mpc, and lists the temporary files that cut-short saves left
// there; directory ends with a separator. A missing tile or collision file is no problem: the editor starts such
// a map empty. A file that is there but cannot be read as one (a FIFO, a folder, unreadable, too large) is an
// error of record "file", with the reason the editor gives. Shapes are held to the map's area only when Map.cfg
// gives a size the editor takes.
void checkMapDirectory(CheckReport& report, const std::string& directory, TileSet* const* sets);
