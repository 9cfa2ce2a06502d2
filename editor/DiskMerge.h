// A save onto map files that another program (git, maptool, a copy) changed while the editor had them open: the
// session's edits are merged onto them by the three-way rules of the map merge.
#pragma once
#include <string>

#include "editor/MapBase.h"
#include "editor/OpenedMap.h"

struct TileMap;
struct CollisionMap;

// What the merge came to. changed: the files on disk are not those opened saw. merged: the session's edits went
// onto them without a conflict, and the session now holds the result. Otherwise, when changed, conflicts names
// the cells and shapes the two changed differently, or why the files on disk could not be merged at all.
struct DiskMerge {
    bool changed = false;
    bool merged = false;
    std::string conflicts;
};

// Merges the session (tiles, collision) onto directory's files when they changed since opened's snapshots, with
// base as the common ancestor. A clean merge replaces the session's maps with the result and opened with the
// snapshots of the files merged onto, so that the save that follows writes over exactly those; anything else
// leaves the session and opened as they were, and the save then refuses the changed files.
DiskMerge mergeWithDisk(const std::string& directory, const MapBase& base, TileMap*& tiles, CollisionMap& collision,
                        OpenedMap& opened);

// What the user is told of a clean merge: "Data/Maps/Map1 changed on disk; your edits were merged into it".
std::string diskMergeNotice(const std::string& directory);

// What the user is told of a merge that could not be made, as a sentence; empty when there was none to make.
std::string diskMergeFailure(const DiskMerge& merge);
