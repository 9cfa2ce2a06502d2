// Collision records read one at a time, exactly those the editor's loader keeps, from a file a MiB at a time.
#include "collision/CollisionRecordReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "collision/CollisionFile.h"
#include "collision/CollisionLayout.h"
#include "io/ReadableFile.h"

namespace {

bool anyFileAt(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// Sets the counts of the records present from the header and the size, as readCollisionMap keeps them.
void countRecords(CollisionRecordReader& reader, const unsigned char* header)
{
    reader.points = reader.shapes = 0;
    // too short for the header: no record
    if (reader.size < CollisionHeaderBytes) return;
    CollisionHeader counts = decodeCollisionHeader(header);
    std::int32_t pointCount = counts.pointCount, shapeCount = counts.shapeCount;
    std::size_t remaining = reader.size - CollisionHeaderBytes;
    if (pointCount > 0) reader.points = std::min<std::size_t>(pointCount, remaining / CollisionPointBytes);
    // a point section cut short ends the reading: no shape follows it
    if (pointCount > 0 && reader.points < static_cast<std::size_t>(pointCount)) return;
    remaining -= reader.points * CollisionPointBytes;
    if (shapeCount > 0) reader.shapes = std::min<std::size_t>(shapeCount, remaining / CollisionShapeBytes);
}

void readRecord(CollisionRecordReader& reader, unsigned char* record, std::size_t size)
{
    if (!reader.file) {
        std::copy(reader.bytes + reader.offset, reader.bytes + reader.offset + size, record);
        reader.offset += size;
        return;
    }
    std::size_t at = reader.offset - reader.bufferStart;
    if (at + size > reader.buffer.size()) {
        // the unread tail stays, then the file is read on a MiB at a time
        std::vector<unsigned char> fresh(reader.buffer.begin() + at, reader.buffer.end());
        std::size_t kept = fresh.size();
        fresh.resize(kept + (1u << 20));
        std::size_t got = std::fread(fresh.data() + kept, 1, 1u << 20, reader.file);
        // the records were counted from the file's size: one that shrank since reads as zeros
        fresh.resize(std::max(kept + got, size));
        reader.buffer.swap(fresh);
        reader.bufferStart = reader.offset;
        at = 0;
    }
    std::copy(reader.buffer.begin() + at, reader.buffer.begin() + at + size, record);
    reader.offset += size;
}

// The first record from i on, below common, where the two runs of records differ; common when there is none.
std::size_t nextDifferent(const unsigned char* a, const unsigned char* b, std::size_t recordBytes, std::size_t i,
                          std::size_t common)
{
    constexpr std::size_t Run = 4096;
    while (i < common) {
        std::size_t n = std::min(Run, common - i);
        if (std::memcmp(a + recordBytes * i, b + recordBytes * i, recordBytes * n) != 0) {
            for (std::size_t end = i + n; i < end; ++i) {
                if (std::memcmp(a + recordBytes * i, b + recordBytes * i, recordBytes) != 0) return i;
            }
        }
        i += n;
    }
    return i;
}

const unsigned char* pointRecord(const CollisionRecordView& view, std::size_t i)
{
    return view.bytes + CollisionHeaderBytes + CollisionPointBytes * i;
}

const unsigned char* shapeRecord(const CollisionRecordView& view, std::size_t i)
{
    return pointRecord(view, view.points) + CollisionShapeBytes * i;
}

// Readies reader for the records of opened, which stands at its start, owned or not.
void startFile(CollisionRecordReader& reader, const ReadableFile& opened, bool owned)
{
    reader.file = opened.file;
    reader.ownsFile = owned;
    reader.size = static_cast<std::size_t>(opened.size);
    unsigned char header[CollisionHeaderBytes];
    if (reader.size >= CollisionHeaderBytes && std::fread(header, 1, sizeof header, reader.file) == sizeof header) {
        reader.offset = reader.bufferStart = CollisionHeaderBytes;
        countRecords(reader, header);
    }
}

} // namespace

void openCollisionRecords(CollisionRecordReader& reader, const unsigned char* bytes, std::size_t size)
{
    reader = CollisionRecordReader{};
    reader.bytes = bytes;
    reader.size = size;
    reader.offset = std::min(size, CollisionHeaderBytes);
    if (size >= CollisionHeaderBytes) countRecords(reader, bytes);
}

void openCollisionRecords(CollisionRecordReader& reader, const CollisionMap& map)
{
    reader = CollisionRecordReader{};
    reader.map = &map;
    reader.points = map.points.size();
    reader.shapes = map.shapes.size();
}

bool openCollisionRecordFile(CollisionRecordReader& reader, const std::string& path, std::string& reason)
{
    reader = CollisionRecordReader{};
    // opened as the editor's loader opens it: a FIFO, folder or device is never waited on; reads stop at the size
    ReadableFile opened;
    std::string problem;
    if (openReadableFile(path, AnyFileSize, opened, problem) != FileOpening::Opened) {
        reason = path + (anyFileAt(path) ? ": cannot be read" : ": no such file");
        return false;
    }
    startFile(reader, opened, true);
    return true;
}

void startCollisionRecordFile(CollisionRecordReader& reader, const ReadableFile& opened)
{
    reader = CollisionRecordReader{};
    std::rewind(opened.file);
    startFile(reader, opened, false);
}

CollisionPoint nextCollisionPoint(CollisionRecordReader& reader)
{
    if (reader.map) return reader.map->points[reader.offset++];
    unsigned char record[CollisionPointBytes];
    readRecord(reader, record, sizeof record);
    return decodeCollisionPoint(record);
}

CollisionShape nextCollisionShape(CollisionRecordReader& reader)
{
    if (reader.map) {
        const CollisionShape& shape = reader.map->shapes[reader.offset++ - reader.points];
        // only the five fields a file stores, as a record read from one has them
        return CollisionShape{shape.kind, shape.pointA, shape.pointB, shape.reserved1, shape.reserved2, {}, 0};
    }
    unsigned char record[CollisionShapeBytes];
    readRecord(reader, record, sizeof record);
    return decodeCollisionShape(record);
}

void closeCollisionRecords(CollisionRecordReader& reader)
{
    if (reader.file && reader.ownsFile) std::fclose(reader.file);
    reader.file = nullptr;
}

CollisionRecordView collisionRecordView(const unsigned char* bytes, std::size_t size)
{
    CollisionRecordReader reader;
    openCollisionRecords(reader, bytes, size);
    static const unsigned char none[CollisionHeaderBytes] = {};
    return {size >= CollisionHeaderBytes ? bytes : none, reader.points, reader.shapes};
}

CollisionPoint collisionPointAt(const CollisionRecordView& view, std::size_t i)
{
    return decodeCollisionPoint(pointRecord(view, i));
}

CollisionShape collisionShapeAt(const CollisionRecordView& view, std::size_t i)
{
    return decodeCollisionShape(shapeRecord(view, i));
}

std::size_t nextDifferentPoint(const CollisionRecordView& a, const CollisionRecordView& b, std::size_t i,
                               std::size_t common)
{
    return nextDifferent(pointRecord(a, 0), pointRecord(b, 0), CollisionPointBytes, i, common);
}

std::size_t nextDifferentShape(const CollisionRecordView& a, const CollisionRecordView& b, std::size_t i,
                               std::size_t common)
{
    return nextDifferent(shapeRecord(a, 0), shapeRecord(b, 0), CollisionShapeBytes, i, common);
}
