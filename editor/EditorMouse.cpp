// The editor's mouse tools: palette picking and brush sizing, painting on ticks, the buttons, collision editing.
#include <allegro.h>

#include "collision/CollisionMap.h"
#include "editor/EditorScreen.h"
#include "gui/Button.h"
#include "io/FolderLock.h"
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
    }
    // an Alt drag began as a middle press but ends with the left release
    if (code == MiddleUp || code == LeftUp) panning = false;
    return this;
}

// The map point under (x, y) stays under the pointer while the drag lasts (update places the view).
void EditorScreen::startPanning(int x, int y)
{
    panning = true;
    panStartX = x;
    panStartY = y;
    panScrollX = view.scrollX;
    panScrollY = view.scrollY;
}

Screen* EditorScreen::onWheel(int notches, unsigned shifts, int, int)
{
    // a notch towards the user (mouse_z going down) moves the view down the map, or right with Shift
    long long distance = -static_cast<long long>(notches) * ViewWheelStep;
    if (shifts & KB_SHIFT_FLAG) moveView(view, distance, 0);
    else moveView(view, 0, distance);
    return this;
}

Screen* EditorScreen::update()
{
    if (panning) placeView(view, panScrollX - (mouse_x - panStartX), panScrollY - (mouse_y - panStartY));
    if (heldKeyRepeats(heldViewKey)) moveView(view, heldViewKey.dx, heldViewKey.dy);
    int px = mouse_x, py = mouse_y;
    if (px < PanelWidth && py < PaletteSize && mouseHeld) resizeBrush(px, py);
    if (px >= PanelWidth && !overview.shown && currentLayer < TileLayers && mouseHeld && shownTileSet())
        stampTileBlock(*tileMap, tileSets, selectedTile, brushWidth, brushHeight, mapXOfWindow(view, px) >> TileShift,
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
    selectedTile = tileSetNumber(selectedTile) * 256 + index;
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
    if (code == LeftDown) {
        if (markers) {
            addMarker(*collisionMap, kind, px, py);
        } else {
            dragging = true;
            dragStartX = px;
            dragStartY = py;
        }
    } else if (code == LeftUp && dragging && !markers) {
        addSegment(*collisionMap, kind, dragStartX, dragStartY, px, py);
    } else if (code == RightDown) {
        int found = kind == Cl ? findFacingSegment(*collisionMap, px, py, PickDistance)
                    : markers  ? findMarker(*collisionMap, kind, px, py, PickDistance)
                               : findSegment(*collisionMap, kind, px, py, PickDistance);
        if (found >= 0) removeShape(*collisionMap, found);
    }
}

// At most one button reacts, since no two overlap; a press between buttons changes nothing.
void EditorScreen::pressPanel(int x, int y)
{
    for (int i = 0; i < LayerCount; ++i)
        if (layerButtons[i]->contains(x, y)) selectLayer(i);
    for (int i = 0; i < VisibilityFlags; ++i)
        if (visibilityButtons[i]->contains(x, y)) toggleVisibility(i);
    for (int i = 0; i < SnapModes; ++i) {
        if (snapXButtons[i]->contains(x, y)) setSnapModeX(i);
        if (snapYButtons[i]->contains(x, y)) setSnapModeY(i);
    }
}

void EditorScreen::toggleOverview()
{
    if (!tileMap) return;  // a refused map has nothing to show
    overview.shown = !overview.shown;
    if (overview.shown) paintOverviewPicture();
}

void EditorScreen::paintOverviewPicture()
{
    paintOverview(overview, *tileMap, tileSets, *collisionMap, layerVisible, layerVisible[TileLayers],
                  makecol(MapViewBlue.r, MapViewBlue.g, MapViewBlue.b));
}

// The clicked place goes to the view's centre, as near as the view's limits allow, and the overview closes.
void EditorScreen::centreOnOverviewPoint(int x, int y)
{
    long long mapX = 0, mapY = 0;
    overviewPointToMap(overview.size, *tileMap, x - PanelWidth, y, mapX, mapY);
    placeView(view, mapX - MapViewWidth / 2, mapY - MapViewHeight / 2);
    overview.shown = false;
}

// The map cell under the pointer, in the map view or in the overview's picture; -1, -1 over no cell of the map.
void EditorScreen::pointerCell(int& cellX, int& cellY) const
{
    cellX = cellY = -1;
    int x = mouse_x, y = mouse_y;
    if (x < PanelWidth || x >= WindowWidth || y < 0 || y >= WindowHeight) return;
    long long mapX = mapXOfWindow(view, x), mapY = mapYOfWindow(view, y);
    if (overview.shown) {
        if (x - PanelWidth >= overview.size.width || y >= overview.size.height) return;
        overviewPointToMap(overview.size, *tileMap, x - PanelWidth, y, mapX, mapY);
    }
    if (mapX >= static_cast<long long>(tileMap->width) * TileSize) return;
    if (mapY >= static_cast<long long>(tileMap->height) * TileSize) return;
    cellX = static_cast<int>(mapX >> TileShift);
    cellY = static_cast<int>(mapY >> TileShift);
}

// Sets the window title when a part of it changed; a notice from the open stays in front of it.
void EditorScreen::showWhereInTitle()
{
    if (!tileMap) return;
    int cellX, cellY;
    pointerCell(cellX, cellY);
    std::string title =
        viewTitle(tileMap->name, folderName(mapDirectory), tileMap->width, tileMap->height, cellX, cellY, view);
    // The program's name stays in front, as the window had it before: scripts find the window by it.
    if (!openNotice.empty()) title = openNotice.substr(0, openNotice.find('\n')) + " - " + title;
    title = "mapeditor: " + title;
    if (title == windowTitle) return;
    windowTitle = title;
    set_window_title(windowTitle.c_str());
}
