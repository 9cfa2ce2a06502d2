// Drawing the collision geometry with a plus-shaped brush, each kind in its own colour.
#pragma once
#include "collision/CollisionMap.h"

struct BITMAP;  // the library's bitmap; <allegro.h> defines it
struct ShapeIndex;

// Length in pixels of the normal tick of a Cl segment and of a marker's pole and arm.
constexpr float CollisionTickLength = 8.0f;
constexpr int CollisionFlagSize = 8;
// How far the brush reaches from the pixel do_line gives it, in each of the four directions.
constexpr int CollisionBrushReach = 1;

// The map pixels whose lines are drawn uncut, widened by a margin on every side (see drawCollisionMap).
// Invariant: width and height >= 0.
struct CollisionPicture {
    int left, top;
    int width, height;
};

// Draws every usable shape: segments first, then markers over them, each pass in list order. Bitmap pixel (0, 0)
// shows map pixel (originX, originY). Removed, unknown and unusable shapes draw nothing; the library clips to
// the bitmap. Lines that leave picture by more than 65536 pixels are cut there first, so any two bitmaps given
// the same picture draw every map pixel they both show alike; this form's picture is the bitmap itself.
// A shape or line whose brush cannot reach the bitmap's clip rectangle is passed over without do_line, so the
// cost follows what the bitmap shows; a bitmap with clipping off gets every line.
void drawCollisionMap(BITMAP* bitmap, const CollisionMap& map, int originX = 0, int originY = 0);
void drawCollisionMap(BITMAP* bitmap, const CollisionMap& map, int originX, int originY,
                      const CollisionPicture& picture);

// drawCollisionMap looking only at the shapes that index finds near the bitmap's clip rectangle: the same pixels
// as drawing every shape, at a cost that follows the view and not the map. index follows map (see followMap).
void drawCollisionMap(BITMAP* bitmap, const CollisionMap& map, ShapeIndex& index, int originX, int originY);
void drawCollisionMap(BITMAP* bitmap, const CollisionMap& map, ShapeIndex& index, int originX, int originY,
                      const CollisionPicture& picture);

// For tests: drawCollisionMap handing every line to do_line, also those that cannot reach the bitmap.
void drawCollisionMapUnculled(BITMAP* bitmap, const CollisionMap& map, int originX, int originY,
                              const CollisionPicture& picture);

// Draws the line (x1, y1)-(x2, y2) and a tick of tickLength from its midpoint toward the side its normal points
// to (left of the direction on screen), in map pixels with bitmap pixel (0, 0) at map pixel (originX, originY).
// Coordinates are truncated toward zero before the origin is taken off; equal ends draw no tick beyond the
// midpoint, and a line with a coordinate that is not finite is not drawn. The picture is the bitmap itself.
void drawNormalSegment(BITMAP* bitmap, float x1, float y1, float x2, float y2, float tickLength, int colour,
                       int originX = 0, int originY = 0);

// The colour kind is drawn in, as 0xRRGGBB: Cl orange-red, Pl green, Dr magenta, Kl teal, LG and RG yellow;
// Kl's teal for Removed and unknown kinds, which draw nothing.
unsigned collisionKindRgb(int kind);

// The do_line callback of every collision line: five pixels in a plus, (x, y) and its four neighbours.
void plotThickPixel(BITMAP* bitmap, int x, int y, int colour);
