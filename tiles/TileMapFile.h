// A map directory's "Map.cfg" (name and size, only read) and "TileMap.mpt" (the four layers).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/FileWriter.h"
#include "io/ReadableFile.h"
#include "tiles/TileMap.h"

// The file of a map directory that holds the four layers. The end-to-end tests keep their own copy of the name
// on purpose, to check the editor independently.
constexpr const char* TileMapFileName = "TileMap.mpt";

// The map directory the editor opens, relative to its working directory; the bundled demo is laid out so.
constexpr const char* EditorMapDirectory = "Data/Maps/Map1/";

// The format number that starts the header: the one format there is.
constexpr std::int32_t TileMapFormatNumber = 1;

// The three fields of a header as the file holds them.
struct TileMapHeader {
    std::int32_t format;
    std::int32_t width;
    std::int32_t height;
};

// The size of a whole TileMap.mpt of width x height: a header and four layers of int16 cells.
std::uint64_t tileMapFileBytes(std::uint64_t width, std::uint64_t height);

// The largest TileMap.mpt a map can have: one of MaxTileMapCells cells.
extern const std::uint64_t MaxTileMapFileBytes;

// The start of a TileMap.mpt: its length, and its header when the file is long enough to hold a whole one.
// Invariant: hasHeader is false for a file shorter than a header, and header is then all zero.
struct TileFileHead {
    std::uint64_t size = 0;
    bool hasHeader = false;
    TileMapHeader header{0, 0, 0};
};

// The head of the file at path, opened through openReadableFile with no bound on its size: Missing, Refused with
// problem ("is a FIFO, not a regular file"), or Opened with head.
FileOpening readTileFileHead(const std::string& path, TileFileHead& head, std::string& problem);

// The head of an open file of size bytes, read from where it stands (its start); the file is left after the header.
TileFileHead readTileFileHead(std::FILE* file, std::uint64_t size);

// The head that the first count bytes at leading of a file of size bytes give.
TileFileHead tileFileHeadOf(const unsigned char* leading, std::size_t count, std::uint64_t size);

// True when head's file is exactly as long as the size in its header needs: a tile file, whole.
bool isWholeTileFile(const TileFileHead& head);

// Writes the header of a width x height TileMap.mpt into an open writer, for a caller that streams its rows after.
void writeTileMapHeader(FileWriter& writer, int width, int height);

// The byte of a tile file at offset (past the header) as the cell it belongs to in a map of width x height.
// Invariant: layer is in [0, TileLayerCount - 1] for an offset inside the layers; lowByte says the byte is a cell's
// first (low) one.
struct TileCellAtByte {
    int layer;
    int x;
    int y;
    bool lowByte;
};
TileCellAtByte tileCellAtByte(int width, int height, std::uint64_t offset);

// One way the layout of a TileMap.mpt is not what its map needs: record is "header" or "file", message one phrase
// ("format number 7, where the only format is 1"); otherSize marks a header that gives another size.
struct TileLayoutFault {
    std::string record;
    std::string message;
    bool otherSize = false;
};

// The faults of the layout of a tile file with head, against map's size, whose owner sizeOwner names
// ("Map.cfg's"). A header of another size is judged only when withConfig (without a Map.cfg the size is the
// header's own), and then nothing after it is.
std::vector<TileLayoutFault> tileLayoutFaults(const MapConfig& map, const std::string& sizeOwner,
                                              const TileFileHead& head, bool withConfig);

// Why a map directory's tiles were not loaded. file is the path at fault (directory + "Map.cfg" or
// + "TileMap.mpt"); record the place in it: a key or line of Map.cfg as MapConfigProblem names them,
// TileHeaderRecord for a TileMap.mpt of another size than Map.cfg's, TileFileRecord for a file that is there but
// is no file of its kind to read (not a regular file, unreadable, too large); message is one short line.
struct TileMapProblem {
    std::string file;
    std::string record;
    std::string message;
};
constexpr const char* TileHeaderRecord = "header";
constexpr const char* TileFileRecord = "file";

// The problem as one line: "FILE message" for a whole file or the header ("Data/Maps/Map1/TileMap.mpt is a
// 128 x 128 map, but Map.cfg gives 64 x 64"), "FILE: RECORD message" for a value of Map.cfg.
std::string tileMapProblemReason(const TileMapProblem& problem);

// Builds the map that directory + "Map.cfg" describes (read with parseMapConfig, so the library's configuration
// stays the caller's), with the layers of directory + "TileMap.mpt". Null, with *reason set (tileMapProblemReason), when Map.cfg is refused,
// when either file is there but cannot be read as one (see openReadableFile), when TileMap.mpt's header gives
// another size than Map.cfg, or when the map cannot be allocated. A missing Map.cfg gives the defaults; a missing
// TileMap.mpt, or one shorter than its header or than the map, leaves the cells it does not hold empty.
TileMap* loadTileMap(const std::string& directory, std::string* reason = nullptr);

// The map of config's size in the tile file at path, read as the editor reads it: a missing file (kind Missing),
// or one shorter than its header, leaves every cell empty; one shorter than the map leaves the cells it lacks
// empty. Null with problem when the file is there but cannot be read as one (NotAFile, Unreadable), when
// headerMustMatch and its header gives another size (OtherSize: "is a 128 x 128 map, but Map.cfg gives 64 x 64"),
// or when the map does not fit in memory (NoMemory: "64 x 64 needs more memory than is free").
TileMap* loadTileFile(const std::string& path, const MapConfig& config, bool headerMustMatch,
                      MapFileProblem& problem);

// What loadTileFile with headerMustMatch finds of the file at path before it reads a cell, without reading one:
// None or Missing when it reads as a map of config's size; NotAFile or Unreadable as openMapFile says; OtherSize
// when its header gives another size, with the same phrase.
MapFileProblem tileFileFits(const std::string& path, const MapConfig& config);

// What is said of a tile file that holds no whole header: "shorter than the 12-byte header, so it has no size".
std::string tileFileWithoutSizePhrase();

// The size the header of the tile file at path gives, in config (its name cleared). Missing, NotAFile or
// Unreadable as openMapFile says; DamagedHeader with "shorter than the 12-byte header, so it has no size" for a
// file without a whole header, and with "header: Width ..." for a size no map can have, named as Map.cfg's keys.
MapFileProblem tileFileSize(const std::string& path, MapConfig& config);

// tileFileSize of a tile file already opened, from its head: None or DamagedHeader with the same phrases.
MapFileProblem tileFileSizeOfHead(const TileFileHead& head, MapConfig& config);

// Reads directory's Map.cfg as loadTileMap does, without the tile file: false with problem when it is refused.
// A missing Map.cfg reads as an empty one, all defaults.
bool readMapDirectoryConfig(const std::string& directory, MapConfig& config, TileMapProblem& problem);

// True when the header of a TileMap.mpt gives config's width and height; otherwise false with problem,
// which completes a sentence about the file: "is a 128 x 128 map, but Map.cfg gives 64 x 64". The format number
// is not looked at.
bool tileHeaderMatches(const TileMapHeader& header, const MapConfig& config, std::string& problem);

// Why a TileMap.mpt read as map cannot be saved back unedited to the same bytes, as a phrase completing a sentence
// about the file ("has format number 7, not 1", "has 4 bytes after its last layer"); empty when it can, and for
// an empty or missing file (size 0). leading holds the file's first leadingCount bytes (at most its header), size
// is its length; the header's width and height are map's (the loaders refuse any other).
std::string tileFileDamage(const unsigned char* leading, std::size_t leadingCount, std::uint64_t size,
                           const TileMap& map);

// Replaces directory + "TileMap.mpt" with map's layers, durably. False when it could not be written whole: then
// the old file is intact and no temporary file is left (unless *outcome says it was replaced but the folder's
// sync failed). *outcome, when given, gets the errno of the first failure.
bool saveTileMap(const std::string& directory, const TileMap& map, WriteOutcome* outcome = nullptr);

// Writes the bytes of map's TileMap.mpt into an open writer, which the caller closes (alone or in a SaveBatch).
void writeTileMapFile(FileWriter& writer, const TileMap& map);

// Fills every cell of map's layers from the bytes of a TileMap.mpt, sized by map and not by the header (which
// the loaders check first):
// layer after layer after the header. Cells past the end of the bytes become 0; a cell cut after its first byte
// keeps that byte as its low byte.
void readTileLayers(TileMap& map, const unsigned char* bytes, std::size_t size);

// The exact bytes of map's TileMap.mpt: tileMapFileBytes of its size.
std::vector<unsigned char> tileMapBytes(const TileMap& map);
