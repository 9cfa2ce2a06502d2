// The collision file: a loader that trusts no count in the file, and an all-or-nothing writer.
#include "collision/CollisionFile.h"

#include <algorithm>
#include <cstdint>

#include "io/ByteOrder.h"
#include "io/ReadableFile.h"
#include "io/WholeFile.h"

namespace {

// Reads little-endian int32 fields in order; callers make sure from remaining() that the bytes are there.
struct ByteReader {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t offset;

    std::size_t remaining() const { return size - offset; }
    std::int32_t next()
    {
        std::int32_t value = getInt32(bytes + offset);
        offset += 4;
        return value;
    }
};

// The number of whole records of recordBytes to read for a count from the file: never more than the bytes left.
std::size_t recordsPresent(std::int32_t count, std::size_t remaining, std::size_t recordBytes)
{
    // negative count: an empty section
    if (count < 0) return 0;
    return std::min(static_cast<std::size_t>(count), remaining / recordBytes);
}

// Reads count points; false when the file holds fewer.
bool readPoints(ByteReader& reader, std::int32_t count, CollisionMap& map)
{
    std::size_t present = recordsPresent(count, reader.remaining(), CollisionPointBytes);
    map.points.reserve(present);
    for (std::size_t i = 0; i < present; ++i) {
        std::int32_t x = reader.next();
        std::int32_t y = reader.next();
        map.points.push_back(CollisionPoint{x, y});
    }
    return count < 0 || present == static_cast<std::size_t>(count);
}

// Reads count shapes and derives the geometry of their segments; false when the file holds fewer.
bool readShapes(ByteReader& reader, std::int32_t count, CollisionMap& map)
{
    std::size_t present = recordsPresent(count, reader.remaining(), CollisionShapeBytes);
    map.shapes.reserve(present);
    for (std::size_t i = 0; i < present; ++i) {
        CollisionShape shape{};
        shape.kind = reader.next();
        shape.pointA = reader.next();
        shape.pointB = reader.next();
        shape.reserved1 = reader.next();
        shape.reserved2 = reader.next();
        deriveSegmentGeometry(map, shape);
        map.shapes.push_back(shape);
    }
    return count < 0 || present == static_cast<std::size_t>(count);
}

}  // namespace

CollisionFileProblem readCollisionMap(const unsigned char* bytes, std::size_t size, CollisionMap& map)
{
    // a fresh map also gives back what an earlier, larger map held
    map = CollisionMap{};
    // too short for the header: the counts that are missing stand at 0, so nothing can follow them
    if (size < CollisionHeaderBytes) return CollisionFileProblem::ShortHeader;
    ByteReader reader{bytes, size, 0};
    reader.next();  // the format number, deliberately not checked
    std::int32_t pointCount = reader.next();
    std::int32_t shapeCount = reader.next();
    if (!readPoints(reader, pointCount, map)) return CollisionFileProblem::TruncatedPoints;
    bool shapesWhole = readShapes(reader, shapeCount, map);
    if (pointCount < 0 || shapeCount < 0) return CollisionFileProblem::NegativeCount;
    if (!shapesWhole) return CollisionFileProblem::TruncatedShapes;
    if (reader.remaining() > 0) return CollisionFileProblem::TrailingBytes;
    return CollisionFileProblem::None;
}

CollisionMap* parseCollisionMap(const unsigned char* bytes, std::size_t size)
{
    CollisionMap* map = new CollisionMap;
    readCollisionMap(bytes, size, *map);
    return map;
}

std::vector<unsigned char> collisionMapBytes(const CollisionMap& map)
{
    std::vector<unsigned char> bytes(CollisionHeaderBytes + CollisionPointBytes * map.points.size() +
                                     CollisionShapeBytes * map.shapes.size());
    unsigned char* p = bytes.data();
    p = storeInt32(p, CollisionFormatNumber);
    p = storeInt32(p, static_cast<std::int32_t>(map.points.size()));
    p = storeInt32(p, static_cast<std::int32_t>(map.shapes.size()));
    for (const CollisionPoint& point : map.points) {
        p = storeInt32(p, point.x);
        p = storeInt32(p, point.y);
    }
    for (const CollisionShape& shape : map.shapes) {
        p = storeInt32(p, shape.kind);
        p = storeInt32(p, shape.pointA);
        p = storeInt32(p, shape.pointB);
        p = storeInt32(p, shape.reserved1);
        p = storeInt32(p, shape.reserved2);
    }
    return bytes;
}

CollisionMap* loadCollisionMap(const std::string& directory, std::string* reason)
{
    std::string path = directory + CollisionFileName;
    std::vector<unsigned char> bytes;
    std::string problem;
    // a missing file leaves bytes empty, which reads as an empty map
    if (readReadableFile(path, MaxCollisionFileBytes, bytes, problem) == FileOpening::Refused) {
        if (reason) *reason = path + " " + problem;
        return nullptr;
    }
    return parseCollisionMap(bytes.data(), bytes.size());
}

bool saveCollisionMap(const std::string& directory, const CollisionMap& map, WriteOutcome* outcome)
{
    return writeWholeFile(directory + CollisionFileName, collisionMapBytes(map), outcome);
}
