// Loading a tile sheet for the tool: BMP and PNG, each decoded by our own code.
#include "tools/maptool/files/ToolSheet.h"

#include <allegro.h>
#include <cstdint>
#include <vector>

#include "tiles/BmpSheet.h"
#include "tiles/SheetCheck.h"
#include "tiles/TileSet.h"
#include "tools/maptool/files/PngSheet.h"

namespace {

// True when any pixel carries a value in the byte above red: only a sheet read with an alpha channel does.
bool hasAlpha(BITMAP* bitmap)
{
    for (int y = 0; y < bitmap->h; ++y) {
        const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(bitmap->line[y]);
        for (int x = 0; x < bitmap->w; ++x) {
            if (row[x] >> 24) return true;
        }
    }
    return false;
}

// Masked drawing knows no partial transparency: alpha below half becomes the mask colour, the rest opaque.
void foldAlphaIntoMask(BITMAP* bitmap)
{
    const std::uint32_t mask = static_cast<std::uint32_t>(bitmap_mask_color(bitmap));
    for (int y = 0; y < bitmap->h; ++y) {
        std::uint32_t* row = reinterpret_cast<std::uint32_t*>(bitmap->line[y]);
        for (int x = 0; x < bitmap->w; ++x) row[x] = (row[x] >> 24) < 128 ? mask : row[x] & 0x00FFFFFFu;
    }
}

// The sheet decoded by our own code from the checked bytes of its file, as a 32-bit memory bitmap; null with
// problem when it cannot be read.
BITMAP* loadSheetBitmap(const std::string& path, std::string& problem)
{
    std::vector<unsigned char> bytes;
    if (!readSheetFile(path, bytes, problem)) return nullptr;
    BITMAP* loaded = sheetFormatOf(path) == SheetFormat::Png ? decodePngSheet(bytes.data(), bytes.size(), problem)
                                                             : decodeBmpSheet(bytes.data(), bytes.size(), problem);
    if (!loaded || bitmap_color_depth(loaded) == 32) return loaded;
    // decoded at the current depth; a caller that set another depth still gets 32 bits here
    BITMAP* converted = create_bitmap_ex(32, loaded->w, loaded->h);
    if (converted) blit(loaded, converted, 0, 0, 0, 0, loaded->w, loaded->h);
    else problem = "needs more memory than is free";
    destroy_bitmap(loaded);
    return converted;
}

} // namespace

bool loadToolSheet(ToolSheet& sheet, const std::string& path, std::string& reason)
{
    releaseToolSheet(sheet);
    std::string problem;
    BITMAP* bitmap = loadSheetBitmap(path, problem);
    if (!bitmap) {
        reason = path + ": cannot read the tile sheet: it " + problem;
        return false;
    }
    if (bitmap->w < TileSize || bitmap->h < TileSize) {
        reason = path + ": the tile sheet is smaller than one 16x16 tile";
        destroy_bitmap(bitmap);
        return false;
    }
    if (hasAlpha(bitmap)) foldAlphaIntoMask(bitmap);
    sheet.path = path;
    sheet.bitmap = bitmap;
    sheet.sets[0] = createTileSet(bitmap);
    return true;
}

void releaseToolSheet(ToolSheet& sheet)
{
    destroyTileSet(sheet.sets[0]);
    sheet.sets[0] = nullptr;
    if (sheet.bitmap) destroy_bitmap(sheet.bitmap);
    sheet.bitmap = nullptr;
    sheet.path.clear();
}
