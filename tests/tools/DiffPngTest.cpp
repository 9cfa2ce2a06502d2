// The diff picture's marks: removed shapes as wide as added ones, and no mark in a colour a reader takes for a kind's.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "collision/CollisionDraw.h"
#include "tiles/TileMap.h"
#include "tools/maptool/diff/DiffPng.h"
#include "tools/maptool/render/MapRender.h"
#include "tools/maptool/files/PngSheet.h"
#include "tools/maptool/files/ToolSheet.h"
#include "ToolTestSupport.h"

namespace {

// CIE L*a*b* of an sRGB colour 0xRRGGBB under D65, the space in which a distance is about what the eye sees.
struct Lab {
    double l, a, b;
};

double linearChannel(unsigned value)
{
    double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double labCurve(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }

Lab labOf(unsigned rgb)
{
    double r = linearChannel(rgb >> 16 & 0xFF), g = linearChannel(rgb >> 8 & 0xFF), b = linearChannel(rgb & 0xFF);
    double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    return {116.0 * labCurve(y) - 16.0, 500.0 * (labCurve(x) - labCurve(y)), 200.0 * (labCurve(y) - labCurve(z))};
}

// CIE76 delta E: |lab(p) - lab(q)|. About 2 is the least a viewer notices; red beside orange-red is about 11.
double colourDistance(unsigned p, unsigned q)
{
    Lab a = labOf(p), b = labOf(q);
    return std::sqrt((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
}

struct NamedColour {
    std::string name;
    unsigned rgb;
};

std::vector<NamedColour> markColours()
{
    std::vector<NamedColour> marks;
    for (int layer = 0; layer < TileLayerCount; ++layer)
        marks.push_back({std::string(TileLayerNames[layer]) + " outline", DiffLayerColours[layer]});
    marks.push_back({"added", DiffAddedColour});
    marks.push_back({"removed", DiffRemovedColour});
    return marks;
}

// What a mark must stand apart from: every kind's own colour, and the map-view blue it is drawn on.
std::vector<NamedColour> groundColours()
{
    std::vector<NamedColour> ground;
    for (int kind = 0; kind < ShapeKindCount; ++kind) ground.push_back({shapeKindName(kind), collisionKindRgb(kind)});
    ground.push_back({"map-view blue", RenderOptions{}.background});
    return ground;
}

// Far enough that no one reads a mark as a kind (the nearest pair chosen is about 50 apart).
constexpr double MinDistanceFromGround = 45.0;
// Far enough that the legend's colours are told apart from each other.
constexpr double MinDistanceBetweenMarks = 40.0;

TEST(DiffPngColours, StandApartFromEveryKindAndTheBackground)
{
    for (const NamedColour& mark : markColours()) {
        for (const NamedColour& ground : groundColours())
            EXPECT_GE(colourDistance(mark.rgb, ground.rgb), MinDistanceFromGround) << mark.name << " vs " << ground.name;
    }
}

TEST(DiffPngColours, StandApartFromEachOther)
{
    std::vector<NamedColour> marks = markColours();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        for (std::size_t j = i + 1; j < marks.size(); ++j)
            EXPECT_GE(colourDistance(marks[i].rgb, marks[j].rgb), MinDistanceBetweenMarks)
                << marks[i].name << " vs " << marks[j].name;
    }
}

TEST(DiffPngColours, DistanceMatchesWorkedValues)
{
    // tolerance 0.5: the worked values are rounded to the unit
    EXPECT_NEAR(colourDistance(0x000000, 0xFFFFFF), 100.0, 0.5);
    EXPECT_NEAR(colourDistance(0xFF0000, 0xFF4000), 11.0, 0.5);
    EXPECT_NEAR(colourDistance(0xFF00FF, 0xFF00FF), 0.0, 1e-9);
}

using BitmapHolder = std::unique_ptr<BITMAP, void (*)(BITMAP*)>;

// The picture at path decoded, or null.
BitmapHolder readPicture(const std::string& path)
{
    std::vector<unsigned char> bytes = fileBytes(path);
    std::string problem;
    return BitmapHolder(decodePngSheet(bytes.data(), bytes.size(), problem), destroy_bitmap);
}

unsigned rgbAt(BITMAP* picture, int x, int y)
{
    int pixel = getpixel(picture, x, y);
    return static_cast<unsigned>(getr(pixel) << 16 | getg(pixel) << 8 | getb(pixel));
}

// One segment across an empty 8 x 8 map (128 x 128 pixels) and the pixel at its middle.
struct CrossingCase {
    const char* name;
    int x1, y1, x2, y2;
    int middleX, middleY;
    bool horizontal;
};

const CrossingCase Crossings[] = {
    {"Horizontal", 16, 40, 100, 40, 58, 40, true},
    {"Vertical", 70, 16, 70, 100, 70, 58, false},
};

// The marked pixels across the segment at its middle: how many are not the background, and whether all are colour.
struct MarkedRun {
    int width = 0;
    bool allOfColour = true;
};

MarkedRun markedRun(BITMAP* picture, const CrossingCase& c, unsigned colour)
{
    MarkedRun run;
    for (int step = -5; step <= 5; ++step) {
        int x = c.horizontal ? c.middleX : c.middleX + step, y = c.horizontal ? c.middleY + step : c.middleY;
        unsigned rgb = rgbAt(picture, x, y);
        if (rgb == RenderOptions{}.background) continue;
        ++run.width;
        run.allOfColour = run.allOfColour && rgb == colour;
    }
    return run;
}

class DiffPngMarks : public testing::TestWithParam<CrossingCase> {};

// The same Pl segment removed in one diff and added in another is marked as wide, in the mark's own colour.
TEST_P(DiffPngMarks, RemovedIsAsWideAsAdded)
{
    const CrossingCase& c = GetParam();
    std::string scratch = scratchFolder(std::string("marks_") + c.name);
    ToolSheet sheet;
    std::string reason;
    ASSERT_TRUE(loadToolSheet(sheet, fixturePath("sheet_8_tiles.bmp"), reason)) << reason;
    TileMap* tiles = createTileMap({"Marks", 8, 8});
    CollisionMap without, with;
    addSegment(with, Pl, c.x1, c.y1, c.x2, c.y2);
    addSegment(without, Pl, c.x1, c.y1, c.x2, c.y2);
    removeShape(without, 0);

    ASSERT_TRUE(writeDiffPng(*tiles, *tiles, &with, &without, sheet.sets, scratch + "removed.png", reason)) << reason;
    ASSERT_TRUE(writeDiffPng(*tiles, *tiles, &without, &with, sheet.sets, scratch + "added.png", reason)) << reason;
    BitmapHolder removed = readPicture(scratch + "removed.png"), added = readPicture(scratch + "added.png");
    ASSERT_TRUE(removed && added);
    MarkedRun removedRun = markedRun(removed.get(), c, DiffRemovedColour);
    MarkedRun addedRun = markedRun(added.get(), c, DiffAddedColour);
    EXPECT_EQ(addedRun.width, 3);
    EXPECT_EQ(removedRun.width, addedRun.width);
    EXPECT_TRUE(removedRun.allOfColour);
    EXPECT_TRUE(addedRun.allOfColour);
    destroyTileMap(tiles);
    releaseToolSheet(sheet);
}

INSTANTIATE_TEST_SUITE_P(Segments, DiffPngMarks, testing::ValuesIn(Crossings),
                         [](const testing::TestParamInfo<CrossingCase>& info) { return std::string(info.param.name); });

} // namespace
