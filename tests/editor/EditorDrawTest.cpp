// The editor's frame, checked pixel by pixel in an 800x600 memory buffer.
#include "tests/editor/EditorFixture.h"

namespace {

// Only full red with no blue counts, whatever the green. The other colours these tests expect fail
// it: a fixture tile has blue 100, the map view's background 255 and the panel's grey 192.
bool isFlicker(int pixel)
{
    return getr(pixel) == 255 && getb(pixel) == 0;
}

class EditorDraw : public EditorFixture {
protected:
    void SetUp() override
    {
        // Has to run first, because it makes the directories that standardEditor writes the sheet
        // and Map.cfg into.
        EditorFixture::SetUp();
        buffer = create_bitmap(WindowWidth, WindowHeight);
        // No check expects this colour, so a pixel the frame leaves unpainted cannot pass as a
        // drawn one.
        clear_to_color(buffer, makecol(1, 2, 3));
        editor = standardEditor();
    }
    void TearDown() override
    {
        // The editor goes before the base TearDown puts HOME back, so a map kept aside while it is
        // destroyed would still land in the test's directory.
        delete editor;
        destroy_bitmap(buffer);
        EditorFixture::TearDown();
    }
    // The pixel at map-view point (x, y).
    int view(int x, int y) { return getpixel(buffer, x + PanelWidth, y); }
    void drawAt(int x, int y)
    {
        mouse_x = x;
        mouse_y = y;
        EXPECT_TRUE(editor->draw(buffer));
    }

    BITMAP* buffer = nullptr;
    EditorScreen* editor = nullptr;
    // Worked out when the fixture is constructed, before SetUp; makecol goes by the current colour
    // depth, which must be set by then.
    const int blue = makecol(0, 0, 255);
    const int grey = makecol(192, 192, 192);
};

}  // namespace

TEST_F(EditorDraw, TheMapViewIsMadeOnceOnTheFirstFrame)
{
    drawAt(0, 0);
    BITMAP* first = editor->mapView.get();
    ASSERT_NE(first, nullptr);
    // The window's 800 pixels less the panel's 256.
    EXPECT_EQ(first->w, 544);
    EXPECT_EQ(first->h, 600);
    drawAt(0, 0);
    EXPECT_EQ(editor->mapView.get(), first);
}

TEST_F(EditorDraw, PanelPaletteButtonsAndCaptions)
{
    drawAt(0, 0);
    // Column 0, row 2 of a sheet 16 tiles wide: 0 + 2 * 16 = 32.
    EXPECT_EQ(getpixel(buffer, 8, 40), fixtureTileColour(32)) << "the sheet in the palette";
    EXPECT_EQ(getpixel(buffer, 200, 590), grey) << "the panel below the buttons";
    EXPECT_EQ(getpixel(buffer, 3, 260), makecol(64, 64, 64)) << "B1 is pressed: dark top-left";
    EXPECT_EQ(getpixel(buffer, 28, 260), makecol(255, 255, 255)) << "B2 is raised";
    EXPECT_EQ(view(500, 500), blue);
    // One black pixel anywhere in the 8 by 8 block is enough, so the glyph's exact shape doesn't
    // matter.
    bool captionX = false;
    for (int y = 323; y < 331; ++y)
        for (int x = 3; x < 11; ++x) captionX = captionX || getpixel(buffer, x, y) == makecol(0, 0, 0);
    EXPECT_TRUE(captionX);
}

TEST_F(EditorDraw, ThePaletteOutlineCoversTheBrushBlock)
{
    // Tile 17 is column 1, row 1, so 2 by 3 tiles cover x 16 to 47 and y 16 to 63; x 48 is already
    // tile 51.
    editor->selectedTile = 17;
    editor->brushWidth = 2;
    editor->brushHeight = 3;
    drawAt(0, 0);
    EXPECT_TRUE(isFlicker(getpixel(buffer, 16, 16)));
    EXPECT_TRUE(isFlicker(getpixel(buffer, 47, 63)));
    EXPECT_TRUE(isFlicker(getpixel(buffer, 47, 16)));
    EXPECT_EQ(getpixel(buffer, 48, 63), fixtureTileColour(51));
    EXPECT_EQ(getpixel(buffer, 30, 30), fixtureTileColour(17));
}

TEST_F(EditorDraw, TheBrushCursorSitsOnTheCellUnderThePointer)
{
    editor->brushWidth = 3;
    editor->brushHeight = 2;
    // Window x 300 is view x 44, in cell 2, and y 50 is in cell 3; three by two cells from there
    // span x 32 to 79 and y 48 to 79.
    drawAt(300, 50);
    EXPECT_TRUE(isFlicker(view(32, 48)));
    EXPECT_TRUE(isFlicker(view(79, 79)));
    EXPECT_EQ(view(80, 79), blue);
    EXPECT_EQ(view(50, 60), blue) << "an outline, not a block";
}

TEST_F(EditorDraw, NoCursorLeftOfTheMapView)
{
    drawAt(255, 0);
    EXPECT_EQ(view(0, 0), blue);
    drawAt(256, 0);
    EXPECT_TRUE(isFlicker(view(0, 0)));
}

TEST_F(EditorDraw, TheCrossHairShowsAlsoWhenTheCollisionMapIsHidden)
{
    editor->selectLayer(7);
    editor->toggleVisibility(4);
    drawAt(300, 50);
    // The arms reach 8 pixels from view point (44, 50); the ninth pixel is blue again.
    EXPECT_TRUE(isFlicker(view(44, 42)));
    EXPECT_TRUE(isFlicker(view(44, 58)));
    EXPECT_TRUE(isFlicker(view(36, 50)));
    EXPECT_TRUE(isFlicker(view(52, 50)));
    EXPECT_EQ(view(44, 59), blue);
    EXPECT_EQ(view(53, 50), blue);
    EXPECT_EQ(view(40, 45), blue);
}

TEST_F(EditorDraw, TheRubberBandRunsFromTheSnappedAnchorToTheSnappedPointer)
{
    editor->selectLayer(4);
    editor->setSnapModeX(SnapGrid);
    editor->setSnapModeY(SnapGrid);
    editor->onMouse(LeftDown, PanelWidth + 100, 100);  // anchor (96, 96)
    drawAt(PanelWidth + 200, 100);                       // pointer (208, 96)
    EXPECT_TRUE(isFlicker(view(150, 96)));
    // The upper arm of the cross hair at the snapped pointer: x 200, halfway between 192 and 208,
    // goes up, and 96 - 8 = 88.
    EXPECT_TRUE(isFlicker(view(208, 88)));
    EXPECT_EQ(view(150, 98), blue);
}

TEST_F(EditorDraw, TilesUnderCollisionUnderTheCursor)
{
    editor->session.tiles->layers[0][0] = 5;
    editor->session.tiles->layers[3][1] = 6;
    addSegment(*editor->session.collision, Pl, 0, 8, 40, 8);
    drawAt(0, 0);
    EXPECT_EQ(view(3, 3), fixtureTileColour(5));
    EXPECT_EQ(view(19, 3), fixtureTileColour(6));
    EXPECT_EQ(view(4, 8), makecol(0, 192, 0)) << "the segment over the tile";
    editor->toggleVisibility(4);
    editor->toggleVisibility(0);
    drawAt(0, 0);
    // The first frame had the tile and the segment here, so this also shows that the view is
    // cleared between frames.
    EXPECT_EQ(view(4, 8), blue) << "hidden collision map and layer";
    EXPECT_EQ(view(19, 8), fixtureTileColour(6));
}

TEST_F(EditorDraw, WithEveryLayerHiddenOnlyBlueAndTheCursorShow)
{
    // Here y counts cells along the map's first row, so the tiles fill x 0 to 63, y 0 to 15 of the
    // area checked below.
    for (int y = 0; y < 4; ++y)
        for (int l = 0; l < 4; ++l) editor->session.tiles->layers[l][y] = 7;
    addSegment(*editor->session.collision, Kl, 0, 4, 30, 4);
    for (int i = 0; i < VisibilityFlags; ++i) editor->toggleVisibility(i);
    drawAt(PanelWidth + 20, 20);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            int pixel = view(x, y);
            bool cursor = (x >= 16 && x <= 31 && (y == 16 || y == 31)) || (y >= 16 && y <= 31 && (x == 16 || x == 31));
            EXPECT_TRUE(cursor ? isFlicker(pixel) : pixel == blue) << x << "," << y;
        }
}
