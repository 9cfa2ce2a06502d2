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

// A bitmap, the map pixel at its top-left corner, and the rectangle in map pixels that lines are cut to.
struct Target {
    BITMAP* bitmap;
    long long originX, originY;
    double left, top, right, bottom;
};

Target targetOf(BITMAP* bitmap, int originX, int originY, const CollisionPicture& picture)
{
    return {bitmap,
            originX,
            originY,
            picture.left - DrawMargin,
            picture.top - DrawMargin,
            static_cast<double>(picture.left) + picture.width + DrawMargin,
            static_cast<double>(picture.top) + picture.height + DrawMargin};
}

// The picture of a bitmap that is its own whole picture.
CollisionPicture bitmapPicture(BITMAP* bitmap, int originX, int originY)
{
    return {originX, originY, bitmap->w, bitmap->h};
}

// One end's map coordinate as a pixel of the bitmap: truncated toward zero in map pixels, so every window of
// a picture truncates alike, and only then moved by the origin. False when that falls outside int.
bool bitmapPixel(double mapCoordinate, long long origin, int& pixel)
{
    long long shifted = static_cast<long long>(mapCoordinate) - origin;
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
    int px1, py1, px2, py2;
    if (!bitmapPixel(line.x1, target.originX, px1) || !bitmapPixel(line.y1, target.originY, py1) ||
        !bitmapPixel(line.x2, target.originX, px2) || !bitmapPixel(line.y2, target.originY, py2))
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
    Target target = targetOf(bitmap, originX, originY, bitmapPicture(bitmap, originX, originY));
    drawNormalSegmentOn(target, x1, y1, x2, y2, tickLength, colour);
}

void drawCollisionMap(BITMAP* bitmap, const CollisionMap& map, int originX, int originY)
{
    drawCollisionMap(bitmap, map, originX, originY, bitmapPicture(bitmap, originX, originY));
}

void drawCollisionMap(BITMAP* bitmap, const CollisionMap& map, int originX, int originY,
                      const CollisionPicture& picture)
{
    const Target target = targetOf(bitmap, originX, originY, picture);
    for (const CollisionShape& shape : map.shapes) {
        if (isSegmentKind(shape.kind) && isUsableShape(map, shape)) drawSegment(target, map, shape);
    }
    for (const CollisionShape& shape : map.shapes) {
        if (isMarkerKind(shape.kind) && isUsableShape(map, shape)) drawMarker(target, map, shape);
    }
}
