// Collision drawing: every line goes through do_line with the plus-shaped brush.
#include "collision/CollisionDraw.h"

#include <allegro.h>

#include <algorithm>
#include <climits>
#include <cmath>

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
// rounded up (its float normal may come out a hair longer), one for the float sums that place the tick's end (off
// by at most 1 while the ends lie within TickExactLimit of 0), and one for the truncation toward zero.
constexpr long long TickReach = static_cast<long long>(CollisionTickLength) + 1 + 1 + 1;
// Ends up to this far from 0 are exact as floats; a Cl beyond it is left to the check of each of its lines.
constexpr long long TickExactLimit = 1LL << 24;

// The map pixels that a brush centre must lie in to paint a pixel the bitmap keeps: its clip rectangle moved by
// the origin and widened by the brush's reach, both ends included. A bitmap that does not clip keeps everything.
struct SeenBox {
    bool everything;
    long long left, top, right, bottom;
};

SeenBox seenBoxOf(BITMAP* bitmap, int originX, int originY, bool cull)
{
    // putpixel keeps cl <= x < cr and ct <= y < cb
    if (!cull || !bitmap->clip) return {true, 0, 0, 0, 0};
    return {false, static_cast<long long>(originX) + bitmap->cl - CollisionBrushReach,
            static_cast<long long>(originY) + bitmap->ct - CollisionBrushReach,
            static_cast<long long>(originX) + bitmap->cr - 1 + CollisionBrushReach,
            static_cast<long long>(originY) + bitmap->cb - 1 + CollisionBrushReach};
}

// A bitmap, the map pixel at its top-left corner, the rectangle in map pixels that lines are cut to, and the box
// outside which a line paints nothing the bitmap keeps.
struct Target {
    BITMAP* bitmap;
    long long originX, originY;
    double left, top, right, bottom;
    SeenBox seen;
};

Target targetOf(BITMAP* bitmap, int originX, int originY, const CollisionPicture& picture, bool cull)
{
    return {bitmap,
            originX,
            originY,
            picture.left - DrawMargin,
            picture.top - DrawMargin,
            static_cast<double>(picture.left) + picture.width + DrawMargin,
            static_cast<double>(picture.top) + picture.height + DrawMargin,
            seenBoxOf(bitmap, originX, originY, cull)};
}

// True when brush centres within [left, right] x [top, bottom], in map pixels, paint nothing the bitmap keeps.
bool missesBitmap(const SeenBox& seen, long long left, long long top, long long right, long long bottom)
{
    if (seen.everything) return false;
    return right < seen.left || left > seen.right || bottom < seen.top || top > seen.bottom;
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
    if (missesBitmap(target.seen, std::min(mx1, mx2), std::min(my1, my2), std::max(mx1, mx2), std::max(my1, my2)))
        return;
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

// The colour of a segment kind, made now so that it follows the colour depth in force.
int segmentColour(int kind)
{
    switch (kind) {
    case Cl: return makecol(255, 64, 0);
    case Pl: return makecol(0, 192, 0);
    case Dr: return makecol(255, 0, 255);
    default: return makecol(0, 192, 192);  // Kl
    }
}

void drawSegment(const Target& target, const CollisionMap& map, const CollisionShape& shape)
{
    const CollisionPoint& a = map.points[shape.pointA];
    const CollisionPoint& b = map.points[shape.pointB];
    if (shape.kind == Cl) {
        drawNormalSegmentOn(target, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                            static_cast<float>(b.y), CollisionTickLength, segmentColour(Cl));
        return;
    }
    drawThickLine(target, a.x, a.y, b.x, b.y, segmentColour(shape.kind));
}

// True when a segment, its tick included, paints nothing the bitmap keeps; a Cl far out, whose float ends may
// have moved, is left to the check of each of its lines.
bool segmentMissesBitmap(const Target& target, const CollisionMap& map, const CollisionShape& shape)
{
    const CollisionPoint& a = map.points[shape.pointA];
    const CollisionPoint& b = map.points[shape.pointB];
    long long reach = 0;
    if (shape.kind == Cl) {
        const auto exact = [](long long v) { return v >= -TickExactLimit && v <= TickExactLimit; };
        if (!exact(a.x) || !exact(a.y) || !exact(b.x) || !exact(b.y)) return false;
        reach = TickReach;
    }
    return missesBitmap(target.seen, std::min<long long>(a.x, b.x) - reach, std::min<long long>(a.y, b.y) - reach,
                        std::max<long long>(a.x, b.x) + reach, std::max<long long>(a.y, b.y) + reach);
}

// True when a marker's pole and arm paint nothing the bitmap keeps.
bool markerMissesBitmap(const Target& target, const CollisionMap& map, const CollisionShape& shape)
{
    const CollisionPoint& p = map.points[shape.pointA];
    const long long left = shape.kind == LG ? p.x : static_cast<long long>(p.x) - CollisionFlagSize;
    const long long right = shape.kind == LG ? static_cast<long long>(p.x) + CollisionFlagSize : p.x;
    return missesBitmap(target.seen, left, p.y, right, static_cast<long long>(p.y) + CollisionFlagSize);
}

// A flag: the pole down from the point, the arm right for LG and left for RG.
void drawMarker(const Target& target, const CollisionMap& map, const CollisionShape& shape)
{
    const CollisionPoint& p = map.points[shape.pointA];
    const double x = p.x;
    const double y = p.y;
    const double armEnd = shape.kind == LG ? x + CollisionFlagSize : x - CollisionFlagSize;
    int colour = makecol(255, 255, 0);
    drawThickLine(target, x, y, x, y + CollisionFlagSize, colour);
    drawThickLine(target, x, y, armEnd, y, colour);
}

// Both passes. Shapes that paint nothing the bitmap keeps are passed over before their colour or any line is made.
void drawShapes(const Target& target, const CollisionMap& map)
{
    for (const CollisionShape& shape : map.shapes) {
        if (isSegmentKind(shape.kind) && isUsableShape(map, shape) && !segmentMissesBitmap(target, map, shape))
            drawSegment(target, map, shape);
    }
    for (const CollisionShape& shape : map.shapes) {
        if (isMarkerKind(shape.kind) && isUsableShape(map, shape) && !markerMissesBitmap(target, map, shape))
            drawMarker(target, map, shape);
    }
}

}  // namespace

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

void drawCollisionMapUnculled(BITMAP* bitmap, const CollisionMap& map, int originX, int originY,
                              const CollisionPicture& picture)
{
    drawShapes(targetOf(bitmap, originX, originY, picture, false), map);
}
