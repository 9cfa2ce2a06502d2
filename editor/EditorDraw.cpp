// The editor's frame: grey panel with palette and buttons, the map view with tiles, collision and cursor.
#include <allegro.h>

#include <cstdlib>

#include "collision/CollisionDraw.h"
#include "editor/Overview.h"
#include "editor/EditorScreen.h"
#include "gui/Button.h"
#include "tiles/TileDraw.h"
#include "tiles/TileMap.h"
#include "tiles/TileSet.h"

namespace {

// Pixels from the cross hair's centre to the end of each of its arms.
constexpr int CrossHairArm = 8;

// The screen colour of a layout colour, at the window's depth.
int colourOf(const Rgb& rgb)
{
    return makecol(rgb.r, rgb.g, rgb.b);
}

// Red to yellow, new for every figure, so outlines flicker.
int flickerColour()
{
    return makecol(255, std::rand() % 256, 0);
}

}  // namespace

bool EditorScreen::draw(BITMAP* buffer)
{
    if (!mapView) mapView.reset(create_sub_bitmap(buffer, PanelWidth, 0, buffer->w - PanelWidth, buffer->h));
    rectfill(buffer, 0, 0, PanelWidth - 1, buffer->h - 1, colourOf(PanelGrey));
    if (overview.shown) {
        drawOverview(mapView.get(), overview, *session.tiles, view, colourOf(MapViewBlue));
    } else {
        clear_to_color(mapView.get(), colourOf(MapViewBlue));
        drawTileLayers(mapView.get(), *session.tiles, tileSets, view.scrollX, view.scrollY, layerVisible);
    }
    drawPalette(buffer);
    for (const Button& button : layerButtons) button.draw(buffer);
    for (const Button& button : visibilityButtons) button.draw(buffer);
    for (int i = 0; i < SnapModes; ++i) {
        snapXButtons[i].draw(buffer);
        snapYButtons[i].draw(buffer);
    }
    textout_ex(buffer, font, "X", SnapCaptionX, SnapXRow.y + SnapCaptionDrop, colourOf(CaptionBlack), -1);
    textout_ex(buffer, font, "Y", SnapCaptionX, SnapYRow.y + SnapCaptionDrop, colourOf(CaptionBlack), -1);
    if (overview.shown) return true;
    if (layerVisible[TileLayers])
        drawCollisionMap(mapView.get(), *session.collision, session.shapeIndex, view.scrollX, view.scrollY);
    if (mouse_x >= PanelWidth) drawCursor();
    return true;
}

// The sheet as it lies, unmasked, and an outline around the block of it that the brush holds.
void EditorScreen::drawPalette(BITMAP* buffer)
{
    TileSet* set = shownTileSet();
    if (!set) return;
    blit(set->sheet, buffer, 0, 0, 0, 0, PaletteSize, PaletteSize);
    if (set->columns == 0) return;
    int tile = tileIndex(selectedTile);
    int px = (tile % set->columns) * TileSize, py = (tile / set->columns) * TileSize;
    rect(buffer, px, py, px + brushWidth * TileSize - 1, py + brushHeight * TileSize - 1, flickerColour());
}

// A cross hair at the snapped pointer on collision layers (with the rubber band of a drag from its map point),
// else the brush over the cell under the pointer: map points drawn where the view shows them.
void EditorScreen::drawCursor()
{
    if (currentLayer >= TileLayers) {
        int px = mapXOfWindow(view, mouse_x), py = mapYOfWindow(view, mouse_y);
        snapPoint(px, py);
        px -= view.scrollX;
        py -= view.scrollY;
        vline(mapView.get(), px, py - CrossHairArm, py + CrossHairArm, flickerColour());
        hline(mapView.get(), px - CrossHairArm, py, px + CrossHairArm, flickerColour());
        if (dragging)
            line(mapView.get(), dragStartX - view.scrollX, dragStartY - view.scrollY, px, py, flickerColour());
        return;
    }
    int cx = ((mapXOfWindow(view, mouse_x) >> TileShift) << TileShift) - view.scrollX;
    int cy = ((mapYOfWindow(view, mouse_y) >> TileShift) << TileShift) - view.scrollY;
    rect(mapView.get(), cx, cy, cx + brushWidth * TileSize - 1, cy + brushHeight * TileSize - 1, flickerColour());
}
