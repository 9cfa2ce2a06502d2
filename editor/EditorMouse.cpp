// The editor's mouse tools: palette picking and brush sizing, painting on ticks, the buttons, collision editing.
#include <allegro.h>

#include "collision/CollisionMap.h"
#include "collision/ShapeIndex.h"
#include "editor/EditorJournal.h"
#include "editor/EditorScreen.h"
#include "gui/Button.h"
#include "tiles/TileDraw.h"
#include "tiles/TileSet.h"

TileSet* EditorScreen::shownTileSet() const
{
    int set = tileSetNumber(selectedTile);
    return set < tileSetCount ? tileSets[set] : nullptr;
}

Screen* EditorScreen::onMouse(EventCode code, int x, int y)
{
    // the click that closes the overview edits nothing, now or while it stays held
    bool closingClick = x >= PanelWidth && overview.shown && code == LeftDown;
    if (closingClick) {
        centreOnOverviewPoint(x, y);
    } else if (x >= PanelWidth && overview.shown) {
        // the map is not edited under the overview
    } else if (x >= PanelWidth && code == MiddleDown) {
        startPanning(x, y);
    } else if (x >= PanelWidth) {
        editMapView(code, x, y);
    } else if (code == LeftDown) {
        if (y < PaletteSize) pickTile(x, y);
        else pressPanel(x, y);
    }
    if (code == LeftDown && !closingClick) mouseHeld = true;
    if (code == LeftUp) {
        mouseHeld = false;
        dragging = false;
        endStroke(session);
    }
    // an Alt drag began as a middle press but ends with the left release
    if (code == MiddleUp || code == LeftUp) panning = false;
    sayJournalStop();
    return this;
}

Screen* EditorScreen::update()
{
    tickJournal(session.journal);
    collectSave();
    moveViewOnTick();
    int px = mouse_x, py = mouse_y;
    if (px < PanelWidth && py < PaletteSize && mouseHeld) resizeBrush(px, py);
    if (px >= PanelWidth && !overview.shown && currentLayer < TileLayers && mouseHeld && shownTileSet())
        paintIntoStroke(session, tileSets, selectedTile, brushWidth, brushHeight, mapXOfWindow(view, px) >> TileShift,
                        mapYOfWindow(view, py) >> TileShift, currentLayer);
    showWhereInTitle();
    return this;
}

void EditorScreen::snapPoint(int& x, int& y)
{
    // Grid: the nearest cell corner. Centre: the centre of the cell that holds the point.
    if (snapModeX == SnapGrid) x = ((x + HalfTileSize) >> TileShift) << TileShift;
    if (snapModeY == SnapGrid) y = ((y + HalfTileSize) >> TileShift) << TileShift;
    if (snapModeX == SnapCentre) x = ((x >> TileShift) << TileShift) + HalfTileSize;
    if (snapModeY == SnapCentre) y = ((y >> TileShift) << TileShift) + HalfTileSize;
}

// A palette cell that holds no tile of the shown set (beyond a small sheet, or past the 256th tile) picks nothing.
void EditorScreen::pickTile(int x, int y)
{
    TileSet* set = shownTileSet();
    if (!set) return;
    int column = x >> TileShift, row = y >> TileShift;
    int index = column + row * set->columns;
    if (column >= set->columns || row >= set->rows || index >= set->tileCount) return;
    selectedTile = tileCode(tileSetNumber(selectedTile), index);
    brushWidth = 1;
    brushHeight = 1;
}

// The brush spans from the selected tile to the palette cell under the pointer, right and down only.
void EditorScreen::resizeBrush(int px, int py)
{
    TileSet* set = shownTileSet();
    if (!set || set->columns == 0) return;
    int tile = tileIndex(selectedTile);
    int w = (px >> TileShift) - tile % set->columns + 1;
    int h = (py >> TileShift) - tile / set->columns + 1;
    brushWidth = w >= 1 ? w : 1;
    brushHeight = h >= 1 ? h : 1;
    clipBrush();
}

// Shrinks the brush until every tile in it exists: inside the sheet and below the set's tile count.
void EditorScreen::clipBrush()
{
    const TileSet* set = shownTileSet();
    int tile = tileIndex(selectedTile);
    int column = tile % set->columns, row = tile / set->columns;
    if (brushWidth > set->columns - column) brushWidth = set->columns - column;
    if (brushHeight > set->rows - row) brushHeight = set->rows - row;
    auto lastTile = [&] { return tile + (brushWidth - 1) + (brushHeight - 1) * set->columns; };
    while (brushHeight > 1 && lastTile() >= set->tileCount) --brushHeight;
    while (brushWidth > 1 && lastTile() >= set->tileCount) --brushWidth;
}

void EditorScreen::editMapView(EventCode code, int x, int y)
{
    int px = mapXOfWindow(view, x), py = mapYOfWindow(view, y);
    snapPoint(px, py);
    if (currentLayer < TileLayers) return;
    int kind = currentLayer - TileLayers;
    bool markers = kind == LG || kind == RG;
    EditStep step;
    const CollisionMap& shapes = *session.collision;
    std::size_t shapesBefore = shapes.shapes.size();
    if (code == LeftDown) {
        if (markers) addSessionMarker(session, kind, px, py, step);
        if (!markers) {
            dragging = true;
            dragStartX = px;
            dragStartY = py;
        }
    } else if (code == LeftUp && dragging && !markers) {
        addSessionSegment(session, kind, dragStartX, dragStartY, px, py, step);
    } else if (code == RightDown) {
        ShapeIndex& index = session.shapeIndex;
        int found = kind == Cl ? indexedFindFacingSegment(index, shapes, px, py, PickDistance)
                    : markers  ? indexedFindMarker(index, shapes, kind, px, py, PickDistance)
                               : indexedFindSegment(index, shapes, kind, px, py, PickDistance);
        if (found >= 0 && removeSessionShape(session, found, step))
            showShapeChange(stepArea(step, *session.tiles, shapes));
    }
    if (shapes.shapes.size() > shapesBefore)
        noteShapeAdded(overview, *session.tiles, shapes, static_cast<int>(shapesBefore));
}

// At most one button reacts, since no two overlap; a press between buttons changes nothing.
void EditorScreen::pressPanel(int x, int y)
{
    for (int i = 0; i < LayerCount; ++i)
        if (layerButtons[i].contains(x, y)) selectLayer(i);
    for (int i = 0; i < VisibilityFlags; ++i)
        if (visibilityButtons[i].contains(x, y)) toggleVisibility(i);
    for (int i = 0; i < SnapModes; ++i) {
        if (snapXButtons[i].contains(x, y)) setSnapModeX(i);
        if (snapYButtons[i].contains(x, y)) setSnapModeY(i);
    }
}
