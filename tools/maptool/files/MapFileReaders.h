// The map files that diff and merge read: which kind a file is, its size, and whole maps read for the tools.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "collision/CollisionRecordReader.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileRowReader.h"

// The kind of one map file: its tile layers ("TileMap.mpt") or its collision geometry ("ColMap.mpc").
enum class MapFileKind { Unknown, Tiles, Collision };

// The kind a file's name tells (a name ending in TileMap.mpt or .mpt, ColMap.mpc or .mpc, in any case), or Unknown.
MapFileKind mapFileKindByName(const std::string& path);

// The kind a file's bytes tell: a tile file is exactly 12 + 8 x W x H bytes for the size in its header, a collision
// file exactly 12 + 8 x points + 20 x shapes for its counts. Unknown when neither fits or the file cannot be read.
MapFileKind mapFileKindByHeader(const std::string& path);

// The size of a map directory as the editor opens it: Map.cfg read as readMapDirectoryConfig does, and a TileMap.mpt
// that is there checked as the editor's loader checks it. False with the editor's reason (tileMapProblemReason)
// when the editor would refuse to open the map: Map.cfg refused, a TileMap.mpt that is no file to read, or one
// whose header gives another size than Map.cfg ("... is a 128 x 128 map, but Map.cfg gives 64 x 64").
bool readDirectorySize(const std::string& directory, MapConfig& config, std::string& reason);

// The size of a tile file as its header gives it; false with a reason when the header is missing or gives a size
// that a map cannot have.
bool readTileFileSize(const std::string& path, MapConfig& config, std::string& reason);

// readTileFileSize of the tile file at path, already opened, from its head; null head: it could not be opened.
bool readTileFileSize(const std::string& path, const TileFileHead* head, MapConfig& config, std::string& reason);

// A new map of config's size, read from path as the editor reads its tile file; null with a reason when it cannot
// be allocated. A missing file gives an empty map.
TileMap* loadTileFileWithSize(const std::string& path, const MapConfig& config, std::string& reason);

// Reads a collision file as the editor does; false with a reason only when the file exists and cannot be read.
// A missing file is an empty map when missingIsEmpty, otherwise a failure.
bool loadCollisionFile(const std::string& path, CollisionMap& map, bool missingIsEmpty, std::string& reason);

// What is said of a map file at path that could not be opened: "PATH: no such file", or "PATH: cannot be read"
// when something is there.
std::string unopenedFileReason(const std::string& path);

// True when path names a file that exists (of any kind).
bool fileExists(const std::string& path);
