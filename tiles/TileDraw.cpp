// Masked drawing of tiles and of a window of the layers; stamping sheet blocks into a layer.
#include "tiles/TileDraw.h"

#include <allegro.h>
#include <algorithm>

#include "tiles/TileCode.h"
#include "tiles/TileSet.h"

void drawTile(BITMAP* destination, TileSet* const* tileSets, int code, int x, int y)
{
    BITMAP* tile = tileBitmap(tileSets, code);
    if (tile) draw_sprite(destination, tile, x, y);
}

void drawTileLayers(BITMAP* destination, const TileMap& map, TileSet* const* tileSets, int scrollX, int scrollY,
                    const bool* layerVisible)
{
    // One cell more each way than the screen holds, so a partly scrolled cell at either edge is drawn too.
    int columns = (SCREEN_W >> TileShift) + 2;
    int rows = (SCREEN_H >> TileShift) + 2;
    drawTileLayerWindow(destination, map, tileSets, scrollX, scrollY, layerVisible, columns, rows);
}

void drawTileLayersCovering(BITMAP* destination, const TileMap& map, TileSet* const* tileSets, int originX,
                            int originY, const bool* layerVisible)
{
    // the cells from the one holding the origin to the one holding the destination's last pixel
    long long right = static_cast<long long>(originX & (TileSize - 1)) + destination->w + TileSize - 1;
    long long bottom = static_cast<long long>(originY & (TileSize - 1)) + destination->h + TileSize - 1;
    int columns = static_cast<int>(right >> TileShift);
    int rows = static_cast<int>(bottom >> TileShift);
    drawTileLayerWindow(destination, map, tileSets, originX, originY, layerVisible, columns, rows);
}

namespace {

// Offsets first to end - 1 from the first cell of a window or block: those that land inside the map.
struct WindowSpan {
    int first;
    int end;
};

// Cuts count cells from map cell start on to the map's size cells along the same axis.
WindowSpan spanInsideMap(int start, int count, int size)
{
    long long first = std::max<long long>(0, -static_cast<long long>(start));
    long long end = std::min<long long>(count, static_cast<long long>(size) - start);
    return {static_cast<int>(first), static_cast<int>(std::max(first, end))};
}

// Draws the cells of one layer inside the window, top row first, each row from the left.
void drawLayerWindow(BITMAP* destination, const TileMap& map, const std::int16_t* cells, TileSet* const* tileSets,
                     int scrollX, int scrollY, WindowSpan across, WindowSpan down)
{
    int firstColumn = scrollX >> TileShift;
    int firstRow = scrollY >> TileShift;
    int offsetX = scrollX & (TileSize - 1);
    int offsetY = scrollY & (TileSize - 1);
    for (int r = down.first; r < down.end; ++r) {
        int rowStart = tileCellIndex(map, firstColumn, firstRow + r);
        for (int c = across.first; c < across.end; ++c) {
            BITMAP* tile = tileBitmap(tileSets, cells[rowStart + c]);
            if (tile) draw_sprite(destination, tile, c * TileSize - offsetX, r * TileSize - offsetY);
        }
    }
}

} // namespace

void drawTileLayerWindow(BITMAP* destination, const TileMap& map, TileSet* const* tileSets, int scrollX,
                         int scrollY, const bool* layerVisible, int columns, int rows)
{
    if (!layerVisible) return; // no flags: nothing is shown
    WindowSpan across = spanInsideMap(scrollX >> TileShift, columns, map.width);
    WindowSpan down = spanInsideMap(scrollY >> TileShift, rows, map.height);
    if (across.first == across.end || down.first == down.end) return; // window wholly outside the map
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        if (!layerVisible[layer]) continue;
        drawLayerWindow(destination, map, map.layers[layer], tileSets, scrollX, scrollY, across, down);
    }
}

void stampTileBlock(TileMap& map, TileSet* const* tileSets, int code, int w, int h, int dstX, int dstY, int layer)
{
    if (layer < 0 || layer >= TileLayerCount) return; // no such layer
    int setNumber = tileSetNumber(code);
    if (setNumber < 0 || setNumber >= TileSetTableSize || !tileSets[setNumber]) return; // set not loaded
    int sheetColumns = tileSets[setNumber]->columns;
    if (sheetColumns <= 0) return; // a sheet narrower than one tile has no blocks
    WindowSpan across = spanInsideMap(dstX, w, map.width);
    WindowSpan down = spanInsideMap(dstY, h, map.height);
    if (across.first == across.end || down.first == down.end) return; // block wholly outside the map
    // Offsetting the start code walks the sheet as it lies: +1 a tile right, +columns a tile down.
    long long startCode = code;
    std::int16_t* cells = map.layers[layer];
    for (int j = down.first; j < down.end; ++j) {
        int rowStart = tileCellIndex(map, dstX, dstY + j);
        for (int i = across.first; i < across.end; ++i) {
            long long value = startCode + i + static_cast<long long>(j) * sheetColumns;
            cells[rowStart + i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
        }
    }
}
