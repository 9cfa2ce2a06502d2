// Our BMP decoder against the library's loader: the same pixels for every uncompressed BMP it read correctly, at
// every depth the editor runs at, and a reason for what it no longer reads.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "tests/support/TempDir.h"
#include "tiles/BmpSheet.h"
#include "tiles/SheetCheck.h"

namespace {

using Bytes = std::vector<unsigned char>;

const std::string Sheets = SHEET_FIXTURES;

void put(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// One BMP of the table: its headers' fields and how its colour table and pixels are made.
struct BmpCase {
    const char* name;
    int width;
    int height;
    int bits;
    std::uint32_t compression;  // 0 stored, 3 masked
    std::uint32_t masks[3];     // red, green, blue, for masked files
    std::uint32_t infoSize;     // 12 (OS/2) or 40
    int colours;                // entries of the colour table (bits <= 8)
    int gap;                    // bytes between the table and the pixels
};

// The table: each bit depth, odd widths whose rows need padding, short colour tables, gaps, both info headers, the
// three masks that are read.
const BmpCase BmpCases[] = {
    {"bits1", 17, 3, 1, 0, {}, 40, 2, 0},
    {"bits4", 7, 5, 4, 0, {}, 40, 16, 0},
    {"bits4_short_table", 5, 2, 4, 0, {}, 40, 9, 0},
    {"bits8", 16, 16, 8, 0, {}, 40, 256, 0},
    {"bits8_short_table_with_gap", 9, 4, 8, 0, {}, 40, 20, 6},
    {"bits8_os2", 5, 3, 8, 0, {}, 12, 200, 0},
    {"bits16", 5, 3, 16, 0, {}, 40, 0, 0},
    {"bits16_masked_565", 6, 3, 16, 3, {0xF800, 0x07E0, 0x001F}, 40, 0, 0},
    {"bits16_masked_555", 3, 2, 16, 3, {0x7C00, 0x03E0, 0x001F}, 40, 0, 0},
    {"bits24", 17, 3, 24, 0, {}, 40, 0, 0},
    {"bits24_with_gap", 3, 3, 24, 0, {}, 40, 0, 10},
    {"bits24_os2", 4, 2, 24, 0, {}, 12, 0, 0},
    {"bits32", 3, 2, 32, 0, {}, 40, 0, 0},
    {"bits32_masked", 3, 2, 32, 3, {0xFF0000, 0x00FF00, 0x0000FF}, 40, 0, 0},
};

void PrintTo(const BmpCase& c, std::ostream* out) { *out << c.name; }

// A pattern byte that runs through every value, the mask colour's included.
unsigned char patternByte(std::size_t i) { return static_cast<unsigned char>(i * 73 + 11); }

Bytes bmpFile(const BmpCase& c)
{
    bool os2 = c.infoSize == 12;
    std::size_t entryBytes = os2 ? 3 : 4;
    std::size_t masks = c.compression == 3 ? 12 : 0;
    std::size_t offset = 14 + c.infoSize + masks + entryBytes * c.colours + c.gap;
    std::size_t stride = (static_cast<std::size_t>(c.width) * c.bits + 31) / 32 * 4;
    Bytes b = {'B', 'M'};
    put(b, offset + stride * c.height, 4), put(b, 0, 4), put(b, offset, 4), put(b, c.infoSize, 4);
    if (os2) {
        put(b, c.width, 2), put(b, c.height, 2), put(b, 1, 2), put(b, c.bits, 2);
    } else {
        put(b, c.width, 4), put(b, c.height, 4), put(b, 1, 2), put(b, c.bits, 2), put(b, c.compression, 4);
        put(b, stride * c.height, 4), put(b, 2835, 4), put(b, 2835, 4), put(b, c.colours, 4), put(b, 0, 4);
    }
    if (masks) put(b, c.masks[0], 4), put(b, c.masks[1], 4), put(b, c.masks[2], 4);
    // the colour table: magenta first, then colours that use all 8 bits of a channel
    for (int i = 0; i < c.colours; ++i) {
        Bytes entry = i == 0 ? Bytes{255, 0, 255, 0} : Bytes{patternByte(3 * i), patternByte(3 * i + 1), patternByte(3 * i + 2), 0};
        b.insert(b.end(), entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(entryBytes));
    }
    // the library reads a gap after the table as more colours; so does our decoder
    for (int i = 0; i < c.gap; ++i) b.push_back(patternByte(1000 + i));
    for (int y = 0; y < c.height; ++y) {
        Bytes row(stride, 0);
        for (std::size_t i = 0; i < stride; ++i) row[i] = patternByte(y * 131 + i);
        if (c.bits <= 8) {
            // every index names a colour the file holds, as in any file the library read correctly
            int colours = c.colours + c.gap / static_cast<int>(entryBytes);
            int perByte = 8 / c.bits;
            for (int x = 0; x < c.width; ++x) {
                int index = (x * 5 + y * 3) % std::min(colours, 1 << c.bits);
                int shift = 8 - c.bits * (x % perByte + 1);
                unsigned char& byte = row[static_cast<std::size_t>(x / perByte)];
                if (x % perByte == 0) byte = 0;
                byte = static_cast<unsigned char>(byte | index << shift);
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

std::string writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The channel shifts of a pixel layout: the library's own without a display, or the X server's usual ones.
struct ShiftLayout {
    const char* name;
    int r15, g15, b15, r16, g16, b16, r24, g24, b24, r32, g32, b32;
};
const ShiftLayout ShiftLayouts[] = {
    {"headless", 0, 5, 10, 0, 5, 11, 0, 8, 16, 0, 8, 16},
    {"x_server", 10, 5, 0, 11, 5, 0, 16, 8, 0, 16, 8, 0},
};

// Sets a depth and a pixel layout for one comparison, and puts the test program's own back afterwards.
class PixelFormat {
public:
    PixelFormat(int depth, const ShiftLayout& s) : saved{"", _rgb_r_shift_15, _rgb_g_shift_15, _rgb_b_shift_15,
                                                          _rgb_r_shift_16, _rgb_g_shift_16, _rgb_b_shift_16,
                                                          _rgb_r_shift_24, _rgb_g_shift_24, _rgb_b_shift_24,
                                                          _rgb_r_shift_32, _rgb_g_shift_32, _rgb_b_shift_32}
    {
        apply(s);
        set_color_depth(depth);
    }
    ~PixelFormat()
    {
        apply(saved);
        set_color_depth(32);
    }

private:
    static void apply(const ShiftLayout& s)
    {
        _rgb_r_shift_15 = s.r15, _rgb_g_shift_15 = s.g15, _rgb_b_shift_15 = s.b15;
        _rgb_r_shift_16 = s.r16, _rgb_g_shift_16 = s.g16, _rgb_b_shift_16 = s.b16;
        _rgb_r_shift_24 = s.r24, _rgb_g_shift_24 = s.g24, _rgb_b_shift_24 = s.b24;
        _rgb_r_shift_32 = s.r32, _rgb_g_shift_32 = s.g32, _rgb_b_shift_32 = s.b32;
    }
    ShiftLayout saved;
};

// Every pixel of a and b, as their depth stores it; the first difference is named.
void expectSamePixels(BITMAP* a, BITMAP* b, const std::string& what)
{
    ASSERT_TRUE(a && b) << what;
    ASSERT_EQ(bitmap_color_depth(a), bitmap_color_depth(b)) << what;
    ASSERT_EQ(a->w, b->w) << what;
    ASSERT_EQ(a->h, b->h) << what;
    for (int y = 0; y < a->h; ++y) {
        for (int x = 0; x < a->w; ++x)
            ASSERT_EQ(getpixel(a, x, y), getpixel(b, x, y)) << what << ": pixel (" << x << ", " << y << ")";
    }
}

class BmpFiles : public testing::TestWithParam<BmpCase> {};

TEST_P(BmpFiles, DecodeToTheLibrarysPixelsAtEveryDepth)
{
    TempDir root("bmpsheet-");
    ASSERT_FALSE(root.path().empty());
    Bytes bytes = bmpFile(GetParam());
    std::string path = writeBytes(root.folder() + "sheet.bmp", bytes);
    for (const ShiftLayout& layout : ShiftLayouts) {
        for (int depth : {32, 16, 24, 15}) {
            PixelFormat format(depth, layout);
            std::string what = std::string(layout.name) + " at " + std::to_string(depth) + " bits";
            BITMAP* library = load_bitmap(path.c_str(), nullptr);
            std::string problem;
            BITMAP* ours = decodeBmpSheet(bytes.data(), bytes.size(), problem);
            EXPECT_EQ(problem, "") << what;
            expectSamePixels(library, ours, what);
            if (library) destroy_bitmap(library);
            if (ours) destroy_bitmap(ours);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BmpFiles, testing::ValuesIn(BmpCases),
                         [](const testing::TestParamInfo<BmpCase>& info) { return std::string(info.param.name); });

// The file through the path, as the editor loads it: the check, one read, the decoder.
TEST(BmpSheetFile, LoadsThroughItsPathAsTheBytesDecode)
{
    TempDir root("bmpsheet-");
    ASSERT_FALSE(root.path().empty());
    Bytes bytes = bmpFile(BmpCases[3]);
    std::string path = writeBytes(root.folder() + "Tile1.BMP", bytes);
    std::string problem;
    BITMAP* loaded = loadBmpSheet(path, problem);
    BITMAP* decoded = decodeBmpSheet(bytes.data(), bytes.size(), problem);
    expectSamePixels(loaded, decoded, path);
    if (loaded) destroy_bitmap(loaded);
    if (decoded) destroy_bitmap(decoded);
}

struct RefusedSheetCase {
    const char* name;
    std::string path;
    const char* problem;
};

// Sheets the library's loader read wrongly or dangerously: each is refused with its reason, before any decoding.
const RefusedSheetCase RefusedSheetCases[] = {
    {"rle8_runs_past_rows", Sheets + "sheet_rle8_runs_past_rows.bmp", "is a run-length coded BMP, which is not read"},
    {"rle4_runs_past_rows", Sheets + "sheet_rle4_runs_past_rows.bmp", "is a run-length coded BMP, which is not read"},
    {"pixels_start_past_end", Sheets + "sheet_pixels_start_past_end.bmp",
     "puts its pixels at byte 2147483632, past its end at byte 822"},
};

void PrintTo(const RefusedSheetCase& c, std::ostream* out) { *out << c.name; }

class RefusedSheets : public testing::TestWithParam<RefusedSheetCase> {};

TEST_P(RefusedSheets, AreNotDecodedAndSayWhy)
{
    const RefusedSheetCase& c = GetParam();
    std::string problem;
    EXPECT_FALSE(checkSheetFile(c.path, problem));
    EXPECT_EQ(problem, c.problem);
    problem.clear();
    EXPECT_EQ(loadBmpSheet(c.path, problem), nullptr);
    EXPECT_EQ(problem, c.problem);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RefusedSheets, testing::ValuesIn(RefusedSheetCases),
                         [](const testing::TestParamInfo<RefusedSheetCase>& info) { return std::string(info.param.name); });

} // namespace
