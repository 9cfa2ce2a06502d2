// Collision drawing: every line goes through do_line with the plus-shaped brush.
#include "collision/CollisionDraw.h"

#include <allegro.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "collision/ShapeIndex.h"

namespace {

// do_line visits every pixel of a line, off the bitmap too, and a file may hold points anywhere in the int32
// range. So a line is first cut to the picture widened by this margin; lines that stay inside it, which is every
// line of a map that fits the margin, reach do_line exactly as given.
constexpr double DrawMargin = 65536.0;

struct LineEnds {
    double x1, y1, x2, y2;
};

// Cuts line to the rectangle [left, right] x [top, bottom] (Liang-Barsky); false when none of it lies inside.
// An end already inside is left exactly as it was.
bool clipLine(LineEnds& line, double left, double top, double right, double bottom)
{
    const double dx = line.x2 - line.x1;
    const double dy = line.y2 - line.y1;
    const double edgeSpeed[4] = {-dx, dx, -dy, dy};
    const double edgeRoom[4] = {line.x1 - left, right - line.x1, line.y1 - top, bottom - line.y1};
    double enter = 0.0;
    double leave = 1.0;
    for (int i = 0; i < 4; ++i) {
        // parallel to this edge: wholly outside it or never crossing it
        if (edgeSpeed[i] == 0.0) {
            if (edgeRoom[i] < 0.0) return false;
            continue;
        }
        double crossing = edgeRoom[i] / edgeSpeed[i];
        if (edgeSpeed[i] < 0.0) enter = std::max(enter, crossing);
        else leave = std::min(leave, crossing);
    }
    if (enter > leave) return false;
    const LineEnds whole = line;
    if (enter > 0.0) line.x1 = whole.x1 + enter * dx, line.y1 = whole.y1 + enter * dy;
    if (leave < 1.0) line.x2 = whole.x1 + leave * dx, line.y2 = whole.y1 + leave * dy;
    return true;
}

// How far past the box of its two ends a Cl's tick can put a brush centre, in whole pixels: the tick's length
// rounded up (its float normal may come out a hair longer), one for the float sum that places the tick's end, and
// one for the truncation toward zero. It holds while the bounds it is checked against are exact as floats.
constexpr long long TickReach = static_cast<long long>(CollisionTickLength) + 1 + 1 + 1;
// Integers up to this far from 0 are exact as floats.
constexpr long long FloatExactLimit = 1LL << 24;

// Map pixels, both ends included.
struct MapBox {
    long long left, top, right, bottom;
};

// A box that holds every point, for a bitmap that keeps pixels anywhere.
constexpr MapBox Everywhere{LLONG_MIN / 4, LLONG_MIN / 4, LLONG_MAX / 4, LLONG_MAX / 4};

MapBox widened(const MapBox& box, long long by)
{
    return {box.left - by, box.top - by, box.right + by, box.bottom + by};
}

// The map pixels where a brush centre paints a pixel the bitmap keeps: its clip rectangle moved by the origin and
// widened by the brush's reach. A bitmap that does not clip keeps whatever is written, anywhere.
MapBox seenBoxOf(BITMAP* bitmap, int originX, int originY, bool cull)
{
    if (!cull || !bitmap->clip) return Everywhere;
    // putpixel keeps cl <= x < cr and ct <= y < cb
    const MapBox clip{static_cast<long long>(originX) + bitmap->cl, static_cast<long long>(originY) + bitmap->ct,
                      static_cast<long long>(originX) + bitmap->cr - 1,
                      static_cast<long long>(originY) + bitmap->cb - 1};
    return widened(clip, CollisionBrushReach);
}

// Where the box of a Cl's two ends must reach for the Cl to paint a pixel the bitmap keeps. Float ends and tick
// sums round monotonically, so they cannot cross bounds that are themselves exact floats; beyond that every Cl
// goes on to the check of each of its lines.
MapBox clBoxOf(const MapBox& seen)
{
    const MapBox box = widened(seen, TickReach);
    const bool exact = box.left >= -FloatExactLimit && box.top >= -FloatExactLimit && box.right <= FloatExactLimit &&
                       box.bottom <= FloatExactLimit;
    return exact ? box : Everywhere;
}

// A bitmap, the map pixel at its top-left corner, the rectangle in map pixels that lines are cut to, and the
// boxes outside which a line, or a Cl's ends, paint nothing the bitmap keeps.
struct Target {
    BITMAP* bitmap;
    long long originX, originY;
    double left, top, right, bottom;
    MapBox seen, seenByCl;
};

Target targetOf(BITMAP* bitmap, int originX, int originY, const CollisionPicture& picture, bool cull)
{
    const MapBox seen = seenBoxOf(bitmap, originX, originY, cull);
    return {bitmap,
            originX,
            originY,
            picture.left - DrawMargin,
            picture.top - DrawMargin,
            static_cast<double>(picture.left) + picture.width + DrawMargin,
            static_cast<double>(picture.top) + picture.height + DrawMargin,
            seen,
            clBoxOf(seen)};
}

// True when the box with corners (x1, y1) and (x2, y2), in either order, meets box.
bool meets(const MapBox& box, long long x1, long long y1, long long x2, long long y2)
{
    return std::max(x1, x2) >= box.left && std::min(x1, x2) <= box.right && std::max(y1, y2) >= box.top &&
           std::min(y1, y2) <= box.bottom;
}

// The picture of a bitmap that is its own whole picture.
CollisionPicture bitmapPicture(BITMAP* bitmap, int originX, int originY)
{
    return {originX, originY, bitmap->w, bitmap->h};
}

// One end's truncated map coordinate as a pixel of the bitmap, moved by the origin; false when that falls outside
// int. Map coordinates are truncated toward zero before the origin is taken off, so every window of a picture
// truncates alike.
bool bitmapPixel(long long mapPixel, long long origin, int& pixel)
{
    long long shifted = mapPixel - origin;
    if (shifted < INT_MIN || shifted > INT_MAX) return false;
    pixel = static_cast<int>(shifted);
    return true;
}

// Draws one thick line given in map pixels.
void drawThickLine(const Target& target, double x1, double y1, double x2, double y2, int colour)
{
    // NaN or infinite ends have no place on any bitmap
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    LineEnds line{x1, y1, x2, y2};
    if (!clipLine(line, target.left, target.top, target.right, target.bottom)) return;
    // the cut ends lie within the picture's margin, well inside long long
    const long long mx1 = static_cast<long long>(line.x1), my1 = static_cast<long long>(line.y1);
    const long long mx2 = static_cast<long long>(line.x2), my2 = static_cast<long long>(line.y2);
    // do_line hands the brush only centres within the box of the two ends
    if (!meets(target.seen, mx1, my1, mx2, my2)) return;
    int px1, py1, px2, py2;
    if (!bitmapPixel(mx1, target.originX, px1) || !bitmapPixel(my1, target.originY, py1) ||
        !bitmapPixel(mx2, target.originX, px2) || !bitmapPixel(my2, target.originY, py2))
        return;
    do_line(target.bitmap, px1, py1, px2, py2, colour, plotThickPixel);
}

void drawNormalSegmentOn(const Target& target, float x1, float y1, float x2, float y2, float tickLength, int colour)
{
    Vec2 normal = perpendicular(Vec2{x2 - x1, y2 - y1});
    // equal ends give the zero vector here, so the tick shrinks to the midpoint instead of turning NaN
    setLength(normal, tickLength, normal);
    const Vec2 middle{static_cast<float>((x1 + x2) / 2.0), static_cast<float>((y1 + y2) / 2.0)};
    drawThickLine(target, x1, y1, x2, y2, colour);
    drawThickLine(target, middle.x, middle.y, middle.x + normal.x, middle.y + normal.y, colour);
}

// The colour of a kind, made now so that it follows the colour depth in force.
int kindColour(int kind)
{
    unsigned rgb = collisionKindRgb(kind);
    return makecol(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF));
}

int segmentColour(int kind) { return kindColour(kind); }

void drawSegmentBetween(const Target& target, int kind, const CollisionPoint& a, const CollisionPoint& b)
{
    if (kind == Cl) {
        drawNormalSegmentOn(target, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                            static_cast<float>(b.y), CollisionTickLength, segmentColour(Cl));
        return;
    }
    drawThickLine(target, a.x, a.y, b.x, b.y, segmentColour(kind));
}

void drawSegment(const Target& target, const CollisionMap& map, const CollisionShape& shape)
{
    drawSegmentBetween(target, shape.kind, map.points[shape.pointA], map.points[shape.pointB]);
}

// What the shape loop needs to pass over shapes, copied out of the map and the target so that it stays in
// registers across the calls that draw.
struct Culling {
    const CollisionPoint* points;
    std::size_t pointCount;
    MapBox seen, seenByCl;
};

// False when a segment of kind from a to b, its tick included, paints nothing the bitmap keeps.
bool segmentBetweenMayShow(const Culling& culling, int kind, const CollisionPoint& a, const CollisionPoint& b)
{
    return meets(kind == Cl ? culling.seenByCl : culling.seen, a.x, a.y, b.x, b.y);
}

// False when a segment, its tick included, paints nothing the bitmap keeps, or its points are missing.
bool segmentMayShow(const Culling& culling, const CollisionShape& shape)
{
    if (static_cast<std::size_t>(shape.pointA) >= culling.pointCount ||
        static_cast<std::size_t>(shape.pointB) >= culling.pointCount)
        return false;
    return segmentBetweenMayShow(culling, shape.kind, culling.points[shape.pointA], culling.points[shape.pointB]);
}

// False when the pole and arm of a marker of kind at p paint nothing the bitmap keeps.
bool markerAtMayShow(const Culling& culling, int kind, const CollisionPoint& p)
{
    const long long armLeft = kind == RG ? CollisionFlagSize : 0;
    return meets(culling.seen, p.x - armLeft, p.y, p.x - armLeft + CollisionFlagSize,
                 static_cast<long long>(p.y) + CollisionFlagSize);
}

// False when a marker's pole and arm paint nothing the bitmap keeps, or its point is missing.
bool markerMayShow(const Culling& culling, const CollisionShape& shape)
{
    if (static_cast<std::size_t>(shape.pointA) >= culling.pointCount) return false;
    return markerAtMayShow(culling, shape.kind, culling.points[shape.pointA]);
}

// A flag: the pole down from the point, the arm right for LG and left for RG.
void drawMarkerAt(const Target& target, int kind, const CollisionPoint& p)
{
    const double x = p.x;
    const double y = p.y;
    const double armEnd = kind == LG ? x + CollisionFlagSize : x - CollisionFlagSize;
    int colour = kindColour(kind);
    drawThickLine(target, x, y, x, y + CollisionFlagSize, colour);
    drawThickLine(target, x, y, armEnd, y, colour);
}

void drawMarker(const Target& target, const CollisionMap& map, const CollisionShape& shape)
{
    drawMarkerAt(target, shape.kind, map.points[shape.pointA]);
}

// The drawn kinds as bits, so that the shape loop tells segments from markers with one shift per shape.
constexpr std::uint32_t SegmentKinds = 1u << Cl | 1u << Pl | 1u << Dr | 1u << Kl;
constexpr std::uint32_t MarkerKinds = 1u << LG | 1u << RG;

// The bit of kind; 0 for Removed and any other value outside the bits.
std::uint32_t kindBit(std::int32_t kind)
{
    return static_cast<std::uint32_t>(kind) < 32 ? 1u << kind : 0;
}

// The markers that may show, in list order, noted by the segment pass so that the marker pass need not walk the
// whole list again. Markers past the first one that did not fit are found by walking on from it.
struct ShownMarkers {
    static constexpr int Capacity = 1024;
    std::size_t indices[Capacity];
    int count = 0;
    std::size_t walkFrom = SIZE_MAX;
};

void noteMarker(ShownMarkers& markers, std::size_t index)
{
    if (markers.walkFrom != SIZE_MAX) return;
    if (markers.count == ShownMarkers::Capacity) markers.walkFrom = index;
    else markers.indices[markers.count++] = index;
}

// Segments first, then markers over them, each in list order. Shapes that paint nothing the bitmap keeps are
// passed over before their colour or any line is made.
void drawShapes(const Target& target, const CollisionMap& map)
{
    const Culling culling{map.points.data(), map.points.size(), target.seen, target.seenByCl};
    ShownMarkers markers;
    const CollisionShape* shapes = map.shapes.data();
    const std::size_t count = map.shapes.size();
    for (std::size_t i = 0; i < count; ++i) {
        const CollisionShape& shape = shapes[i];
        const std::uint32_t kind = kindBit(shape.kind);
        if (kind & SegmentKinds) {
            if (segmentMayShow(culling, shape) && isUsableShape(map, shape)) drawSegment(target, map, shape);
        } else if ((kind & MarkerKinds) && markerMayShow(culling, shape)) {
            noteMarker(markers, i);
        }
    }
    for (int k = 0; k < markers.count; ++k) {
        const CollisionShape& shape = map.shapes[markers.indices[k]];
        if (isUsableShape(map, shape)) drawMarker(target, map, shape);
    }
    for (std::size_t i = markers.walkFrom; i < count; ++i) {
        const CollisionShape& shape = shapes[i];
        if (isMarkerKind(shape.kind) && markerMayShow(culling, shape) && isUsableShape(map, shape))
            drawMarker(target, map, shape);
    }
}

// Segments first, then markers over them, of the shapes whose entries are listed in increasing order of number,
// each pass in list order, passing over those that paint nothing the bitmap keeps as drawShapes does. An entry
// holds its shape's kind and points as they were when it was made; the points never change, and a usable shape's
// kind only ever changes to Removed, so a shape whose kind is still the entry's is drawn from the entry alone.
void drawListedShapes(const Target& target, const CollisionMap& map, const std::vector<ShapeEntry>& entries)
{
    const Culling culling{map.points.data(), map.points.size(), target.seen, target.seenByCl};
    const CollisionShape* shapes = map.shapes.data();
    // the kinds lie scattered through a big map's shapes: asked for all at once, not waited for one by one
    for (const ShapeEntry& entry : entries) __builtin_prefetch(&shapes[entry.number]);
    for (const ShapeEntry& entry : entries) {
        const CollisionPoint a{entry.ax, entry.ay}, b{entry.bx, entry.by};
        if (isSegmentKind(entry.kind) && segmentBetweenMayShow(culling, entry.kind, a, b) &&
            shapes[entry.number].kind == entry.kind)
            drawSegmentBetween(target, entry.kind, a, b);
    }
    for (const ShapeEntry& entry : entries) {
        const CollisionPoint p{entry.ax, entry.ay};
        if (isMarkerKind(entry.kind) && markerAtMayShow(culling, entry.kind, p) &&
            shapes[entry.number].kind == entry.kind)
            drawMarkerAt(target, entry.kind, p);
    }
}

// How far beyond the pixels a brush centre may paint on the bitmap the index is asked for shapes: a Cl's tick, a
// flag, and the pixel by which a line's run through the buckets and do_line's steps may stray, with room to spare.
constexpr long long IndexQueryMargin = 32;

// How many shapes near a view the index may list before the view is drawn by walking every shape instead.
std::size_t mostListedShapes(const CollisionMap& map)
{
    return map.shapes.size() / 4;
}

bool keepsEverywhere(const MapBox& box)
{
    return box.left == Everywhere.left;
}

}  // namespace

unsigned collisionKindRgb(int kind)
{
    switch (kind) {
    case Cl: return 0xFF4000;
    case Pl: return 0x00C000;
    case Dr: return 0xFF00FF;
    case LG:
    case RG: return 0xFFFF00;
    default: return 0x00C0C0; // Kl
    }
}

void plotThickPixel(BITMAP* bitmap, int x, int y, int colour)
{
    putpixel(bitmap, x, y, colour);
    putpixel(bitmap, x + CollisionBrushReach, y, colour);
    putpixel(bitmap, x - CollisionBrushReach, y, colour);
    putpixel(bitmap, x, y + CollisionBrushReach, colour);
    putpixel(bitmap, x, y - CollisionBrushReach, colour);
}

void drawNormalSegment(BITMAP* bitmap, float x1, float y1, float x2, float y2, float tickLength, int colour,
                       int originX, int originY)
{
    Target target = targetOf(bitmap, originX, originY, bitmapPicture(bitmap, originX, originY), true);
    drawNormalSegmentOn(target, x1, y1, x2, y2, tickLength, colour);
}

void drawCollisionMap(BITMAP* bitmap, const CollisionMap& map, int originX, int originY)
{
    drawCollisionMap(bitmap, map, originX, originY, bitmapPicture(bitmap, originX, originY));
}

void drawCollisionMap(BITMAP* bitmap, const CollisionMap& map, int originX, int originY,
                      const CollisionPicture& picture)
{
    drawShapes(targetOf(bitmap, originX, originY, picture, true), map);
}

void drawCollisionMap(BITMAP* bitmap, const CollisionMap& map, ShapeIndex& index, int originX, int originY)
{
    drawCollisionMap(bitmap, map, index, originX, originY, bitmapPicture(bitmap, originX, originY));
}

void drawCollisionMap(BITMAP* bitmap, const CollisionMap& map, ShapeIndex& index, int originX, int originY,
                      const CollisionPicture& picture)
{
    const Target target = targetOf(bitmap, originX, originY, picture, true);
    // a bitmap without clipping keeps every line, wherever it lies
    if (keepsEverywhere(target.seen)) {
        drawShapes(target, map);
        return;
    }
    const MapBox near = widened(target.seen, IndexQueryMargin);
    std::vector<ShapeEntry> entries;
    // a view of much of the map: walking it shape by shape beats sorting what the buckets hold
    if (entriesNear(index, map, MapRect{near.left, near.top, near.right, near.bottom}, entries, mostListedShapes(map)))
        drawListedShapes(target, map, entries);
    else drawShapes(target, map);
}

void drawCollisionMapUnculled(BITMAP* bitmap, const CollisionMap& map, int originX, int originY,
                              const CollisionPicture& picture)
{
    drawShapes(targetOf(bitmap, originX, originY, picture, false), map);
}
