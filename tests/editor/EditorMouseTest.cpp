// The editor's mouse tools: palette picks, brush sizing, painting on ticks, buttons and collision editing.
#include "tests/editor/EditorFixture.h"

namespace {

// Window coordinates of the middle of palette cell (c, r) and of map-view point (x, y).
constexpr int paletteX(int c) { return c * 16 + 8; }
constexpr int paletteY(int r) { return r * 16 + 8; }
constexpr int viewX(int x) { return x + PanelWidth; }

// The tick takes the pointer from the global mouse position, not from the last event, so both
// globals must be set before update().
void tick(EditorScreen* editor, int x, int y)
{
    mouse_x = x;
    mouse_y = y;
    editor->update();
}

void click(EditorScreen* editor, int x, int y)
{
    editor->onMouse(LeftDown, x, y);
    editor->onMouse(LeftUp, x, y);
}

void drag(EditorScreen* editor, int x1, int y1, int x2, int y2)
{
    editor->onMouse(LeftDown, x1, y1);
    editor->onMouse(LeftUp, x2, y2);
}

struct Segment {
    int kind, ax, ay, bx, by;
    bool operator==(const Segment& o) const
    {
        return kind == o.kind && ax == o.ax && ay == o.ay && bx == o.bx && by == o.by;
    }
};

// Lists the shapes in map order without those marked Removed. For the markers LG and RG pointB is
// not looked up and the first point stands for both ends, so a marker at (100, 50) gives {LG, 100,
// 50, 100, 50}.
std::vector<Segment> liveShapes(const CollisionMap& map)
{
    std::vector<Segment> shapes;
    for (const CollisionShape& s : map.shapes) {
        if (s.kind == Removed) continue;
        const CollisionPoint& a = map.points[s.pointA];
        const CollisionPoint& b = (s.kind == LG || s.kind == RG) ? a : map.points[s.pointB];
        shapes.push_back({s.kind, a.x, a.y, b.x, b.y});
    }
    return shapes;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Segment;
// without it a failed comparison prints raw bytes.
std::ostream& operator<<(std::ostream& out, const Segment& s)
{
    return out << "{" << s.kind << ": " << s.ax << "," << s.ay << " -> " << s.bx << "," << s.by << "}";
}

}  // namespace

using EditorMouse = EditorFixture;

TEST_F(EditorMouse, APalettePickSelectsTheTileUnderThePointerWithAOneTileBrush)
{
    EditorScreen* editor = standardEditor();
    // With 16 tiles to a row the tile is c + r * 16: cell (1, 1) is 17 and cell (0, 15) is 240.
    const struct {
        int c, r, tile;
    } picks[] = {{1, 1, 17}, {0, 0, 0}, {15, 0, 15}, {0, 15, 240}, {15, 15, 255}};
    for (const auto& pick : picks) {
        editor->brushWidth = 4;
        click(editor, paletteX(pick.c), paletteY(pick.r));
        EXPECT_EQ(editor->selectedTile, pick.tile);
        EXPECT_EQ(editor->brushWidth, 1);
        EXPECT_EQ(editor->brushHeight, 1);
    }
    delete editor;
}

TEST_F(EditorMouse, HoldingTheButtonOverThePaletteSizesTheBrushRightAndDownOnly)
{
    EditorScreen* editor = standardEditor();
    editor->onMouse(LeftDown, paletteX(4), paletteY(5));  // tile 84
    // The brush spans from the pressed cell (4, 5) to the pointer, both included: at (6, 6) it is
    // 6 - 4 + 1 = 3 wide and 2 high. Left of the start the width stays 1, as at (2, 9); above it
    // the height does, as at (10, 1).
    const struct {
        int c, r, w, h;
    } moves[] = {{6, 6, 3, 2}, {4, 5, 1, 1}, {2, 9, 1, 5}, {10, 1, 7, 1}, {15, 15, 12, 11}};
    for (const auto& move : moves) {
        tick(editor, paletteX(move.c), paletteY(move.r));
        EXPECT_EQ(editor->brushWidth, move.w) << move.c << "," << move.r;
        EXPECT_EQ(editor->brushHeight, move.h) << move.c << "," << move.r;
    }
    EXPECT_EQ(editor->selectedTile, 84);
    delete editor;
}

TEST_F(EditorMouse, APressThatBeganElsewhereAlsoSizesTheBrush)
{
    EditorScreen* editor = standardEditor();
    editor->selectLayer(4);
    // The press lands in the map view, so no tile is picked and the brush is measured from tile 0
    // at cell (0, 0): the pointer at (2, 1) makes it 3 by 2.
    editor->onMouse(LeftDown, viewX(100), 100);
    tick(editor, paletteX(2), paletteY(1));
    EXPECT_EQ(editor->brushWidth, 3);
    EXPECT_EQ(editor->brushHeight, 2);
    delete editor;
}

TEST_F(EditorMouse, PaintingHappensOnTicksOnly)
{
    EditorScreen* editor = standardEditor();
    click(editor, paletteX(1), paletteY(1));
    editor->brushWidth = 3;
    editor->brushHeight = 2;
    mouse_x = viewX(5 * 16 + 3);
    mouse_y = 7 * 16 + 9;
    click(editor, mouse_x, mouse_y);
    editor->update();
    EXPECT_EQ(cell(editor, 0, 5, 7), 0) << "a press and release before the tick paint nothing";

    editor->onMouse(LeftDown, mouse_x, mouse_y);
    editor->update();
    // The brush starts at tile 17, and its second row lies one sheet row, 16 tiles, further on: 17
    // to 19, then 33 to 35.
    const int expected[2][3] = {{17, 18, 19}, {33, 34, 35}};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(cell(editor, 0, 5 + i, 7 + j), expected[j][i]);
    EXPECT_EQ(cell(editor, 0, 8, 7), 0);
    EXPECT_EQ(cell(editor, 1, 5, 7), 0) << "only the current layer";
    delete editor;
}

TEST_F(EditorMouse, APaletteDragIntoTheMapPaintsHiddenLayersToo)
{
    EditorScreen* editor = standardEditor();
    editor->selectLayer(2);
    editor->toggleVisibility(2);
    // The press picks tile 3 and leaves the button held, so the tick over the view paints it at
    // cell (1, 1) though layer 2 is hidden.
    editor->onMouse(LeftDown, paletteX(3), paletteY(0));
    tick(editor, viewX(16), 16);
    EXPECT_EQ(cell(editor, 2, 1, 1), 3);
    delete editor;
}

TEST_F(EditorMouse, RightPressesOutsideTheCollisionLayersChangeNothing)
{
    EditorScreen* editor = standardEditor();
    addSegment(*editor->session.collision, Pl, 0, 0, 10, 0);
    // The first point lies on the segment itself, so it is the current layer, not the distance,
    // that keeps the shape from being removed.
    const int places[][2] = {{viewX(5), 0}, {paletteX(2), paletteY(2)}, {10, 270}};
    for (const auto& p : places) editor->onMouse(RightDown, p[0], p[1]);
    EXPECT_EQ(editor->session.collision->shapes[0].kind, Pl);
    EXPECT_EQ(editor->selectedTile, 0);
    EXPECT_EQ(editor->currentLayer, 0);
    EXPECT_FALSE(editor->mouseHeld);
    delete editor;
}

TEST_F(EditorMouse, SegmentDragsOnEveryLayerAndSnapMode)
{
    // The grid takes 10 to 16, and 40, halfway between 32 and 48, up to 48. Centres lie 8 past a
    // multiple of 16, so 10 gives 8 and 40 stays.
    const struct {
        int mode;
        int ax, ay, bx, by;
    } snaps[] = {{SnapNone, 10, 10, 40, 10}, {SnapGrid, 16, 16, 48, 16}, {SnapCentre, 8, 8, 40, 8}};
    EditorScreen* editor = standardEditor();
    // These layers take segments, whose kind is the layer less 4; layers 5 and 6 hold markers
    // instead.
    for (int layer : {4, 7, 8, 9}) {
        for (const auto& snap : snaps) {
            *editor->session.collision = CollisionMap();
            editor->selectLayer(layer);
            editor->setSnapModeX(snap.mode);
            editor->setSnapModeY(snap.mode);
            drag(editor, viewX(10), 10, viewX(40), 10);
            EXPECT_EQ(liveShapes(*editor->session.collision),
                      (std::vector<Segment>{{layer - 4, snap.ax, snap.ay, snap.bx, snap.by}}))
                << "layer " << layer << " snap " << snap.mode;
            EXPECT_FALSE(editor->dragging);
        }
    }
    delete editor;
}

TEST_F(EditorMouse, SnappingMovesEachAxisOnItsOwn)
{
    EditorScreen* editor = standardEditor();
    // Grid snapping goes to the nearest multiple of 16, halves up: 7 gives 0, 8 gives 16, 23 gives
    // 16. Centre snapping takes the middle of the cell the point is in, so 15 gives 8 and 16 gives
    // 24.
    const struct {
        int modeX, modeY, x, y, snappedX, snappedY;
    } cases[] = {
        {SnapGrid, SnapNone, 7, 7, 0, 7},      {SnapGrid, SnapNone, 8, 8, 16, 8},
        {SnapGrid, SnapGrid, 24, 23, 32, 16},  {SnapCentre, SnapNone, 0, 3, 8, 3},
        {SnapCentre, SnapCentre, 15, 16, 8, 24}, {SnapNone, SnapCentre, 5, 0, 5, 8},
    };
    for (const auto& c : cases) {
        editor->setSnapModeX(c.modeX);
        editor->setSnapModeY(c.modeY);
        int x = c.x, y = c.y;
        static_cast<EditorScreen*>(editor)->snapPoint(x, y);
        EXPECT_EQ(x, c.snappedX);
        EXPECT_EQ(y, c.snappedY);
    }
    delete editor;
}

TEST_F(EditorMouse, AReleaseOverThePanelEndsTheDragWithoutASegment)
{
    EditorScreen* editor = standardEditor();
    editor->selectLayer(7);
    // The release x goes without viewX and so falls on the panel. The drag state must be cleared
    // there too, or it would outlive the button.
    drag(editor, viewX(10), 10, 100, 10);
    EXPECT_TRUE(editor->session.collision->shapes.empty());
    EXPECT_FALSE(editor->dragging);
    delete editor;
}

TEST_F(EditorMouse, APressAndReleaseOnOnePointAddsThePointButNoSegment)
{
    EditorScreen* editor = standardEditor();
    editor->selectLayer(4);
    // Both ends are the same point, which would make a segment of no length. The point stays in
    // the map with no shape using it.
    drag(editor, viewX(10), 10, viewX(10), 10);
    EXPECT_TRUE(editor->session.collision->shapes.empty());
    EXPECT_EQ(editor->session.collision->points.size(), 1u);
    delete editor;
}

TEST_F(EditorMouse, EachLeftPressOnAMarkerLayerAddsAtMostOneMarker)
{
    EditorScreen* editor = standardEditor();
    editor->selectLayer(5);
    editor->onMouse(LeftDown, viewX(100), 50);
    for (int i = 0; i < 5; ++i) tick(editor, viewX(130), 50);
    editor->onMouse(LeftUp, viewX(130), 50);
    // A second LG at the same place is not added. The RG after it is, being another kind, and it
    // reuses the point, so the map ends with two markers on one point.
    click(editor, viewX(100), 50);
    editor->selectLayer(6);
    click(editor, viewX(100), 50);
    EXPECT_EQ(liveShapes(*editor->session.collision), (std::vector<Segment>{{LG, 100, 50, 100, 50}, {RG, 100, 50, 100, 50}}));
    EXPECT_EQ(editor->session.collision->points.size(), 1u);
    delete editor;
}

TEST_F(EditorMouse, ARightPressRemovesAtMostTheOneShapeOfTheLayersKindNearby)
{
    EditorScreen* editor = standardEditor();
    CollisionMap& map = *editor->session.collision;
    addSegment(map, Cl, 0, 20, 40, 20);   // 0: faces up
    addSegment(map, Pl, 0, 20, 40, 20);   // 1
    addSegment(map, Pl, 0, 24, 40, 24);   // 2
    addMarker(map, LG, 60, 20);           // 3
    addMarker(map, RG, 60, 20);           // 4
    // The cases run in order on one map, each starting from what the earlier ones removed. At (20,
    // 23) the segment at y 24 is 1 pixel away and the one at y 20 is 3, so the first press takes
    // shape 2, the second shape 1 and the third finds nothing. The markers at (60, 20) are hit at
    // offset (5, 5) but not at (6, 0).
    const struct {
        int layer, x, y, removed;
    } cases[] = {
        {4, 20, 24, -1},  // below a Cl segment that faces up
        {4, 20, 17, 0},
        {7, 20, 23, 2},   // the nearer of the two Pl segments
        {7, 20, 23, 1},
        {7, 20, 23, -1},
        {6, 63, 23, 4},
        {5, 66, 20, -1},  // outside the marker's square
        {5, 65, 25, 3},
    };
    for (const auto& c : cases) {
        editor->selectLayer(c.layer);
        // A removed shape keeps its place in the list and changes its kind, so indices hold
        // through all cases and kinds can be compared one by one.
        std::vector<int> before;
        for (const CollisionShape& s : map.shapes) before.push_back(s.kind);
        editor->onMouse(RightDown, viewX(c.x), c.y);
        for (std::size_t i = 0; i < map.shapes.size(); ++i) {
            int expected = static_cast<int>(i) == c.removed ? Removed : before[i];
            EXPECT_EQ(map.shapes[i].kind, expected) << "layer " << c.layer << " at " << c.x << "," << c.y;
        }
    }
    // Nine ends were added but five points exist, as shapes at the same place share them: the Cl
    // and the first Pl segment both ends, the markers their one point.
    EXPECT_EQ(map.points.size(), 5u) << "removal keeps the points";
    delete editor;
}

TEST_F(EditorMouse, AltWithTheLeftButtonDoesNothingButItsReleaseEndsTheHold)
{
    EditorScreen* editor = standardEditor();
    editor->selectLayer(7);
    // Alt with the left button arrives here as the middle button. Its press starts neither a drag
    // nor a pick, and its release leaves a drag begun with the left button running until LeftUp.
    editor->onMouse(MiddleDown, viewX(10), 10);
    EXPECT_FALSE(editor->dragging);
    EXPECT_FALSE(editor->mouseHeld);
    editor->onMouse(MiddleDown, paletteX(3), paletteY(3));
    EXPECT_EQ(editor->selectedTile, 0);
    editor->onMouse(LeftDown, viewX(10), 10);
    editor->onMouse(MiddleUp, viewX(40), 10);
    EXPECT_TRUE(editor->dragging);
    editor->onMouse(LeftUp, 100, 300);
    EXPECT_FALSE(editor->dragging);
    EXPECT_FALSE(editor->mouseHeld);
    delete editor;
}

TEST_F(EditorMouse, ALayerChangeDuringADragDecidesWhatTheReleaseAdds)
{
    EditorScreen* editor = standardEditor();
    editor->selectLayer(7);
    editor->onMouse(LeftDown, viewX(0), 0);
    // The release goes by the layer current at that time: a drag begun on layer 7 and released on
    // layer 8 adds a Dr segment. The second drag ends on a marker layer, which adds nothing but
    // still ends the drag.
    editor->keyHandlers[KEY_9](editor, false, KEY_9);  // Dr
    editor->onMouse(LeftUp, viewX(30), 0);
    editor->onMouse(LeftDown, viewX(0), 40);
    editor->keyHandlers[KEY_6](editor, false, KEY_6);  // LG, a marker layer
    editor->onMouse(LeftUp, viewX(30), 40);
    EXPECT_EQ(liveShapes(*editor->session.collision), (std::vector<Segment>{{Dr, 0, 0, 30, 0}}));
    EXPECT_FALSE(editor->dragging);
    delete editor;
}

TEST_F(EditorMouse, ButtonsSetTheirFieldLikeTheirKeys)
{
    EditorScreen* editor = standardEditor();
    for (int i = 0; i < LayerCount; ++i) {
        click(editor, 3 + 25 * i + 12, 272);
        EXPECT_EQ(editor->currentLayer, i);
        for (int j = 0; j < LayerCount; ++j) EXPECT_EQ(editor->layerButtons[j].pressed, i == j);
    }
    for (int i = 0; i < VisibilityFlags; ++i) {
        // The two clicks land near opposite corners of one button, the first turning the flag off
        // and the second on again.
        click(editor, 3 + 35 * i, 285);
        EXPECT_FALSE(editor->layerVisible[i]);
        EXPECT_FALSE(editor->visibilityButtons[i].pressed);
        click(editor, 3 + 35 * i + 33, 308);
        EXPECT_TRUE(editor->layerVisible[i]);
        EXPECT_TRUE(editor->visibilityButtons[i].pressed);
    }
    // Counting down makes X change in each pass, since it starts at 0 and goes 2, 1, 0. Y goes 0,
    // 2, 1, so it differs from X each time and a row that set the wrong axis would show.
    for (int i = SnapModes - 1; i >= 0; --i) {
        click(editor, 13 + 81 * i + 40, 327);
        click(editor, 13 + 81 * ((i + 1) % 3) + 40, 352);
        EXPECT_EQ(editor->snapModeX, i);
        EXPECT_EQ(editor->snapModeY, (i + 1) % 3);
        for (int j = 0; j < SnapModes; ++j) {
            EXPECT_EQ(editor->snapXButtons[j].pressed, j == i);
            EXPECT_EQ(editor->snapYButtons[j].pressed, j == (i + 1) % 3);
        }
    }
    delete editor;
}

TEST_F(EditorMouse, TheLastButtonOfARowReachesItsBottomRightCorner)
{
    EditorScreen* editor = standardEditor();
    // Button 9 starts at 3 + 25 * 9 = 228, so 251 is 23 pixels into it. The last snap buttons
    // start at 13 + 81 * 2 = 175 and reach 254.
    click(editor, 251, 283);
    EXPECT_EQ(editor->currentLayer, 9);
    click(editor, 254, 338);
    EXPECT_EQ(editor->snapModeX, SnapCentre);
    click(editor, 254, 363);
    EXPECT_EQ(editor->snapModeY, SnapCentre);
    delete editor;
}

TEST_F(EditorMouse, APressBetweenButtonsChangesNothing)
{
    EditorScreen* editor = standardEditor();
    // (27, 270) is just before layer button 1, which starts at 28. (252, 270), (255, 330) and
    // (254, 364) lie one pixel beyond the last buttons of their rows.
    const int gaps[][2] = {{27, 270}, {1, 300}, {120, 312}, {5, 330}, {255, 320}, {100, 500}, {2, 259},
                           {252, 270}, {255, 330}, {254, 364}};
    for (const auto& g : gaps) click(editor, g[0], g[1]);
    EXPECT_EQ(editor->currentLayer, 0);
    EXPECT_EQ(editor->snapModeX, SnapNone);
    EXPECT_EQ(editor->snapModeY, SnapNone);
    for (bool visible : editor->layerVisible) EXPECT_TRUE(visible);
    delete editor;
}

TEST_F(EditorMouse, PicksAndBrushesOnASmallSheetNameOnlyTilesThatExist)
{
    writeSheet(6, 2);
    writeConfig("Width = 64\nHeight = 32\n");
    EditorScreen* editor = newEditor();
    click(editor, paletteX(7), paletteY(0));
    click(editor, paletteX(0), paletteY(3));
    EXPECT_EQ(editor->selectedTile, 0) << "cells beyond the sheet pick nothing";
    // From tile 4 the sheet has two columns and two rows left, so a pointer far beyond it stops
    // the brush at 2 by 2.
    editor->onMouse(LeftDown, paletteX(4), paletteY(0));
    tick(editor, paletteX(12), paletteY(9));
    EXPECT_EQ(editor->selectedTile, 4);
    EXPECT_EQ(editor->brushWidth, 2);
    EXPECT_EQ(editor->brushHeight, 2);
    delete editor;
}

TEST_F(EditorMouse, PicksAndBrushesOnAWideSheetStayBelowTile256)
{
    writeSheet(32, 16);
    writeConfig("Width = 64\nHeight = 32\n");
    EditorScreen* editor = newEditor();
    click(editor, paletteX(5), paletteY(9));
    EXPECT_EQ(editor->selectedTile, 0) << "5 + 9 * 32 is past the 256th tile";
    // The width 15 - 3 + 1 = 13 ends at tile 239, but a second row would start at 227 + 32 = 259,
    // past 255, so the height stays 1.
    editor->onMouse(LeftDown, paletteX(3), paletteY(7));  // 227
    tick(editor, paletteX(15), paletteY(15));
    EXPECT_EQ(editor->selectedTile, 227);
    EXPECT_EQ(editor->brushWidth, 13);
    EXPECT_EQ(editor->brushHeight, 1);
    EXPECT_LE(227 + 12, 255);
    delete editor;
}

TEST_F(EditorMouse, WithoutASheetPaintingDoesNothingAndCollisionEditingWorks)
{
    writeConfig("Width = 64\nHeight = 32\n");
    EditorScreen* editor = newEditor();
    EXPECT_EQ(editor->tileSets[0], nullptr);
    click(editor, paletteX(3), paletteY(3));
    editor->onMouse(LeftDown, viewX(20), 20);
    tick(editor, viewX(20), 20);
    EXPECT_EQ(editor->selectedTile, 0);
    EXPECT_EQ(cell(editor, 0, 1, 1), 0);
    // Ends the hold left from the paint attempt before the drag on layer 7 begins.
    editor->onMouse(LeftUp, viewX(20), 20);
    editor->selectLayer(7);
    drag(editor, viewX(0), 0, viewX(30), 0);
    EXPECT_EQ(editor->session.collision->shapes.size(), 1u);
    delete editor;
}

// Undo and redo of shapes keep the editor's shape index in step with the map: a shape given back is found and
// drawn again, one taken back is neither.
TEST_F(EditorMouse, ShapesUndoneAndRedoneAreFoundAndDrawnAsTheMapHoldsThem)
{
    EditorScreen* editor = standardEditor();
    CollisionMap& map = *editor->session.collision;
    editor->selectLayer(7);  // Pl
    drag(editor, viewX(0), 40, viewX(64), 40);
    drag(editor, viewX(0), 80, viewX(64), 80);
    // One pixel below the first segment is close enough to remove it. The history now holds three
    // steps: two added segments and this removal.
    editor->onMouse(RightDown, viewX(32), 41);
    ASSERT_EQ(map.shapes[0].kind, Removed);
    BITMAP* shot = create_bitmap(WindowWidth, WindowHeight);
    mouse_x = 0;  // the pointer over the palette: no cursor in the map view
    mouse_y = 500;
    // Draws the editor afresh and compares the pixel at y with the one 10 pixels lower, taken as
    // background. A segment shows as a difference, so no colour has to be known here.
    auto drawnAt = [&](int y) {
        editor->draw(shot);
        return getpixel(shot, viewX(32), y) != getpixel(shot, viewX(32), y + 10);
    };
    EXPECT_FALSE(drawnAt(40));
    ASSERT_TRUE(editor->undo());
    EXPECT_EQ(map.shapes[0].kind, Pl);
    EXPECT_TRUE(drawnAt(40)) << "the shape given back is drawn";
    editor->onMouse(RightDown, viewX(32), 41);
    EXPECT_EQ(map.shapes[0].kind, Removed) << "and found by a right click";
    ASSERT_TRUE(editor->undo());
    ASSERT_TRUE(editor->undo());  // the removal, then the second segment
    // Undoing an added shape takes it off the list instead of marking it Removed, so the size
    // drops to 1; the redo puts it back at index 1.
    EXPECT_EQ(map.shapes.size(), 1u);
    EXPECT_FALSE(drawnAt(80)) << "the shape taken back is not drawn";
    ASSERT_TRUE(editor->redo());
    EXPECT_TRUE(drawnAt(80));
    editor->onMouse(RightDown, viewX(32), 81);
    EXPECT_EQ(map.shapes[1].kind, Removed);
    destroy_bitmap(shot);
    delete editor;
}
