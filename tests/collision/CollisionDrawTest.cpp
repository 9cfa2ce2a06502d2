// Drawing the collision map, checked pixel by pixel in memory bitmaps.
#include "collision/CollisionDraw.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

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

}  // namespace
