// maptool diff --png on the largest square map: two far-apart changes, each in its own panel, OLD beside NEW.
#include <allegro.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "collision/CollisionDraw.h"
#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"
#include "tools/maptool/diff/DiffPanels.h"
#include "tools/maptool/diff/DiffPng.h"
#include "tools/maptool/files/PngSheet.h"
#include "tools/maptool/render/MapRender.h"
#include "ToolTestSupport.h"

namespace {

using BitmapHolder = std::unique_ptr<BITMAP, void (*)(BITMAP*)>;

unsigned rgbAt(BITMAP* picture, int x, int y)
{
    int pixel = getpixel(picture, x, y);
    return static_cast<unsigned>(getr(pixel) << 16 | getg(pixel) << 8 | getb(pixel));
}

// The picture's pixel showing map pixel (x, y) on one side of place.
unsigned seen(BITMAP* picture, const DiffPanelPlace& place, bool old, int x, int y)
{
    return rgbAt(picture, (old ? place.oldX : place.newX) + x - place.cells.left * TileSize,
                 place.y + y - place.cells.top * TileSize);
}

void writeMap(const std::string& folder, const TileMap& tiles, const CollisionMap& shapes)
{
    std::filesystem::create_directories(folder);
    writeFile(folder + "Map.cfg", "Name = Big\nWidth = " + std::to_string(tiles.width) + "\nHeight = " +
                                      std::to_string(tiles.height) + "\n");
    ASSERT_TRUE(saveTileMap(folder, tiles));
    ASSERT_TRUE(saveCollisionMap(folder, shapes));
}

void paint(TileMap& map, int layer, int x, int y, int code) { map.layers[layer][tileCellIndex(map, x, y)] = static_cast<std::int16_t>(code); }

// Near the top-left corner: three B1 cells painted and a Cl removed; near the bottom-right: an F1 cell painted and
// a Pl added. Each region is in a panel of its own, with OLD's and NEW's state on their sides.
TEST(DiffPictureCommand, LargestMapTwoFarRegions)
{
    std::string scratch = scratchFolder("diff_picture_4096");
    std::unique_ptr<TileMap, void (*)(TileMap*)> tiles(createTileMap({"Big", 4096, 4096}), destroyTileMap);
    ASSERT_TRUE(tiles);
    CollisionMap oldShapes, newShapes;
    addSegment(oldShapes, Cl, 1600, 3200, 1664, 3200);
    ASSERT_NO_FATAL_FAILURE(writeMap(scratch + "old/", *tiles, oldShapes));
    std::unique_ptr<TileMap, void (*)(TileMap*)> oldTiles(copyTileMap(*tiles), destroyTileMap);
    for (int x = 100; x <= 102; ++x) paint(*tiles, 0, x, 205, 2);
    paint(*tiles, 2, 3902, 4003, 3);
    newShapes = oldShapes;
    removeShape(newShapes, 0);
    addSegment(newShapes, Pl, 62400, 64000, 62464, 64000);
    ASSERT_NO_FATAL_FAILURE(writeMap(scratch + "new/", *tiles, newShapes));

    ProgramRun run = runProgram(maptool("diff " + scratch + "old " + scratch + "new --png " + scratch +
                                        "diff.png --sheet " + fixturePath("sheet_8_tiles.bmp")),
                                scratch);
    ASSERT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.find("drawn at"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("B1: 3 cells changed"), std::string::npos) << run.out;

    DiffPictureLayout layout = diffPictureLayout(diffPanels(*oldTiles, *tiles, &oldShapes, &newShapes));
    ASSERT_EQ(layout.panels.size(), 2u);
    const CellRegion first{95, 195, 108, 209, 0}, second{3895, 3995, 3908, 4007, 0};
    for (const auto& pair : {std::make_pair(layout.panels[0].cells, first), std::make_pair(layout.panels[1].cells, second)}) {
        EXPECT_EQ(pair.first.left, pair.second.left);
        EXPECT_EQ(pair.first.top, pair.second.top);
        EXPECT_EQ(pair.first.right, pair.second.right);
        EXPECT_EQ(pair.first.bottom, pair.second.bottom);
    }
    std::vector<unsigned char> bytes = fileBytes(scratch + "diff.png");
    std::string problem;
    BitmapHolder picture(decodePngSheet(bytes.data(), bytes.size(), problem), destroy_bitmap);
    ASSERT_TRUE(picture) << problem;
    EXPECT_EQ(picture->w, layout.width);
    EXPECT_EQ(picture->h, layout.height);
    EXPECT_EQ(layout.scale, 1);

    const unsigned blue = RenderOptions{}.background;
    const DiffPanelPlace& a = layout.panels[0];
    const DiffPanelPlace& b = layout.panels[1];
    // the removed Cl: on OLD in its own colour, gone from NEW
    EXPECT_EQ(seen(picture.get(), a, true, 1632, 3200), collisionKindRgb(Cl));
    EXPECT_EQ(seen(picture.get(), a, false, 1632, 3200), blue);
    // the painted B1 cell: outlined white on both sides, its tile only on NEW
    EXPECT_EQ(seen(picture.get(), a, true, 100 * 16, 205 * 16), DiffLayerColours[0]);
    EXPECT_EQ(seen(picture.get(), a, false, 100 * 16, 205 * 16), DiffLayerColours[0]);
    EXPECT_EQ(seen(picture.get(), a, true, 100 * 16 + 8, 205 * 16 + 8), blue);
    EXPECT_NE(seen(picture.get(), a, false, 100 * 16 + 8, 205 * 16 + 8), blue);
    // the added Pl: on NEW in its own colour, not on OLD
    EXPECT_EQ(seen(picture.get(), b, false, 62432, 64000), collisionKindRgb(Pl));
    EXPECT_EQ(seen(picture.get(), b, true, 62432, 64000), blue);
    // the F1 cell: outlined azure two pixels in, on both sides
    EXPECT_EQ(seen(picture.get(), b, true, 3902 * 16 + 2, 4003 * 16 + 2), DiffLayerColours[2]);
    EXPECT_EQ(seen(picture.get(), b, false, 3902 * 16 + 2, 4003 * 16 + 2), DiffLayerColours[2]);
}

// Changes every 16 cells along a 512-cell row share one panel 8192 pixels wide: drawn at 1:2, and said so.
TEST(DiffPictureCommand, WideChangesAreScaledDownSayingSo)
{
    std::string scratch = scratchFolder("diff_picture_scaled");
    std::unique_ptr<TileMap, void (*)(TileMap*)> tiles(createTileMap({"Wide", 512, 8}), destroyTileMap);
    ASSERT_TRUE(tiles);
    CollisionMap none;
    ASSERT_NO_FATAL_FAILURE(writeMap(scratch + "old/", *tiles, none));
    std::unique_ptr<TileMap, void (*)(TileMap*)> oldTiles(copyTileMap(*tiles), destroyTileMap);
    for (int x = 0; x < 512; x += 16) paint(*tiles, 1, x, 3, 2);
    ASSERT_NO_FATAL_FAILURE(writeMap(scratch + "new/", *tiles, none));

    for (const char* json : {"", " --json"}) {
        ProgramRun run = runProgram(maptool("diff " + scratch + "old " + scratch + "new --png " + scratch +
                                            "diff.png --sheet " + fixturePath("sheet_8_tiles.bmp") + json),
                                    scratch);
        ASSERT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "maptool diff: --png: the changes span more than 4096 pixels: drawn at 1:2\n");
        // the list keeps its form: the note is not in it
        EXPECT_EQ(run.out.find("drawn at"), std::string::npos) << json;
    }
    DiffPictureLayout layout = diffPictureLayout(diffPanels(*oldTiles, *tiles, nullptr, nullptr));
    ASSERT_EQ(layout.panels.size(), 1u);
    EXPECT_EQ(layout.scale, 2);
    EXPECT_EQ(layout.panels[0].width, (496 + DiffPanelMargin + 1) * TileSize / 2);
    std::vector<unsigned char> bytes = fileBytes(scratch + "diff.png");
    std::string problem;
    BitmapHolder picture(decodePngSheet(bytes.data(), bytes.size(), problem), destroy_bitmap);
    ASSERT_TRUE(picture) << problem;
    EXPECT_EQ(picture->w, layout.width);
    // a changed B2 cell is 8 pixels at 1:2, outlined olive on both sides (inset one pixel, as at full size)
    const DiffPanelPlace& place = layout.panels[0];
    int row = place.y + (3 - place.cells.top) * 8 + 1;
    EXPECT_EQ(rgbAt(picture.get(), place.oldX + (32 - place.cells.left) * 8 + 1, row), DiffLayerColours[1]);
    EXPECT_EQ(rgbAt(picture.get(), place.newX + (32 - place.cells.left) * 8 + 1, row), DiffLayerColours[1]);
}

} // namespace
