// Reading a BMP's headers, colour table and stored rows into a bitmap, as the library's loader read them.
#include "tiles/BmpSheet.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tiles/SheetCheck.h"

namespace {

// Turns the bytes of an uncompressed BMP into a bitmap at the current colour depth. loadBmpSheet
// reads the file and hands its bytes to decodeBmpSheet, which has readBmpLayout check the headers
// and fill a BmpLayout before any bitmap is made. The row readers then take offsets and depths
// from that layout without bounds checks of their own, so whatever they rely on has to be
// established before they run. Rows go into a bitmap of the file's own depth, and
// convertedToCurrentDepth does the last step, through the colour table for 8-bit bitmaps.
std::uint32_t little16(const unsigned char* b) { return b[0] | b[1] << 8; }
std::uint32_t little32(const unsigned char* b) { return little16(b) | little16(b + 2) << 16; }

// The colour masks of a masked BMP that are read, and the depth each is read into.
struct BmpMasks {
    int bits;
    std::uint32_t red, green, blue;
    int nativeDepth;
};
constexpr BmpMasks ReadMasks[] = {
    {16, 0x7C00, 0x03E0, 0x001F, 15},
    {16, 0xF800, 0x07E0, 0x001F, 16},
    {32, 0xFF0000, 0x00FF00, 0x0000FF, 32},
};

// Needs layout.bits already set and 12 readable bytes at masks. A row must match in bit count and
// in all three masks: 7C00, 3E0, 1F at 16 bits gives depth 15, replacing the 16 that readBmpLayout
// put there beforehand.
bool readMasks(const unsigned char* masks, BmpLayout& layout, std::string& problem)
{
    std::uint32_t red = little32(masks), green = little32(masks + 4), blue = little32(masks + 8);
    for (const BmpMasks& known : ReadMasks) {
        if (known.bits != layout.bits || known.red != red || known.green != green || known.blue != blue) continue;
        layout.nativeDepth = known.nativeDepth;
        return true;
    }
    // The longest text, 32 bits with three masks of 8 hex digits, is 72 characters, so it is not
    // cut.
    char text[96];
    std::snprintf(text, sizeof text, "has %d-bit colour masks %X, %X, %X, which are not read", layout.bits,
                  static_cast<unsigned>(red), static_cast<unsigned>(green), static_cast<unsigned>(blue));
    problem = text;
    return false;
}

// What the info header says of the size, the bits and the compression.
bool readInfoHeader(const unsigned char* bytes, std::size_t size, BmpLayout& layout, std::uint32_t& infoSize,
                    std::string& problem)
{
    // The length test comes first so that the bytes after it exist: 14 + 12 = 26 bytes cover the
    // signature, the info header's size and every field of the OS/2 branch. The Windows branch
    // needs 54 and tests for that itself.
    if (size < BmpFileHeaderBytes + BmpOs2InfoBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return problem = "is not a BMP file", false;
    infoSize = little32(bytes + BmpFileHeaderBytes);
    const unsigned char* info = bytes + BmpFileHeaderBytes;
    if (infoSize == BmpOs2InfoBytes) {
        // These sizes are unsigned 16-bit values, so they cannot be negative. Compression is not
        // set here and keeps its default, BmpStored.
        layout.width = little16(info + 4);
        layout.height = little16(info + 6);
        layout.bits = static_cast<int>(little16(info + 10));
        layout.paletteEntryBytes = 3;
    } else if (infoSize == BmpWindowsInfoBytes && size >= BmpFileHeaderBytes + BmpWindowsInfoBytes) {
        // The cast to a signed 32-bit value keeps the sign before widening: bytes FF FF FF FF give
        // -1, not 4294967295. The top-down test below depends on this for the height.
        layout.width = static_cast<std::int32_t>(little32(info + 4));
        layout.height = static_cast<std::int32_t>(little32(info + 8));
        layout.bits = static_cast<int>(little16(info + 14));
        layout.compression = little32(info + 16);
        layout.paletteEntryBytes = 4;
    } else {
        return problem = "has a BMP header of " + std::to_string(infoSize) + " bytes, which is not read", false;
    }
    if (layout.height < 0) return problem = "is a top-down BMP, which the loader does not read", false;
    int bits = layout.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return problem = "has " + std::to_string(bits) + " bits per pixel, which BMP does not know", false;
    // the library's run-length decoders write past their rows on crafted runs
    if (layout.compression == 1 || layout.compression == 2)
        return problem = "is a run-length coded BMP, which is not read", false;
    // Masked rows get past this point only with a Windows header, because the OS/2 branch leaves
    // the compression at BmpStored.
    if (layout.compression != BmpStored && !(layout.compression == BmpMasked && (bits == 16 || bits == 32)))
        return problem = "has " + std::to_string(bits) + "-bit rows of compression " +
                         std::to_string(layout.compression) + ", which is not read", false;
    // From here on both sizes are positive, so the later casts to unsigned keep their values.
    if (layout.width < 1 || layout.height < 1)
        return problem = "claims " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                         " pixels, no image at all", false;
    return true;
}

// The colour table fills the bytes between the headers and the pixels, as the library reads it: at most 256
// colours, whatever the header's count says.
bool readPalette(std::uint64_t headersEnd, BmpLayout& layout, std::string& problem)
{
    if (layout.bits > 8) return true;
    // The subtraction cannot wrap, because readBmpLayout has already refused an offset below
    // headersEnd. With headers ending at 54 and pixels at 1078, 1024 / 4 gives 256 entries; with
    // pixels at 62 there are 2.
    std::uint64_t entries = (layout.pixelOffset - headersEnd) / static_cast<std::uint64_t>(layout.paletteEntryBytes);
    if (entries == 0) return problem = "has " + std::to_string(layout.bits) + " bits per pixel but no colour table", false;
    layout.paletteOffset = static_cast<std::size_t>(headersEnd);
    layout.paletteEntries = static_cast<int>(std::min<std::uint64_t>(entries, BmpMaxPaletteEntries));
    return true;
}

// The 16-bit stored rows hold 5 bits a channel, widened to 8 by repeating their top bits.
int widen5(std::uint32_t value) { return static_cast<int>(value << 3 | value >> 2); }

void readRow8(BITMAP* bitmap, int y, const unsigned char* row, const BmpLayout& layout)
{
    unsigned char* out = bitmap->line[y];
    for (long long x = 0; x < layout.width; ++x) {
        switch (layout.bits) {
        // The leftmost pixel is the top bit: x = 9 reads byte 1 shifted right by 6.
        case 1: out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        // The left pixel of each pair is the high half of the byte, so even x shifts by 4 and odd
        // x by 0.
        case 4: out[x] = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
        default: out[x] = row[x]; break;
        }
    }
}

void readRow16(BITMAP* bitmap, int y, const unsigned char* row, const BmpLayout& layout)
{
    for (int x = 0; x < layout.width; ++x) {
        std::uint32_t word = little16(row + 2 * x);
        if (layout.nativeDepth == 15) {
            // Plain shifts are enough here, since makecol15 keeps just the top 5 bits of each
            // channel: 31 becomes 248 and comes back as 31.
            _putpixel15(bitmap, x, y, makecol15((word >> 10 & 31) << 3, (word >> 5 & 31) << 3, (word & 31) << 3));
        } else if (layout.compression == BmpMasked) {
            _putpixel16(bitmap, x, y, makecol16((word >> 11 & 31) << 3, (word >> 5 & 63) << 2, (word & 31) << 3));
        } else {
            // Green goes from 5 bits to 6, so the repeated bits matter: 31 widens to 255 and is
            // kept as 63, where a plain shift would give 248 and 62.
            _putpixel16(bitmap, x, y, makecol16(widen5(word >> 10 & 31), widen5(word >> 5 & 31), widen5(word & 31)));
        }
    }
}

// Rows of 3 or 4 bytes a pixel, blue first; a fourth byte is not looked at.
void readRowTrue(BITMAP* bitmap, int y, const unsigned char* row, const BmpLayout& layout)
{
    int step = layout.bits / 8;
    for (int x = 0; x < layout.width; ++x) {
        const unsigned char* p = row + step * x;
        if (step == 3) _putpixel24(bitmap, x, y, makecol24(p[2], p[1], p[0]));
        else _putpixel32(bitmap, x, y, makecol32(p[2], p[1], p[0]));
    }
}

// The colour table at 6 bits a channel, as the library's palettes hold it; colours the file lacks are black.
void readColourTable(const unsigned char* bytes, const BmpLayout& layout, PALETTE palette)
{
    for (int i = 0; i < PAL_SIZE; ++i) palette[i] = RGB{0, 0, 0, 0};
    for (int i = 0; i < layout.paletteEntries; ++i) {
        // The stride between entries is 3 or 4 bytes by header type, but only the first three,
        // blue, green and red, are used. A full channel of 255 becomes 63. Above 8 bits a pixel
        // paletteEntries is 0, so the palette stays black.
        const unsigned char* entry = bytes + layout.paletteOffset + static_cast<std::size_t>(i) * layout.paletteEntryBytes;
        palette[i] = RGB{static_cast<unsigned char>(entry[2] >> 2), static_cast<unsigned char>(entry[1] >> 2),
                         static_cast<unsigned char>(entry[0] >> 2), 0};
    }
}

} // namespace

BITMAP* convertedToCurrentDepth(BITMAP* native, const RGB* palette)
{
    int depth = get_color_depth();
    if (bitmap_color_depth(native) == depth) return native;
    BITMAP* converted = create_bitmap_ex(depth, native->w, native->h);
    if (converted) {
        // The blit looks up 8-bit pixels in the library's selected palette, so ours has to be
        // selected around it and the former one put back afterwards.
        if (bitmap_color_depth(native) == 8) select_palette(palette);
        blit(native, converted, 0, 0, 0, 0, native->w, native->h);
        if (bitmap_color_depth(native) == 8) unselect_palette();
    }
    // Also reached when no new bitmap could be made, so the caller must not touch or free native
    // after the call.
    destroy_bitmap(native);
    return converted;
}

bool readBmpLayout(const unsigned char* bytes, std::size_t size, std::uint64_t fileSize, BmpLayout& layout,
                   std::string& problem)
{
    // Clears what an earlier call left behind; the OS/2 branch relies on the default compression.
    layout = BmpLayout{};
    std::uint32_t infoSize = 0;
    if (!readInfoHeader(bytes, size, layout, infoSize, problem)) return false;
    std::uint64_t headersEnd = BmpFileHeaderBytes + infoSize;
    // Set before the masks are read, because readMasks may lower 16 to 15.
    layout.nativeDepth = layout.bits <= 8 ? 8 : layout.bits;
    if (layout.compression == BmpMasked) {
        if (size < headersEnd + BmpMaskBytes) return problem = "is too short for its colour masks", false;
        if (!readMasks(bytes + headersEnd, layout, problem)) return false;
        // The masks count as headers, so a pixel offset that points into them is refused below.
        headersEnd += BmpMaskBytes;
    }
    layout.pixelOffset = little32(bytes + 10);
    std::string start = "puts its pixels at byte " + std::to_string(layout.pixelOffset);
    // checked before anything is read: the library skipped to such an offset a byte at a time
    if (layout.pixelOffset > fileSize) return problem = start + ", past its end at byte " + std::to_string(fileSize), false;
    if (layout.pixelOffset < headersEnd) return problem = start + ", inside its headers", false;
    // Rounds each row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, and (72 + 31) /
    // 32 * 4 gives 12 bytes for 9 bytes of pixels.
    layout.stride = (static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.bits) + 31) / 32 * 4;
    return readPalette(headersEnd, layout, problem);
}

std::uint64_t bmpPixelBytes(const BmpLayout& layout)
{
    // Cannot wrap even for unbounded headers: at most 4 * (2^31 - 1) bytes a row times 2^31 - 1
    // rows stays below 2^64.
    return layout.stride * static_cast<std::uint64_t>(layout.height);
}

BITMAP* decodeBmpSheet(const unsigned char* bytes, std::size_t size, std::string& problem)
{
    BmpLayout layout;
    if (!readBmpLayout(bytes, size, size, layout, problem)) return nullptr;
    // the side bound keeps the sizes below in range
    if (layout.width > MaxSheetSide || layout.height > MaxSheetSide)
        return problem = "claims " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                         " pixels, more than " + std::to_string(MaxSheetSide) + " x " + std::to_string(MaxSheetSide),
               nullptr;
    // Keeps every row pointer computed below, padding included, inside bytes.
    if (layout.pixelOffset + bmpPixelBytes(layout) > size) return problem = "is shorter than its pixels", nullptr;
    BITMAP* native = create_bitmap_ex(layout.nativeDepth, static_cast<int>(layout.width), static_cast<int>(layout.height));
    if (!native) return problem = "needs more memory than is free", nullptr;
    for (int y = 0; y < native->h; ++y) {
        // bottom-up: the first row stored is the bottom one
        const unsigned char* row = bytes + layout.pixelOffset + layout.stride * static_cast<std::uint64_t>(native->h - 1 - y);
        if (layout.bits <= 8) readRow8(native, y, row, layout);
        else if (layout.bits == 16) readRow16(native, y, row, layout);
        else readRowTrue(native, y, row, layout);
    }
    PALETTE palette;
    readColourTable(bytes, layout, palette);
    // native belongs to this call from here on, so it is not freed here even when the result is
    // null.
    BITMAP* sheet = convertedToCurrentDepth(native, palette);
    if (!sheet) problem = "needs more memory than is free";
    return sheet;
}

BITMAP* loadBmpSheet(const std::string& path, std::string& problem)
{
    // Tested before the file is opened, so a wrongly named file is refused for its name even if it
    // is missing.
    if (sheetFormatOf(path) != SheetFormat::Bmp) return problem = "is not named as a BMP file", nullptr;
    std::vector<unsigned char> bytes;
    if (!readSheetFile(path, bytes, problem)) return nullptr;
    return decodeBmpSheet(bytes.data(), bytes.size(), problem);
}
