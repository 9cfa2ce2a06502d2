// A tile sheet's BMP file decoded by our own code: uncompressed rows only, pixel for pixel as the library read them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct BITMAP;
struct RGB;

// The BMP file header ("BM", file size, two reserved fields, the pixels' offset) before the info header.
constexpr std::size_t BmpFileHeaderBytes = 14;
// The two info headers that are read: OS/2's (sizes in 16 bits, 3-byte colours) and Windows' (32 bits, 4 bytes).
constexpr std::uint32_t BmpOs2InfoBytes = 12;
constexpr std::uint32_t BmpWindowsInfoBytes = 40;
// The compressions that are read: rows stored as they are, or 16- and 32-bit rows under the three colour masks
// that follow the Windows header.
constexpr std::uint32_t BmpStored = 0;
constexpr std::uint32_t BmpMasked = 3;
constexpr std::size_t BmpMaskBytes = 12;
// The most colours a table holds: one for each value of an 8-bit pixel.
constexpr int BmpMaxPaletteEntries = 256;

// Where a BMP's pixels lie and how they read. Invariant after readBmpLayout: width and height are at least 1
// (rows are stored bottom-up, each stride bytes, padded to 4); bits is 1, 4, 8, 16, 24 or 32; pixelOffset lies
// between the end of the headers (and masks) and the end of the file; for bits <= 8 the colour table holds
// paletteEntries (1 to 256) colours of paletteEntryBytes (3 or 4) bytes each from paletteOffset, for more bits
// it holds none. nativeDepth is the depth of the bitmap the rows are read into before any conversion: 8 (with
// the table), 15 (5-5-5 masks), 16, 24 or 32.
struct BmpLayout {
    long long width = 0;
    long long height = 0;
    int bits = 0;
    std::uint32_t compression = BmpStored;
    std::uint64_t pixelOffset = 0;
    std::uint64_t stride = 0;
    std::size_t paletteOffset = 0;
    int paletteEntries = 0;
    int paletteEntryBytes = 4;
    int nativeDepth = 0;
};

// Reads the headers among the first size bytes of a BMP file of fileSize bytes. False with problem, which
// completes a sentence about the file ("is a run-length coded BMP, which is not read"), for anything our decoder
// does not read: not a BMP, another info header, top-down rows, run-length coded or other compressed rows,
// colour masks other than 5-5-5, 5-6-5 and 8-8-8, pixels that start inside the headers or past the file's end,
// and a file of up to 8 bits a pixel without a colour table. The size is not bounded here (see checkSheetFile).
bool readBmpLayout(const unsigned char* bytes, std::size_t size, std::uint64_t fileSize, BmpLayout& layout,
                   std::string& problem);

// The bytes of a stored image of layout's size, bits and stride: stride * height.
std::uint64_t bmpPixelBytes(const BmpLayout& layout);

// A new bitmap of the current colour depth with the pixels of the whole BMP file in bytes, exactly as the
// library's load_bitmap(path, nullptr) gave them for every file it read correctly: colour tables kept at 6 bits
// a channel, 16-bit rows widened bit by bit, and the conversion to the current depth made by the library's own
// blit under its colour conversion. Indices past the colour table are black. Null with problem (as
// readBmpLayout's, or "is shorter than its pixels") otherwise, or when the bitmap cannot be made.
BITMAP* decodeBmpSheet(const unsigned char* bytes, std::size_t size, std::string& problem);

// native (read at the depth of the file's pixels) at the current colour depth, as the library converted what its
// loaders read: by blit, through palette (256 colours of 6 bits a channel) for an 8-bit bitmap. native is taken
// over: it is returned when already at that depth, otherwise freed. Null when the new bitmap cannot be made.
BITMAP* convertedToCurrentDepth(BITMAP* native, const RGB* palette);

// The sheet at path read through checkSheetFile's checks and decoded by decodeBmpSheet; null with problem, which
// completes a sentence about the file, when it is missing, refused, not named as a BMP or cannot be decoded.
BITMAP* loadBmpSheet(const std::string& path, std::string& problem);
