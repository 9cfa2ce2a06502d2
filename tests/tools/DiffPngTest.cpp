// The diff picture: its panels and scale, its marks on both sides, and no mark in a colour a reader takes for a kind's.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "collision/CollisionDraw.h"
#include "tiles/TileMap.h"
#include "tiles/TileSet.h"
#include "tools/maptool/diff/DiffPanels.h"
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

// Where map pixel (x, y) of a panel lands in the picture, on OLD's side or on NEW's.
struct PicturePoint {
    int x, y;
};

PicturePoint onSide(const DiffPanelPlace& place, bool old, int mapX, int mapY)
{
    return {(old ? place.oldX : place.newX) + mapX - place.cells.left * TileSize, place.y + mapY - place.cells.top * TileSize};
}

// A picture written by writeDiffPng with its layout, read back.
struct DrawnDiff {
    DiffPictureLayout layout;
    BitmapHolder picture{nullptr, destroy_bitmap};
};

DrawnDiff drawDiff(const std::string& name, const TileMap& oldTiles, const TileMap& newTiles,
                   const CollisionMap* oldShapes, const CollisionMap* newShapes)
{
    DrawnDiff drawn;
    ToolSheet sheet;
    std::string reason;
    EXPECT_TRUE(loadToolSheet(sheet, fixturePath("sheet_8_tiles.bmp"), reason)) << reason;
    std::string path = scratchFolder("diffpng_" + name) + "diff.png";
    EXPECT_TRUE(writeDiffPng(oldTiles, newTiles, oldShapes, newShapes, sheet.sets, path, drawn.layout, reason))
        << reason;
    releaseToolSheet(sheet);
    drawn.picture = readPicture(path);
    return drawn;
}

// One segment across an empty 8 x 8 map (128 x 128 pixels), and where to look across it.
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

// The colours across the segment at its middle, from 4 pixels before it to 4 after, on one side of the picture.
std::vector<unsigned> acrossSegment(BITMAP* picture, const DiffPanelPlace& place, bool old, const CrossingCase& c)
{
    std::vector<unsigned> colours;
    for (int step = -4; step <= 4; ++step) {
        PicturePoint p = onSide(place, old, c.horizontal ? c.middleX : c.middleX + step,
                                c.horizontal ? c.middleY + step : c.middleY);
        colours.push_back(rgbAt(picture, p.x, p.y));
    }
    return colours;
}

// The kind's 3 pixels in the middle, 2 of the side's outline colour either side of them, the background beyond.
std::vector<unsigned> outlined(unsigned kind, unsigned outline)
{
    unsigned blue = RenderOptions{}.background;
    return {blue, outline, outline, kind, kind, kind, outline, outline, blue};
}

class DiffPngShapes : public testing::TestWithParam<CrossingCase> {};

// A removed Pl shows on OLD in its own green, outlined black, and not on NEW; an added one the other way, pink.
TEST_P(DiffPngShapes, ShowWhereTheyLiveInTheirKindsColourOutlined)
{
    const CrossingCase& c = GetParam();
    TileMap* tiles = createTileMap({"Marks", 8, 8});
    CollisionMap without, with;
    addSegment(with, Pl, c.x1, c.y1, c.x2, c.y2);
    addSegment(without, Pl, c.x1, c.y1, c.x2, c.y2);
    removeShape(without, 0);
    const unsigned green = collisionKindRgb(Pl), blue = RenderOptions{}.background;
    const std::vector<unsigned> nothing(9, blue);

    DrawnDiff removed = drawDiff(std::string("removed_") + c.name, *tiles, *tiles, &with, &without);
    DrawnDiff added = drawDiff(std::string("added_") + c.name, *tiles, *tiles, &without, &with);
    ASSERT_TRUE(removed.picture && added.picture);
    ASSERT_EQ(removed.layout.panels.size(), 1u);
    ASSERT_EQ(added.layout.panels.size(), 1u);
    const DiffPanelPlace& r = removed.layout.panels[0];
    const DiffPanelPlace& a = added.layout.panels[0];
    EXPECT_EQ(acrossSegment(removed.picture.get(), r, true, c), outlined(green, DiffRemovedColour));
    EXPECT_EQ(acrossSegment(removed.picture.get(), r, false, c), nothing);
    EXPECT_EQ(acrossSegment(added.picture.get(), a, true, c), nothing);
    EXPECT_EQ(acrossSegment(added.picture.get(), a, false, c), outlined(green, DiffAddedColour));
    destroyTileMap(tiles);
}

INSTANTIATE_TEST_SUITE_P(Segments, DiffPngShapes, testing::ValuesIn(Crossings),
                         [](const testing::TestParamInfo<CrossingCase>& info) { return std::string(info.param.name); });

// A map that grew: where OLD ends its side is grey, NEW shows its cell outlined there and on OLD's grey.
TEST(DiffPngSizes, CellsOutsideASidesMapAreGrey)
{
    TileMap* oldTiles = createTileMap({"Old", 8, 8});
    TileMap* newTiles = createTileMap({"New", 16, 8});
    newTiles->layers[0][tileCellIndex(*newTiles, 12, 3)] = 2;
    DrawnDiff drawn = drawDiff("grown", *oldTiles, *newTiles, nullptr, nullptr);
    ASSERT_TRUE(drawn.picture);
    ASSERT_EQ(drawn.layout.panels.size(), 1u);
    const DiffPanelPlace& place = drawn.layout.panels[0];
    EXPECT_EQ(place.cells.left, 8);
    PicturePoint oldOutside = onSide(place, true, 12 * 16 + 8, 3 * 16 + 8);
    PicturePoint newInside = onSide(place, false, 10 * 16 + 8, 3 * 16 + 8);
    PicturePoint oldOutline = onSide(place, true, 12 * 16, 3 * 16);
    EXPECT_EQ(rgbAt(drawn.picture.get(), oldOutside.x, oldOutside.y), DiffOutsideColour);
    EXPECT_EQ(rgbAt(drawn.picture.get(), newInside.x, newInside.y), RenderOptions{}.background);
    EXPECT_EQ(rgbAt(drawn.picture.get(), oldOutline.x, oldOutline.y), DiffLayerColours[0]);
    destroyTileMap(oldTiles);
    destroyTileMap(newTiles);
}

// Changes along a row of 16384 cells: drawn at 1:64, a pixel per 4 x 4 cells, each the colour of its top-left
// cell's tile, a changed cell's pixel filled in its layer's colour.
TEST(DiffPngSizes, PastACellAPixelEachPixelIsACell)
{
    TileMap* oldTiles = createTileMap({"Old", 16384, 8});
    for (int x = 0; x < 16384; ++x) oldTiles->layers[0][tileCellIndex(*oldTiles, x, 4)] = 1;
    TileMap* newTiles = copyTileMap(*oldTiles);
    for (int x = 0; x < 16384; x += 16) newTiles->layers[3][tileCellIndex(*newTiles, x, 0)] = 2;
    DrawnDiff drawn = drawDiff("cells", *oldTiles, *newTiles, nullptr, nullptr);
    ASSERT_TRUE(drawn.picture);
    EXPECT_EQ(drawn.layout.scale, 64);
    ASSERT_EQ(drawn.layout.panels.size(), 1u);
    const DiffPanelPlace& place = drawn.layout.panels[0];
    EXPECT_EQ(place.height, 2); // rows 0 to 4 with the margin: 80 pixels
    // the changed cell (16, 0) is pixel 4 of the panel's top row, on both sides
    EXPECT_EQ(rgbAt(drawn.picture.get(), place.oldX + 4, place.y), DiffLayerColours[3]);
    EXPECT_EQ(rgbAt(drawn.picture.get(), place.newX + 4, place.y), DiffLayerColours[3]);
    // the unchanged pixel beside it: cell (20, 0) holds no tile on either side
    EXPECT_EQ(rgbAt(drawn.picture.get(), place.oldX + 5, place.y), RenderOptions{}.background);
    // the second row's pixels start at cell row 4, painted on B1 on both sides: the tile's colour
    EXPECT_NE(rgbAt(drawn.picture.get(), place.oldX + 5, place.y + 1), RenderOptions{}.background);
    EXPECT_EQ(rgbAt(drawn.picture.get(), place.oldX + 5, place.y + 1), rgbAt(drawn.picture.get(), place.newX + 5, place.y + 1));
    destroyTileMap(oldTiles);
    destroyTileMap(newTiles);
}

// Changes on a map: cells painted on B1 of NEW, and Pl segments only OLD has.
struct PanelCase {
    const char* name;
    int width, height;
    std::vector<std::pair<int, int>> cells;
    std::vector<CollisionPoint> removedSegmentStarts; // each a 32-pixel horizontal Pl
    std::vector<CellRegion> panels;
};

const PanelCase PanelCases[] = {
    {"Equal", 64, 64, {}, {}, {}},
    {"OneCell", 64, 64, {{10, 10}}, {}, {{6, 6, 14, 14, 1}}},
    {"MarginKeptToTheMap", 64, 64, {{0, 0}, {63, 63}}, {}, {{0, 0, 4, 4, 1}, {59, 59, 63, 63, 1}}},
    {"CloseChangesShareAPanel", 128, 128, {{10, 10}, {40, 12}}, {}, {{6, 6, 44, 16, 2}}},
    {"FarChangesApart", 256, 256, {{10, 10}, {200, 150}}, {}, {{6, 6, 14, 14, 1}, {196, 146, 204, 154, 1}}},
    {"RemovedShapeWithItsReach", 64, 64, {}, {{160, 160}}, {{5, 5, 16, 14, 0}}},
    {"ThirtyOneCellsBetweenShare", 256, 256, {{10, 10}, {10, 42}}, {}, {{6, 6, 14, 46, 2}}},
    {"ThirtyTwoCellsBetweenApart", 256, 256, {{10, 10}, {10, 43}}, {}, {{6, 6, 14, 14, 1}, {6, 39, 14, 47, 1}}},
};

class DiffPngPanels : public testing::TestWithParam<PanelCase> {};

TEST_P(DiffPngPanels, CoverEachGroupOfChangesWithItsMargin)
{
    const PanelCase& c = GetParam();
    TileMap* oldTiles = createTileMap({"Old", c.width, c.height});
    TileMap* newTiles = createTileMap({"New", c.width, c.height});
    for (const auto& cell : c.cells) newTiles->layers[0][tileCellIndex(*newTiles, cell.first, cell.second)] = 1;
    CollisionMap oldShapes, newShapes;
    for (const CollisionPoint& start : c.removedSegmentStarts) addSegment(oldShapes, Pl, start.x, start.y, start.x + 32, start.y);
    std::vector<CellRegion> panels = diffPanels(*oldTiles, *newTiles, &oldShapes, &newShapes);
    ASSERT_EQ(panels.size(), c.panels.size());
    for (std::size_t i = 0; i < panels.size(); ++i) {
        EXPECT_EQ(panels[i].left, c.panels[i].left) << i;
        EXPECT_EQ(panels[i].top, c.panels[i].top) << i;
        EXPECT_EQ(panels[i].right, c.panels[i].right) << i;
        EXPECT_EQ(panels[i].bottom, c.panels[i].bottom) << i;
    }
    destroyTileMap(oldTiles);
    destroyTileMap(newTiles);
}

INSTANTIATE_TEST_SUITE_P(Changes, DiffPngPanels, testing::ValuesIn(PanelCases),
                         [](const testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

// More groups than a picture shows one by one: a single panel over them all.
TEST(DiffPngPanelsMany, BecomeOnePanel)
{
    TileMap* oldTiles = createTileMap({"Old", 1024, 64});
    TileMap* newTiles = createTileMap({"New", 1024, 64});
    for (int group = 0; group <= DiffPanelMaxCount; ++group)
        newTiles->layers[2][tileCellIndex(*newTiles, 10 + group * 60, 20)] = 3;
    std::vector<CellRegion> panels = diffPanels(*oldTiles, *newTiles, nullptr, nullptr);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].left, 6);
    EXPECT_EQ(panels[0].right, 10 + DiffPanelMaxCount * 60 + 4);
    destroyTileMap(oldTiles);
    destroyTileMap(newTiles);
}

// Changes spanning more than DiffPngMaxSpan pixels: the least power of two that brings them within it.
TEST(DiffPngLayout, ScalesDownPastTheSpan)
{
    struct Case {
        const char* name;
        CellRegion panel;
        int scale;
    } cases[] = {
        {"Fits", {0, 0, DiffPngMaxSpan / TileSize - 1, 9, 1}, 1},
        {"OnePixelWider", {0, 0, DiffPngMaxSpan / TileSize, 9, 1}, 2},
        {"Tall", {0, 0, 9, 4 * DiffPngMaxSpan / TileSize - 1, 1}, 4},
        {"WholeLargestMap", {0, 0, 4095, 4095, 1}, 16},
    };
    for (const Case& c : cases) {
        DiffPictureLayout layout = diffPictureLayout({c.panel});
        EXPECT_EQ(layout.scale, c.scale) << c.name;
        ASSERT_EQ(layout.panels.size(), 1u);
        EXPECT_LE(layout.panels[0].width, DiffPngMaxSpan) << c.name;
        EXPECT_LE(layout.panels[0].height, DiffPngMaxSpan) << c.name;
        EXPECT_EQ(layout.panels[0].newX - layout.panels[0].oldX, layout.panels[0].width >= 192 ? layout.panels[0].width + 8 : 200) << c.name;
    }
}

} // namespace
