// The collision records read one at a time, from bytes and from a file, against the whole-map loader.
#include "collision/CollisionRecordReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "collision/CollisionFile.h"
#include "io/ByteOrder.h"
#include "io/WholeFile.h"
#include "tests/support/TempDir.h"

namespace {

// Each value goes through putInt32 in turn, so a case can be written as the numbers a file holds
// instead of byte by byte.
std::vector<unsigned char> int32Bytes(std::initializer_list<std::int32_t> values)
{
    std::vector<unsigned char> bytes;
    for (std::int32_t v : values) putInt32(bytes, v);
    return bytes;
}

// Every record the reader hands out, as a map.
CollisionMap readAll(CollisionRecordReader& reader)
{
    // Both loops test the reader's counts anew on each pass, so they rely on the next calls
    // leaving reader.points and reader.shapes unchanged. Points come first, as they do in the
    // bytes.
    CollisionMap map;
    for (std::size_t i = 0; i < reader.points; ++i) map.points.push_back(nextCollisionPoint(reader));
    for (std::size_t i = 0; i < reader.shapes; ++i) map.shapes.push_back(nextCollisionShape(reader));
    return map;
}

// Comparing serialized bytes covers the counts, points and shapes in one check. The copy leaves
// expected untouched, so one loaded map can serve both comparisons of a case.
void expectSameRecords(const CollisionMap& expected, const CollisionMap& got, const char* name)
{
    // geometry is derived by the loader only: compare the stored fields
    CollisionMap stored = expected;
    for (CollisionShape& shape : stored.shapes) shape.direction = Vec2{0.0f, 0.0f}, shape.length = 0.0f;
    EXPECT_EQ(collisionMapBytes(stored), collisionMapBytes(got)) << name;
}

struct RecordCase {
    const char* name;
    // After a leading number come the point count and the shape count, then two numbers per point
    // and five per shape. TruncatedShapes announces 2 shapes but holds one whole shape and a
    // single number of the second.
    std::vector<unsigned char> bytes;
};

// Files whole and damaged in each way the loader knows: the reader keeps exactly what the loader keeps.
const RecordCase RecordCases[] = {
    {"Empty", {}},
    {"ShortHeader", {1, 0, 0, 0, 2, 0}},
    {"Whole", int32Bytes({1, 2, 1, 0, 0, 16, 0, 0, 0, 1, 7, -3})},
    {"NegativePointCount", int32Bytes({1, -1, 1, 0, 0, 1, 0, 0})},
    {"NegativeShapeCount", int32Bytes({1, 1, -4, 5, 6})},
    {"TruncatedPoints", int32Bytes({1, 3, 1, 0, 0, 16, 0, 0})},
    {"TruncatedShapes", int32Bytes({1, 2, 2, 0, 0, 16, 0, 3, 0, 1, 0, 0, 5})},
    {"TrailingBytes", int32Bytes({1, 1, 0, 9, 9, 42})},
};

TEST(CollisionRecordReader, KeepsExactlyTheRecordsTheLoaderKeeps)
{
    TempDir root{"collision_records_test_"};
    ASSERT_FALSE(root.path().empty()) << "no temporary directory";
    for (const RecordCase& c : RecordCases) {
        CollisionMap loaded;
        readCollisionMap(c.bytes.data(), c.bytes.size(), loaded);
        CollisionRecordReader fromBytes;
        openCollisionRecords(fromBytes, c.bytes.data(), c.bytes.size());
        expectSameRecords(loaded, readAll(fromBytes), c.name);

        std::string path = root.folder() + c.name;
        ASSERT_TRUE(writeWholeFile(path, c.bytes)) << c.name;
        CollisionRecordReader fromFile;
        std::string reason;
        ASSERT_TRUE(openCollisionRecordFile(fromFile, path, reason)) << c.name << ": " << reason;
        expectSameRecords(loaded, readAll(fromFile), c.name);
        closeCollisionRecords(fromFile);

        // a file its caller holds open is read from its start each time and left open to its holder
        ReadableFile held;
        std::string problem;
        ASSERT_EQ(openReadableFile(path, AnyFileSize, held, problem), FileOpening::Opened) << c.name;
        for (int pass = 0; pass < 2; ++pass) {
            CollisionRecordReader fromHeld;
            startCollisionRecordFile(fromHeld, held);
            expectSameRecords(loaded, readAll(fromHeld), c.name);
            closeCollisionRecords(fromHeld);
            ASSERT_NE(fcntl(fileno(held.file), F_GETFD), -1) << c.name << ": the reader closed the file it does not own";
        }
        closeReadableFile(held);

        // the map in memory hands out the records of the file it would be saved as, geometry left underived
        CollisionRecordReader fromMap;
        openCollisionRecords(fromMap, loaded);
        CollisionMap read = readAll(fromMap);
        expectSameRecords(loaded, read, c.name);
        for (const CollisionShape& shape : read.shapes)
            EXPECT_TRUE(shape.length == 0.0f && shape.direction.x == 0.0f && shape.direction.y == 0.0f) << c.name;
    }
}

TEST(CollisionRecordReader, MissingFileIsRefusedWithItsName)
{
    TempDir root{"collision_records_test_"};
    ASSERT_FALSE(root.path().empty()) << "no temporary directory";
    CollisionRecordReader reader;
    std::string reason;
    // Nothing has been written into the new directory, so the open must fail and fill reason with
    // the full path.
    EXPECT_FALSE(openCollisionRecordFile(reader, root.folder() + "ColMap.mpc", reason));
    EXPECT_EQ(reason, root.folder() + "ColMap.mpc: no such file");
}

} // namespace
