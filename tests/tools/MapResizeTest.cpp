// The anchors' shifts, cells moved onto a grid of another size as their file is written, and collision points
// moved with them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "ToolTestSupport.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileMapLayout.h"
#include "tiles/TileMapMove.h"
#include "tools/maptool/resize/MapResize.h"

namespace {

using TileMapHolder = std::unique_ptr<TileMap, void (*)(TileMap*)>;

TEST(ResizeAnchor, EachNameGivesItsShift)
{
    // a 16 x 8 map made 32 x 4: 16 more columns, 4 fewer rows
    const struct {
        const char* name;
        int x;
        int y;
    } cases[] = {
        {"top-left", 0, 0},     {"top", 8, 0},      {"top-right", 16, 0},
        {"left", 0, -2},        {"centre", 8, -2},  {"right", 16, -2},
        {"bottom-left", 0, -4}, {"bottom", 8, -4},  {"bottom-right", 16, -4},
    };
    for (const auto& c : cases) {
        ResizeAnchor anchor;
        ASSERT_TRUE(parseResizeAnchor(c.name, anchor)) << c.name;
        CellShift shift = anchorShift(anchor, 16, 8, 32, 4);
        EXPECT_EQ(shift.dx, c.x) << c.name;
        EXPECT_EQ(shift.dy, c.y) << c.name;
    }
    ResizeAnchor anchor;
    for (const char* wrong : {"center", "Top", "", "top left", "middle"})
        EXPECT_FALSE(parseResizeAnchor(wrong, anchor)) << wrong;
}

TEST(ResizeAnchor, CentreGrownAndShrunkBackByAnOddAmountIsNoMove)
{
    ResizeAnchor centre;
    ASSERT_TRUE(parseResizeAnchor("centre", centre));
    for (int grow : {1, 3, 5}) {
        CellShift there = anchorShift(centre, 8, 7, 8, 7 + grow);
        CellShift back = anchorShift(centre, 8, 7 + grow, 8, 7);
        EXPECT_EQ(there.dy + back.dy, 0) << "grown by " << grow;
    }
}

// A map of width x height whose cell (x, y) of layer L holds 1 + L * 4096 + y * 64 + x, so every cell is its own.
TileMapHolder numberedMap(int width, int height)
{
    TileMapHolder map(createTileMap({"Numbered", width, height}), destroyTileMap);
    for (int layer = 0; layer < TileLayerCount; ++layer)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                map->layers[layer][tileCellIndex(*map, x, y)] =
                    static_cast<std::int16_t>(1 + layer * 4096 + y * 64 + x);
    return map;
}

// old's TileMap.mpt (or its first size bytes) written again by writeMovedTileMapFile to width x height with
// shift, and loaded back as the editor loads it.
TileMapHolder movedMap(const TileMap& old, int width, int height, CellShift shift, CutCells cut[TileLayerCount],
                       std::size_t size = SIZE_MAX)
{
    std::vector<unsigned char> bytes = tileMapBytes(old);
    bytes.resize(std::min(size, bytes.size()));
    std::string path = scratchFolder("moved") + TileMapFileName;
    FileWriter writer;
    EXPECT_TRUE(openFileWriter(writer, path));
    // the old file as an open stream of its bytes; a stream of none cannot be made, and reads as a missing file
    std::FILE* oldFile = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "rb");
    writeMovedTileMapFile(writer, oldFile, bytes.size(), {old.width, old.height, width, height, shift.dx, shift.dy}, cut);
    if (oldFile) std::fclose(oldFile);
    EXPECT_TRUE(closeFileWriter(writer));
    std::vector<unsigned char> written = fileBytes(path);
    EXPECT_EQ(written.size(), tileMapFileBytes(width, height));
    TileMapHeader header = decodeTileMapHeader(written.data());
    EXPECT_EQ(header.width, width);
    EXPECT_EQ(header.height, height);
    TileMapHolder moved(createTileMap({old.name, width, height}), destroyTileMap);
    readTileLayers(*moved, written.data(), written.size());
    return moved;
}

TEST(ResizeTileMap, EveryCellLandsShiftedAndTheRestIsEmpty)
{
    const struct {
        const char* name;
        int width, height;
        CellShift shift;
        long long cutPerLayer;
    } cases[] = {
        {"grown to the right and down", 16, 8, {0, 0}, 0},
        {"grown to the left and up", 16, 8, {8, 4}, 0},
        {"shrunk from the right", 4, 4, {0, 0}, 8 * 4 - 4 * 4},
        {"shrunk from the left and top", 4, 2, {-4, -2}, 8 * 4 - 4 * 2},
        {"wider and shorter, centred", 16, 2, {4, -1}, 8 * 2},
        {"moved wholly out", 8, 4, {8, 0}, 8 * 4},
        {"same size, no move", 8, 4, {0, 0}, 0},
    };
    TileMapHolder old = numberedMap(8, 4);
    for (const auto& c : cases) {
        CutCells cut[TileLayerCount];
        TileMapHolder resized = movedMap(*old, c.width, c.height, c.shift, cut);
        for (int layer = 0; layer < TileLayerCount; ++layer) {
            EXPECT_EQ(cut[layer].count, c.cutPerLayer) << c.name;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    int oldX = x - c.shift.dx, oldY = y - c.shift.dy;
                    bool inOld = oldX >= 0 && oldX < 8 && oldY >= 0 && oldY < 4;
                    int expected = inOld ? old->layers[layer][tileCellIndex(*old, oldX, oldY)] : 0;
                    ASSERT_EQ(resized->layers[layer][tileCellIndex(*resized, x, y)], expected)
                        << c.name << ": layer " << layer << " cell (" << x << ", " << y << ")";
                }
        }
    }
}

TEST(ResizeTileMap, CutCellsAreCountedOnlyWherePaintedWithTheirBounds)
{
    TileMapHolder old(createTileMap({"Sparse", 16, 8}), destroyTileMap);
    old->layers[2][tileCellIndex(*old, 13, 1)] = 5;
    old->layers[2][tileCellIndex(*old, 10, 6)] = 5;
    old->layers[2][tileCellIndex(*old, 3, 3)] = 5; // kept
    CutCells cut[TileLayerCount];
    TileMapHolder resized = movedMap(*old, 8, 8, {0, 0}, cut);
    EXPECT_EQ(cut[0].count, 0);
    EXPECT_EQ(cut[2].count, 2);
    EXPECT_EQ(cut[2].left, 10);
    EXPECT_EQ(cut[2].top, 1);
    EXPECT_EQ(cut[2].right, 13);
    EXPECT_EQ(cut[2].bottom, 6);
    EXPECT_EQ(resized->layers[2][tileCellIndex(*resized, 3, 3)], 5);
}

TEST(ResizeTileMap, AShortFileMovesAsTheLoaderReadsIt)
{
    // the old file ends one byte into B1's cell (2, 1): that cell keeps its low byte, every later cell is empty
    TileMapHolder old = numberedMap(8, 4);
    std::size_t size = TileMapHeaderSize + 2 * (1 * 8 + 2) + 1;
    CutCells cut[TileLayerCount];
    TileMapHolder resized = movedMap(*old, 16, 4, {4, 0}, cut, size);
    std::int16_t cutCell = static_cast<std::int16_t>(old->layers[0][tileCellIndex(*old, 2, 1)] & 0xFF);
    const struct {
        int layer, x, y;
        int expected;
    } cases[] = {
        {0, 4, 0, old->layers[0][0]}, {0, 5, 1, old->layers[0][tileCellIndex(*old, 1, 1)]},
        {0, 6, 1, cutCell},           {0, 7, 1, 0},
        {0, 4, 3, 0},                 {3, 11, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resized->layers[c.layer][tileCellIndex(*resized, c.x, c.y)], c.expected) << c.x << ", " << c.y;
    for (const CutCells& layerCut : cut) EXPECT_EQ(layerCut.count, 0);
    // a file too short for its header is an empty map
    TileMapHolder empty = movedMap(*old, 8, 4, {0, 0}, cut, 11);
    EXPECT_EQ(std::count(empty->layers[0], empty->layers[0] + 32, 0), 32);
}

TEST(MoveCollisionPoints, MovesEveryPointOrNone)
{
    CollisionMap map;
    addSegment(map, Cl, 0, 0, 32, 0);
    addMarker(map, LG, 48, 16);
    int bad = -1;
    ASSERT_TRUE(moveCollisionPoints(map, 64, -16, bad));
    EXPECT_EQ(map.points[0].x, 64);
    EXPECT_EQ(map.points[0].y, -16);
    EXPECT_EQ(map.points[2].x, 112);
    EXPECT_EQ(map.points[2].y, 0);

    // a point at the edge of a coordinate's range would wrap: nothing moves
    map.points.push_back({INT_MAX - 8, 0});
    EXPECT_FALSE(moveCollisionPoints(map, 16, 0, bad));
    EXPECT_EQ(bad, 3);
    EXPECT_EQ(map.points[0].x, 64);
}

TEST(ShapesOutside, FindsMarkersAndSegmentsReachingPastAnyEdge)
{
    CollisionMap map;  // a 4 x 2 map: 64 x 32 pixels
    addSegment(map, Cl, 0, 0, 63, 31);    // 0: inside, corner to corner
    addSegment(map, Pl, 10, 10, 64, 10);  // 1: one pixel past the right edge
    addMarker(map, LG, 5, -1);            // 2: above the top
    addMarker(map, RG, 63, 31);           // 3: inside
    addSegment(map, Dr, -5, 40, 10, 10);  // 4: left and below
    addSegment(map, Kl, 1, 1, 2, 2);      // 5: inside, then removed
    removeShape(map, 5);
    map.shapes.push_back({Cl, 0, 99, 0, 0, Vec2{0, 0}, 0}); // 6: unusable, not judged
    EXPECT_EQ(shapesOutside(map, 4, 2), (std::vector<int>{1, 2, 4}));
}

} // namespace
