// Drawing the collision geometry with a plus-shaped brush, each kind in its own colour.
#pragma once
#include "collision/CollisionMap.h"

struct BITMAP;  // the library's bitmap; <allegro.h> defines it

// Length in pixels of the normal tick of a Cl segment and of a marker's pole and arm.
constexpr float CollisionTickLength = 8.0f;
constexpr int CollisionFlagSize = 8;

// Draws every usable shape at its map-view pixels, no offset: segments first, then markers over them, each pass
// in list order. Removed, unknown and unusable shapes draw nothing; the library clips to the bitmap.
void drawCollisionMap(BITMAP* bitmap, const CollisionMap& map);

// Draws the line (x1, y1)-(x2, y2) and a tick of tickLength from its midpoint toward the side its normal points
// to (left of the direction on screen). Coordinates are truncated toward zero; equal ends draw no tick beyond the
// midpoint, and a line with a coordinate that is not finite is not drawn.
void drawNormalSegment(BITMAP* bitmap, float x1, float y1, float x2, float y2, float tickLength, int colour);

// The do_line callback of every collision line: five pixels in a plus, (x, y) and its four neighbours.
void plotThickPixel(BITMAP* bitmap, int x, int y, int colour);
