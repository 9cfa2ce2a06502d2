// The editor's view: moved by the keys, the wheel and drags, the overview of the whole map, and the title that
// says where the user is.
#include <allegro.h>

#include <string>

#include "editor/EditorScreen.h"
#include "io/FolderLock.h"
#include "tiles/TileMap.h"
#include "tiles/TileSet.h"

void EditorScreen::pressViewKey(int scancode, bool released)
{
    if (released) {
        if (heldViewKey.scancode == scancode) heldViewKey = HeldViewKey{};
        return;
    }
    int step = (eventShifts & KB_SHIFT_FLAG) ? ViewShiftArrowStep : ViewArrowStep;
    int dx = scancode == KEY_LEFT ? -step : scancode == KEY_RIGHT ? step : 0;
    int dy = scancode == KEY_UP     ? -step
             : scancode == KEY_DOWN ? step
             : scancode == KEY_PGUP ? -ViewPageStep
             : scancode == KEY_PGDN ? ViewPageStep
                                    : 0;
    moveView(view, dx, dy);
    heldViewKey = HeldViewKey{scancode, dx, dy, 0};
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

// A touchpad's sweep or a wheel's tilt across moves the view across by as much a notch.
Screen* EditorScreen::onWheelTilt(int notches, unsigned, int, int)
{
    moveView(view, static_cast<long long>(notches) * ViewWheelStep, 0);
    return this;
}

// A middle or Alt drag keeps the map point it started on under the pointer; a held moving key repeats.
void EditorScreen::moveViewOnTick()
{
    if (panning) placeView(view, panScrollX - (mouse_x - panStartX), panScrollY - (mouse_y - panStartY));
    if (heldKeyRepeats(heldViewKey)) moveView(view, heldViewKey.dx, heldViewKey.dy);
}

void EditorScreen::toggleOverview()
{
    if (!sessionIsOpen(session)) return;  // a refused map has nothing to show
    overview.shown = !overview.shown;
    if (overview.shown) paintOverviewPicture();
}

void EditorScreen::paintOverviewPicture()
{
    paintOverview(overview, *session.tiles, tileSets, *session.collision, layerVisible, layerVisible[TileLayers],
                  MapViewBlue);
}

// The clicked place goes to the view's centre, as near as the view's limits allow, and the overview closes.
void EditorScreen::centreOnOverviewPoint(int x, int y)
{
    long long mapX = 0, mapY = 0;
    overviewPointToMap(overview.size, *session.tiles, x - PanelWidth, y, mapX, mapY);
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
        overviewPointToMap(overview.size, *session.tiles, x - PanelWidth, y, mapX, mapY);
    }
    if (mapX >= static_cast<long long>(session.tiles->width) * TileSize) return;
    if (mapY >= static_cast<long long>(session.tiles->height) * TileSize) return;
    cellX = static_cast<int>(mapX >> TileShift);
    cellY = static_cast<int>(mapY >> TileShift);
}

// Sets the window title when a part of it changed; a notice from the open stays in front of it.
void EditorScreen::showWhereInTitle()
{
    if (!sessionIsOpen(session)) return;
    const TileMap& map = *session.tiles;
    int cellX, cellY;
    pointerCell(cellX, cellY);
    std::string title = viewTitle(map.name, folderName(session.directory), map.width, map.height, cellX, cellY, view);
    // edits not saved yet: the mark before the map's name
    if (hasUnsavedEdits(session)) title = "*" + title;
    // The program's name stays in front, as the window had it before: scripts find the window by it.
    const std::string& notice = session.journalNotice.empty() ? session.openNotice : session.journalNotice;
    if (!notice.empty()) title = notice.substr(0, notice.find('\n')) + " - " + title;
    title = "mapeditor: " + title;
    if (title == windowTitle) return;
    windowTitle = title;
    set_window_title(windowTitle.c_str());
}
