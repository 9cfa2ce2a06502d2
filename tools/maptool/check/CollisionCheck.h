// Checking the bytes of a collision file: the counts of its header, then every point and shape it holds.
#pragma once
#include <cstddef>
#include <string>

#include "tools/maptool/check/CheckReport.h"

struct TileMap;

// Checks the bytes of a collision file named file: header counts that do not fit, partial records, trailing bytes,
// shapes with point indices outside the list, zero-length segments, unknown kinds; as warnings duplicate points,
// duplicate shapes and, when area (the map of Map.cfg's size) is given, shapes with a point outside its
// width x 16 by height x 16 pixels; as notes points used by no shape or only by removed ones.
void checkCollisionBytes(CheckReport& report, const std::string& file, const unsigned char* bytes, std::size_t size,
                         const TileMap* area = nullptr);
