// What the editor read of its map folder, kept so that its save never writes over what it did not read.
#pragma once
#include <string>

#include "io/FileSnapshot.h"

struct TileMap;

// Map files in the order the editor saves them: "TileMap.mpt", then "ColMap.mpc".
constexpr int SavedMapFiles = 2;

// Invariant: config and files[] are the snapshots of Map.cfg and of each saved file taken while the map was
// read (present false for a file that was missing). damage[i] is empty, or why file i read as it was cannot be
// saved back to the same bytes (tileFileDamage, collisionFileDamage). keptFolder (ending in "/") holds the
// original of every damaged file with kept[i] set, under its own name; empty when none was kept.
struct OpenedMap {
    FileSnapshot config;
    FileSnapshot files[SavedMapFiles];
    std::string damage[SavedMapFiles];
    bool kept[SavedMapFiles] = {};
    std::string keptFolder;
};

// The name of saved map file i in its folder.
const char* savedMapFileName(int i);

// Takes the snapshots of directory's three map files. False when one of them cannot be read; the loaders then
// say why.
bool snapshotMapFiles(const std::string& directory, OpenedMap& opened);

// True when no map file of directory was made, removed or replaced since opened's snapshots, looking at their
// identity only: a read that overlapped a change is done again.
bool mapFilesStillAsSnapshot(const std::string& directory, const OpenedMap& opened);

// True when Map.cfg or a saved map file is at its place with other bytes than opened's snapshot saw, or was made
// since: another program wrote the map while the editor had it open. A file removed since is no change here.
bool mapFilesChangedOnDisk(const OpenedMap& opened, const std::string& directory);

// Fills opened.damage from the snapshots and the map read from them.
void judgeDamage(OpenedMap& opened, const TileMap& tiles);

// Keeps the original bytes of every damaged file in a new recovery folder, checked against the snapshot, so the
// first save cannot destroy what the editor could not read. The notice the user gets at start: one line for each
// damaged file, empty when none was.
std::string keepDamagedOriginals(OpenedMap& opened, const std::string& directory);

// Why file i must not be written by the save now, as a phrase completing a sentence about the file: it (or,
// for the tile file, the Map.cfg that sizes it) is there with other bytes than at open, or was made since, or it
// was damaged and its original could not be kept. Empty when it may be written; a file removed since may be.
std::string saveRefusal(const OpenedMap& opened, const std::string& directory, int i);
