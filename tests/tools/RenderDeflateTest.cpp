// maptool render's PNGs: valid under Debian's pngcheck, and pixel for pixel the images its zlib writer made.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ToolTestSupport.h"

namespace {

// The demo map and its sheet, copied here so that the demo may change without moving these images.
const std::string Renders = fixturePath("render_zlib/");

// The pixels of the PNG at path as 8-bit RGBA rows, through libpng; empty when it cannot be read.
std::vector<unsigned char> rgbaPixels(const std::string& path, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    return pixels;
}

// The bytes of the PNG's zlib stream (its IDAT chunks' data, in order) inflated by zlib; ok only when the stream
// ends, with a right Adler-32, exactly at the last IDAT's end. libpng stops reading once it has every row, and
// pngcheck does not look at the Adler-32: this is what sees a broken trailer.
std::vector<unsigned char> inflatedRows(const std::string& path, bool& ok)
{
    std::vector<unsigned char> file = fileBytes(path), stream, rows;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::size_t length = std::size_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        if (at + 12 + length > file.size()) break;
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "IDAT")
            stream.insert(stream.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
        at += 12 + length;
    }
    z_stream inflater{};
    ok = inflateInit(&inflater) == Z_OK;
    inflater.next_in = stream.data();
    inflater.avail_in = static_cast<uInt>(stream.size());
    int result = Z_OK;
    unsigned char out[65536];
    while (ok && result == Z_OK) {
        inflater.next_out = out;
        inflater.avail_out = sizeof out;
        result = inflate(&inflater, Z_NO_FLUSH);
        rows.insert(rows.end(), out, out + (sizeof out - inflater.avail_out));
    }
    ok = ok && result == Z_STREAM_END && inflater.avail_in == 0;
    inflateEnd(&inflater);
    return rows;
}

struct RenderCase {
    const char* name;
    const char* options;
    const char* madeByZlib; // the image the zlib writer made of the same render
};

// Transparent background (RGBA) and opaque (RGB); one worker and four, so that bands from several workers meet.
const RenderCase Cases[] = {
    {"TransparentOneWorker", " --threads 1", "demo.png"},
    {"TransparentFourWorkers", " --threads 4", "demo.png"},
    {"OpaqueOneWorker", " --background 336699 --threads 1", "demo_background_336699.png"},
    {"OpaqueFourWorkers", " --background 336699 --threads 4", "demo_background_336699.png"},
};

class RenderDeflate : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderDeflate, IsValidAndKeepsTheZlibWritersPixels)
{
    const RenderCase& c = GetParam();
    std::string scratch = scratchFolder(c.name);
    ProgramRun render = runProgram(maptool("render " + Renders + "Data/Maps/Map1 " + scratch + "out.png" + c.options),
                                   scratch);
    ASSERT_EQ(render.status, 0) << render.err;

    int width = 0, height = 0, zlibWidth = 0, zlibHeight = 0;
    std::vector<unsigned char> ours = rgbaPixels(scratch + "out.png", width, height);
    std::vector<unsigned char> zlibs = rgbaPixels(Renders + c.madeByZlib, zlibWidth, zlibHeight);
    ASSERT_FALSE(zlibs.empty());
    ASSERT_FALSE(ours.empty()) << "libpng cannot read the render";
    EXPECT_EQ(width, zlibWidth);
    EXPECT_EQ(height, zlibHeight);
    EXPECT_TRUE(ours == zlibs) << "the pixels differ from the zlib writer's";

    bool whole = false, zlibWhole = false;
    std::vector<unsigned char> rows = inflatedRows(scratch + "out.png", whole);
    std::vector<unsigned char> zlibRows = inflatedRows(Renders + c.madeByZlib, zlibWhole);
    ASSERT_TRUE(zlibWhole);
    EXPECT_TRUE(whole) << "the zlib stream is broken or does not end where the image data ends";
    EXPECT_TRUE(rows == zlibRows) << "the filtered rows differ from the zlib writer's";

    // pngcheck inflates the stream and checks every chunk's CRC and the zlib stream's end, apart from libpng
    if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) GTEST_SKIP() << "pngcheck is not installed";
    ProgramRun check = runProgram("pngcheck -v " + scratch + "out.png", scratch);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("No errors detected"), std::string::npos) << check.out;
}

INSTANTIATE_TEST_SUITE_P(Demo, RenderDeflate, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

} // namespace
