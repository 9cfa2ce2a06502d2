// Drawing a whole map, band by band, with the editor's own tile and collision drawing.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"

struct BITMAP;
struct TileSet;

// The value of a band pixel that nothing was drawn on. No drawing makes it: tiles and colours carry 0 in the
// byte above red (sheets are loaded without alpha).
constexpr std::uint32_t EmptyPixel = 0xFF000000u;

// What a render shows and on what. background is 0xRRGGBB, used when transparentBackground is false.
struct RenderOptions {
    bool layerVisible[TileLayerCount] = {true, true, true, true};
    bool collision = true;
    bool transparentBackground = true;
    std::uint32_t background = 0x0000FF;
};

// Invariant: the image is map->width * TileSize by map->height * TileSize pixels, cut into bandCount bands of
// bandRows rows (a multiple of TileSize; the last band may be shorter). bandShapes[k] holds, in list order, the
// usable shapes that can touch band k, each with its own copies of its points, so no band draws any shape that
// the others hold.
struct MapRender {
    const TileMap* map = nullptr;
    TileSet* const* sets = nullptr;
    RenderOptions options;
    int imageWidth = 0;
    int imageHeight = 0;
    int bandRows = 0;
    int bandCount = 0;
    std::vector<CollisionMap> bandShapes;
};

// Prepares the render of map with the table sets (TileSetTableSize entries) and collision; bandRows as chosen
// by renderBandRows. The map and the table must outlive the render.
void prepareMapRender(MapRender& render, const TileMap& map, TileSet* const* sets, const CollisionMap& collision,
                      const RenderOptions& options, int bandRows);

// Rows per band for an image imageWidth pixels wide: 1 to 16 tile rows, about 4 MiB of pixels.
int renderBandRows(int imageWidth);

// The rows in band, bandRows except for a shorter last band.
int bandHeight(const MapRender& render, int band);

// Draws band into bitmap (32-bit, imageWidth wide, at least the band's rows tall) with the band's top row at the
// bitmap's top: cleared to EmptyPixel, the visible tile layers, then the collision map over them.
void drawMapBand(const MapRender& render, int band, BITMAP* bitmap);

// The colour of a band pixel as red, green, blue and alpha bytes at out: EmptyPixel becomes the background.
void pixelToRgba(const RenderOptions& options, std::uint32_t pixel, unsigned char* out);
