// The collision file: a loader that trusts no count in the file, and an all-or-nothing writer, both streaming
// the records through one block.
#include "collision/CollisionFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "collision/CollisionLayout.h"
#include "io/ByteOrder.h"
#include "io/FileWriter.h"
#include "io/LargePages.h"
#include "io/ReadableFile.h"

namespace {

// Bytes held in memory, handed out in runs of whole records.
struct MemorySource {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t offset;

    // Up to wanted whole records of recordBytes, got of them, or null when not one is left whole.
    const unsigned char* takeRecords(std::size_t recordBytes, std::size_t wanted, std::size_t& got)
    {
        got = std::min(wanted, (size - offset) / recordBytes);
        if (got == 0) return nullptr;
        const unsigned char* records = bytes + offset;
        offset += got * recordBytes;
        return records;
    }
    // At least as many bytes as are left: bounds what may be reserved.
    std::size_t bound() const { return size - offset; }
    bool anyLeft() const { return offset < size; }
};

// An open file read a block at a time, so that a big file is never held whole and no byte is copied twice.
struct FileSource {
    static constexpr std::size_t BlockBytes = 1 << 16;
    std::FILE* file;
    std::size_t bytesLeftBound;  // the file's size less what was read; SIZE_MAX when the size is not known
    std::size_t begin = 0, end = 0;
    unsigned char block[BlockBytes];

    FileSource(std::FILE* opened, std::size_t fileBytes) : file(opened), bytesLeftBound(fileBytes) {}

    // Up to wanted whole records of recordBytes (at most a block's worth), got of them, or null when the file
    // ends before one more is whole.
    const unsigned char* takeRecords(std::size_t recordBytes, std::size_t wanted, std::size_t& got)
    {
        if (end - begin < recordBytes && !refill(recordBytes)) return nullptr;
        got = std::min(wanted, (end - begin) / recordBytes);
        const unsigned char* records = block + begin;
        begin += got * recordBytes;
        return records;
    }
    std::size_t bound() const
    {
        std::size_t held = end - begin;
        return bytesLeftBound == SIZE_MAX ? SIZE_MAX : held + bytesLeftBound;
    }
    bool anyLeft() { return end > begin || refill(1); }

    // Moves the unread tail to the front and reads behind it until n bytes are held or the file ends.
    bool refill(std::size_t n)
    {
        std::memmove(block, block + begin, end - begin);
        end -= begin;
        begin = 0;
        while (end < n) {
            std::size_t got = std::fread(block + end, 1, BlockBytes - end, file);
            if (got == 0) return false;
            end += got;
            if (bytesLeftBound != SIZE_MAX) bytesLeftBound -= std::min(bytesLeftBound, got);
        }
        return true;
    }
};

// The number of records of recordBytes to reserve for a count from the file: never more than the bytes left can
// hold, nor, when the file's size is unknown, more than one block's worth beyond what is read.
std::size_t recordsToReserve(std::int32_t count, std::size_t bound, std::size_t recordBytes)
{
    // negative count: an empty section
    if (count < 0) return 0;
    if (bound == SIZE_MAX) bound = FileSource::BlockBytes;
    return std::min(static_cast<std::size_t>(count), bound / recordBytes);
}

// Whole records of Bytes each, seen as the values Decode makes of them, so that a run of them fills a list by one
// insert: one check of its room, and each element written once, without the zero fill a resize would do first.
template <typename Record, std::size_t Bytes, Record (*Decode)(const unsigned char*)>
struct DecodedRecords {
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = const Record*;
    using reference = Record;

    const unsigned char* at;

    Record operator*() const { return Decode(at); }
    DecodedRecords& operator++() { return at += Bytes, *this; }
    DecodedRecords operator++(int) { DecodedRecords before = *this; return at += Bytes, before; }
    DecodedRecords& operator--() { return at -= Bytes, *this; }
    DecodedRecords& operator+=(difference_type n) { return at += n * static_cast<difference_type>(Bytes), *this; }
    difference_type operator-(const DecodedRecords& other) const
    {
        return (at - other.at) / static_cast<difference_type>(Bytes);
    }
    bool operator==(const DecodedRecords& other) const { return at == other.at; }
    bool operator!=(const DecodedRecords& other) const { return at != other.at; }
};

using PointRecords = DecodedRecords<CollisionPoint, CollisionPointBytes, decodeCollisionPoint>;
using ShapeRecords = DecodedRecords<CollisionShape, CollisionShapeBytes, decodeCollisionShape>;

// Reads up to count points; false when the source holds fewer.
template <typename Source>
bool readPoints(Source& source, std::int32_t count, CollisionMap& map)
{
    // negative count: an empty section
    if (count < 0) return true;
    // reserved but not yet touched: a big list then faults in a 2 MiB page at a time
    map.points.reserve(recordsToReserve(count, source.bound(), CollisionPointBytes));
    adviseLargePages(map.points.data(), map.points.capacity() * sizeof(CollisionPoint));
    for (std::size_t left = static_cast<std::size_t>(count), got = 0; left > 0; left -= got) {
        const unsigned char* records = source.takeRecords(CollisionPointBytes, left, got);
        if (!records) return false;
        map.points.insert(map.points.end(), PointRecords{records}, PointRecords{records + got * CollisionPointBytes});
    }
    return true;
}

// Reads up to count shapes and derives the geometry of their segments; false when the source holds fewer.
template <typename Source>
bool readShapes(Source& source, std::int32_t count, CollisionMap& map)
{
    if (count < 0) return true;
    map.shapes.reserve(recordsToReserve(count, source.bound(), CollisionShapeBytes));
    adviseLargePages(map.shapes.data(), map.shapes.capacity() * sizeof(CollisionShape));
    for (std::size_t left = static_cast<std::size_t>(count), got = 0; left > 0; left -= got) {
        const unsigned char* records = source.takeRecords(CollisionShapeBytes, left, got);
        if (!records) return false;
        std::size_t first = map.shapes.size();
        map.shapes.insert(map.shapes.end(), ShapeRecords{records}, ShapeRecords{records + got * CollisionShapeBytes});
        deriveSegmentGeometries(map, first, map.shapes.size());
    }
    return true;
}

// Fills map (emptied first) from source, as readCollisionMap describes.
template <typename Source>
CollisionFileProblem readFromSource(Source& source, CollisionMap& map)
{
    // a fresh map also gives back what an earlier, larger map held
    map = CollisionMap{};
    std::size_t got = 0;
    const unsigned char* header = source.takeRecords(CollisionHeaderBytes, 1, got);
    // too short for the header: the counts that are missing stand at 0, so nothing can follow them
    if (!header) return CollisionFileProblem::ShortHeader;
    // the format number is deliberately not checked
    CollisionHeader counts = decodeCollisionHeader(header);
    std::int32_t pointCount = counts.pointCount;
    std::int32_t shapeCount = counts.shapeCount;
    if (!readPoints(source, pointCount, map)) return CollisionFileProblem::TruncatedPoints;
    bool shapesWhole = readShapes(source, shapeCount, map);
    if (pointCount < 0 || shapeCount < 0) return CollisionFileProblem::NegativeCount;
    if (!shapesWhole) return CollisionFileProblem::TruncatedShapes;
    if (source.anyLeft()) return CollisionFileProblem::TrailingBytes;
    return CollisionFileProblem::None;
}

// Encodes records into a block and hands every full block on, to a file or to a byte vector, so that a file
// is never held whole and no byte is set before its value is known.
struct BlockWriter {
    static constexpr std::size_t BlockBytes = 1 << 16;
    FileWriter* writer;
    std::vector<unsigned char>* bytes;
    std::size_t used = 0;
    unsigned char block[BlockBytes];

    BlockWriter(FileWriter* file, std::vector<unsigned char>* vector) : writer(file), bytes(vector) {}

    // Room for n more bytes (n at most a record), the block handed on first when it lacks it.
    unsigned char* room(std::size_t n)
    {
        if (BlockBytes - used < n) flush();
        unsigned char* place = block + used;
        used += n;
        return place;
    }
    void flush()
    {
        if (writer) writeFileBytes(*writer, block, used);
        if (bytes) bytes->insert(bytes->end(), block, block + used);
        used = 0;
    }
};

// Encodes the file's records for map through out: header, points, shapes, then the last block.
void encodeCollisionMap(const CollisionMap& map, BlockWriter& out)
{
    auto room = [&out](std::size_t n) { return out.room(n); };
    unsigned char* p = room(CollisionHeaderBytes);
    p = storeInt32(p, CollisionFormatNumber);
    p = storeInt32(p, static_cast<std::int32_t>(map.points.size()));
    storeInt32(p, static_cast<std::int32_t>(map.shapes.size()));
    for (const CollisionPoint& point : map.points) {
        p = room(CollisionPointBytes);
        p = storeInt32(p, point.x);
        storeInt32(p, point.y);
    }
    for (const CollisionShape& shape : map.shapes) {
        p = room(CollisionShapeBytes);
        p = storeInt32(p, shape.kind);
        p = storeInt32(p, shape.pointA);
        p = storeInt32(p, shape.pointB);
        p = storeInt32(p, shape.reserved1);
        storeInt32(p, shape.reserved2);
    }
    out.flush();
}

}  // namespace

CollisionFileProblem readCollisionMap(const unsigned char* bytes, std::size_t size, CollisionMap& map)
{
    MemorySource source{bytes, size, 0};
    return readFromSource(source, map);
}

CollisionFileProblem readCollisionFile(std::FILE* file, std::uint64_t size, CollisionMap& map)
{
    // the block lives on the heap: it is larger than a thread's stack should be asked for
    std::unique_ptr<FileSource> source(new FileSource(file, static_cast<std::size_t>(std::min<std::uint64_t>(size, SIZE_MAX))));
    return readFromSource(*source, map);
}

CollisionMap* parseCollisionMap(const unsigned char* bytes, std::size_t size)
{
    CollisionMap* map = new CollisionMap;
    readCollisionMap(bytes, size, *map);
    return map;
}

std::vector<unsigned char> collisionMapBytes(const CollisionMap& map)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(collisionFileBytes(map.points.size(), map.shapes.size()));
    std::unique_ptr<BlockWriter> blocks(new BlockWriter(nullptr, &bytes));
    encodeCollisionMap(map, *blocks);
    return bytes;
}

MapFileProblem loadCollisionFile(const std::string& path, CollisionMap& map)
{
    map = CollisionMap{};
    ReadableFile opened;
    MapFileProblem problem = openMapFile(path, MaxCollisionFileBytes, opened);
    if (problem.kind != MapFileProblemKind::None) return problem;
    CollisionFileHead head = readCollisionFileHead(opened.file, opened.size);
    std::rewind(opened.file);
    CollisionFileProblem read = readCollisionFile(opened.file, opened.size, map);
    closeReadableFile(opened);
    // an empty file is no damage: nothing there to lose
    if (read == CollisionFileProblem::None || head.size == 0) return {};
    switch (read) {
    case CollisionFileProblem::None: return {};
    case CollisionFileProblem::ShortHeader:
    case CollisionFileProblem::NegativeCount: return {MapFileProblemKind::DamagedHeader, collisionFileDamage(head)};
    case CollisionFileProblem::TruncatedPoints:
    case CollisionFileProblem::TruncatedShapes: return {MapFileProblemKind::CutShort, collisionFileDamage(head)};
    case CollisionFileProblem::TrailingBytes: return {MapFileProblemKind::TrailingBytes, collisionFileDamage(head)};
    }
    return {};
}

CollisionMap* loadCollisionMap(const std::string& directory, std::string* reason)
{
    std::string path = directory + CollisionFileName;
    CollisionMap* map = new CollisionMap;
    MapFileProblem problem = loadCollisionFile(path, *map);
    // a missing file reads as an empty map, and a damaged one as the records it holds
    if (!isRefusal(problem.kind)) return map;
    delete map;
    if (reason) *reason = path + " " + problem.phrase;
    return nullptr;
}

void writeCollisionFile(FileWriter& writer, const CollisionMap& map)
{
    std::unique_ptr<BlockWriter> blocks(new BlockWriter(&writer, nullptr));
    encodeCollisionMap(map, *blocks);
}

bool saveCollisionMap(const std::string& directory, const CollisionMap& map, WriteOutcome* outcome)
{
    FileWriter writer;
    bool saved = openFileWriter(writer, directory + CollisionFileName);
    if (saved) {
        writeCollisionFile(writer, map);
        saved = closeFileWriter(writer);
    }
    if (outcome) *outcome = writer.outcome;
    return saved;
}

std::string collisionFileDamage(const unsigned char* leading, std::size_t leadingCount, std::uint64_t size)
{
    return collisionFileDamage(collisionFileHeadOf(leading, leadingCount, size));
}

std::string collisionFileDamage(const CollisionFileHead& head)
{
    std::uint64_t size = head.size;
    // nothing there to lose
    if (size == 0) return "";
    if (!head.hasHeader || size < CollisionHeaderBytes)
        return "is " + std::to_string(size) + " bytes long, shorter than its " +
               std::to_string(CollisionHeaderBytes) + "-byte header";
    const CollisionHeader& header = head.header;
    std::int32_t format = header.format, points = header.pointCount, shapes = header.shapeCount;
    if (format != CollisionFormatNumber)
        return "has format number " + std::to_string(format) + ", not " + std::to_string(CollisionFormatNumber);
    if (points < 0) return "has a negative point count (" + std::to_string(points) + ")";
    if (shapes < 0) return "has a negative shape count (" + std::to_string(shapes) + ")";
    std::uint64_t expected = collisionFileBytes(std::uint64_t(points), std::uint64_t(shapes));
    if (size < expected)
        return "is shorter than the " + std::to_string(points) + " points and " + std::to_string(shapes) +
               " shapes its header counts: the records it lacks were left out";
    if (size > expected) return "has " + std::to_string(size - expected) + " bytes after its last record";
    return "";
}

std::uint64_t collisionFileBytes(std::uint64_t points, std::uint64_t shapes)
{
    return CollisionHeaderBytes + points * CollisionPointBytes + shapes * CollisionShapeBytes;
}

std::uint64_t collisionShapesIn(std::uint64_t bytes)
{
    return bytes / CollisionShapeBytes;
}

CollisionFileHead readCollisionFileHead(std::FILE* file, std::uint64_t size)
{
    unsigned char header[CollisionHeaderBytes];
    std::size_t got = std::fread(header, 1, sizeof header, file);
    // a file that shrank while it was read is judged by what it held
    return collisionFileHeadOf(header, got, got < sizeof header ? got : size);
}

CollisionFileHead collisionFileHeadOf(const unsigned char* leading, std::size_t count, std::uint64_t size)
{
    CollisionFileHead head;
    head.size = size;
    head.hasHeader = count >= CollisionHeaderBytes;
    if (head.hasHeader) head.header = decodeCollisionHeader(leading);
    return head;
}

FileOpening readCollisionFileHead(const std::string& path, CollisionFileHead& head, std::string& problem)
{
    ReadableFile opened;
    FileOpening opening = openReadableFile(path, AnyFileSize, opened, problem);
    head = CollisionFileHead{};
    if (opening != FileOpening::Opened) return opening;
    head = readCollisionFileHead(opened.file, opened.size);
    closeReadableFile(opened);
    return opening;
}

bool isWholeCollisionFile(const CollisionFileHead& head)
{
    const CollisionHeader& counts = head.header;
    return head.hasHeader && counts.pointCount >= 0 && counts.shapeCount >= 0 &&
           collisionFileBytes(counts.pointCount, counts.shapeCount) == head.size;
}

namespace {

// One section of the file: a count from the header against the whole records that follow it.
void checkSection(std::vector<CollisionLayoutFault>& faults, const char* name, std::int32_t count,
                  std::size_t available, std::size_t recordBytes, const char* consequence)
{
    // negative count: the loader reads the section as empty
    if (count < 0) {
        faults.push_back({"header", std::string(name) + " count " + std::to_string(count) + " is negative; read as no " +
                                        name + "s"});
        return;
    }
    std::size_t present = available / recordBytes;
    if (present >= static_cast<std::size_t>(count)) return;
    faults.push_back({"header", std::string(name) + " count " + std::to_string(count) + " needs " +
                                    std::to_string(static_cast<unsigned long long>(count) * recordBytes) +
                                    " bytes but " + std::to_string(available) + " follow; only the " +
                                    std::to_string(present) + " whole " + name + "s are read" + consequence});
}

} // namespace

std::vector<CollisionLayoutFault> collisionLayoutFaults(const CollisionFileHead& head)
{
    std::vector<CollisionLayoutFault> faults;
    std::uint64_t size = head.size;
    // too short for the header: the loader gives an empty map
    if (!head.hasHeader) {
        faults.push_back({"header", std::to_string(size) + " bytes, shorter than the " +
                                        std::to_string(CollisionHeaderBytes) + "-byte header; read as an empty map"});
        return faults;
    }
    std::int32_t format = head.header.format;
    if (format != CollisionFormatNumber)
        faults.push_back({"header", "format number " + std::to_string(format) + ", where the only format is " +
                                        std::to_string(CollisionFormatNumber)});
    std::int32_t pointCount = head.header.pointCount;
    std::int32_t shapeCount = head.header.shapeCount;
    std::size_t afterHeader = static_cast<std::size_t>(size - CollisionHeaderBytes);
    checkSection(faults, "point", pointCount, afterHeader, CollisionPointBytes, ", and no shape");
    std::size_t pointBytes = pointCount > 0 ? static_cast<std::size_t>(pointCount) * CollisionPointBytes : 0;
    if (pointBytes > afterHeader) return faults; // the shapes were never reached
    std::size_t afterPoints = afterHeader - pointBytes;
    checkSection(faults, "shape", shapeCount, afterPoints, CollisionShapeBytes, "");
    std::size_t shapeBytes = shapeCount > 0 ? static_cast<std::size_t>(shapeCount) * CollisionShapeBytes : 0;
    if (shapeBytes < afterPoints)
        faults.push_back({"file", std::to_string(afterPoints - shapeBytes) + " bytes after the last shape are ignored"});
    return faults;
}
