// Drawing tiles and the visible part of a map's layers, and stamping blocks of the sheet into a layer.
#pragma once

#include "tiles/TileMap.h"

struct BITMAP;
struct TileSet;

// Every tileSets argument below points at a table of TileSetTableSize entries; null entries are unloaded sets.

// Draws the tile that code names with its top-left corner at (x, y), masked; a code naming no tile draws nothing.
void drawTile(BITMAP* destination, TileSet* const* tileSets, int code, int x, int y);

// Draws the window of the screen's size plus one cell each way whose origin, the map pixel at the destination's
// top-left corner, is (scrollX, scrollY): layers 0 to 3 whose layerVisible flag is set. Headless the screen is
// 0x0, so the window is 2x2 cells.
void drawTileLayers(BITMAP* destination, const TileMap& map, TileSet* const* tileSets, int scrollX, int scrollY,
                    const bool* layerVisible);

// drawTileLayers with a window of columns x rows cells: the cells of the map inside it are drawn, cell (x, y)
// at (16x - scrollX, 16y - scrollY); empty cells and codes naming no tile are skipped; no cell outside the map is read.
void drawTileLayerWindow(BITMAP* destination, const TileMap& map, TileSet* const* tileSets, int scrollX,
                         int scrollY, const bool* layerVisible, int columns, int rows);

// drawTileLayerWindow with the window of the cells that cover destination from map pixel (originX, originY) at
// its top-left corner, whatever the screen's size: any bitmap showing part of the map gets those pixels of it.
void drawTileLayersCovering(BITMAP* destination, const TileMap& map, TileSet* const* tileSets, int originX,
                            int originY, const bool* layerVisible);

// Writes the w x h block of the sheet whose top-left tile code names into layer, top-left at cell (dstX, dstY):
// cell (dstX + i, dstY + j) becomes code + i + j * columns, kept to 16 bits. Only cells inside the map are
// written; nothing is written when the code's set is not loaded or has no columns, or layer is not 0..3.
void stampTileBlock(TileMap& map, TileSet* const* tileSets, int code, int w, int h, int dstX, int dstY, int layer);
