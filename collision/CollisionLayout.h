// Where the fields of "ColMap.mpc" stand, private to collision/: other folders ask CollisionFile.h, never the bytes.
#pragma once
#include <cstddef>

#include "collision/CollisionFile.h"
#include "io/ByteOrder.h"

// Layout: format number (1 when written, never checked), pointCount, shapeCount, then pointCount records of x, y
// and shapeCount records of kind, pointA, pointB, reserved1, reserved2; every field an int32. direction and length
// are not stored: they are derived again on loading.
constexpr std::size_t CollisionHeaderBytes = 12;
constexpr std::size_t CollisionPointBytes = 8;
constexpr std::size_t CollisionShapeBytes = 20;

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
