// Reading and writing "ColMap.mpc": a 12-byte header, 8-byte points and 20-byte shapes, little-endian.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"

// Layout: format number (1 when written, never checked), pointCount, shapeCount, then pointCount records of x, y
// and shapeCount records of kind, pointA, pointB, reserved1, reserved2; every field an int32. direction and length
// are not stored: they are derived again on loading.
constexpr std::size_t CollisionHeaderBytes = 12;
constexpr std::size_t CollisionPointBytes = 8;
constexpr std::size_t CollisionShapeBytes = 20;
constexpr int CollisionFormatNumber = 1;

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

// A new map (the caller owns it) from the bytes of a collision file, read as readCollisionMap does.
CollisionMap* parseCollisionMap(const unsigned char* bytes, std::size_t size);

// The bytes of the collision file for map: 12 + 8 * points + 20 * shapes, Removed shapes included.
std::vector<unsigned char> collisionMapBytes(const CollisionMap& map);

// A new map (the caller owns it) from directory + "ColMap.mpc"; never fails: without a readable file it is empty.
CollisionMap* loadCollisionMap(const std::string& directory);

// Writes map to directory + "ColMap.mpc" through a temporary file. False when the file was not written whole;
// the old file is then untouched.
bool saveCollisionMap(const std::string& directory, const CollisionMap& map);
