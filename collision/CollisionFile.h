// Reading and writing "ColMap.mpc": a header of counts, then points and shapes, little-endian.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "io/FileWriter.h"
#include "io/ReadableFile.h"

// The file of a map directory that holds its collision map. The end-to-end tests keep their own copy of the
// name on purpose, to check the editor independently.
constexpr const char* CollisionFileName = "ColMap.mpc";

// The format number a file is written with; a loader never checks it.
constexpr int CollisionFormatNumber = 1;

// The three fields of a header as the file holds them; the counts may be negative or larger than the file.
struct CollisionHeader {
    std::int32_t format;
    std::int32_t pointCount;
    std::int32_t shapeCount;
};

// The size of a whole file of points and shapes records: a header, then the points, then the shapes.
std::uint64_t collisionFileBytes(std::uint64_t points, std::uint64_t shapes);

// How many whole shape records bytes would hold.
std::uint64_t collisionShapesIn(std::uint64_t bytes);

// The start of a ColMap.mpc: its length, and its header when the file is long enough to hold a whole one.
// Invariant: hasHeader is false for a file shorter than a header, and header is then all zero.
struct CollisionFileHead {
    std::uint64_t size = 0;
    bool hasHeader = false;
    CollisionHeader header{0, 0, 0};
};

// The head of the file at path, opened through openReadableFile with no bound on its size: Missing, Refused with
// problem ("is a FIFO, not a regular file"), or Opened with head.
FileOpening readCollisionFileHead(const std::string& path, CollisionFileHead& head, std::string& problem);

// The head of an open file of size bytes, read from where it stands (its start); the file is left after the header.
CollisionFileHead readCollisionFileHead(std::FILE* file, std::uint64_t size);

// The head that the first count bytes at leading of a file of size bytes give.
CollisionFileHead collisionFileHeadOf(const unsigned char* leading, std::size_t count, std::uint64_t size);

// True when head's file is exactly as long as the counts of its header need: a collision file, whole.
bool isWholeCollisionFile(const CollisionFileHead& head);

// Why head's file cannot be saved back unedited to the same bytes, as collisionFileDamage says it.
std::string collisionFileDamage(const CollisionFileHead& head);

// One way the layout of a ColMap.mpc is not what its header announces: record is "header" or "file", message one
// phrase ("point count 3 needs 24 bytes but 16 follow; only the 2 whole points are read, and no shape").
struct CollisionLayoutFault {
    std::string record;
    std::string message;
};

// The faults of the layout of a collision file with head: its format number and counts against its size.
std::vector<CollisionLayoutFault> collisionLayoutFaults(const CollisionFileHead& head);

// What was wrong with the bytes of a collision file; the first problem met is the one reported.
enum class CollisionFileProblem {
    None,             // every record the header announces was present, and nothing follows them
    ShortHeader,      // fewer than 12 bytes: the counts the file lacks stand at 0
    NegativeCount,    // a count below 0: that section is read as empty
    TruncatedPoints,  // fewer point bytes than pointCount announces: the complete points are kept, no shapes
    TruncatedShapes,  // fewer shape bytes than shapeCount announces: the complete shapes are kept
    TrailingBytes     // bytes after the last shape: ignored
};

// Fills map (emptied first) from the bytes of a collision file and says what was wrong with them. It never reads
// outside bytes and never reserves more records than the remaining bytes can hold; partial records are dropped.
// Shapes with dangling point indices, equal end points or unknown kinds are kept as read (see isUsableShape).
CollisionFileProblem readCollisionMap(const unsigned char* bytes, std::size_t size, CollisionMap& map);

// Fills map from the file at path as readCollisionMap does from its bytes, reading it a block at a time. A file
// that cannot be opened gives an empty map and ShortHeader.
CollisionFileProblem readCollisionFile(const std::string& path, CollisionMap& map);

// Fills map from an open collision file of size bytes as readCollisionMap does from its bytes, reading it a block
// at a time from where file stands; it never reads more than size bytes.
CollisionFileProblem readCollisionFile(std::FILE* file, std::uint64_t size, CollisionMap& map);

// A new map (the caller owns it) from the bytes of a collision file, read as readCollisionMap does.
CollisionMap* parseCollisionMap(const unsigned char* bytes, std::size_t size);

// The bytes of the collision file for map: collisionFileBytes of its records, Removed shapes included.
std::vector<unsigned char> collisionMapBytes(const CollisionMap& map);

// Why a ColMap.mpc cannot be saved back unedited to the same bytes, as a phrase completing a sentence about the
// file ("has a negative shape count (-1)", "has 3 bytes after its last record"); empty when every record its
// header announces was read and nothing else is there, and for an empty or missing file (size 0). leading holds
// the file's first leadingCount bytes (at most its header), size is its length.
std::string collisionFileDamage(const unsigned char* leading, std::size_t leadingCount, std::uint64_t size);

// The largest collision file read: seven million segments with their points, far beyond any map drawn by hand or
// imported, while the bytes and the map built from them stay within memory.
constexpr std::uint64_t MaxCollisionFileBytes = 256ull << 20;

// Fills map (emptied first) from the collision file at path, a block at a time, as readCollisionMap does from
// its bytes. None for a whole file; Missing (an empty map); NotAFile, Unreadable or TooLarge (MaxCollisionFileBytes)
// with openMapFile's phrase and an empty map; or, with every record the file holds kept, DamagedHeader, CutShort
// or TrailingBytes with collisionFileDamage's phrase ("has 3 bytes after its last record").
MapFileProblem loadCollisionFile(const std::string& path, CollisionMap& map);

// A new map (the caller owns it) from directory + "ColMap.mpc"; a missing file gives an empty map. Null, with
// *reason ("PATH is a FIFO, not a regular file"), when something is there that cannot be read as the file: see
// openReadableFile, with MaxCollisionFileBytes as the bound.
CollisionMap* loadCollisionMap(const std::string& directory, std::string* reason = nullptr);

// Writes map to directory + "ColMap.mpc" through a temporary file, durably. False when the file was not written
// whole: the old file is then untouched (unless *outcome says it was replaced but the folder's sync failed).
// *outcome, when given, gets the errno of the first failure.
bool saveCollisionMap(const std::string& directory, const CollisionMap& map, WriteOutcome* outcome = nullptr);

// Writes the bytes of map's collision file into an open writer, which the caller closes (alone or in a SaveBatch).
void writeCollisionFile(FileWriter& writer, const CollisionMap& map);
