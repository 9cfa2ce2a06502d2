// The collision file: exact bytes, round trips, corrupt files, and saves that never destroy the old file.
#include "collision/CollisionFile.h"
#include "collision/CollisionLayout.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/ByteOrder.h"
#include "io/FileWriter.h"
#include "io/WholeFile.h"
#include "tests/support/TempDir.h"

namespace {

// Directions and lengths of small integer segments are one rounding away from the exact value.
constexpr float Tolerance = 1e-6f;

// Spells a file out as the int32 values it stores, four bytes each. The layout read off the tests
// is three values of header (format, point count, shape count), two per point and five per shape
// (kind, point A, point B, two reserved), so {1, 0, 0} makes 12 bytes.
std::vector<unsigned char> int32Bytes(std::initializer_list<std::int32_t> values)
{
    std::vector<unsigned char> bytes;
    for (std::int32_t v : values) putInt32(bytes, v);
    return bytes;
}

// Takes ownership of the raw pointer parseCollisionMap returns. The kind of damage is not reported
// on this path, so tests that need it call readCollisionMap instead. Callers dereference the
// result unchecked, even for zero bytes, and so rely on a map coming back for damaged input too.
std::unique_ptr<CollisionMap> parse(const std::vector<unsigned char>& bytes)
{
    return std::unique_ptr<CollisionMap>(parseCollisionMap(bytes.data(), bytes.size()));
}

// A fresh temporary directory, as the directory string the editor passes: ending with a separator.
class CollisionFileOnDisk : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on to build paths
    // from an empty directory name.
    void SetUp() override { ASSERT_FALSE(root.path().empty()) << "no temporary directory"; }
    // The names in the directory that a save left behind.
    std::vector<std::string> leftovers() const
    {
        // A directory that cannot be opened gives an empty list, the same answer as a directory
        // without leftovers. The tests that compare this with an empty list therefore first save
        // or read a file there.
        std::vector<std::string> names;
        DIR* folder = opendir(directory.c_str());
        while (dirent* entry = folder ? readdir(folder) : nullptr) {
            // The name is copied into a string because a later readdir or the closedir may
            // invalidate the entry it came from.
            if (isSaveLeftoverName(entry->d_name)) names.push_back(entry->d_name);
        }
        if (folder) closedir(folder);
        return names;
    }
    std::string path() const { return directory + CollisionFileName; }
    // Must stay declared before directory: members are initialised in order of declaration, and
    // directory is taken from root.
    TempDir root{"collision_file_test_"};
    const std::string directory = root.folder();
};

// readCollisionFile on the whole file at path, opened as the loader opens it; a file that is not there reads as no bytes.
CollisionFileProblem readFile(const std::string& path, CollisionMap& map)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // Reading zero bytes still empties the map and reports ShortHeader, so a missing file and an
    // empty one look alike to the caller.
    if (!file) return readCollisionMap(nullptr, 0, map);
    // The size comes from seeking to the end, so the position has to go back to the first byte
    // before the records are read.
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::rewind(file);
    CollisionFileProblem problem = readCollisionFile(file, static_cast<std::uint64_t>(size), map);
    // The file is still open after readCollisionFile returns; closing it belongs to this function,
    // which opened it.
    std::fclose(file);
    return problem;
}

// The smallest map with a segment: two points and one shape, which makes 12 + 2 * 8 + 20 = 48
// bytes on disk. Other tests count on that size and on there being exactly one shape.
CollisionMap exampleMap()
{
    CollisionMap map;
    addSegment(map, Cl, 0, 0, 10, 0);
    return map;
}

TEST(CollisionFileBytes, EmptyMapIsTwelveBytes)
{
    EXPECT_EQ(int32Bytes({1, 0, 0}), collisionMapBytes(CollisionMap{}));
}

TEST(CollisionFileBytes, OneClSegmentIsFortyEightBytes)
{
    // Read in groups: header 1, 2, 1; points (0, 0) and (10, 0); then the shape, whose kind Cl is
    // stored as 0, running from point 0 to point 1 with both reserved fields 0.
    const std::vector<unsigned char> expected = int32Bytes({1, 2, 1, 0, 0, 10, 0, 0, 0, 1, 0, 0});
    ASSERT_EQ(48u, expected.size());
    EXPECT_EQ(expected, collisionMapBytes(exampleMap()));
    // little-endian whatever the host: the point count 2 is the byte 2 followed by three zeros
    EXPECT_EQ(2, expected[4]);
    EXPECT_EQ(0, expected[7]);

    // Direction and length have no place in the 48 bytes, so the loader must derive them from the
    // two points: from (0, 0) to (10, 0) is direction (1, 0) and length 10.
    std::unique_ptr<CollisionMap> loaded = parse(expected);
    ASSERT_EQ(1u, loaded->shapes.size());
    const CollisionShape& shape = loaded->shapes[0];
    EXPECT_EQ(Cl, shape.kind);
    EXPECT_NEAR(1.0f, shape.direction.x, Tolerance);
    EXPECT_NEAR(0.0f, shape.direction.y, Tolerance);
    EXPECT_NEAR(10.0f, shape.length, Tolerance);
}

TEST(CollisionFileBytes, NegativeValuesAreTwosComplementLittleEndian)
{
    CollisionMap map;
    map.points = {{-1, INT_MIN}};
    const std::vector<unsigned char> bytes = collisionMapBytes(map);
    // Skips the 12 header bytes; with one point and no shapes, the 8 bytes left are x and then y.
    const std::vector<unsigned char> point(bytes.begin() + 12, bytes.end());
    // -1 has all bits set, and INT_MIN has just the top bit, which little-endian order puts in the
    // last byte as 0x80. The extra parentheses keep the macro from splitting the braced list at
    // its commas.
    EXPECT_EQ((std::vector<unsigned char>{0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0x80}), point);
    EXPECT_EQ(INT_MIN, parse(bytes)->points[0].y);
}

// Compares two maps field by field, with exact equality for the floats. A failed ASSERT leaves
// this helper but not the test that called it; it is there so that the loops cannot index past the
// shorter list.
void expectSameShapes(const CollisionMap& expected, const CollisionMap& actual)
{
    ASSERT_EQ(expected.points.size(), actual.points.size());
    for (size_t i = 0; i < expected.points.size(); ++i) {
        EXPECT_EQ(expected.points[i].x, actual.points[i].x) << "point " << i;
        EXPECT_EQ(expected.points[i].y, actual.points[i].y) << "point " << i;
    }
    ASSERT_EQ(expected.shapes.size(), actual.shapes.size());
    for (size_t i = 0; i < expected.shapes.size(); ++i) {
        const CollisionShape& e = expected.shapes[i];
        const CollisionShape& a = actual.shapes[i];
        EXPECT_EQ(e.kind, a.kind) << "shape " << i;
        EXPECT_EQ(e.pointA, a.pointA) << "shape " << i;
        EXPECT_EQ(e.pointB, a.pointB) << "shape " << i;
        EXPECT_EQ(e.reserved1, a.reserved1) << "shape " << i;
        EXPECT_EQ(e.reserved2, a.reserved2) << "shape " << i;
        // both sides compute them with the same formula from the same integers; a Removed shape keeps its
        // geometry in memory but, like any shape that is not a segment, loads without one
        const bool segment = isSegmentKind(e.kind);
        EXPECT_EQ(segment ? e.direction.x : 0.0f, a.direction.x) << "shape " << i;
        EXPECT_EQ(segment ? e.direction.y : 0.0f, a.direction.y) << "shape " << i;
        EXPECT_EQ(segment ? e.length : 0.0f, a.length) << "shape " << i;
    }
}

// Bit for bit, so that -0 and 0 differ.
std::uint32_t floatBits(float value)
{
    // Copying the bytes is the defined way to see a float's representation; reading it through an
    // integer pointer would break the aliasing rules.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The loader measures its shapes many at a time: each must get what deriveSegmentGeometry gives it alone, for
// points anywhere in the int32 range, equal points, every kind and indices outside the list, over many runs.
TEST(CollisionFileBytes, LoadedGeometryIsDeriveSegmentGeometryBitForBit)
{
    // The fixed seed gives the same map on each run, so a shape number in a failure message can be
    // looked up again.
    std::mt19937 random(99);
    CollisionMap map;
    const std::int32_t corners[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, 16, INT_MAX - 1, INT_MAX};
    for (int i = 0; i < 4000; ++i) {
        // Every fifth point takes both coordinates from the extremes and small values above, where
        // a difference of two coordinates can exceed int32. The others have x anywhere in the
        // range and y from -2500 to 2499.
        bool corner = i % 5 == 0;
        std::int32_t x = corner ? corners[random() % 8] : static_cast<std::int32_t>(random());
        std::int32_t y = corner ? corners[random() % 8] : static_cast<std::int32_t>(random() % 5000) - 2500;
        map.points.push_back({x, y});
    }
    // Point 4000 repeats point 7, so a segment can have zero length even though its two indices
    // differ. The count below is taken after this and is 4001.
    map.points.push_back(map.points[7]);
    const std::int32_t pointCount = static_cast<std::int32_t>(map.points.size());
    for (int i = 0; i < 20000; ++i) {
        // Yields kinds from -2 to 6, so the loader also meets numbers below Cl, which is 0.
        std::int32_t kind = static_cast<std::int32_t>(random() % 9) - 2;
        std::int32_t a = static_cast<std::int32_t>(random() % pointCount), b = static_cast<std::int32_t>(random() % pointCount);
        // The order of these three overrides matters. At i = 143, divisible by 11 and 13, b first
        // copies a valid a, then a becomes -1, leaving one good index and one bad. At i = 0 all
        // three apply, ending with a = pointCount, one past the last point, and b = INT_MAX.
        if (i % 11 == 0) b = a;
        if (i % 13 == 0) a = i % 2 ? -1 : pointCount;
        if (i % 17 == 0) b = i % 2 ? INT_MIN : INT_MAX;
        map.shapes.push_back({kind, a, b, 0, 0, {}, 0});
    }
    std::unique_ptr<CollisionMap> loaded = parse(collisionMapBytes(map));
    ASSERT_EQ(map.shapes.size(), loaded->shapes.size());
    for (std::size_t i = 0; i < map.shapes.size(); ++i) {
        // A copy, so that deriving the geometry leaves the source map as it was written to the
        // bytes.
        CollisionShape expected = map.shapes[i];
        deriveSegmentGeometry(map, expected);
        const CollisionShape& got = loaded->shapes[i];
        // ASSERT stops at the first differing shape; with 20000 shapes, one fault in the formula
        // could otherwise flood the output.
        ASSERT_EQ(floatBits(expected.length), floatBits(got.length)) << "shape " << i;
        ASSERT_EQ(floatBits(expected.direction.x), floatBits(got.direction.x)) << "shape " << i;
        ASSERT_EQ(floatBits(expected.direction.y), floatBits(got.direction.y)) << "shape " << i;
    }
}

TEST(CollisionFileBytes, RoundTripKeepsRemovedShapesAndTheirPoints)
{
    CollisionMap map;
    addSegment(map, Cl, 0, 0, 10, 0);
    addSegment(map, Pl, 3, 7, -20, 41);
    // Joins two points that the earlier segments already added, so the file must keep several
    // shapes referring to the same point.
    addSegment(map, Kl, 10, 0, 3, 7);
    addMarker(map, LG, 5, 5);
    addMarker(map, RG, 5, 5);
    addSegment(map, Dr, 100, 100, 116, 90);
    // Removal marks the shape in place and does not close the gap. That is why Dr, added sixth, is
    // still found as number 5 after two removals, and why the point indices of the other shapes
    // stay valid.
    removeShape(map, 1);
    removeShape(map, 4);
    std::unique_ptr<CollisionMap> loaded = parse(collisionMapBytes(map));
    expectSameShapes(map, *loaded);
    // Searches right at the removed shapes' own points, which are still in the file: the points
    // survive but the shapes must not be found.
    EXPECT_EQ(-1, findSegment(*loaded, Pl, 3, 7, 5));
    EXPECT_EQ(-1, findMarker(*loaded, RG, 5, 5, 5));
    EXPECT_EQ(5, findSegment(*loaded, Dr, 100, 100, 5));
}

// The record decoders and the size rule that readers outside this file use agree with the writer, byte for byte.
TEST(CollisionFileBytes, RecordsDecodeAsTheWriterEncodedThem)
{
    CollisionMap map;
    addSegment(map, Cl, 0, 0, 10, 0);
    addSegment(map, Pl, 3, 7, -20, 41);
    addMarker(map, RG, -5, INT_MAX);
    removeShape(map, 1);
    // The adds take no reserved values, so they are set by hand; different values in the two
    // fields would expose a decoder that swaps or drops them.
    map.shapes[0].reserved1 = -7;
    map.shapes[2].reserved2 = INT_MIN;
    std::vector<unsigned char> bytes = collisionMapBytes(map);
    // Five distinct points and three shapes, the removed one included: 12 + 5 * 8 + 3 * 20 = 112
    // bytes. This and the two counts below are ASSERTs because the walk over the records would run
    // past the buffer if they were wrong.
    ASSERT_EQ(collisionFileBytes(map.points.size(), map.shapes.size()), bytes.size());
    CollisionHeader header = decodeCollisionHeader(bytes.data());
    EXPECT_EQ(header.format, CollisionFormatNumber);
    ASSERT_EQ(header.pointCount, static_cast<std::int32_t>(map.points.size()));
    ASSERT_EQ(header.shapeCount, static_cast<std::int32_t>(map.shapes.size()));
    // Steps through the records in file order, points before shapes, advancing by the record size
    // that the layout header gives.
    const unsigned char* record = bytes.data() + CollisionHeaderBytes;
    for (const CollisionPoint& point : map.points) {
        CollisionPoint decoded = decodeCollisionPoint(record);
        EXPECT_EQ(decoded.x, point.x);
        EXPECT_EQ(decoded.y, point.y);
        record += CollisionPointBytes;
    }
    for (const CollisionShape& shape : map.shapes) {
        CollisionShape decoded = decodeCollisionShape(record);
        EXPECT_EQ(decoded.kind, shape.kind);
        EXPECT_EQ(decoded.pointA, shape.pointA);
        EXPECT_EQ(decoded.pointB, shape.pointB);
        EXPECT_EQ(decoded.reserved1, shape.reserved1);
        EXPECT_EQ(decoded.reserved2, shape.reserved2);
        record += CollisionShapeBytes;
    }
}

TEST(CollisionFileBytes, FileFromElsewhereIsKeptAsStoredAndSavedBackUnchanged)
{
    // format 7; points 0 and 2 equal; shapes with reserved fields, a bad index, a zero-length segment, kind 42
    const std::vector<unsigned char> file = int32Bytes({
        7, 3, 5,
        0, 0, 10, 0, 0, 0,
        Pl, 0, 1, 11, -12,
        Pl, 0, 9, 0, 0,
        Dr, 0, 2, 0, 0,
        42, 1, 0, 0, 0,
        LG, 2, 77, 0, 0,
    });
    std::unique_ptr<CollisionMap> loaded = parse(file);
    ASSERT_EQ(3u, loaded->points.size());
    ASSERT_EQ(5u, loaded->shapes.size());
    EXPECT_EQ(11, loaded->shapes[0].reserved1);
    EXPECT_EQ(-12, loaded->shapes[0].reserved2);
    // Shape 0 joins points 0 and 1 and is usable. Shape 1 names point 9 of 3, shape 2 joins the
    // equal points 0 and 2, and shape 3 has kind 42, so these three are kept but not usable. Shape
    // 4 is a marker: its point A decides, and the 77 in point B does not matter.
    EXPECT_TRUE(isUsableShape(*loaded, loaded->shapes[0]));
    EXPECT_FALSE(isUsableShape(*loaded, loaded->shapes[1]));
    EXPECT_FALSE(isUsableShape(*loaded, loaded->shapes[2]));
    EXPECT_EQ(0.0f, loaded->shapes[2].length);
    EXPECT_EQ(0.0f, loaded->shapes[2].direction.x);
    EXPECT_FALSE(isUsableShape(*loaded, loaded->shapes[3]));
    EXPECT_TRUE(isUsableShape(*loaded, loaded->shapes[4]));
    // Points 0 and 2 are both (0, 0); the first one is returned and nothing is appended, which the
    // byte comparison below also depends on.
    EXPECT_EQ(0, findOrAddPoint(*loaded, 0, 0));

    std::vector<unsigned char> expected = file;
    // Changing one byte is enough, since the 7 is stored as the byte 7 followed by three zeros.
    expected[0] = 1;  // the format number is written as 1
    EXPECT_EQ(expected, collisionMapBytes(*loaded));
}

TEST(CollisionFileBytes, CorruptFilesLoadWhatIsWhole)
{
    const std::vector<unsigned char> twoPoints = int32Bytes({1, 2, 0, 1, 2, 3, 4});
    // Together with the extra byte this is 25 bytes: the header, one whole point, the second
    // point's x and a single byte of its y.
    std::vector<unsigned char> halfPoint = int32Bytes({1, 2, 0, 1, 2, 3});
    halfPoint.push_back(9);
    // The second shape has 12 of its 20 bytes.
    std::vector<unsigned char> halfShape = int32Bytes({1, 2, 2, 0, 0, 10, 0, Pl, 0, 1, 0, 0, Dr, 0, 1});
    std::vector<unsigned char> trailing = int32Bytes({1, 1, 0, 5, 5});
    trailing.push_back(0);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        size_t points;
        size_t shapes;
        CollisionFileProblem problem;
    };
    // A negative count is treated as zero and reading goes on: with a point count of -1 the bytes
    // after the header are read as the shape. Once points are cut short, no shapes are read: a
    // count of 3 needs 24 bytes, so with 20 present two points are kept and the last 4 bytes are
    // dropped.
    const Case cases[] = {
        {"empty", {}, 0, 0, CollisionFileProblem::ShortHeader},
        {"only the format number", int32Bytes({1}), 0, 0, CollisionFileProblem::ShortHeader},
        {"ends in the shape count", {1, 0, 0, 0, 2, 0, 0, 0, 1, 0}, 0, 0, CollisionFileProblem::ShortHeader},
        {"header only", int32Bytes({1, 0, 0}), 0, 0, CollisionFileProblem::None},
        {"two whole points", twoPoints, 2, 0, CollisionFileProblem::None},
        {"ends in the second point", halfPoint, 1, 0, CollisionFileProblem::TruncatedPoints},
        {"point count past the end", int32Bytes({1, 3, 1, 1, 2, 3, 4, 0}), 2, 0,
         CollisionFileProblem::TruncatedPoints},
        {"ends in the second shape", halfShape, 2, 1, CollisionFileProblem::TruncatedShapes},
        {"huge point count", int32Bytes({1, INT_MAX, INT_MAX, 1, 2}), 1, 0, CollisionFileProblem::TruncatedPoints},
        {"huge shape count", int32Bytes({1, 0, INT_MAX, Pl, 0, 1, 0, 0}), 0, 1,
         CollisionFileProblem::TruncatedShapes},
        {"negative point count", int32Bytes({1, -1, 1, Pl, 0, 1, 0, 0}), 0, 1, CollisionFileProblem::NegativeCount},
        {"most negative point count", int32Bytes({1, INT_MIN, 0, 1, 2}), 0, 0, CollisionFileProblem::NegativeCount},
        {"negative shape count", int32Bytes({1, 1, -5, 1, 2, Pl, 0, 0, 0, 0}), 1, 0,
         CollisionFileProblem::NegativeCount},
        {"bytes after the last shape", trailing, 1, 0, CollisionFileProblem::TrailingBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionMap map;
        // The point also gives the vector storage to begin with. In the empty case the capacity
        // must end at zero, so clear() alone, which keeps the capacity, would not pass.
        map.points = {{99, 99}};  // readCollisionMap empties the map first
        EXPECT_EQ(c.problem, readCollisionMap(c.bytes.data(), c.bytes.size(), map));
        EXPECT_EQ(c.points, map.points.size());
        EXPECT_EQ(c.shapes, map.shapes.size());
        // nothing reserved beyond what the bytes can hold
        EXPECT_LE(map.points.capacity() * CollisionPointBytes, c.bytes.size());
        EXPECT_LE(map.shapes.capacity() * CollisionShapeBytes, c.bytes.size());
        // Some of these shapes name points that were never read, such as the one after a point
        // count of -1. Their geometry must still be ordinary numbers, not something measured from
        // outside the list.
        for (const CollisionShape& shape : map.shapes) {
            EXPECT_TRUE(std::isfinite(shape.direction.x) && std::isfinite(shape.length));
        }
        // The entry point that reports no problem has to keep the same records as the one that
        // does.
        std::unique_ptr<CollisionMap> parsed = parse(c.bytes);
        EXPECT_EQ(c.points, parsed->points.size());
        EXPECT_EQ(c.shapes, parsed->shapes.size());
    }
}

// A map large enough that its records run over several of the blocks the file is streamed through, with
// shapes of every kind, removed ones and reserved fields among them.
CollisionMap mapOverManyBlocks()
{
    // The start and end move with i, so no two passes ask for the same segment and the map keeps
    // growing.
    CollisionMap map;
    for (int i = 0; i < 12000; ++i) {
        addSegment(map, Cl + 3 * (i % 2) + i % 3 % 2, i * 3, -i, i * 3 + 16, 7 - i);
        if (i % 7 == 0) addMarker(map, LG + i % 2, i, i);
        // Removes whichever shape is last in the list, a marker on passes that have just added
        // one, so removed records are spread through the whole file.
        if (i % 11 == 0) removeShape(map, static_cast<int>(map.shapes.size()) - 1);
    }
    map.shapes[5].reserved1 = -77;
    map.shapes[6].reserved2 = 123456;
    return map;
}

TEST_F(CollisionFileOnDisk, SavedFileHoldsExactlyTheBytesOfTheMap)
{
    struct Case {
        const char* name;
        CollisionMap map;
    };
    const Case cases[] = {
        {"empty", CollisionMap{}},
        {"one Cl segment", exampleMap()},
        {"records over many blocks", mapOverManyBlocks()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, so each save after the first also replaces the file of
        // the case before it.
        ASSERT_TRUE(saveCollisionMap(directory, c.map));
        std::vector<unsigned char> saved;
        ASSERT_TRUE(readWholeFile(path(), AnyFileSize, saved));
        // Checks the file writer against the in-memory one: other tests take collisionMapBytes as
        // the definition of the format, so the two must not drift apart.
        EXPECT_EQ(collisionMapBytes(c.map), saved);
        std::unique_ptr<CollisionMap> loaded(loadCollisionMap(directory));
        expectSameShapes(c.map, *loaded);
    }
}

TEST_F(CollisionFileOnDisk, FileIsReadAsItsBytesAre)
{
    std::vector<unsigned char> big = collisionMapBytes(mapOverManyBlocks());
    // Leaves 13 of the last shape's 20 bytes, so the damage shows only after many blocks have been
    // read.
    std::vector<unsigned char> bigCut(big.begin(), big.end() - 7);
    std::vector<unsigned char> bigTrailing = big;
    bigTrailing.push_back(1);
    std::vector<unsigned char> bigOverstated = big;
    bigOverstated[4] += 1;  // one point more than the file holds: the first shape's bytes are read as a point
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"header only", int32Bytes({1, 0, 0})},
        {"ends in the shape count", {1, 0, 0, 0, 2, 0, 0, 0, 1, 0}},
        {"huge counts", int32Bytes({1, INT_MAX, INT_MAX, 1, 2})},
        {"negative point count", int32Bytes({1, -1, 1, Pl, 0, 1, 0, 0})},
        {"many blocks", big},
        {"many blocks, cut in the last shape", bigCut},
        {"many blocks, a byte after the last shape", bigTrailing},
        {"many blocks, point count one too many", bigOverstated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode "wb" empties the file first, so a short case is not followed by the bytes of a
        // longer one before it.
        std::FILE* file = std::fopen(path().c_str(), "wb");
        ASSERT_NE(nullptr, file);
        // an empty vector's data() may be null, which fwrite must not be given
        if (!c.bytes.empty()) {
            ASSERT_EQ(c.bytes.size(), std::fwrite(c.bytes.data(), 1, c.bytes.size(), file));
        }
        // Closing flushes the buffered bytes; readFile opens the path anew and might otherwise see
        // a shorter file.
        std::fclose(file);
        CollisionMap fromBytes, fromFile;
        // The in-memory reader serves as the reference: the streamed one must report the same
        // problem and keep the same records, wherever a block happens to end.
        EXPECT_EQ(readCollisionMap(c.bytes.data(), c.bytes.size(), fromBytes), readFile(path(), fromFile));
        expectSameShapes(fromBytes, fromFile);
        // For an empty file the bound becomes 1 byte, still less than one point, so the capacity
        // must be zero there as well.
        EXPECT_LE(fromFile.points.capacity() * CollisionPointBytes, std::max<std::size_t>(c.bytes.size(), 1));
        EXPECT_LE(fromFile.shapes.capacity() * CollisionShapeBytes, std::max<std::size_t>(c.bytes.size(), 1));
    }
}

TEST(CollisionFileBytes, WholePointsOfATruncatedFileAreRead)
{
    // The header counts 3 points, but 16 bytes follow it: just (-4, 5) and (6, -7). The shape it
    // also counts is left out.
    std::unique_ptr<CollisionMap> map = parse(int32Bytes({1, 3, 1, -4, 5, 6, -7}));
    ASSERT_EQ(2u, map->points.size());
    EXPECT_EQ(-4, map->points[0].x);
    EXPECT_EQ(-7, map->points[1].y);
}

TEST_F(CollisionFileOnDisk, SaveThenLoadGivesTheSameMap)
{
    CollisionMap map;
    addSegment(map, Cl, 16, 32, 48, 32);
    addSegment(map, Kl, 48, 32, 60, 70);
    addMarker(map, LG, 16, 32);
    removeShape(map, 0);
    ASSERT_TRUE(saveCollisionMap(directory, map));

    std::vector<unsigned char> bytes;
    ASSERT_TRUE(readWholeFile(path(), AnyFileSize, bytes));
    // The three shapes have six ends between them but only three distinct points, since equal ends
    // share one. The removed Cl keeps its record and its points, so the total is 12 + 24 + 60 = 96
    // bytes.
    EXPECT_EQ(12u + 8u * 3u + 20u * 3u, bytes.size());
    std::unique_ptr<CollisionMap> loaded(loadCollisionMap(directory));
    expectSameShapes(map, *loaded);
    EXPECT_EQ(0, access(path().c_str(), F_OK));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(CollisionFileOnDisk, MissingFileLoadsAnEmptyMap)
{
    std::unique_ptr<CollisionMap> map(loadCollisionMap(directory));
    // No file means an empty map, not null; null is what loadCollisionMap returns for something it
    // refuses to read, such as a FIFO.
    ASSERT_NE(nullptr, map);
    EXPECT_TRUE(map->points.empty() && map->shapes.empty());
    std::unique_ptr<CollisionMap> nowhere(loadCollisionMap(directory + "no/such/dir/"));
    EXPECT_TRUE(nowhere->points.empty() && nowhere->shapes.empty());
}

TEST_F(CollisionFileOnDisk, SaveIntoAMissingDirectoryFails)
{
    // Saving does not create missing directories; it returns false.
    EXPECT_FALSE(saveCollisionMap(directory + "no/such/dir/", exampleMap()));
}

// Saves map in a child process whose file size limit lets only `limit` bytes be written; true when it failed.
bool saveFailsWithSizeLimit(const std::string& directory, const CollisionMap& map, rlim_t limit)
{
    // The limit applies to a whole process, and a lowered hard limit cannot be raised again
    // without privilege, so it is set in a child that ends right after the save.
    pid_t child = fork();
    if (child == 0) {
        // By default SIGXFSZ kills the process that writes past the limit. Ignored, it lets the
        // write fail with an error, which saveCollisionMap can then handle and report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
        // The code is inverted: 0 says the save failed, as wanted. _exit skips the exit handlers
        // and the flushing of stdio buffers inherited from the parent, and no destructor of the
        // fixture runs in the child.
        _exit(saveCollisionMap(directory, map) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal does not count: the save has to return false by itself, having had
    // the chance to clean up.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(CollisionFileOnDisk, FailedSaveKeepsTheOldFile)
{
    ASSERT_TRUE(saveCollisionMap(directory, exampleMap()));
    std::vector<unsigned char> before;
    ASSERT_TRUE(readWholeFile(path(), AnyFileSize, before));

    CollisionMap big;
    // Each marker has its own point, so the file would take 12 + 2000 * (8 + 20) = 56012 bytes,
    // far past the limit of 1024, and the save breaks off partway.
    for (int i = 0; i < 2000; ++i) addMarker(big, LG, i, -i);
    EXPECT_TRUE(saveFailsWithSizeLimit(directory, big, 1024));

    std::vector<unsigned char> after;
    ASSERT_TRUE(readWholeFile(path(), AnyFileSize, after));
    // The old file must be untouched to the byte, which rules out writing the new map straight
    // over it.
    EXPECT_EQ(before, after);
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "the temporary file was left behind";
}

}  // namespace

namespace {

// The file's header as bytes: format, point count, shape count.
std::vector<unsigned char> collisionHeader(std::int32_t format, std::int32_t points, std::int32_t shapes)
{
    std::vector<unsigned char> header;
    putInt32(header, format);
    putInt32(header, points);
    putInt32(header, shapes);
    return header;
}

// What a save of the file read unedited would lose: nothing for a file whose records are all there.
TEST_F(CollisionFileOnDisk, PathLoaderNamesTheKindOfEachProblem)
{
    std::vector<unsigned char> whole = collisionMapBytes(exampleMap());
    // The cut file is 47 bytes: both points are whole, but the one shape lacks its last byte and
    // is dropped.
    std::vector<unsigned char> cut(whole.begin(), whole.end() - 1), trailing = whole;
    trailing.push_back(0);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        MapFileProblemKind kind;
        std::string phrase;
        std::size_t shapes;
    } cases[] = {
        {"whole", whole, MapFileProblemKind::None, "", 1},
        {"empty", {}, MapFileProblemKind::None, "", 0},
        {"cut in its header", {1, 0, 0}, MapFileProblemKind::DamagedHeader,
         "is 3 bytes long, shorter than its 12-byte header", 0},
        {"negative count", collisionHeader(1, -1, 0), MapFileProblemKind::DamagedHeader,
         "has a negative point count (-1)", 0},
        {"cut short", cut, MapFileProblemKind::CutShort,
         "is shorter than the 2 points and 1 shapes its header counts: the records it lacks were left out", 0},
        {"trailing byte", trailing, MapFileProblemKind::TrailingBytes, "has 1 bytes after its last record", 1},
    };
    // An empty file counts as no problem here, although readCollisionMap calls the same bytes
    // ShortHeader: it holds no record that a save could lose.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeWholeFile(path(), c.bytes));
        CollisionMap map;
        MapFileProblem problem = loadCollisionFile(path(), map);
        EXPECT_EQ(problem.kind, c.kind);
        EXPECT_EQ(problem.phrase, c.phrase);
        EXPECT_EQ(map.shapes.size(), c.shapes);
    }
    // Clears the path for two further cases: loading a file that is not there, and mkfifo, which
    // fails if the name is already taken.
    std::remove(path().c_str());
    // Starts with a shape in the map to show that loading empties it even when there is no file.
    CollisionMap map = exampleMap();
    EXPECT_EQ(loadCollisionFile(path(), map).kind, MapFileProblemKind::Missing);
    EXPECT_TRUE(map.shapes.empty());
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would wait forever;
    // the loader has to recognise it without getting stuck.
    ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
    MapFileProblem fifo = loadCollisionFile(path(), map);
    EXPECT_EQ(fifo.kind, MapFileProblemKind::NotAFile);
    EXPECT_EQ(fifo.phrase, "is a FIFO, not a regular file");
    std::string reason;
    EXPECT_EQ(loadCollisionMap(directory, &reason), nullptr);
    // The phrase leaves out the file's name so that callers can place it themselves;
    // loadCollisionMap puts the path and a space in front.
    EXPECT_EQ(reason, path() + " is a FIFO, not a regular file");
}

TEST(CollisionFileDamage, NamesWhatASaveOfTheFileAsReadWouldLose)
{
    // The header bytes and the file size are given separately, so damage can be judged without any
    // records, and sizes can be tried that no buffer here has.
    struct Case {
        const char* name;
        std::vector<unsigned char> header;
        std::uint64_t size;
        std::string expected;
    } cases[] = {
        {"whole", collisionHeader(1, 2, 1), 12 + 16 + 20, ""},
        {"empty file", {}, 0, ""},
        {"cut in its header", {1, 0, 0, 0, 2}, 5, "is 5 bytes long, shorter than its 12-byte header"},
        {"another format", collisionHeader(7, 2, 1), 48, "has format number 7, not 1"},
        {"negative point count", collisionHeader(1, -1, 1), 48, "has a negative point count (-1)"},
        {"negative shape count", collisionHeader(1, 2, -1), 48, "has a negative shape count (-1)"},
        {"records missing", collisionHeader(1, 2, 1), 47,
         "is shorter than the 2 points and 1 shapes its header counts: the records it lacks were left out"},
        {"counts past any file", collisionHeader(1, INT_MAX, INT_MAX), 48,
         "is shorter than the 2147483647 points and 2147483647 shapes its header counts: the records it lacks "
         "were left out"},
        {"bytes after the last record", collisionHeader(1, 2, 1), 51, "has 3 bytes after its last record"},
    };
    // The counts 2 and 1 need 48 bytes, so 47 lacks records and 51 has 3 too many. Two counts of
    // INT_MAX need 60129542128 bytes, which overflows 32-bit arithmetic. Format 7 is reported even
    // at the right size, because a save writes 1 in its place.
    for (const Case& c : cases)
        EXPECT_EQ(collisionFileDamage(c.header.data(), c.header.size(), c.size), c.expected) << c.name;
}

} // namespace
