// Tiled itself as the oracle: its rasterizer draws our export as maptool render does, pixel for pixel, and a map
// re-saved by Tiled's own writer still imports to the very bytes it was exported from.
#include <allegro.h>
#include <gtest/gtest.h>
#include <loadpng.h>

#include <memory>

#include "ToolTestSupport.h"

namespace {

using BitmapHolder = std::unique_ptr<BITMAP, void (*)(BITMAP*)>;

const std::string Fixtures = MAPTOOL_FIXTURES;

// tmxrasterizer also draws object layers; the comparison is of the tile layers, so the collision layers are hidden.
const char* const HideCollision =
    " --hide-layer Cl --hide-layer LG --hide-layer RG --hide-layer Pl --hide-layer Dr --hide-layer Kl";

BitmapHolder loadPng(const std::string& path)
{
    _png_screen_gamma = 0.0; // pixels as stored
    return BitmapHolder(load_png(path.c_str(), nullptr), destroy_bitmap);
}

struct InteropCase {
    const char* fixture;
    const char* data;
};

class TiledInterop : public testing::TestWithParam<InteropCase> {
protected:
    void SetUp() override
    {
        ProgramRun probe = runProgram("command -v tmxrasterizer tiled", scratchFolder("probe"));
        ASSERT_EQ(probe.status, 0) << "Debian's tiled package is needed (scripts/test installs it)";
        scratch = scratchFolder(std::string(GetParam().fixture) + "_" + GetParam().data);
        // the sheet beside the export, as a user would keep it
        std::filesystem::copy_file(Fixtures + "sheet_8_tiles.bmp", scratch + "sheet.bmp");
        std::string exportLine = "export-tmx " + Fixtures + GetParam().fixture + " " + scratch + "map.tmx --sheet " +
                                 scratch + "sheet.bmp --data " + GetParam().data;
        ProgramRun exported = runProgram(maptool(exportLine), scratch);
        ASSERT_EQ(exported.status, 0) << exported.err;
    }
    std::string scratch;
};

// Pixel for pixel, alpha included: both draw the background transparent, so the whole image must match.
TEST_P(TiledInterop, RasterizerDrawsTheTileLayersAsRenderDoes)
{
    ProgramRun tiled = runProgram("tmxrasterizer" + std::string(HideCollision) + " " + scratch + "map.tmx " + scratch +
                                      "tiled.png", scratch);
    ASSERT_EQ(tiled.status, 0) << tiled.err;
    ProgramRun ours = runProgram(maptool("render " + Fixtures + GetParam().fixture + " " + scratch +
                                         "maptool.png --no-collision --sheet " + scratch + "sheet.bmp"), scratch);
    ASSERT_EQ(ours.status, 0) << ours.err;
    BitmapHolder expected = loadPng(scratch + "tiled.png");
    BitmapHolder got = loadPng(scratch + "maptool.png");
    ASSERT_TRUE(expected && got);
    ASSERT_EQ(got->w, expected->w);
    ASSERT_EQ(got->h, expected->h);
    int differing = 0, drawn = 0;
    for (int y = 0; y < got->h; ++y) {
        for (int x = 0; x < got->w; ++x) {
            int a = getpixel(expected.get(), x, y), b = getpixel(got.get(), x, y);
            drawn += geta32(b) ? 1 : 0;
            if (a != b && differing++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << "): tmxrasterizer " << std::hex << a << ", maptool " << b;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, got->w * got->h / 2) << "the fixture should cover most of the image";
}

// Tiled's writer keeps our custom properties and our layers: its re-save imports to the original bytes.
TEST_P(TiledInterop, MapResavedByTiledImportsByteForByte)
{
    ProgramRun resaved = runProgram("tiled --export-map tmx " + scratch + "map.tmx " + scratch + "resaved.tmx", scratch);
    ASSERT_EQ(resaved.status, 0) << resaved.err;
    ASSERT_NE(fileText(scratch + "resaved.tmx"), fileText(scratch + "map.tmx")) << "Tiled should write its own form";
    ProgramRun imported = runProgram(maptool("import-tmx " + scratch + "resaved.tmx " + scratch + "back"), scratch);
    ASSERT_EQ(imported.status, 0) << imported.err;
    std::string source = Fixtures + GetParam().fixture + "/";
    EXPECT_EQ(fileBytes(scratch + "back/TileMap.mpt"), fileBytes(source + "TileMap.mpt"));
    EXPECT_EQ(fileBytes(scratch + "back/ColMap.mpc"), fileBytes(source + "ColMap.mpc"));
    // the name came back exactly: the map's own Map.cfg still agrees with it, so it is left as it was
    std::filesystem::create_directories(scratch + "kept");
    std::filesystem::copy_file(source + "Map.cfg", scratch + "kept/Map.cfg");
    ProgramRun kept = runProgram(maptool("import-tmx " + scratch + "resaved.tmx " + scratch + "kept"), scratch);
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(fileBytes(scratch + "kept/Map.cfg"), fileBytes(source + "Map.cfg"));
}

const InteropCase InteropCases[] = {
    {"clean", "csv"},
    {"clean", "base64"},
    {"round_trip_everything", "csv"},
    {"tiles_cells_naming_no_tile", "base64"},
    {"name_xml_cannot_hold", "csv"},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, TiledInterop, testing::ValuesIn(InteropCases),
                         [](const testing::TestParamInfo<InteropCase>& info) {
                             return std::string(info.param.fixture) + "_" + info.param.data;
                         });

} // namespace
