// The map files that diff and merge read: which kind a file is, and tile cells read row by row without holding the map.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMap.h"

// The kind of one map file: its tile layers ("TileMap.mpt") or its collision geometry ("ColMap.mpc").
enum class MapFileKind { Unknown, Tiles, Collision };

// The kind a file's name tells (a name ending in TileMap.mpt or .mpt, ColMap.mpc or .mpc, in any case), or Unknown.
MapFileKind mapFileKindByName(const std::string& path);

// The kind a file's bytes tell: a tile file is exactly 12 + 8 x W x H bytes for the size in its header, a collision
// file exactly 12 + 8 x points + 20 x shapes for its counts. Unknown when neither fits or the file cannot be read.
MapFileKind mapFileKindByHeader(const std::string& path);

// The size of a map as its directory's Map.cfg gives it, read and checked as the editor's loader does; false with
// a reason (that names the file) when Map.cfg is refused.
bool readDirectoryConfig(const std::string& directory, MapConfig& config, std::string& reason);

// The size of a map directory as the editor opens it: Map.cfg read as readDirectoryConfig does, and a TileMap.mpt
// that is there checked as the editor's loader checks it. False with the editor's reason (tileMapProblemReason)
// when the editor would refuse to open the map: Map.cfg refused, a TileMap.mpt that is no file to read, or one
// whose header gives another size than Map.cfg ("... is a 128 x 128 map, but Map.cfg gives 64 x 64").
bool readDirectorySize(const std::string& directory, MapConfig& config, std::string& reason);

// The size of a tile file as its header gives it; false with a reason when the header is missing or gives a size
// that a map cannot have.
bool readTileFileSize(const std::string& path, MapConfig& config, std::string& reason);

// The cells of one tile file in the order the file holds them: every row of layer 0 from the top, then layer 1,
// 2 and 3, read as the editor reads them (the size from config, cells past the end of the file empty, a cell cut
// after its first byte keeps that byte as its low byte). Rows are read a block of about 1 MiB at a time.
// Invariant: block holds blockRows rows of config.width cells, of which the rows from nextRow on are still to be
// handed out; file is null when the file is missing or ended, and every row after the last block is empty.
struct TileRowReader {
    MapConfig config;
    std::FILE* file = nullptr;
    std::vector<std::int16_t> block;
    int blockRows = 0;
    int nextRow = 0;
};

// Opens path for reading with config's size; a missing file reads as an empty map. False only when config is
// unusable.
bool openTileRowReader(TileRowReader& reader, const std::string& path, const MapConfig& config);

// The next row in file order; width cells, valid until the next call.
const std::int16_t* nextTileRow(TileRowReader& reader);

// Closes the file.
void closeTileRowReader(TileRowReader& reader);

// A new map of config's size, read from path as the editor reads its tile file; null with a reason when it cannot
// be allocated. A missing file gives an empty map.
TileMap* loadTileFileWithSize(const std::string& path, const MapConfig& config, std::string& reason);

// Reads a collision file as the editor does; false with a reason only when the file exists and cannot be read.
// A missing file is an empty map when missingIsEmpty, otherwise a failure.
bool loadCollisionFile(const std::string& path, CollisionMap& map, bool missingIsEmpty, std::string& reason);

// The records of one collision file read one after another, from an open file or from bytes in memory, so that a
// map of a million shapes need not be held: exactly the records readCollisionMap keeps (a negative count is an
// empty section, a truncated point section leaves no shapes, partial records are dropped). Invariant: points and
// shapes are the records present; the next record read is the one after offset.
struct CollisionRecordReader {
    std::FILE* file = nullptr;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
    std::size_t points = 0;
    std::size_t shapes = 0;
    // a file is read a buffer at a time: buffer holds the file's bytes from bufferStart on
    std::vector<unsigned char> buffer;
    std::size_t bufferStart = 0;
};

// Reads over bytes, which must outlive the reader.
void openCollisionRecords(CollisionRecordReader& reader, const unsigned char* bytes, std::size_t size);

// Opens the file at path; false with a reason when it is missing or cannot be read.
bool openCollisionRecordFile(CollisionRecordReader& reader, const std::string& path, std::string& reason);

// The next point record; call points times first.
CollisionPoint nextCollisionPoint(CollisionRecordReader& reader);

// The next shape record, its five stored fields (direction and length zero); call shapes times after the points.
CollisionShape nextCollisionShape(CollisionRecordReader& reader);

// Closes the file, if any.
void closeCollisionRecords(CollisionRecordReader& reader);

// True when path names a file that exists (of any kind).
bool fileExists(const std::string& path);
