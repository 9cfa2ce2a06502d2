// Checking the bytes of a collision file: the counts of its header, then every point and shape it holds.
#pragma once
#include <cstddef>
#include <string>

#include "tools/maptool/CheckReport.h"

// Checks the bytes of a collision file named file: header counts that do not fit, partial records, trailing bytes,
// shapes with point indices outside the list, zero-length segments, unknown kinds; duplicate points, duplicate
// shapes and unused points as warnings.
void checkCollisionBytes(CheckReport& report, const std::string& file, const unsigned char* bytes, std::size_t size);
