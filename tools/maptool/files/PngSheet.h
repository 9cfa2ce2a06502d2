// A tile sheet's PNG file decoded through libpng by our own code, pixel for pixel as the library's PNG add-on read it.
#pragma once
#include <cstddef>
#include <string>

struct BITMAP;

// A new bitmap of the current colour depth with the pixels of the whole PNG file in bytes, as the add-on gave
// them with no gamma correction: 16-bit samples cut to their high byte, grey widened to RGB, a palette without
// transparency kept at 6 bits a channel, and transparency (an alpha channel or a tRNS chunk) as a 32-bit
// bitmap's alpha. Null with problem, which completes a sentence about the file ("is not a PNG file: ..."), when
// libpng refuses the file, a side passes MaxSheetSide, or the bitmap cannot be made.
BITMAP* decodePngSheet(const unsigned char* bytes, std::size_t size, std::string& problem);
