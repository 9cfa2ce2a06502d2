// Fuzzes the bytes of a BMP tile sheet through our decoder: it reads only the bytes it was given, and a sheet it
// returns has the header's size, bounded, at the current depth.
#include <allegro.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tiles/BmpSheet.h"
#include "tiles/SheetCheck.h"
#include "tests/fuzz/FuzzSupport.h"

// One input: the whole file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string problem;
    BmpLayout layout;
    bool readable = readBmpLayout(data, size, size, layout, problem);
    BITMAP* sheet = decodeBmpSheet(data, size, problem);
    fuzzRequire(!sheet || readable, "only a file whose headers are read is decoded");
    fuzzRequire(sheet || !problem.empty(), "a refused file has a reason");
    if (!sheet) return 0;
    fuzzRequire(sheet->w == layout.width && sheet->h == layout.height, "the sheet has the header's size");
    fuzzRequire(sheet->w <= MaxSheetSide && sheet->h <= MaxSheetSide, "the sheet is within the side bound");
    fuzzRequire(layout.pixelOffset + bmpPixelBytes(layout) <= size, "the pixels lie inside the file");
    fuzzRequire(bitmap_color_depth(sheet) == get_color_depth(), "the sheet is at the current depth");
    destroy_bitmap(sheet);
    return 0;
}
