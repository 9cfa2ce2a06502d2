// The editor's save on close: both map files in place, and what could not be saved kept in a recovery folder.
#pragma once
#include <string>

#include "io/FileWriter.h"

struct TileMap;
struct CollisionMap;

// Map files in the order the editor saves them.
constexpr int SavedMapFiles = 2;

// What became of one map file: path as the message names it; existed when a file was there before the save;
// saved when the new bytes are in place and on the disk. outcome.replaced without saved: in place, not synced.
struct MapFileSave {
    std::string path;
    bool existed = false;
    bool saved = false;
    WriteOutcome outcome;
};

// The save of both files. recoveryFolder (ending in "/") holds every file not saved for certain, under its own
// name; it is empty when all were saved, or when no place could hold them (recoveryError is then the errno).
struct MapSaveReport {
    MapFileSave files[SavedMapFiles];
    std::string recoveryFolder;
    int recoveryError = 0;
};

// Saves "TileMap.mpt" and then "ColMap.mpc" into directory (which ends with "/"); whatever could not be saved
// there is written to a new recovery folder named after the directory, at the first place that takes it whole.
MapSaveReport saveEditorMaps(const std::string& directory, const TileMap& tiles, const CollisionMap& collision);

// Writes both files to a new recovery folder named after directory, and nothing into directory itself: for an
// ending that cannot tell whether the map is whole. Every file of the report is unsaved, with no error.
MapSaveReport keepEditorMapsAside(const std::string& directory, const TileMap& tiles, const CollisionMap& collision);

// What the user is told: each file saved or not, with the system's reason, whether the old one was kept, and
// where the unsaved map is. Empty when both files were saved.
std::string saveFailureMessage(const MapSaveReport& report);
