// Preparing the bands of a render and drawing one band.
#include "tools/maptool/render/MapRender.h"

#include <allegro.h>
#include <algorithm>

#include "collision/CollisionDraw.h"
#include "tiles/TileDraw.h"
#include "tiles/TileSet.h"

namespace {

// The most tile rows in one band.
constexpr long long MaxBandTileRows = 16;

// A length in pixels rounded up to whole pixels.
constexpr long long wholePixels(float length)
{
    long long whole = static_cast<long long>(length);
    return whole < length ? whole + 1 : whole;
}

// Truncation toward zero moves a fractional end, such as a tick's from a midpoint at a half pixel, up to one
// pixel further out.
constexpr long long TruncationReach = 1;
// A Cl segment's midpoint and tick end are sums rounded to float: off by at most 1.5 pixels for points within
// 2^24 pixels of the map's corner.
constexpr long long FloatRoundingReach = 2;

// How far a shape's pixels reach beyond its points: the longer of a Cl segment's tick and a marker's flag, then
// rounding, truncation and the brush.
constexpr long long ShapeReach = std::max(wholePixels(CollisionTickLength), static_cast<long long>(CollisionFlagSize)) +
                                 FloatRoundingReach + TruncationReach + CollisionBrushReach;

struct ShapeExtent {
    long long left, top, right, bottom;
};

ShapeExtent extentOf(const CollisionMap& map, const CollisionShape& shape)
{
    const CollisionPoint& a = map.points[shape.pointA];
    const CollisionPoint& b = isSegmentKind(shape.kind) ? map.points[shape.pointB] : a;
    return {std::min<long long>(a.x, b.x) - ShapeReach, std::min<long long>(a.y, b.y) - ShapeReach,
            std::max<long long>(a.x, b.x) + ShapeReach, std::max<long long>(a.y, b.y) + ShapeReach};
}

// Appends shape to a band's map with copies of its points: drawing reads only their coordinates.
void addToBand(CollisionMap& band, const CollisionMap& map, const CollisionShape& shape)
{
    CollisionShape copy = shape;
    copy.pointA = static_cast<std::int32_t>(band.points.size());
    band.points.push_back(map.points[shape.pointA]);
    copy.pointB = 0;
    if (isSegmentKind(shape.kind)) {
        copy.pointB = copy.pointA + 1;
        band.points.push_back(map.points[shape.pointB]);
    }
    band.shapes.push_back(copy);
}

void sortShapesIntoBands(MapRender& render, const CollisionMap& collision)
{
    render.bandShapes.assign(render.bandCount, CollisionMap{});
    if (!render.options.collision) return;
    for (const CollisionShape& shape : collision.shapes) {
        // removed, unknown and unusable shapes draw nothing anywhere
        if (!isUsableShape(collision, shape)) continue;
        ShapeExtent extent = extentOf(collision, shape);
        if (extent.right < 0 || extent.left >= render.imageWidth) continue;
        long long first = std::max<long long>(0, extent.top / render.bandRows);
        long long last = std::min<long long>(render.bandCount - 1, extent.bottom / render.bandRows);
        if (extent.bottom < 0) continue;
        for (long long band = first; band <= last; ++band) addToBand(render.bandShapes[band], collision, shape);
    }
}

} // namespace

int renderBandRows(int imageWidth)
{
    long long tileRowBytes = static_cast<long long>(imageWidth) * 4 * TileSize;
    long long tileRows = std::clamp<long long>((4LL << 20) / std::max(1LL, tileRowBytes), 1, MaxBandTileRows);
    return static_cast<int>(tileRows) * TileSize;
}

void prepareMapRender(MapRender& render, const TileMap& map, TileSet* const* sets, const CollisionMap& collision,
                      const RenderOptions& options, int bandRows)
{
    render.map = &map;
    render.sets = sets;
    render.options = options;
    render.imageWidth = map.width * TileSize;
    render.imageHeight = map.height * TileSize;
    render.bandRows = bandRows;
    render.bandCount = (render.imageHeight + bandRows - 1) / bandRows;
    sortShapesIntoBands(render, collision);
}

int bandHeight(const MapRender& render, int band)
{
    return std::min(render.bandRows, render.imageHeight - band * render.bandRows);
}

void drawMapBand(const MapRender& render, int band, BITMAP* bitmap)
{
    int top = band * render.bandRows;
    clear_to_color(bitmap, static_cast<int>(EmptyPixel));
    drawTileLayersCovering(bitmap, *render.map, render.sets, 0, top, render.options.layerVisible);
    const CollisionMap& shapes = render.bandShapes[band];
    // no shape touches this band
    if (shapes.shapes.empty()) return;
    // lines are cut to the whole image, so each band holds exactly its rows of the image drawn whole
    const CollisionPicture image{0, 0, render.imageWidth, render.imageHeight};
    drawCollisionMap(bitmap, shapes, 0, top, image);
}

void pixelToRgba(const RenderOptions& options, std::uint32_t pixel, unsigned char* out)
{
    if (pixel == EmptyPixel) {
        std::uint32_t background = options.transparentBackground ? 0 : options.background;
        out[0] = static_cast<unsigned char>(background >> 16);
        out[1] = static_cast<unsigned char>(background >> 8);
        out[2] = static_cast<unsigned char>(background);
        out[3] = options.transparentBackground ? 0 : 255;
        return;
    }
    int colour = static_cast<int>(pixel);
    out[0] = static_cast<unsigned char>(getr32(colour));
    out[1] = static_cast<unsigned char>(getg32(colour));
    out[2] = static_cast<unsigned char>(getb32(colour));
    out[3] = 255;
}
