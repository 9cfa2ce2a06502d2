// The map view's offset: its limits, its moves by keys, wheel and drags, and the editing and title that follow it.
#include "tests/editor/EditorFixture.h"

#include "editor/EditorView.h"
#include "editor/HeldViewKey.h"
#include "editor/Overview.h"

namespace {

// The update reads the pointer from Allegro's mouse_x and mouse_y, so they are set first. One call
// is one tick of the held key's repeat.
void tick(EditorScreen* editor, int x, int y)
{
    mouse_x = x;
    mouse_y = y;
    editor->update();
}

// A key press or release as the main loop hands it on, with the shift state queued with it.
void sendKey(EditorScreen* editor, int scancode, unsigned shifts = 0)
{
    // The handler is not passed the shift state and finds it in eventShifts, so that has to be set
    // first. Bit 0x80 of the code marks a release: KEY_RIGHT | 0x80 picks a table entry of its
    // own, and its handler is told of a release and given the bare KEY_RIGHT. An empty entry does
    // nothing.
    editor->eventShifts = shifts;
    KeyHandler handler = editor->keyHandlers[scancode & 0xFF];
    if (handler) handler(editor, (scancode & 0x80) != 0, scancode & 0x7F);
}

}  // namespace

TEST(EditorViewLimits, AMapThatFitsNeverMovesAndABigOneStopsAtItsFarEdge)
{
    // Each limit is the map's size in pixels less the view's 544 x 600, and no lower than 0. A
    // width of 34 cells is 34 * 16 = 544, just the view, so 0; 35 gives 560 - 544 = 16. A height
    // of 37 is 592, short of 600, so 0; 38 gives 608 - 600 = 8.
    const struct {
        const char* name;
        int width, height, limitX, limitY;
    } cases[] = {
        {"default map", 128, 128, 128 * 16 - 544, 128 * 16 - 600},
        {"4 x 4", 4, 4, 0, 0},
        {"exactly the view across, shorter down", 34, 37, 0, 0},
        {"one cell wider and taller than the view", 35, 38, 16, 8},
        {"wide and flat", 64, 32, 480, 0},
        {"largest square", 4096, 4096, 65536 - 544, 65536 - 600},
        {"one row of 16777216", 16777216, 1, 16777216 * 16 - 544, 0},
    };
    for (const auto& c : cases) {
        EditorView view = makeEditorView(c.width, c.height);
        EXPECT_EQ(view.limitX, c.limitX) << c.name;
        EXPECT_EQ(view.limitY, c.limitY) << c.name;
        EXPECT_EQ(view.scrollX, 0) << c.name;
        EXPECT_EQ(view.scrollY, 0) << c.name;
    }
}

TEST(EditorViewMoves, EveryMoveStopsAtTheLimits)
{
    // A map of 128 x 128 has the limits 1504 and 1448, so 1500 + 16 stops at 1504 and 1440 + 512
    // at 1448. The distances are long long: cut to 32 bits, 1LL << 40 would become 0 and the view
    // would not move.
    const struct {
        const char* name;
        int startX, startY;
        long long dx, dy;
        int x, y;
    } cases[] = {
        {"one cell right and down", 0, 0, 16, 16, 16, 16},
        {"left of the map's edge", 8, 0, -16, 0, 0, 0},
        {"above the map's edge", 0, 8, 0, -16, 0, 0},
        {"past the right limit", 1500, 0, 16, 0, 1504, 0},
        {"past the bottom limit", 0, 1440, 0, 32 * 16, 0, 1448},
        {"a distance beyond int", 0, 0, 1LL << 40, -(1LL << 40), 1504, 0},
        {"no move", 480, 32, 0, 0, 480, 32},
    };
    for (const auto& c : cases) {
        EditorView view = makeEditorView(128, 128);
        placeView(view, c.startX, c.startY);
        moveView(view, c.dx, c.dy);
        EXPECT_EQ(view.scrollX, c.x) << c.name;
        EXPECT_EQ(view.scrollY, c.y) << c.name;
    }
    EditorView small = makeEditorView(4, 4);
    moveView(small, 100, 100);
    EXPECT_EQ(small.scrollX + small.scrollY, 0) << "a map that fits the view never moves";
}

TEST(EditorViewMoves, WindowPointsAreMapPixelsFromTheOffset)
{
    EditorView view = makeEditorView(128, 128);
    placeView(view, 480, 37);
    // The panel takes the first 256 columns of the window, so x loses 256 before the offset is
    // added, while y just gains its offset: 799 gives 799 - 256 + 480 = 1023, and 599 gives 599 +
    // 37 = 636.
    EXPECT_EQ(mapXOfWindow(view, PanelWidth), 480);
    EXPECT_EQ(mapXOfWindow(view, 799), 799 - 256 + 480);
    EXPECT_EQ(mapYOfWindow(view, 0), 37);
    EXPECT_EQ(mapYOfWindow(view, 599), 636);
}

TEST(EditorViewRepeat, AHeldKeyRepeatsAfterADelayThenSteadily)
{
    HeldViewKey none;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(heldKeyRepeats(none)) << "no key held, tick " << i;
    HeldViewKey held{KEY_RIGHT, 16, 0, 0};
    std::vector<int> due;
    // The count of ticks is kept in the HeldViewKey itself, so heldKeyRepeats has to be called
    // once a tick and no more. The loop ends on a tick that is itself due, so it sees four
    // repeats: one after the delay, then three a period apart.
    for (int tick = 1; tick <= ViewRepeatDelay + 3 * ViewRepeatPeriod; ++tick)
        if (heldKeyRepeats(held)) due.push_back(tick);
    const std::vector<int> expected = {ViewRepeatDelay, ViewRepeatDelay + ViewRepeatPeriod,
                                       ViewRepeatDelay + 2 * ViewRepeatPeriod, ViewRepeatDelay + 3 * ViewRepeatPeriod};
    EXPECT_EQ(due, expected);
}

TEST(EditorViewTitle, SaysTheMapTheCellAndTheOffset)
{
    EditorView view = makeEditorView(128, 128);
    placeView(view, 480, 0);
    EXPECT_EQ(viewTitle("Map1", "Data/Maps/Map1", 128, 128, 40, 12, view),
              "Map1 - Data/Maps/Map1 - 128 x 128 - cell 40, 12 - view 480, 0");
    EXPECT_EQ(viewTitle("Map1", "Data/Maps/Map1", 128, 128, -1, -1, view),
              "Map1 - Data/Maps/Map1 - 128 x 128 - view 480, 0")
        << "over no cell of the map";
}

TEST(OverviewSizes, TheWholeMapFitsTheViewWithItsProportions)
{
    // The map is scaled by the side that fills the view's 544 x 600 first; the other side is
    // rounded down, but not below 1. For 64 x 4096 the height fills first: 64 * 600 / 4096 is 9.4,
    // so 9. For one row, 544 / 16777216 would be 0 and is raised to 1.
    const struct {
        const char* name;
        int width, height;
        int pictureWidth, pictureHeight;
    } cases[] = {
        {"square", 128, 128, 544, 544},
        {"tiny square", 4, 4, 544, 544},
        {"wide", 4096, 1024, 544, 136},
        {"tall", 64, 4096, 9, 600},
        {"one row", 16777216, 1, 544, 1},
        {"one column", 1, 16777216, 1, 600},
    };
    for (const auto& c : cases) {
        OverviewSize size = overviewSize(c.width, c.height);
        EXPECT_EQ(size.width, c.pictureWidth) << c.name;
        EXPECT_EQ(size.height, c.pictureHeight) << c.name;
    }
}

class EditorViewMoving : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        writeSheet(16, 16);
        writeConfig("Name = Wide\nWidth = 128\nHeight = 128\n");
        editor = newEditor();
        // The tests below use the session's maps without a check of their own; a fatal failure
        // here keeps their bodies from running.
        ASSERT_NE(editor->session.tiles, nullptr);
    }
    void TearDown() override
    {
        delete editor;
        EditorFixture::TearDown();
    }
    void expectView(int x, int y, const char* what)
    {
        EXPECT_EQ(editor->view.scrollX, x) << what;
        EXPECT_EQ(editor->view.scrollY, y) << what;
    }
    EditorScreen* editor = nullptr;
};

TEST_F(EditorViewMoving, KeysMoveTheViewByTheirSteps)
{
    // The limits are 1504 and 1448, so there is room on each side. A plain arrow moves 16 pixels,
    // an arrow with Shift 256, and a page 512, so Page Up's 256 - 512 stops at 0.
    const struct {
        const char* name;
        int scancode;
        unsigned shifts;
        int x, y;  // the view after the key, from (256, 256)
    } cases[] = {
        {"right", KEY_RIGHT, 0, 272, 256},
        {"left", KEY_LEFT, 0, 240, 256},
        {"down", KEY_DOWN, 0, 256, 272},
        {"up", KEY_UP, 0, 256, 240},
        {"Shift right", KEY_RIGHT, KB_SHIFT_FLAG, 512, 256},
        {"Shift up", KEY_UP, KB_SHIFT_FLAG, 256, 0},
        {"Page Down", KEY_PGDN, 0, 256, 768},
        {"Page Up", KEY_PGUP, 0, 256, 0},
        {"Home", KEY_HOME, 0, 0, 0},
        {"a key without a move", KEY_J, 0, 256, 256},
    };
    for (const auto& c : cases) {
        placeView(editor->view, 256, 256);
        sendKey(editor, c.scancode, c.shifts);
        sendKey(editor, c.scancode | 0x80);
        expectView(c.x, c.y, c.name);
    }
}

TEST_F(EditorViewMoving, AHeldArrowRepeatsUntilItsRelease)
{
    sendKey(editor, KEY_RIGHT);
    expectView(16, 0, "the press");
    for (int i = 0; i < ViewRepeatDelay - 1; ++i) tick(editor, 0, 0);
    expectView(16, 0, "before the delay");
    tick(editor, 0, 0);
    expectView(32, 0, "at the delay");
    for (int i = 0; i < ViewRepeatPeriod; ++i) tick(editor, 0, 0);
    expectView(48, 0, "one period on");
    sendKey(editor, KEY_LEFT | 0x80);
    for (int i = 0; i < ViewRepeatPeriod; ++i) tick(editor, 0, 0);
    expectView(64, 0, "another key's release leaves the repeat going");
    sendKey(editor, KEY_RIGHT | 0x80);
    for (int i = 0; i < 2 * ViewRepeatDelay; ++i) tick(editor, 0, 0);
    expectView(64, 0, "the release ends it");
    // Down moves the view and starts a repeat; were that still going after Home, the ticks would
    // carry the view off (0, 0).
    sendKey(editor, KEY_DOWN);
    sendKey(editor, KEY_HOME);
    for (int i = 0; i < 2 * ViewRepeatDelay; ++i) tick(editor, 0, 0);
    expectView(0, 0, "Home ends a repeat too");
}

TEST_F(EditorViewMoving, TheWheelMovesThreeCellsANotchAndAcrossWithShiftOrATilt)
{
    // A notch is 48 pixels, three cells of 16, and a negative one moves down. Shift turns the same
    // count across: -2 gives 96 to the right. A tilt has the opposite sign: 1 moves 48 right, from
    // 96 to 144.
    editor->onWheel(-1, 0, 400, 300);
    expectView(0, 48, "a notch towards the user moves down the map");
    editor->onWheel(1, 0, 400, 300);
    expectView(0, 0, "a notch away moves back up");
    editor->onWheel(-2, KB_SHIFT_FLAG, 400, 300);
    expectView(96, 0, "Shift: across");
    editor->onWheel(1000, 0, 400, 300);
    expectView(96, 0, "stopped at the top");
    editor->onWheelTilt(1, 0, 400, 300);
    expectView(144, 0, "a tilt to the right");
    editor->onWheelTilt(-5, 0, 400, 300);
    expectView(0, 0, "to the left, stopped at the edge");
}

TEST_F(EditorViewMoving, AMiddleOrAltDragPullsTheMapPixelForPixel)
{
    placeView(editor->view, 500, 500);
    // The press sets where the pull starts, and the update that follows moves the view. It moves
    // against the pointer: 10 to the left gives 500 + 10 = 510, and 17 down gives 500 - 17 = 483.
    editor->onMouse(MiddleDown, 600, 300);
    tick(editor, 590, 317);
    expectView(510, 483, "the map point stays under the pointer");
    editor->onMouse(MiddleUp, 590, 317);
    tick(editor, 100, 100);
    expectView(510, 483, "the release ends the pull");
    // Alt with the left button is queued as a middle press and ends with the left release
    editor->onMouse(MiddleDown, 400, 200);
    tick(editor, 403, 199);
    expectView(507, 484, "Alt drag");
    editor->onMouse(LeftUp, 403, 199);
    tick(editor, 700, 100);
    expectView(507, 484, "the left release ends it");
    EXPECT_FALSE(editor->mouseHeld);
    EXPECT_EQ(editor->session.tiles->layers[0][0], 0) << "pulling paints nothing";
}

TEST_F(EditorViewMoving, EditsLandOnTheMapPixelsUnderThePointer)
{
    placeView(editor->view, 480, 37);
    editor->selectedTile = 17;
    editor->onMouse(LeftDown, 300, 100);
    tick(editor, 300, 100);
    editor->onMouse(LeftUp, 300, 100);
    // map pixel (300 - 256 + 480, 100 + 37) = (524, 137): cell (32, 8)
    EXPECT_EQ(cell(editor, 0, 32, 8), 17);
    // Snapping puts each end on the nearest multiple of 16: the press at map (524, 137) becomes
    // (528, 144), and the release at map (640, 137) becomes (640, 144).
    editor->selectLayer(7);
    editor->setSnapModeX(SnapGrid);
    editor->setSnapModeY(SnapGrid);
    editor->onMouse(LeftDown, 300, 100);
    sendKey(editor, KEY_RIGHT);  // the view moves under the drag; the anchor stays at its map point
    editor->onMouse(LeftUp, 400, 100);
    const CollisionMap& shapes = *editor->session.collision;
    ASSERT_EQ(shapes.shapes.size(), 1u);
    const CollisionPoint& a = shapes.points[shapes.shapes[0].pointA];
    const CollisionPoint& b = shapes.points[shapes.shapes[0].pointB];
    EXPECT_EQ(a.x, 528);
    EXPECT_EQ(a.y, 144);
    EXPECT_EQ(b.x, 640);  // 400 - 256 + 496, on the grid
    EXPECT_EQ(b.y, 144);
    editor->onMouse(RightDown, 300 + 16 + 50, 100);  // map x 576, on the segment
    // A removed shape keeps its slot and has its kind set to Removed, so the test looks at the
    // kind and not at the number of shapes.
    EXPECT_EQ(editor->session.collision->shapes[0].kind, Removed) << "deleted in map pixels";
}

TEST_F(EditorViewMoving, TheOverviewClickCentresTheViewAndEditsNothing)
{
    sendKey(editor, KEY_TAB);
    ASSERT_TRUE(editor->overview.shown);
    // the picture is 544 x 544 for 2048 x 2048 map pixels: picture point (272, 136) is map (1024, 512)
    editor->onMouse(LeftDown, PanelWidth + 272, 136);
    // The button is still down for this tick, when an update would otherwise paint under the
    // pointer. The view is already at (752, 212), so the pointer is over map pixel (272 + 752, 136
    // + 212) = (1024, 348), which is in cell (64, 21).
    tick(editor, PanelWidth + 272, 136);
    EXPECT_FALSE(editor->overview.shown);
    expectView(1024 - 272, 512 - 300, "the clicked place at the centre");
    EXPECT_EQ(cell(editor, 0, 64, 21), 0) << "the closing click, held over map pixel (1024, 348), paints nothing";
    editor->onMouse(LeftUp, PanelWidth + 272, 136);
    sendKey(editor, KEY_TAB);
    editor->onMouse(LeftDown, 799, 599);
    expectView(1504, 1448, "a click at the far corner, clamped");
    sendKey(editor, KEY_TAB);
    sendKey(editor, KEY_TAB);
    EXPECT_FALSE(editor->overview.shown) << "Tab closes it too";
}

TEST_F(EditorViewMoving, UnderTheOverviewTheMapIsNotEdited)
{
    sendKey(editor, KEY_TAB);
    editor->onMouse(LeftDown, 100, 100);  // a press in the palette, held into the map view
    for (int i = 0; i < 3; ++i) tick(editor, 400, 100);
    editor->onMouse(LeftUp, 400, 100);
    EXPECT_FALSE(editor->mouseHeld) << "a release over the overview ends the press";
    editor->selectLayer(5);
    editor->onMouse(RightDown, 400, 100);
    editor->onMouse(MiddleDown, 400, 100);
    // From the press at (400, 100), a pull would have moved the view by (100, 50) on this tick.
    tick(editor, 300, 50);
    sendKey(editor, KEY_TAB);
    for (int i = 0; i < 3; ++i) tick(editor, 400, 100);
    const TileMap& map = *editor->session.tiles;
    for (int layer = 0; layer < 4; ++layer)
        for (int i = 0; i < map.width * map.height; ++i) ASSERT_EQ(map.layers[layer][i], 0) << layer << " " << i;
    EXPECT_TRUE(editor->session.collision->shapes.empty());
    expectView(0, 0, "no pull under the overview");
}

TEST_F(EditorViewMoving, TheOverviewShowsTheTopMostShownTilesMeanColour)
{
    TileMap& map = *editor->session.tiles;
    map.layers[0][tileCellIndex(map, 0, 0)] = 5;
    map.layers[2][tileCellIndex(map, 0, 0)] = 9;
    map.layers[1][tileCellIndex(map, 127, 127)] = 200;
    sendKey(editor, KEY_TAB);
    BITMAP* picture = editor->overview.picture;
    ASSERT_NE(picture, nullptr);
    // 128 cells in 544 pixels: cell 0 covers pixels 0..4, cell 127 ends at 543
    EXPECT_EQ(getpixel(picture, 0, 0), fixtureTileColour(9)) << "F1 over B1";
    EXPECT_EQ(getpixel(picture, 543, 543), fixtureTileColour(200));
    EXPECT_EQ(getpixel(picture, 100, 100), makecol(0, 0, 255)) << "no tile: the map view's blue";
    editor->toggleVisibility(2);
    // The bitmap is fetched from the editor again, so that the check does not rest on the change
    // having kept the same one.
    EXPECT_EQ(getpixel(editor->overview.picture, 0, 0), fixtureTileColour(5)) << "F1 hidden: B1 shows";
}

TEST_F(EditorViewMoving, AFrameShowsTheMapFromTheOffsetWithTheCursorAtItsMapPlace)
{
    BITMAP* buffer = create_bitmap(WindowWidth, WindowHeight);
    auto view = [&](int x, int y) { return getpixel(buffer, x + PanelWidth, y); };
    // The check leaves green free and asks for full red and no blue, which neither the blue
    // ground, (0, 0, 255), nor the segment, (0, 192, 0), has.
    auto flicker = [&](int x, int y) { return getr(view(x, y)) == 255 && getb(view(x, y)) == 0; };
    const int blue = makecol(0, 0, 255);
    placeView(editor->view, 480, 37);
    TileMap& map = *editor->session.tiles;
    map.layers[0][tileCellIndex(map, 30, 2)] = 5;  // map pixels (480..495, 32..47): view (0..15, -5..10)
    addSegment(*editor->session.collision, Pl, 500, 50, 600, 50);
    mouse_x = 300;
    mouse_y = 100;  // map pixel (524, 137): the brush cell (512, 128), view (32, 91)
    editor->draw(buffer);
    EXPECT_EQ(view(3, 0), fixtureTileColour(5));
    EXPECT_EQ(view(3, 11), blue);
    EXPECT_EQ(view(70, 13), makecol(0, 192, 0)) << "the segment at map (550, 50)";
    EXPECT_TRUE(flicker(32, 91));
    EXPECT_TRUE(flicker(47, 106));
    EXPECT_EQ(view(48, 106), blue);
    editor->selectLayer(7);
    editor->onMouse(LeftDown, 300, 100);  // anchor at map (524, 137)
    placeView(editor->view, 400, 37);
    mouse_x = 400;  // map pixel (544, 137)
    editor->draw(buffer);
    EXPECT_TRUE(flicker(124, 137 - 37)) << "the band from the anchor at map (524, 137), now at view (124, 100)";
    EXPECT_TRUE(flicker(136, 100)) << "to the cross hair at view (144, 100)";
    EXPECT_EQ(view(123, 99), blue);
    // The checks above are EXPECTs, which go on after a failure, so this line is reached; an
    // ASSERT among them could return early and leak the buffer.
    destroy_bitmap(buffer);
}

TEST_F(EditorViewMoving, TheOverviewsShapesFollowEveryEditBetweenOpenings)
{
    // 2048 map pixels in 544 picture pixels: map pixel p at picture p * 544 / 2048, rounded down
    addSegment(*editor->session.collision, Pl, 0, 1024, 2047, 1024);  // picture row 272
    const int green = makecol(0, 192, 0), teal = makecol(0, 192, 192), blue = makecol(0, 0, 255);
    auto picture = [&](int x, int y) { return getpixel(editor->overview.picture, x, y); };
    sendKey(editor, KEY_TAB);
    EXPECT_EQ(picture(100, 272), green);
    sendKey(editor, KEY_TAB);
    placeView(editor->view, 800, 700);
    editor->selectLayer(9);                        // Kl from map (1000, 720) to (1000, 1280): picture x 265
    // With the view at (800, 700), the press at view point (200, 20) is map (1000, 720) and the
    // release at (200, 580) is map (1000, 1280). In the picture that is column 1000 * 544 / 2048 =
    // 265 and rows 191 to 340, so it crosses the Pl's row 272.
    editor->onMouse(LeftDown, PanelWidth + 200, 20);
    editor->onMouse(LeftUp, PanelWidth + 200, 580);
    sendKey(editor, KEY_TAB);
    EXPECT_EQ(picture(265, 250), teal) << "the segment added since the last opening";
    EXPECT_EQ(picture(265, 272), teal) << "over the earlier Pl";
    EXPECT_EQ(picture(100, 272), green);
    sendKey(editor, KEY_TAB);
    editor->selectLayer(7);
    editor->onMouse(RightDown, PanelWidth + 100, 324);  // map (900, 1024), on the Pl
    ASSERT_EQ(editor->session.collision->shapes[0].kind, Removed);
    sendKey(editor, KEY_TAB);
    // Adding new shapes to the old picture would not be enough here: the removed one's pixels have
    // to go back to blue.
    EXPECT_EQ(picture(100, 272), blue) << "the removed Pl is gone";
    EXPECT_EQ(picture(265, 272), teal);
    editor->toggleVisibility(4);
    // The overview is still open here, so the change has to reach the shown picture without
    // another opening.
    EXPECT_EQ(picture(265, 250), blue) << "the collision map hidden";
}
