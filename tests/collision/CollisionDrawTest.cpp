// Drawing the collision map, checked pixel by pixel in memory bitmaps.
#include "collision/CollisionDraw.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "collision/ShapeIndex.h"

namespace {

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

constexpr int Background = 0;

// A cleared 32-bit memory bitmap, destroyed with the test.
class Canvas {
public:
    Canvas(int w, int h) : bitmap(create_bitmap_ex(32, w, h)) { clear_to_color(bitmap, Background); }
    ~Canvas() { destroy_bitmap(bitmap); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    PixelSet lit() const
    {
        PixelSet pixels;
        for (int y = 0; y < bitmap->h; ++y)
            for (int x = 0; x < bitmap->w; ++x)
                if (getpixel(bitmap, x, y) != Background) pixels.insert({x, y});
        return pixels;
    }
    int at(int x, int y) const { return getpixel(bitmap, x, y); }

    BITMAP* bitmap;
};

// The pixels the plus-shaped brush covers when do_line passes it the given centres, kept to a w x h bitmap.
PixelSet brushed(const std::vector<Pixel>& centres, int w, int h)
{
    PixelSet pixels;
    const Pixel plus[] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const Pixel& c : centres)
        for (const Pixel& d : plus) {
            int x = c.first + d.first, y = c.second + d.second;
            if (x >= 0 && y >= 0 && x < w && y < h) pixels.insert({x, y});
        }
    return pixels;
}

// Centres of a line whose pixels follow from a start and a per-step offset (axis-aligned or 45 degrees).
std::vector<Pixel> steps(int x, int y, int dx, int dy, int count)
{
    std::vector<Pixel> centres;
    for (int i = 0; i < count; ++i) centres.push_back({x + i * dx, y + i * dy});
    return centres;
}

std::vector<Pixel> joined(std::initializer_list<std::vector<Pixel>> parts)
{
    std::vector<Pixel> all;
    for (const std::vector<Pixel>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

constexpr int Size = 128;

CollisionMap oneSegment(int kind, int x1, int y1, int x2, int y2)
{
    CollisionMap map;
    addSegment(map, kind, x1, y1, x2, y2);
    return map;
}

CollisionMap oneMarker(int kind, int x, int y)
{
    CollisionMap map;
    addMarker(map, kind, x, y);
    return map;
}

TEST(PlotThickPixel, PlusOfFivePixels)
{
    Canvas canvas(8, 8);
    plotThickPixel(canvas.bitmap, 3, 4, makecol(1, 2, 3));
    EXPECT_EQ(brushed({{3, 4}}, 8, 8), canvas.lit());
    EXPECT_EQ(makecol(1, 2, 3), canvas.at(2, 4));

    Canvas corner(8, 8);
    plotThickPixel(corner.bitmap, 0, 0, makecol(1, 2, 3));
    EXPECT_EQ((PixelSet{{0, 0}, {1, 0}, {0, 1}}), corner.lit());
}

TEST(DrawCollisionMap, ShapesPixelByPixel)
{
    struct Case { const char* name; CollisionMap map; std::vector<Pixel> centres; };
    const Case cases[] = {
        {"Cl left to right: tick up from the middle", oneSegment(Cl, 16, 32, 48, 32),
         joined({steps(16, 32, 1, 0, 33), steps(32, 32, 0, -1, 9)})},
        {"Cl right to left: tick down", oneSegment(Cl, 48, 32, 16, 32),
         joined({steps(16, 32, 1, 0, 33), steps(32, 32, 0, 1, 9)})},
        {"Cl diagonal: tick end (10.657, -0.657) drawn at (10, 0)", oneSegment(Cl, 0, 0, 10, 10),
         joined({steps(0, 0, 1, 1, 11), steps(5, 5, 1, -1, 6)})},
        {"Cl (0, 0)-(5, 0): the middle 2.5 drawn at 2", oneSegment(Cl, 0, 0, 5, 0),
         joined({steps(0, 0, 1, 0, 6), steps(2, 0, 0, -1, 9)})},
        {"Cl (0, 20)-(5, 20): the middle 2.5 drawn at 2", oneSegment(Cl, 0, 20, 5, 20),
         joined({steps(0, 20, 1, 0, 6), steps(2, 20, 0, -1, 9)})},
        {"Cl (-3, 20)-(0, 20): the middle -1.5 drawn at -1", oneSegment(Cl, -3, 20, 0, 20),
         joined({steps(-3, 20, 1, 0, 4), steps(-1, 20, 0, -1, 9)})},
        {"Pl: the segment alone", oneSegment(Pl, 10, 10, 10, 30), steps(10, 10, 0, 1, 21)},
        {"Dr: the segment alone", oneSegment(Dr, 40, 40, 30, 50), steps(40, 40, -1, 1, 11)},
        {"Kl: the segment alone", oneSegment(Kl, 5, 60, 25, 60), steps(5, 60, 1, 0, 21)},
        {"LG at (100, 50): pole down, arm right", oneMarker(LG, 100, 50),
         joined({steps(100, 50, 0, 1, 9), steps(100, 50, 1, 0, 9)})},
        {"RG at (100, 50): pole down, arm left", oneMarker(RG, 100, 50),
         joined({steps(100, 50, 0, 1, 9), steps(100, 50, -1, 0, 9)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(Size, Size);
        drawCollisionMap(canvas.bitmap, c.map);
        EXPECT_EQ(brushed(c.centres, Size, Size), canvas.lit());
    }
}

TEST(DrawCollisionMap, EachKindInItsColour)
{
    struct Case { const char* name; CollisionMap map; int x; int y; int colour; };
    const Case cases[] = {
        {"Cl", oneSegment(Cl, 0, 10, 20, 10), 3, 10, makecol(255, 64, 0)},
        {"Pl", oneSegment(Pl, 0, 10, 20, 10), 3, 10, makecol(0, 192, 0)},
        {"Dr", oneSegment(Dr, 0, 10, 20, 10), 3, 10, makecol(255, 0, 255)},
        {"Kl", oneSegment(Kl, 0, 10, 20, 10), 3, 10, makecol(0, 192, 192)},
        {"LG", oneMarker(LG, 10, 10), 10, 15, makecol(255, 255, 0)},
        {"RG", oneMarker(RG, 10, 10), 5, 10, makecol(255, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(32, 32);
        drawCollisionMap(canvas.bitmap, c.map);
        EXPECT_EQ(c.colour, canvas.at(c.x, c.y));
    }
}

TEST(DrawCollisionMap, MarkersOverSegmentsAndLaterOverEarlier)
{
    CollisionMap map;
    addMarker(map, LG, 20, 20);
    addSegment(map, Pl, 10, 20, 40, 20);
    addSegment(map, Dr, 30, 10, 30, 30);
    Canvas canvas(64, 64);
    drawCollisionMap(canvas.bitmap, map);
    EXPECT_EQ(makecol(255, 255, 0), canvas.at(25, 20)) << "the arm lies over the Pl added after it";
    EXPECT_EQ(makecol(0, 192, 0), canvas.at(35, 20));
    EXPECT_EQ(makecol(255, 0, 255), canvas.at(30, 20)) << "the Dr was drawn after the Pl";
}

TEST(DrawCollisionMap, NothingForEmptyRemovedOrUnusableShapes)
{
    CollisionMap removed;
    addSegment(removed, Cl, 0, 0, 10, 10);
    addMarker(removed, LG, 5, 5);
    removeShape(removed, 0);
    removeShape(removed, 1);

    CollisionMap unusable;
    unusable.points = {{5, 5}, {20, 5}, {5, 5}};
    const CollisionShape shapes[] = {
        {Pl, 0, 3, 0, 0, {}, 0}, {Cl, 0, 2, 0, 0, {}, 0}, {Kl, 1, 1, 0, 0, {}, 0},
        {9, 0, 1, 0, 0, {}, 0},  {LG, -1, 0, 0, 0, {}, 0},
    };
    for (CollisionShape shape : shapes) {
        deriveSegmentGeometry(unusable, shape);
        unusable.shapes.push_back(shape);
    }
    struct Case { const char* name; CollisionMap map; };
    const Case cases[] = {{"empty", CollisionMap{}}, {"all removed", removed}, {"all unusable", unusable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(32, 32);
        drawCollisionMap(canvas.bitmap, c.map);
        EXPECT_TRUE(canvas.lit().empty());
    }
}

TEST(DrawCollisionMap, FarPointsAreClippedNotWalked)
{
    // walked pixel by pixel, these lines would take billions of brush calls
    CollisionMap map;
    addSegment(map, Pl, INT_MIN, 10, INT_MAX, 10);
    addSegment(map, Dr, -1000000000, -1000000000, 1000000000, 1000000000);
    addMarker(map, LG, INT_MAX, INT_MAX);
    Canvas canvas(64, 64);
    drawCollisionMap(canvas.bitmap, map);
    // the Dr crosses the Pl at (10, 10) and is drawn over it
    for (int x = 0; x < 64; ++x) {
        if (x < 9 || x > 11) {
            EXPECT_EQ(makecol(0, 192, 0), canvas.at(x, 10)) << x;
        }
    }
    for (int i = 0; i < 64; ++i) EXPECT_EQ(makecol(255, 0, 255), canvas.at(i, i)) << i;
}

TEST(DrawNormalSegment, DegenerateInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* name; float x1, y1, x2, y2; std::vector<Pixel> centres; };
    const Case cases[] = {
        {"equal ends: one brush at the point, no tick", 8, 8, 8, 8, {{8, 8}}},
        {"NaN end: nothing", nan, 8, 8, 8, {}},
        {"infinite end: nothing", 0, 8, inf, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 16);
        drawNormalSegment(canvas.bitmap, c.x1, c.y1, c.x2, c.y2, CollisionTickLength, makecol(255, 64, 0));
        EXPECT_EQ(brushed(c.centres, 16, 16), canvas.lit());
    }
}

TEST(DrawNormalSegment, TickFromTheEndPointsAndLength)
{
    // a downward line: its normal points right; tick length 4
    Canvas canvas(32, 32);
    drawNormalSegment(canvas.bitmap, 10, 4, 10, 20, 4, makecol(255, 64, 0));
    EXPECT_EQ(brushed(joined({steps(10, 4, 0, 1, 17), steps(10, 12, 1, 0, 5)}), 32, 32), canvas.lit());
}

// Shapes drawn through a window must land exactly where drawing the whole picture puts them.
namespace window {

constexpr int PictureWidth = 192;
constexpr int PictureHeight = 160;

// The pixels of a window at (ox, oy), inside the whole picture, that differ from the picture's own.
int differingPixels(const Canvas& whole, const Canvas& part, int ox, int oy)
{
    int differing = 0;
    for (int y = 0; y < part.bitmap->h; ++y) {
        for (int x = 0; x < part.bitmap->w; ++x) {
            if (part.at(x, y) != whole.at(x + ox, y + oy)) ++differing;
        }
    }
    return differing;
}

// Windows inside the picture at origins that cut through shapes, put their fractional ends on either side of
// the window's zero and meet the picture's edges.
struct WindowCase {
    const char* name;
    int originX, originY, w, h;
};
const WindowCase Windows[] = {
    {"origin 0: the picture itself", 0, 0, PictureWidth, PictureHeight},
    {"band of 16 rows across the middle", 0, 48, PictureWidth, 16},
    {"band of one row", 0, 33, PictureWidth, 1},
    {"odd corner inside", 37, 21, 45, 29},
    {"the last rows", 0, 144, PictureWidth, 16},
    {"the bottom-right corner", 150, 119, 42, 41},
    {"one pixel", 91, 77, 1, 1},
};

// Random shapes of every kind in and around the picture: negative coordinates, odd sums that give half-pixel
// midpoints, and lines long enough to cross several windows.
CollisionMap randomShapes(unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> across(-60, PictureWidth + 60);
    std::uniform_int_distribution<int> down(-60, PictureHeight + 60);
    const int kinds[] = {Cl, Pl, Dr, Kl, LG, RG};
    CollisionMap map;
    for (int i = 0; i < count; ++i) {
        int kind = kinds[random() % 6];
        if (isMarkerKind(kind)) addMarker(map, kind, across(random), down(random));
        else addSegment(map, kind, across(random), down(random), across(random), down(random));
    }
    return map;
}

TEST(DrawCollisionMapAtOrigin, WindowsEqualTheirCutOfTheWholePicture)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        CollisionMap map = randomShapes(seed, 40);
        Canvas whole(PictureWidth, PictureHeight);
        drawCollisionMap(whole.bitmap, map);
        for (const WindowCase& c : Windows) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            Canvas part(c.w, c.h);
            drawCollisionMap(part.bitmap, map, c.originX, c.originY);
            EXPECT_EQ(differingPixels(whole, part, c.originX, c.originY), 0);
        }
    }
}

// Lines that leave the picture by far more than the cut's margin: given the whole picture, every window cuts
// them where the whole picture does.
TEST(DrawCollisionMapAtOrigin, FarLinesCutToThePictureNotToTheWindow)
{
    CollisionMap map;
    addSegment(map, Dr, -300001, -200000, 400000, 280003);
    addSegment(map, Kl, 95, -1000003, 97, 1000001);
    addSegment(map, Cl, -500000, 170, 700001, -30);
    addSegment(map, Pl, INT_MIN, INT_MIN, INT_MAX, INT_MAX - 7);
    Canvas whole(PictureWidth, PictureHeight);
    drawCollisionMap(whole.bitmap, map);
    ASSERT_FALSE(whole.lit().empty());
    const CollisionPicture picture{0, 0, PictureWidth, PictureHeight};
    for (const WindowCase& c : Windows) {
        SCOPED_TRACE(c.name);
        Canvas part(c.w, c.h);
        drawCollisionMap(part.bitmap, map, c.originX, c.originY, picture);
        EXPECT_EQ(differingPixels(whole, part, c.originX, c.originY), 0);
    }
}

// Ends with fractions, on both sides of zero: truncated in map pixels, then moved by the origin.
TEST(DrawNormalSegmentAtOrigin, WindowsEqualTheirCutOfTheWholePicture)
{
    const struct {
        float x1, y1, x2, y2;
    } segments[] = {
        {5.5f, 3.25f, 60.75f, 47.5f}, {-7.5f, 20.5f, 30.5f, -0.5f}, {100.9f, 150.1f, 10.1f, 60.9f},
        {40.5f, 40.5f, 40.5f, 40.5f}, {-0.75f, -0.25f, 181.5f, 3.5f},
    };
    for (const WindowCase& c : Windows) {
        SCOPED_TRACE(c.name);
        Canvas whole(PictureWidth, PictureHeight);
        Canvas part(c.w, c.h);
        for (const auto& s : segments) {
            drawNormalSegment(whole.bitmap, s.x1, s.y1, s.x2, s.y2, CollisionTickLength, makecol(255, 64, 0));
            drawNormalSegment(part.bitmap, s.x1, s.y1, s.x2, s.y2, CollisionTickLength, makecol(255, 64, 0), c.originX,
                              c.originY);
        }
        EXPECT_EQ(differingPixels(whole, part, c.originX, c.originY), 0);
    }
}

}  // namespace window


// Shapes whose brush cannot reach the bitmap are passed over; every frame must stay what drawing all of them gives.
namespace culling {

constexpr int MapPixels = 4096 * 16;

// The colour depth in force for makecol and create_bitmap while it lives; 32 again afterwards, as the tests expect.
class ColourDepth {
public:
    explicit ColourDepth(int depth) { set_color_depth(depth); }
    ~ColourDepth() { set_color_depth(32); }
    ColourDepth(const ColourDepth&) = delete;
    ColourDepth& operator=(const ColourDepth&) = delete;
};

// Where a frame is drawn: a bitmap of width x height at the colour depth, drawn into whole, through a clip
// rectangle, or through a sub-bitmap; area is the clip rectangle or the sub-bitmap within it.
enum class Through { Whole, ClipRect, SubBitmap };
struct Destination {
    const char* name;
    int depth;
    int originX, originY;
    int width, height;
    Through through;
    int areaX, areaY, areaW, areaH;
};

const Destination Destinations[] = {
    {"32 bpp, origin 0", 32, 0, 0, 96, 80, Through::Whole, 0, 0, 96, 80},
    {"16 bpp, origin 0", 16, 0, 0, 96, 80, Through::Whole, 0, 0, 96, 80},
    {"32 bpp, inside the map", 32, 30017, 41203, 96, 80, Through::Whole, 0, 0, 96, 80},
    {"16 bpp, inside the map", 16, 30017, 41203, 96, 80, Through::Whole, 0, 0, 96, 80},
    {"32 bpp, at the map's far corner", 32, MapPixels - 70, MapPixels - 50, 96, 80, Through::Whole, 0, 0, 96, 80},
    {"32 bpp, left of and above the map", 32, -61, -5003, 96, 80, Through::Whole, 0, 0, 96, 80},
    {"32 bpp, clip rectangle", 32, 517, 233, 96, 80, Through::ClipRect, 13, 7, 51, 40},
    {"16 bpp, clip rectangle, negative origin", 16, -40, -33, 96, 80, Through::ClipRect, 21, 30, 60, 17},
    {"32 bpp, clip rectangle of one pixel", 32, 200, 300, 32, 32, Through::ClipRect, 9, 20, 1, 1},
    {"32 bpp, sub-bitmap", 32, 1000, 999, 96, 80, Through::SubBitmap, 20, 11, 50, 45},
    {"16 bpp, sub-bitmap", 16, 1000, 999, 96, 80, Through::SubBitmap, 20, 11, 50, 45},
    {"32 bpp, the editor's map view", 32, 0, 0, 800, 600, Through::SubBitmap, 256, 0, 544, 600},
    {"16 bpp, the editor's map view", 16, 0, 0, 800, 600, Through::SubBitmap, 256, 0, 544, 600},
    {"32 bpp, where float ends round", 32, (1 << 24) - 30, -(1 << 24) - 50, 96, 80, Through::Whole, 0, 0, 96, 80},
    {"32 bpp, at the ends of int", 32, INT_MAX - 60, INT_MIN + 3, 96, 80, Through::Whole, 0, 0, 96, 80},
};

// One destination drawn into: the whole bitmap (the parent of a sub-bitmap), and the bitmap the shapes go to.
class Frame {
public:
    explicit Frame(const Destination& d) : whole(create_bitmap(d.width, d.height)), target(whole)
    {
        clear_to_color(whole, Background);
        if (d.through == Through::ClipRect) set_clip_rect(whole, d.areaX, d.areaY, d.areaX + d.areaW - 1,
                                                          d.areaY + d.areaH - 1);
        if (d.through == Through::SubBitmap) target = create_sub_bitmap(whole, d.areaX, d.areaY, d.areaW, d.areaH);
    }
    ~Frame()
    {
        if (target != whole) destroy_bitmap(target);
        destroy_bitmap(whole);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    BITMAP* whole;
    BITMAP* target;
};

// Pixels of the two whole bitmaps that differ, and pixels of a that are not the background.
struct Comparison {
    int differing = 0;
    int lit = 0;
};

Comparison compare(const Frame& a, const Frame& b)
{
    Comparison result;
    for (int y = 0; y < a.whole->h; ++y) {
        for (int x = 0; x < a.whole->w; ++x) {
            int pixel = getpixel(a.whole, x, y);
            if (pixel != getpixel(b.whole, x, y)) ++result.differing;
            if (pixel != Background) ++result.lit;
        }
    }
    return result;
}

// Draws map into two frames of d, with and without passing over shapes, and compares them.
Comparison culledAgainstAll(const Destination& d, const CollisionMap& map)
{
    Frame culled(d), all(d);
    const CollisionPicture picture{d.originX, d.originY, culled.target->w, culled.target->h};
    drawCollisionMap(culled.target, map, d.originX, d.originY);
    drawCollisionMapUnculled(all.target, map, d.originX, d.originY, picture);
    return compare(culled, all);
}

// The destination's kept pixels in map coordinates, both ends included.
struct MapBox {
    long long left, top, right, bottom;
};

MapBox keptPixels(const Destination& d)
{
    long long x = static_cast<long long>(d.originX) + (d.through == Through::ClipRect ? d.areaX : 0);
    long long y = static_cast<long long>(d.originY) + (d.through == Through::ClipRect ? d.areaY : 0);
    long long w = d.through == Through::Whole ? d.width : d.areaW;
    long long h = d.through == Through::Whole ? d.height : d.areaH;
    return {x, y, x + w - 1, y + h - 1};
}

int clampedToInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Random shapes of a 4096 x 4096 tile map and around it: short ones anywhere, a few long ones, and ones
// crowding the edges and corners of the kept pixels, up to a tick and a brush away on either side.
CollisionMap randomMap(std::mt19937& random, const MapBox& kept)
{
    const int kinds[] = {Cl, Pl, Dr, Kl, LG, RG};
    std::uniform_int_distribution<int> anywhere(-MapPixels, 2 * MapPixels);
    std::uniform_int_distribution<int> shortStep(-40, 40);
    std::uniform_int_distribution<int> longStep(-3000, 3000);
    std::uniform_int_distribution<int> nearEdge(-14, 14);
    CollisionMap map;
    auto add = [&](int kind, long long x1, long long y1, long long x2, long long y2) {
        if (isMarkerKind(kind)) addMarker(map, kind, clampedToInt(x1), clampedToInt(y1));
        else addSegment(map, kind, clampedToInt(x1), clampedToInt(y1), clampedToInt(x2), clampedToInt(y2));
    };
    for (int i = 0; i < 300; ++i) {
        long long x = anywhere(random), y = anywhere(random);
        add(kinds[random() % 6], x, y, x + shortStep(random), y + shortStep(random));
    }
    for (int i = 0; i < 3; ++i) {
        long long x = kept.left + longStep(random), y = kept.top + longStep(random);
        add(kinds[random() % 4 == 0 ? 0 : 3], x, y, x + longStep(random), y + longStep(random));
    }
    for (int i = 0; i < 12; ++i) {
        // an end beside one of the four edges, anywhere along it or around its corners
        long long along = random() % 2 ? kept.left + static_cast<long long>(random() % (kept.right - kept.left + 30)) - 15
                                       : kept.top + static_cast<long long>(random() % (kept.bottom - kept.top + 30)) - 15;
        long long x, y;
        switch (random() % 4) {
        case 0: x = kept.left + nearEdge(random), y = along; break;
        case 1: x = kept.right + nearEdge(random), y = along; break;
        case 2: x = along, y = kept.top + nearEdge(random); break;
        default: x = along, y = kept.bottom + nearEdge(random); break;
        }
        std::uniform_int_distribution<int> step(-20, 20);
        add(kinds[random() % 6], x, y, x + step(random), y + step(random));
    }
    return map;
}

TEST(DrawCollisionMapCulling, RandomFramesEqualDrawingEveryShape)
{
    for (const Destination& d : Destinations) {
        ColourDepth depth(d.depth);
        const MapBox kept = keptPixels(d);
        std::mt19937 random(1234);
        int lit = 0;
        for (int frame = 0; frame < 24; ++frame) {
            SCOPED_TRACE(testing::Message() << d.name << ", frame " << frame);
            Comparison result = culledAgainstAll(d, randomMap(random, kept));
            EXPECT_EQ(result.differing, 0);
            lit += result.lit;
        }
        EXPECT_GT(lit, 0) << d.name << ": no shape reached the bitmap, so nothing was compared";
    }
}

// Shapes whose brush reaches the kept pixels by exactly one pixel, through the brush, the tick or the flag, and
// the same shapes one pixel further out, which paint nothing there.
TEST(DrawCollisionMapCulling, ShapesOnePixelFromTheBitmap)
{
    struct Case {
        const char* name;
        int kind;
        // ends relative to the kept pixels' corners: x from left (or right when fromRight), y from top (or bottom)
        bool fromRight, fromBottom;
        int x1, y1, x2, y2;
        bool reaches;
    };
    const Case cases[] = {
        {"Pl a row above: its brush paints the top row", Pl, false, false, 5, -1, 20, -1, true},
        {"Pl two rows above", Pl, false, false, 5, -2, 20, -2, false},
        {"Kl a column right: its brush paints the last column", Kl, true, false, 1, 3, 1, 9, true},
        {"Kl two columns right", Kl, true, false, 2, 3, 2, 9, false},
        {"Dr left of the bottom-left corner, diagonal: its brush paints the corner", Dr, false, true, -1, 0, -6, 5, true},
        {"Dr diagonally past the corner: the plus leaves out its diagonals", Dr, false, true, -1, 1, -6, 6, false},
        {"Cl above, drawn leftward: its tick points down to the top row", Cl, false, false, 20, -9, 4, -9, true},
        {"Cl further above, tick down", Cl, false, false, 20, -10, 4, -10, false},
        {"Cl below, drawn rightward: its tick points up to the bottom row", Cl, false, true, 4, 9, 20, 9, true},
        {"Cl left, drawn downward: its tick points right to the first column", Cl, false, false, -9, 2, -9, 12, true},
        {"Cl left, drawn upward: its tick points away", Cl, false, false, -2, 12, -2, 2, false},
        {"Cl right, drawn upward: its tick points left", Cl, true, false, 9, 12, 9, 2, true},
        {"LG left: its arm reaches the first column", LG, false, false, -9, 3, 0, 0, true},
        {"LG further left", LG, false, false, -10, 3, 0, 0, false},
        {"RG right: its arm reaches the last column", RG, true, false, 9, 3, 0, 0, true},
        {"RG further right", RG, true, false, 10, 3, 0, 0, false},
        {"LG above: its pole reaches the top row", LG, false, false, 3, -9, 0, 0, true},
        {"LG further above", LG, false, false, 3, -10, 0, 0, false},
        {"RG below: the brush of its point reaches the bottom row", RG, false, true, 3, 1, 0, 0, true},
        {"RG further below", RG, false, true, 3, 2, 0, 0, false},
    };
    const Destination places[] = {
        {"32 bpp, origin 0", 32, 0, 0, 64, 48, Through::Whole, 0, 0, 64, 48},
        {"16 bpp, clip rectangle", 16, 700, 50, 64, 48, Through::ClipRect, 9, 6, 40, 30},
        {"32 bpp, sub-bitmap at a negative origin", 32, -300, -200, 64, 48, Through::SubBitmap, 5, 4, 50, 36},
    };
    for (const Destination& d : places) {
        ColourDepth depth(d.depth);
        const MapBox kept = keptPixels(d);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << d.name << ": " << c.name);
            const long long x0 = c.fromRight ? kept.right : kept.left;
            const long long y0 = c.fromBottom ? kept.bottom : kept.top;
            CollisionMap map;
            if (isMarkerKind(c.kind)) addMarker(map, c.kind, clampedToInt(x0 + c.x1), clampedToInt(y0 + c.y1));
            else addSegment(map, c.kind, clampedToInt(x0 + c.x1), clampedToInt(y0 + c.y1), clampedToInt(x0 + c.x2),
                            clampedToInt(y0 + c.y2));
            Comparison result = culledAgainstAll(d, map);
            EXPECT_EQ(result.differing, 0);
            EXPECT_EQ(result.lit > 0, c.reaches);
        }
    }
}

// More markers in view than the segment pass notes down: every one is still drawn, over a segment listed after them.
TEST(DrawCollisionMapCulling, MoreMarkersInViewThanNoted)
{
    // two thirds of them on the bitmap: more than the segment pass notes down
    constexpr int Columns = 50, Rows = 40, Spacing = 12;
    CollisionMap map;
    std::vector<Pixel> centres;
    for (int i = 0; i < Columns * Rows; ++i) {
        int x = 2 + (i % Columns) * Spacing, y = 2 + (i / Columns) * Spacing;
        // every third marker lies far off the bitmap, so the walk after the noted ones passes over some
        if (i % 3 == 2) {
            addMarker(map, LG, x + MapPixels, y);
            continue;
        }
        addMarker(map, i % 2 ? RG : LG, x, y);
        std::vector<Pixel> flag = joined({steps(x, y, 0, 1, 9), steps(x, y, i % 2 ? -1 : 1, 0, 9)});
        centres.insert(centres.end(), flag.begin(), flag.end());
    }
    const int lastRowY = 2 + (Rows - 1) * Spacing;
    addSegment(map, Kl, 0, lastRowY, Columns * Spacing, lastRowY);
    Canvas canvas(Columns * Spacing, Rows * Spacing);
    drawCollisionMap(canvas.bitmap, map);
    EXPECT_EQ(brushed(joined({centres, steps(0, lastRowY, 1, 0, Columns * Spacing + 1)}), canvas.bitmap->w,
                      canvas.bitmap->h),
              canvas.lit());
    // marker Columns * Rows - 2 is on the bitmap, in the last row
    EXPECT_EQ(makecol(255, 255, 0), canvas.at(2 + (Columns - 2) * Spacing, lastRowY)) << "a late marker lies over the Kl";
}

// A sub-bitmap with clipping off writes into its parent around it, so every line is drawn, also those off it.
TEST(DrawCollisionMapCulling, NoClippingDrawsEveryLine)
{
    const Destination d{"32 bpp, sub-bitmap with clipping off", 32, 100, 100, 64, 48, Through::SubBitmap,
                        16, 8, 32, 32};
    CollisionMap map;
    addSegment(map, Pl, 90, 110, 97, 110);
    addMarker(map, RG, 140, 120);
    addSegment(map, Cl, 110, 120, 120, 120);
    Frame culled(d), all(d);
    set_clip_state(culled.target, FALSE);
    set_clip_state(all.target, FALSE);
    drawCollisionMap(culled.target, map, d.originX, d.originY);
    drawCollisionMapUnculled(all.target, map, d.originX, d.originY, {d.originX, d.originY, d.areaW, d.areaH});
    Comparison result = compare(culled, all);
    EXPECT_EQ(result.differing, 0);
    EXPECT_NE(getpixel(all.whole, 16 - 7, 8 + 10), Background) << "the Pl left of the sub-bitmap reached its parent";
}

// Far from 0, floats of int ends are 128 apart: a Cl whose ends lie well off the bitmap can be drawn on it.
TEST(DrawCollisionMapCulling, ClEndsRoundedOntoTheBitmap)
{
    // from 2^30 on floats of ints are 128 apart, so ends up to 64 before this multiple of 128 are drawn at it
    constexpr int Far = (1 << 30) + 1024;
    const Destination d{"32 bpp, where floats are 128 apart", 32, Far, Far, 64, 48, Through::Whole, 0, 0, 64, 48};
    struct Case { const char* name; int x1, y1, x2, y2; };
    const Case cases[] = {
        {"left of the bitmap, drawn at its first column", Far - 60, Far + 10, Far - 60, Far + 40},
        {"above the bitmap, drawn at its top row", Far + 10, Far - 50, Far + 50, Far - 50},
        {"off its top-left corner, drawn at the corner", Far - 40, Far - 40, Far - 30, Far - 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionMap map = oneSegment(Cl, c.x1, c.y1, c.x2, c.y2);
        Comparison result = culledAgainstAll(d, map);
        EXPECT_EQ(result.differing, 0);
        EXPECT_GT(result.lit, 0);
    }
}

// Drawing through the index: pixel for pixel the plain loop's frame, on random maps, origins and clip rectangles.
namespace indexed {

using culling::Destination;
using culling::Frame;
using culling::Through;

// Draws map into two frames of d, through the index and by the plain loop, and compares them.
culling::Comparison indexedAgainstPlain(const Destination& d, const CollisionMap& map, ShapeIndex& index)
{
    Frame viaIndex(d), plain(d);
    drawCollisionMap(viaIndex.target, map, index, d.originX, d.originY);
    drawCollisionMap(plain.target, map, d.originX, d.originY);
    return culling::compare(viaIndex, plain);
}

// A destination anywhere on or around a 4096 x 4096 tile map, drawn whole, through a clip rectangle or a
// sub-bitmap of random place and size.
Destination randomDestination(std::mt19937& random)
{
    std::uniform_int_distribution<int> origin(-300, culling::MapPixels + 300);
    const int width = 40 + static_cast<int>(random() % 600), height = 40 + static_cast<int>(random() % 500);
    const int areaX = static_cast<int>(random() % (width / 2)), areaY = static_cast<int>(random() % (height / 2));
    const int areaW = 1 + static_cast<int>(random() % (width - areaX));
    const int areaH = 1 + static_cast<int>(random() % (height - areaY));
    const Through through = static_cast<Through>(random() % 3);
    const int originX = origin(random), originY = origin(random);
    if (through == Through::Whole)
        return {"random, whole", 32, originX, originY, width, height, through, 0, 0, width, height};
    return {"random", 32, originX, originY, width, height, through, areaX, areaY, areaW, areaH};
}

TEST(DrawCollisionMapIndexed, EqualsThePlainLoopAtEveryDestination)
{
    for (const Destination& d : culling::Destinations) {
        culling::ColourDepth depth(d.depth);
        std::mt19937 random(99);
        int lit = 0;
        for (int frame = 0; frame < 12; ++frame) {
            SCOPED_TRACE(testing::Message() << d.name << ", frame " << frame);
            CollisionMap map = culling::randomMap(random, culling::keptPixels(d));
            ShapeIndex index;
            culling::Comparison result = indexedAgainstPlain(d, map, index);
            EXPECT_EQ(result.differing, 0);
            lit += result.lit;
        }
        EXPECT_GT(lit, 0) << d.name << ": no shape reached the bitmap, so nothing was compared";
    }
}

// One map and its index, viewed from many places while it is edited between the frames.
TEST(DrawCollisionMapIndexed, EqualsThePlainLoopWhileTheMapChanges)
{
    std::mt19937 random(2024);
    const int kinds[] = {Cl, Pl, Dr, Kl, LG, RG};
    CollisionMap map;
    ShapeIndex index;
    std::uniform_int_distribution<int> anywhere(-200, culling::MapPixels + 200);
    std::uniform_int_distribution<int> step(-60, 60), longStep(-5000, 5000);
    int lit = 0;
    for (int frame = 0; frame < 120; ++frame) {
        for (int i = 0; i < 400; ++i) {
            const int kind = kinds[random() % 6];
            const int x = anywhere(random), y = anywhere(random);
            const int reach = i % 50 == 0 ? longStep(random) : step(random);
            if (isMarkerKind(kind)) indexedAddMarker(index, map, kind, x, y);
            else indexedAddSegment(index, map, kind, x, y, x + reach, y + step(random));
        }
        // removed through the index, and behind its back
        for (int i = 0; i < 20; ++i) {
            const int number = static_cast<int>(random() % map.shapes.size());
            if (i % 2) indexedRemoveShape(index, map, number);
            else removeShape(map, number);
        }
        const Destination d = randomDestination(random);
        // the view is crowded with shapes of its own, some across its edges
        for (int i = 0; i < 40; ++i) {
            const int x = d.originX + static_cast<int>(random() % (d.width + 40)) - 20;
            const int y = d.originY + static_cast<int>(random() % (d.height + 40)) - 20;
            const int kind = kinds[random() % 6];
            if (isMarkerKind(kind)) addMarker(map, kind, x, y);
            else addSegment(map, kind, x, y, x + step(random), y + step(random));
        }
        SCOPED_TRACE(testing::Message() << "frame " << frame << " at " << d.originX << ", " << d.originY);
        culling::Comparison result = indexedAgainstPlain(d, map, index);
        EXPECT_EQ(result.differing, 0);
        lit += result.lit;
    }
    EXPECT_GT(lit, 0);
}

// A sub-bitmap with clipping off keeps every line, so the index is not asked: every shape is drawn.
TEST(DrawCollisionMapIndexed, NoClippingDrawsEveryLine)
{
    const Destination d{"32 bpp, sub-bitmap with clipping off", 32, 100, 100, 400, 48, Through::SubBitmap,
                        16, 8, 32, 32};
    CollisionMap map;
    addSegment(map, Pl, 90, 110, 97, 110);
    // far right of the sub-bitmap, within its rows, where the index would not look: the parent gets it too
    addSegment(map, Kl, 380, 120, 390, 120);
    ShapeIndex index;
    Frame viaIndex(d), plain(d);
    set_clip_state(viaIndex.target, FALSE);
    set_clip_state(plain.target, FALSE);
    drawCollisionMap(viaIndex.target, map, index, d.originX, d.originY);
    drawCollisionMap(plain.target, map, d.originX, d.originY);
    EXPECT_EQ(culling::compare(viaIndex, plain).differing, 0);
    EXPECT_NE(getpixel(viaIndex.whole, 16 - 7, 8 + 10), Background);
    EXPECT_NE(getpixel(viaIndex.whole, 385 - 100 + 16, 120 - 100 + 8), Background);
}

}  // namespace indexed

}  // namespace culling

}  // namespace
