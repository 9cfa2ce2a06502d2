// Our PNG decoder against the library's PNG add-on: the same pixels for every kind of PNG a sheet may be.
#include <allegro.h>
#include <gtest/gtest.h>
#include <loadpng.h>
#include <zlib.h>

#include <fstream>

#include "tests/support/TempDir.h"
#include "tools/maptool/files/PngSheet.h"

namespace {

using Bytes = std::vector<unsigned char>;

void putBig32(Bytes& out, std::uint32_t value)
{
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putChunk(Bytes& out, const char* type, const Bytes& data)
{
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBig32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// One PNG of the table: its header's fields and the chunks before its pixels.
struct PngCase {
    const char* name;
    int bitDepth;
    int colourType;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced;
    Bytes palette;   // PLTE, three bytes a colour
    Bytes transparency;  // tRNS
    bool gamma;      // a gAMA chunk of 1.0, which the add-on did not apply
};

void PrintTo(const PngCase& c, std::ostream* out) { *out << c.name; }

constexpr int Side = 9;

int channelsOf(int colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// Rows of a pattern that runs through every sample value; palette indices stay below the palette's size.
Bytes pngFile(const PngCase& c)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBig32(header, Side), putBig32(header, Side);
    header.insert(header.end(), {static_cast<unsigned char>(c.bitDepth), static_cast<unsigned char>(c.colourType), 0, 0,
                                 static_cast<unsigned char>(c.interlaced)});
    putChunk(png, "IHDR", header);
    if (c.gamma) {
        Bytes gamma;
        putBig32(gamma, 100000);
        putChunk(png, "gAMA", gamma);
    }
    if (!c.palette.empty()) putChunk(png, "PLTE", c.palette);
    if (!c.transparency.empty()) putChunk(png, "tRNS", c.transparency);
    int colours = static_cast<int>(c.palette.size() / 3);
    // an interlaced image is stored as its seven passes, each a small image of its own rows
    Bytes raw;
    auto row = [&](int y, int count) {
        raw.push_back(0);
        std::size_t bytes = (static_cast<std::size_t>(count) * channelsOf(c.colourType) * c.bitDepth + 7) / 8;
        for (std::size_t i = 0; i < bytes; ++i) {
            unsigned value = (y * 37 + i * 53 + 5) & 0xFF;
            if (c.colourType == 3) {
                // each index of the byte below the palette's size
                int perByte = 8 / c.bitDepth;
                value = 0;
                for (int k = 0; k < perByte; ++k) value = value << c.bitDepth | ((y + i * perByte + k) % colours);
            }
            raw.push_back(static_cast<unsigned char>(value));
        }
    };
    if (!c.interlaced) {
        for (int y = 0; y < Side; ++y) row(y, Side);
    } else {
        // Adam7: the seven passes' starts and steps
        const int start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
        const int step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
        for (int pass = 0; pass < 7; ++pass) {
            int columns = (Side - start[pass][0] + step[pass][0] - 1) / step[pass][0];
            int rows = (Side - start[pass][1] + step[pass][1] - 1) / step[pass][1];
            if (columns <= 0) continue;
            for (int y = 0; y < rows; ++y) row(pass * 16 + y, columns);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return png;
}

const Bytes ThreeColours = {255, 0, 255, 101, 102, 103, 3, 130, 250};

const PngCase PngCases[] = {
    {"rgb", 8, 2, false, {}, {}, false},
    {"rgb_with_gamma", 8, 2, false, {}, {}, true},
    {"rgb_16_bit", 16, 2, false, {}, {}, false},
    {"rgb_transparent_colour", 8, 2, false, {}, {0, 5, 0, 42, 0, 79}, false},
    {"rgba", 8, 6, false, {}, {}, false},
    {"rgba_16_bit", 16, 6, false, {}, {}, false},
    {"rgba_interlaced", 8, 6, true, {}, {}, false},
    {"grey", 8, 0, false, {}, {}, false},
    {"grey_1_bit", 1, 0, false, {}, {}, false},
    {"grey_4_bit", 4, 0, false, {}, {}, false},
    {"grey_transparent_level", 8, 0, false, {}, {0, 42}, false},
    {"grey_alpha", 8, 4, false, {}, {}, false},
    {"palette", 8, 3, false, ThreeColours, {}, false},
    {"palette_4_bit", 4, 3, false, ThreeColours, {}, false},
    {"palette_transparent", 8, 3, false, ThreeColours, {0, 200}, false},
    {"palette_interlaced", 8, 3, true, ThreeColours, {}, false},
};

bool samePixels(BITMAP* a, BITMAP* b, std::string& difference)
{
    if (!a || !b) return difference = "a bitmap is missing", false;
    if (bitmap_color_depth(a) != bitmap_color_depth(b) || a->w != b->w || a->h != b->h)
        return difference = "depth or size differs", false;
    for (int y = 0; y < a->h; ++y) {
        for (int x = 0; x < a->w; ++x) {
            if (getpixel(a, x, y) == getpixel(b, x, y)) continue;
            difference = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
                         std::to_string(getpixel(a, x, y)) + " against " + std::to_string(getpixel(b, x, y));
            return false;
        }
    }
    return true;
}

class PngFiles : public testing::TestWithParam<PngCase> {};

TEST_P(PngFiles, DecodeToTheAddOnsPixels)
{
    TempDir root("pngsheet-");
    ASSERT_FALSE(root.path().empty());
    Bytes bytes = pngFile(GetParam());
    std::string path = root.folder() + "sheet.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // the add-on as the tool used it: no gamma correction toward a guessed screen
    _png_screen_gamma = 0.0;
    for (int depth : {32, 16}) {
        set_color_depth(depth);
        BITMAP* addOn = load_png(path.c_str(), nullptr);
        std::string problem;
        BITMAP* ours = decodePngSheet(bytes.data(), bytes.size(), problem);
        EXPECT_EQ(problem, "");
        std::string difference;
        EXPECT_TRUE(samePixels(addOn, ours, difference)) << "at " << depth << " bits: " << difference;
        if (addOn) destroy_bitmap(addOn);
        if (ours) destroy_bitmap(ours);
    }
    set_color_depth(32);
}

INSTANTIATE_TEST_SUITE_P(Table, PngFiles, testing::ValuesIn(PngCases),
                         [](const testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

// What libpng refuses is a reason, never a crash or a partial sheet.
TEST(PngFileDamaged, IsRefusedWithLibpngsReason)
{
    Bytes bytes = pngFile(PngCases[0]);
    Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() - 20));
    std::string problem;
    EXPECT_EQ(decodePngSheet(cut.data(), cut.size(), problem), nullptr);
    EXPECT_EQ(problem.compare(0, 35, "is not a PNG file that can be read:"), 0) << problem;
    Bytes crc = bytes;
    crc[30] ^= 0xFF;  // inside IHDR: its CRC no longer matches
    EXPECT_EQ(decodePngSheet(crc.data(), crc.size(), problem), nullptr);
    EXPECT_NE(problem, "");
}

} // namespace
