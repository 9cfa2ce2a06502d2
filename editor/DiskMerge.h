// A save onto map files that another program (git, maptool, a copy) changed while the editor had them open: the
// session's edits are merged onto them by the three-way rules of the map merge.
#pragma once
#include <memory>
#include <string>

#include "editor/MapBase.h"
#include "editor/OpenedMap.h"
#include "editor/OwnedTileMap.h"
#include "editor/SessionEdits.h"
#include "tiles/TileMap.h"

struct CollisionMap;

// What the merge came to. changed: the files on disk are not those opened saw. merged: the session's edits went
// onto them without a conflict, and the session now holds the result; kept counts the session's own edits that
// the files had lost (gone back behind its last save) and that the result holds again. Otherwise, when changed,
// conflicts names the cells and shapes the two changed differently, or why the files on disk could not be merged
// at all; setAside counts the session's edits that did not go onto them, and diskTiles and diskCollision hold
// the files on disk merged with (null tiles when they could not be read).
struct DiskMerge {
    bool changed = false;
    bool merged = false;
    long long kept = 0;
    std::string conflicts;
    long long setAside = 0;
    OwnedTileMap diskTiles;
    CollisionMap diskCollision;
};

// Merges the session (tiles, collision) onto directory's files when they changed since opened's snapshots (changed:
// what mapFilesChangedOnDisk said of them for this save, asked once by the caller), with
// base as the common ancestor, by maptool merge's rules with the files on disk as ours: their shapes keep their
// numbers and the session's new ones follow. Every save first adds what the session changed since base to edits;
// an edit there that the merge would drop or override goes back into the result where the disk went back to
// what was there before it, and is set aside as a conflict where the disk holds a third thing. A clean merge
// replaces the session's maps with the result and opened with the snapshots of the files merged onto, so that
// the save that follows writes over exactly those; anything else leaves the session and opened as they were,
// and the save then refuses the changed files.
DiskMerge mergeWithDisk(const std::string& directory, const MapBase& base, SessionEdits& edits, OwnedTileMap& tiles,
                        CollisionMap& collision, OpenedMap& opened, bool changed);

// What the user is told of a clean merge: "Data/Maps/Map1 changed on disk; your edits were merged into it", and
// how many of the session's edits were kept against files that had lost them.
std::string diskMergeNotice(const std::string& directory, const DiskMerge& merge);

// What the user is told of a merge that could not be made, as a sentence; empty when there was none to make.
std::string diskMergeFailure(const DiskMerge& merge);
