// The button's hit test and its raised and sunken looks, pixel by pixel in a memory bitmap.
#include <allegro.h>
#include <gtest/gtest.h>

#include "gui/Button.h"

namespace {

struct Point {
    int x, y;
};

// The column range of black pixels in row y, or {-1, -1} when there are none.
std::pair<int, int> blackColumns(BITMAP* bitmap, int y)
{
    // The two columns are the outermost black pixels; there may be gaps between them.
    int first = -1, last = -1, black = makecol(0, 0, 0);
    for (int x = 0; x < bitmap->w; ++x) {
        if (getpixel(bitmap, x, y) != black) continue;
        if (first < 0) first = x;
        last = x;
    }
    return {first, last};
}

// Counts from the top and gives -1 when the bitmap has no black pixel at all.
int firstBlackRow(BITMAP* bitmap)
{
    for (int y = 0; y < bitmap->h; ++y)
        if (blackColumns(bitmap, y).first >= 0) return y;
    return -1;
}

}  // namespace

TEST(Button, ContainsIsInclusiveOnAllFourEdges)
{
    Button button;
    // The far corner is the last pixel inside, not one past it: 3 + 24 - 1 = 26 and 260 + 24 - 1 =
    // 283. The cases below step one pixel over each edge in turn.
    button.setRect(3, 260, 24, 24);
    EXPECT_EQ(button.x1, 3);
    EXPECT_EQ(button.y1, 260);
    EXPECT_EQ(button.x2, 26);
    EXPECT_EQ(button.y2, 283);
    const struct {
        Point p;
        bool inside;
    } cases[] = {{{3, 260}, true}, {{26, 283}, true}, {{27, 283}, false}, {{26, 284}, false}, {{2, 270}, false}, {{10, 259}, false}};
    for (const auto& c : cases) EXPECT_EQ(button.contains(c.p.x, c.p.y), c.inside) << c.p.x << "," << c.p.y;
}

TEST(Button, AnUnplacedButtonCoversOnlyTheOrigin)
{
    // All four edges start at 0, and because they are inclusive that still leaves the one pixel
    // (0, 0).
    Button button;
    EXPECT_TRUE(button.contains(0, 0));
    EXPECT_FALSE(button.contains(1, 0));
    EXPECT_FALSE(button.contains(0, 1));
    EXPECT_FALSE(button.contains(-1, 0));
    EXPECT_FALSE(button.pressed);
    EXPECT_TRUE(button.label.empty());
}

TEST(Button, RaisedAndSunkenBevels)
{
    // makecol packs a colour for the current colour depth, so these values must be asked for while
    // the test runs and cannot be fixed constants.
    const int white = makecol(255, 255, 255), light = makecol(224, 224, 224), grey = makecol(128, 128, 128),
              dark = makecol(64, 64, 64), face = makecol(192, 192, 192);
    const struct {
        bool pressed;
        int topLeft, innerTopLeft, bottomRight, innerBottomRight;
    } looks[] = {{false, white, light, dark, grey}, {true, dark, grey, white, light}};
    for (const auto& look : looks) {
        BITMAP* bitmap = create_bitmap(40, 40);
        // Blue is none of the button's colours, so a pixel drawn outside the rectangle would show.
        clear_to_color(bitmap, makecol(0, 0, 255));
        Button button;
        button.setRect(5, 5, 24, 24);  // 5..28
        button.setPressed(look.pressed);
        button.draw(bitmap);
        EXPECT_EQ(getpixel(bitmap, 5, 5), look.topLeft);
        EXPECT_EQ(getpixel(bitmap, 15, 5), look.topLeft) << "top edge";
        EXPECT_EQ(getpixel(bitmap, 5, 15), look.topLeft) << "left edge";
        EXPECT_EQ(getpixel(bitmap, 6, 6), look.innerTopLeft);
        EXPECT_EQ(getpixel(bitmap, 15, 28), look.bottomRight) << "bottom edge";
        EXPECT_EQ(getpixel(bitmap, 28, 15), look.bottomRight) << "right edge";
        EXPECT_EQ(getpixel(bitmap, 28, 5), look.bottomRight) << "dark edges are painted over the light";
        EXPECT_EQ(getpixel(bitmap, 15, 27), look.innerBottomRight);
        EXPECT_EQ(getpixel(bitmap, 27, 15), look.innerBottomRight);
        EXPECT_EQ(getpixel(bitmap, 15, 15), face) << "an empty label draws the bevel alone";
        EXPECT_EQ(getpixel(bitmap, 29, 29), makecol(0, 0, 255)) << "nothing outside";
        destroy_bitmap(bitmap);
    }
}

TEST(Button, LabelIsCentredTwoRightOfTheMiddleAndMovesWhenPressed)
{
    // The expected rows below hold only for a font 8 pixels high, so another font stops the test
    // here.
    ASSERT_EQ(text_height(font), 8);
    const struct {
        bool pressed;
        // Columns 3 to 26 have their middle at 14 in whole numbers, and two more gives 16. Rows:
        // 260 + (24 - 8) / 2 = 268. Pressing moves both by one.
        int centre, top;
    } cases[] = {{false, 16, 268}, {true, 17, 269}};
    for (const auto& c : cases) {
        BITMAP* bitmap = create_bitmap(40, 300);
        clear_to_color(bitmap, makecol(0, 0, 255));
        Button button;
        button.setRect(3, 260, 24, 24);
        button.setLabel("B1");
        button.setPressed(c.pressed);
        button.draw(bitmap);
        // The bevel and face colours are all lighter than black, so the first black row belongs to
        // the label.
        int top = firstBlackRow(bitmap);
        EXPECT_EQ(top, c.top);
        // "B1" is 16 pixels wide, so it spans centre - 8 .. centre + 7 (glyph columns may be blank at the edges).
        int first = 300, last = -1;
        for (int y = top; y < top + 8; ++y) {
            auto columns = blackColumns(bitmap, y);
            // A blank row gives -1, which would otherwise become the smallest column.
            if (columns.first < 0) continue;
            first = std::min(first, columns.first);
            last = std::max(last, columns.second);
        }
        EXPECT_GE(first, c.centre - 8);
        EXPECT_LE(last, c.centre + 7);
        // Allows two blank glyph columns: for centre 16 the text box starts at 8 and the first
        // black column may be 8 to 10. If no label was drawn, first is still 300 and this fails.
        EXPECT_LE(first, c.centre - 6) << "text starts near the left of its box";
        destroy_bitmap(bitmap);
    }
}
