// The overview's picture: its cells worked out when it opens or a shown flag changes, its shapes kept from one
// opening to the next, then only copied on every frame.
#include "editor/Overview.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "collision/CollisionDraw.h"
#include "collision/CollisionMap.h"
#include "collision/ShapeIndex.h"
#include "tiles/TileMap.h"
#include "tiles/TileSet.h"

namespace {

// The picture is worked out at 32 bits whatever the screen's depth, written a row at a time; the copy to the map
// view converts it.
constexpr int PictureDepth = 32;

// The view's rectangle is drawn white, which no kind's colour is.
constexpr int FrameGrey = 255;

// A marker is a short upright line ending at its point.
constexpr int MarkerPole = 2;

// The mean of a tile's pixels that are not the mask colour, at depth; -1 when every pixel is masked.
int meanColour(BITMAP* tile, int depth)
{
    int tileDepth = bitmap_color_depth(tile);
    int mask = bitmap_mask_color(tile);
    long long r = 0, g = 0, b = 0, count = 0;
    for (int y = 0; y < tile->h; ++y) {
        for (int x = 0; x < tile->w; ++x) {
            int pixel = getpixel(tile, x, y);
            if (pixel == mask) continue;
            r += getr_depth(tileDepth, pixel);
            g += getg_depth(tileDepth, pixel);
            b += getb_depth(tileDepth, pixel);
            ++count;
        }
    }
    if (count == 0) return -1;
    return makecol_depth(depth, static_cast<int>(r / count), static_cast<int>(g / count), static_cast<int>(b / count));
}

// Works out the mean colours of every set that has none yet; once per sheet, since sheets never change.
void workOutMeans(Overview& overview, TileSet* const* tileSets, int depth)
{
    for (int s = 0; s < TileSetTableSize; ++s) {
        const TileSet* set = tileSets[s];
        if (!set || !overview.meanColours[s].empty()) continue;
        overview.meanColours[s].assign(MaxTilesPerSet, -1);
        for (int i = 0; i < set->tileCount; ++i) overview.meanColours[s][i] = meanColour(set->tiles[i], depth);
    }
}

// The colour of the top-most shown layer's tile at a cell element; -1 when no shown layer has a tile there.
int cellColour(const Overview& overview, const TileMap& map, const bool* layerVisible, int element)
{
    for (int layer = TileLayerCount - 1; layer >= 0; --layer) {
        if (!layerVisible[layer]) continue;
        int code = map.layers[layer][element];
        int set = tileSetNumber(code);
        if (code == 0 || set < 0 || set >= TileSetTableSize) continue;
        const std::vector<int>& means = overview.meanColours[set];
        if (means.empty() || means[tileIndex(code)] < 0) continue;
        return means[tileIndex(code)];
    }
    return -1;
}

// The pixels of row y of the picture, which is a memory bitmap of PictureDepth bits.
std::uint32_t* pictureRow(const Overview& overview, int y)
{
    return reinterpret_cast<std::uint32_t*>(overview.picture->line[y]);
}

void paintCells(Overview& overview, const TileMap& map, const bool* layerVisible, int background)
{
    const OverviewSize& size = overview.size;
    for (int y = 0; y < size.height; ++y) {
        int cellY = static_cast<int>(static_cast<long long>(y) * map.height / size.height);
        int rowStart = tileCellIndex(map, 0, cellY);
        std::uint32_t* row = pictureRow(overview, y);
        for (int x = 0; x < size.width; ++x) {
            int cellX = static_cast<int>(static_cast<long long>(x) * map.width / size.width);
            int colour = cellColour(overview, map, layerVisible, rowStart + cellX);
            row[x] = static_cast<std::uint32_t>(colour < 0 ? background : colour);
        }
    }
}

// A map pixel as a picture pixel, on one axis: mapPixel x pictureSide / (16 x cells), rounded down.
int toPicture(long long mapPixel, int pictureSide, int cells)
{
    long long scaled = mapPixel * pictureSide;
    long long whole = static_cast<long long>(cells) * TileSize;
    long long q = scaled / whole;
    if (scaled % whole != 0 && scaled < 0) --q;
    return static_cast<int>(std::clamp<long long>(q, -(1LL << 20), 1LL << 20));
}

// Draws one usable shape into the picture's layer of kinds, as kind + 1, a thin line.
void drawShapeKind(Overview& overview, const TileMap& map, const CollisionMap& shapes, const CollisionShape& shape)
{
    if (!isUsableShape(shapes, shape)) return;
    BITMAP* kinds = overview.shapeKinds;
    const OverviewSize& size = overview.size;
    const CollisionPoint& a = shapes.points[shape.pointA];
    int ax = toPicture(a.x, size.width, map.width), ay = toPicture(a.y, size.height, map.height);
    if (isMarkerKind(shape.kind)) {
        vline(kinds, ax, ay - MarkerPole, ay, shape.kind + 1);
        return;
    }
    const CollisionPoint& b = shapes.points[shape.pointB];
    int bx = toPicture(b.x, size.width, map.width), by = toPicture(b.y, size.height, map.height);
    line(kinds, ax, ay, bx, by, shape.kind + 1);
}

// The layer of kinds from every shape, in list order, so that a later shape lies over an earlier one.
void paintShapeKinds(Overview& overview, const TileMap& map, const CollisionMap& shapes)
{
    clear_to_color(overview.shapeKinds, 0);
    for (const CollisionShape& shape : shapes.shapes) drawShapeKind(overview, map, shapes, shape);
    overview.shapeKindsCurrent = true;
}

// Lays the layer of kinds over the picture's cells, each kind in its colour.
void overlayShapeKinds(Overview& overview)
{
    std::uint32_t colours[ShapeKindCount + 1] = {0};
    for (int kind = 0; kind < ShapeKindCount; ++kind) {
        unsigned rgb = collisionKindRgb(kind);
        colours[kind + 1] =
            static_cast<std::uint32_t>(makecol_depth(PictureDepth, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    }
    const OverviewSize& size = overview.size;
    for (int y = 0; y < size.height; ++y) {
        const unsigned char* kinds = overview.shapeKinds->line[y];
        std::uint32_t* row = pictureRow(overview, y);
        for (int x = 0; x < size.width; ++x)
            if (kinds[x]) row[x] = colours[kinds[x]];
    }
}

}  // namespace

OverviewSize overviewSize(int width, int height)
{
    // width-bound when MapViewWidth / width <= MapViewHeight / height
    long long w = width, h = height;
    if (MapViewWidth * h <= MapViewHeight * w)
        return {MapViewWidth, static_cast<int>(std::max<long long>(1, MapViewWidth * h / w))};
    return {static_cast<int>(std::max<long long>(1, MapViewHeight * w / h)), MapViewHeight};
}

void overviewPointToMap(const OverviewSize& size, const TileMap& map, int x, int y, long long& mapX, long long& mapY)
{
    mapX = static_cast<long long>(x) * map.width * TileSize / size.width;
    mapY = static_cast<long long>(y) * map.height * TileSize / size.height;
}

void paintOverview(Overview& overview, const TileMap& map, TileSet* const* tileSets, const CollisionMap& shapes,
                   const bool* layerVisible, bool showCollision, Rgb background)
{
    overview.size = overviewSize(map.width, map.height);
    if (!overview.picture) overview.picture = create_bitmap_ex(PictureDepth, overview.size.width, overview.size.height);
    if (!overview.shapeKinds) overview.shapeKinds = create_bitmap_ex(8, overview.size.width, overview.size.height);
    if (!overview.picture || !overview.shapeKinds) {
        releaseOverview(overview);  // no memory: the map view shows the background
        return;
    }
    workOutMeans(overview, tileSets, PictureDepth);
    paintCells(overview, map, layerVisible, makecol_depth(PictureDepth, background.r, background.g, background.b));
    if (!showCollision) return;
    if (!overview.shapeKindsCurrent) paintShapeKinds(overview, map, shapes);
    overlayShapeKinds(overview);
}

void noteShapeAdded(Overview& overview, const TileMap& map, const CollisionMap& shapes, int index)
{
    if (overview.shapeKindsCurrent) drawShapeKind(overview, map, shapes, shapes.shapes[index]);
}

void noteShapeRemoved(Overview& overview)
{
    overview.shapeKindsCurrent = false;
}

void noteShapeChanged(Overview& overview, const TileMap& map, const CollisionMap& shapes, ShapeIndex& index,
                      const MapRect& where)
{
    if (!overview.shapeKindsCurrent || !overview.shapeKinds) return;
    const OverviewSize& size = overview.size;
    // the picture's pixels the change may have touched: its box, a pixel wider for rounding, and a marker's pole
    int left = std::max(0, toPicture(where.left, size.width, map.width) - 1);
    int right = std::min(size.width - 1, toPicture(where.right, size.width, map.width) + 1);
    int top = std::max(0, toPicture(where.top, size.height, map.height) - MarkerPole - 1);
    int bottom = std::min(size.height - 1, toPicture(where.bottom, size.height, map.height) + 1);
    if (left > right || top > bottom) return;
    // every shape that draws into them: their map pixels, two picture pixels wider, a pole's length lower
    long long mapLeft, mapTop, mapRight, mapBottom;
    overviewPointToMap(size, map, left - 2, top - 2, mapLeft, mapTop);
    overviewPointToMap(size, map, right + 3, bottom + MarkerPole + 3, mapRight, mapBottom);
    std::vector<std::int32_t> near;
    shapesNear(index, shapes, MapRect{mapLeft, mapTop, mapRight, mapBottom}, near);
    // drawn again in list order within those pixels alone, so that each keeps the last shape over it
    BITMAP* kinds = overview.shapeKinds;
    set_clip_rect(kinds, left, top, right, bottom);
    rectfill(kinds, left, top, right, bottom, 0);
    for (std::int32_t number : near) drawShapeKind(overview, map, shapes, shapes.shapes[number]);
    set_clip_rect(kinds, 0, 0, size.width - 1, size.height - 1);
}

void drawOverview(BITMAP* mapView, const Overview& overview, const TileMap& map, const EditorView& view,
                  int background)
{
    clear_to_color(mapView, background);
    if (!overview.picture) return;
    const OverviewSize& size = overview.size;
    blit(overview.picture, mapView, 0, 0, 0, 0, size.width, size.height);
    int left = toPicture(view.scrollX, size.width, map.width);
    int top = toPicture(view.scrollY, size.height, map.height);
    int right = std::min(size.width, toPicture(view.scrollX + MapViewWidth, size.width, map.width));
    int bottom = std::min(size.height, toPicture(view.scrollY + MapViewHeight, size.height, map.height));
    int white = makecol_depth(bitmap_color_depth(mapView), FrameGrey, FrameGrey, FrameGrey);
    rect(mapView, left, top, std::max(left, right - 1), std::max(top, bottom - 1), white);
}

void releaseOverview(Overview& overview)
{
    if (overview.picture) destroy_bitmap(overview.picture);
    if (overview.shapeKinds) destroy_bitmap(overview.shapeKinds);
    overview.picture = nullptr;
    overview.shapeKinds = nullptr;
    overview.shapeKindsCurrent = false;
}
