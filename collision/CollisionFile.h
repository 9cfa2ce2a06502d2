// Reading and writing "ColMap.mpc": a 12-byte header, 8-byte points and 20-byte shapes, little-endian.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "io/ByteOrder.h"
#include "io/FileWriter.h"

// The file of a map directory that holds its collision map. The end-to-end tests keep their own copy of the
// name on purpose, to check the editor independently.
constexpr const char* CollisionFileName = "ColMap.mpc";

// Layout: format number (1 when written, never checked), pointCount, shapeCount, then pointCount records of x, y
// and shapeCount records of kind, pointA, pointB, reserved1, reserved2; every field an int32. direction and length
// are not stored: they are derived again on loading.
constexpr std::size_t CollisionHeaderBytes = 12;
constexpr std::size_t CollisionPointBytes = 8;
constexpr std::size_t CollisionShapeBytes = 20;
constexpr int CollisionFormatNumber = 1;

// The three fields of a header as the file holds them; the counts may be negative or larger than the file.
struct CollisionHeader {
    std::int32_t format;
    std::int32_t pointCount;
    std::int32_t shapeCount;
};

// The header in the 12 bytes at p.
inline CollisionHeader decodeCollisionHeader(const unsigned char* p)
{
    return CollisionHeader{getInt32(p), getInt32(p + 4), getInt32(p + 8)};
}

// The point record in the 8 bytes at p.
inline CollisionPoint decodeCollisionPoint(const unsigned char* p)
{
    return CollisionPoint{getInt32(p), getInt32(p + 4)};
}

// The shape record in the 20 bytes at p; direction and length are left zero, to be derived once its points are read.
inline CollisionShape decodeCollisionShape(const unsigned char* p)
{
    return CollisionShape{getInt32(p), getInt32(p + 4), getInt32(p + 8), getInt32(p + 12), getInt32(p + 16),
                          Vec2{0.0f, 0.0f}, 0.0f};
}

// The size of a whole file of points and shapes records: 12 + 8 * points + 20 * shapes.
inline std::uint64_t collisionFileBytes(std::uint64_t points, std::uint64_t shapes)
{
    return CollisionHeaderBytes + points * CollisionPointBytes + shapes * CollisionShapeBytes;
}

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

// The bytes of the collision file for map: 12 + 8 * points + 20 * shapes, Removed shapes included.
std::vector<unsigned char> collisionMapBytes(const CollisionMap& map);

// Why a ColMap.mpc cannot be saved back unedited to the same bytes, as a phrase completing a sentence about the
// file ("has a negative shape count (-1)", "has 3 bytes after its last record"); empty when every record its
// header announces was read and nothing else is there, and for an empty or missing file (size 0). leading holds
// the file's first leadingCount bytes (at most its header), size is its length.
std::string collisionFileDamage(const unsigned char* leading, std::size_t leadingCount, std::uint64_t size);

// The largest collision file read: seven million segments with their points, far beyond any map drawn by hand or
// imported, while the bytes and the map built from them stay within memory.
constexpr std::uint64_t MaxCollisionFileBytes = 256ull << 20;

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
