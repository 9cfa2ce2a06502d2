// Reading a PNG through libpng's own transformations into a bitmap at the depth the add-on chose.
#include "tools/maptool/files/PngSheet.h"

#include <allegro.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "tiles/BmpSheet.h"
#include "tiles/SheetCheck.h"

namespace {

// The bytes libpng reads, handed out from memory, and the rows it decodes them into. They live outside the
// function that calls setjmp, so a longjmp back into it leaves none of them indeterminate.
struct PngSource {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t offset;
    std::string error;
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) png_error(png, "the file ends early");
    std::memcpy(out, source->bytes + source->offset, length);
    source->offset += length;
}

void keepError(png_structp png, png_const_charp message)
{
    static_cast<PngSource*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Sets the transformations after the header and gives the depth the rows are read into: 8 for a palette the
// rows index, 24 for RGB, 32 for RGBA.
int chooseTransformations(png_structp png, png_infop info)
{
    int type = png_get_color_type(png, info);
    bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(png);
    png_set_packing(png);
    if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (type == PNG_COLOR_TYPE_PALETTE && transparency) png_set_palette_to_rgb(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE && !transparency) return 8;
    return png_get_channels(png, info) == 4 ? 32 : 24;
}

// The palette at 6 bits a channel, as the add-on kept it; colours the file lacks are black.
void readPalette(png_structp png, png_infop info, RGB* palette)
{
    for (int i = 0; i < PAL_SIZE; ++i) palette[i] = RGB{0, 0, 0, 0};
    png_colorp colours = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &colours, &count)) return;
    for (int i = 0; i < count && i < PAL_SIZE; ++i)
        palette[i] = RGB{static_cast<unsigned char>(colours[i].red >> 2), static_cast<unsigned char>(colours[i].green >> 2),
                         static_cast<unsigned char>(colours[i].blue >> 2), 0};
}

void storeRows(BITMAP* bitmap, const std::vector<png_bytep>& rows)
{
    for (int y = 0; y < bitmap->h; ++y) {
        const unsigned char* row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < bitmap->w; ++x) {
            switch (bitmap_color_depth(bitmap)) {
            case 8: bitmap->line[y][x] = row[x]; break;
            case 24: _putpixel24(bitmap, x, y, makecol24(row[3 * x], row[3 * x + 1], row[3 * x + 2])); break;
            default:
                _putpixel32(bitmap, x, y, makeacol32(row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]));
                break;
            }
        }
    }
}

// The rows read whole into pixels, then into a new bitmap of the depth the add-on chose; null with source's error.
BITMAP* readImage(png_structp png, png_infop info, PngSource& source, RGB* palette)
{
    if (setjmp(png_jmpbuf(png))) return nullptr;
    png_set_user_limits(png, MaxSheetSide, MaxSheetSide);
    png_set_read_fn(png, &source, readFromMemory);
    png_read_info(png, info);
    int depth = chooseTransformations(png, info);
    int width = static_cast<int>(png_get_image_width(png, info)), height = static_cast<int>(png_get_image_height(png, info));
    std::size_t rowBytes = png_get_rowbytes(png, info);
    source.pixels.resize(rowBytes * static_cast<std::size_t>(height));
    source.rows.resize(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < source.rows.size(); ++y) source.rows[y] = source.pixels.data() + rowBytes * y;
    png_read_image(png, source.rows.data());
    readPalette(png, info, palette);
    BITMAP* bitmap = create_bitmap_ex(depth, width, height);
    if (!bitmap) {
        source.error = "needs more memory than is free";
        return nullptr;
    }
    storeRows(bitmap, source.rows);
    return bitmap;
}

} // namespace

BITMAP* decodePngSheet(const unsigned char* bytes, std::size_t size, std::string& problem)
{
    PngSource source{bytes, size, 0, "", {}, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, keepError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    PALETTE palette;
    BITMAP* native = info ? readImage(png, info, source, palette) : nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    if (!native) {
        problem = "is not a PNG file that can be read: " + (source.error.empty() ? std::string("no memory") : source.error);
        return nullptr;
    }
    BITMAP* sheet = convertedToCurrentDepth(native, palette);
    if (!sheet) problem = "needs more memory than is free";
    return sheet;
}
