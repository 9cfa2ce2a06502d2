// Rendering in bands must give exactly the image that one whole bitmap drawn with the same calls gives.
#include <allegro.h>
#include <gtest/gtest.h>
#include <loadpng.h>
#include <png.h>

#include <cstdio>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "collision/CollisionDraw.h"
#include "io/ByteOrder.h"
#include "tiles/TileDraw.h"
#include "tiles/TileSet.h"
#include "tools/maptool/render/RenderOutput.h"
#include "tools/maptool/files/ToolSheet.h"
#include "ToolTestSupport.h"

namespace {

using BitmapHolder = std::unique_ptr<BITMAP, void (*)(BITMAP*)>;

// An 8x8 map (128x128 pixels) painted in all four layers, and shapes that cross the seams of 16-row bands:
// ticks and flags that reach into the next band, a line longer than the image, fractional midpoints.
class RenderFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // the images written are read back through the add-on, which the tool's own sheet loading no longer registers
        register_png_file_type();
        _png_screen_gamma = 0.0;
        std::string reason;
        ASSERT_TRUE(loadToolSheet(sheet, fixturePath("sheet_8_tiles.bmp"), reason)) << reason;
        map = createTileMap({"Render", 8, 8});
        for (int layer = 0; layer < TileLayerCount; ++layer) {
            for (int cell = 0; cell < 64; ++cell) {
                int code = (cell * (layer + 3) + layer) % 9; // 0 empty, 8 names no tile
                map->layers[layer][cell] = static_cast<std::int16_t>(layer == 0 || cell % (layer + 1) == 0 ? code : 0);
            }
        }
        addSegment(collision, Cl, 5, 10, 60, 17);
        addSegment(collision, Cl, 0, 31, 5, 32);
        addSegment(collision, Cl, 90, 47, 70, 49);
        addSegment(collision, Pl, 20, 0, 20, 127);
        addSegment(collision, Kl, 0, 127, 127, 0);
        addSegment(collision, Dr, -50, -50, 500, 70);
        addMarker(collision, LG, 40, 15);
        addMarker(collision, RG, 3, 30);
        addMarker(collision, LG, 126, 126);
        addSegment(collision, Pl, 100, 60, 120, 64);
        removeShape(collision, static_cast<int>(collision.shapes.size()) - 1);
    }
    void TearDown() override
    {
        destroyTileMap(map);
        releaseToolSheet(sheet);
    }

    // The image drawn whole: one bitmap, the full window, then the collision map.
    BitmapHolder wholeImage(const RenderOptions& options)
    {
        BitmapHolder image(create_bitmap_ex(32, 128, 128), destroy_bitmap);
        clear_to_color(image.get(), static_cast<int>(EmptyPixel));
        drawTileLayerWindow(image.get(), *map, sheet.sets, 0, 0, options.layerVisible, map->width, map->height);
        if (options.collision) drawCollisionMap(image.get(), collision);
        return image;
    }

    ToolSheet sheet;
    TileMap* map = nullptr;
    CollisionMap collision;
};

// Every pixel of the image read back from path against the whole image, as the output's colours.
void expectSameImage(const std::string& path, BITMAP* whole, const RenderOptions& options)
{
    BitmapHolder written(load_bitmap(path.c_str(), nullptr), destroy_bitmap);
    ASSERT_TRUE(written) << path;
    ASSERT_EQ(written->w, whole->w);
    ASSERT_EQ(written->h, whole->h);
    bool alpha = options.transparentBackground;
    int differing = 0;
    for (int y = 0; y < whole->h; ++y) {
        for (int x = 0; x < whole->w; ++x) {
            unsigned char expected[4];
            pixelToRgba(options, static_cast<std::uint32_t>(getpixel(whole, x, y)), expected);
            int got = getpixel(written.get(), x, y);
            bool same = getr32(got) == expected[0] && getg32(got) == expected[1] && getb32(got) == expected[2] &&
                        (!alpha || geta32(got) == expected[3]);
            if (!same && differing++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
        }
    }
    EXPECT_EQ(differing, 0);
}

struct BandCase {
    const char* name;
    int bandRows;
    int threads;
    bool collision;
    bool transparent;
    bool layers[TileLayerCount];
};

const BandCase BandCases[] = {
    {"OneBandOneWorker", 128, 1, true, true, {true, true, true, true}},
    {"SixteenRowBandsOneWorker", 16, 1, true, true, {true, true, true, true}},
    {"SixteenRowBandsThreeWorkers", 16, 3, true, true, {true, true, true, true}},
    {"LastBandShorter", 48, 2, true, true, {true, true, true, true}},
    {"OpaqueBackground", 32, 2, true, false, {true, true, true, true}},
    {"NoCollision", 16, 2, false, true, {true, true, true, true}},
    {"SomeLayers", 16, 2, true, true, {false, true, false, true}},
};

class BandedPng : public RenderFixture, public testing::WithParamInterface<BandCase> {};

TEST_P(BandedPng, EqualsTheWholeImage)
{
    const BandCase& c = GetParam();
    RenderOptions options;
    options.collision = c.collision;
    options.transparentBackground = c.transparent;
    options.background = 0x123456;
    std::copy(c.layers, c.layers + TileLayerCount, options.layerVisible);
    MapRender render;
    prepareMapRender(render, *map, sheet.sets, collision, options, c.bandRows);
    std::string path = scratchFolder(c.name) + "render.png";
    std::string reason;
    ASSERT_TRUE(writeRenderPng(render, path, c.threads, reason)) << reason;
    expectSameImage(path, wholeImage(options).get(), options);
}

INSTANTIATE_TEST_SUITE_P(Bands, BandedPng, testing::ValuesIn(BandCases),
                         [](const testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

// The bands' compressed streams do not depend on which worker made them: the file is the same.
TEST_F(RenderFixture, WorkersDoNotChangeTheFile)
{
    RenderOptions options;
    MapRender render;
    prepareMapRender(render, *map, sheet.sets, collision, options, 16);
    std::string folder = scratchFolder("workers");
    std::string reason;
    ASSERT_TRUE(writeRenderPng(render, folder + "one.png", 1, reason)) << reason;
    ASSERT_TRUE(writeRenderPng(render, folder + "five.png", 5, reason)) << reason;
    EXPECT_EQ(fileBytes(folder + "one.png"), fileBytes(folder + "five.png"));
}

TEST_F(RenderFixture, BmpEqualsTheWholeImageOnItsBackground)
{
    RenderOptions options;
    options.transparentBackground = false;
    MapRender render;
    prepareMapRender(render, *map, sheet.sets, collision, options, 32);
    std::string path = scratchFolder("bmp") + "render.bmp";
    std::string reason;
    ASSERT_TRUE(writeRenderBmp(render, path, reason)) << reason;
    expectSameImage(path, wholeImage(options).get(), options);
}

// The file the whole-image path wrote: the image drawn whole, the background put in, then the library's save_bmp.
std::vector<unsigned char> wholeImageBmp(BITMAP* whole, const RenderOptions& options, const std::string& path)
{
    BitmapHolder image(create_bitmap_ex(32, whole->w, whole->h), destroy_bitmap);
    blit(whole, image.get(), 0, 0, 0, 0, whole->w, whole->h);
    unsigned char rgb[4];
    pixelToRgba(options, EmptyPixel, rgb);
    for (int y = 0; y < image->h; ++y) {
        for (int x = 0; x < image->w; ++x) {
            if (static_cast<std::uint32_t>(getpixel(image.get(), x, y)) == EmptyPixel)
                putpixel(image.get(), x, y, makecol32(rgb[0], rgb[1], rgb[2]));
        }
    }
    if (save_bmp(path.c_str(), image.get(), nullptr) != 0) return {};
    return fileBytes(path);
}

// Band by band from the bottom up, the file keeps every byte that saving the whole image gave.
TEST_F(RenderFixture, BmpHasTheBytesOfTheWholeImageSaved)
{
    const struct {
        const char* name;
        int bandRows;
        bool collision;
    } cases[] = {{"one band", 128, true}, {"sixteen-row bands", 16, true}, {"last band shorter", 48, true},
                 {"no collision", 32, false}};
    for (const auto& c : cases) {
        RenderOptions options;
        options.transparentBackground = false;
        options.background = 0x123456;
        options.collision = c.collision;
        MapRender render;
        prepareMapRender(render, *map, sheet.sets, collision, options, c.bandRows);
        std::string folder = scratchFolder("bmp_bytes");
        std::string reason;
        ASSERT_TRUE(writeRenderBmp(render, folder + "bands.bmp", reason)) << c.name << ": " << reason;
        std::vector<unsigned char> expected = wholeImageBmp(wholeImage(options).get(), options, folder + "whole.bmp");
        ASSERT_FALSE(expected.empty()) << c.name;
        EXPECT_EQ(fileBytes(folder + "bands.bmp"), expected) << c.name;
    }
}

// A stream that only counts what is written to it and keeps the first bytes: a render of gigabytes is checked
// without a disk to hold it.
struct CountingSink {
    std::uint64_t written = 0;
    std::vector<unsigned char> start;
};

std::FILE* countingStream(CountingSink& sink)
{
    cookie_io_functions_t functions{};
    functions.write = [](void* cookie, const char* bytes, std::size_t size) -> ssize_t {
        CountingSink& sink = *static_cast<CountingSink*>(cookie);
        for (std::size_t i = 0; i < size && sink.start.size() < 64; ++i) sink.start.push_back(static_cast<unsigned char>(bytes[i]));
        sink.written += size;
        return static_cast<ssize_t>(size);
    };
    return fopencookie(&sink, "w", functions);
}

// The whole-image bitmap of a 2048 x 2048 map needed more bytes than its int size could count, and crashed.
TEST(RenderLargeBmp, TwoThousandAndFortyEightSquareIsWrittenWhole)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "3 GiB of pixels take minutes under the sanitizers; the normal build runs this";
#endif
    TileMap* map = createTileMap({"Large", 2048, 2048});
    ASSERT_NE(map, nullptr);
    map->layers[0][0] = 1;
    CollisionMap collision;
    addSegment(collision, Pl, 0, 0, 32767, 32767);
    RenderOptions options;
    options.transparentBackground = false;
    TileSet* noSheet[TileSetTableSize] = {};
    MapRender render;
    prepareMapRender(render, *map, noSheet, collision, options, renderBandRows(2048 * TileSize));
    CountingSink sink;
    std::FILE* file = countingStream(sink);
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
    EXPECT_TRUE(streamRenderBmp(render, file));
    std::fclose(file);
    EXPECT_EQ(sink.written, 54 + 3ull * 32768 * 32768);
    ASSERT_GE(sink.start.size(), 54u);
    EXPECT_EQ(getInt32(&sink.start[2]), static_cast<std::int32_t>(54 + 3ull * 32768 * 32768));
    EXPECT_EQ(getInt32(&sink.start[18]), 32768);
    EXPECT_EQ(getInt32(&sink.start[22]), 32768);
    destroyTileMap(map);
}

// What a BMP cannot hold is refused before anything is drawn; what it can is not.
TEST(RenderLargeBmp, FilesPastTheFormatsFourGibibytesAreRefusedWithTheReason)
{
    const struct {
        const char* name;
        int width, height;  // in tiles
        bool fits;
    } cases[] = {
        {"2048 x 2048", 2048, 2048, true},
        {"4096 x 1365", 4096, 1365, true},
        {"4096 x 1366", 4096, 1366, false},
        {"1 x 16777216", 1, 16777216, false},
        {"4096 x 4096", 4096, 4096, false},
    };
    for (const auto& c : cases) {
        // only the size matters here: the render of a map with no layers is never drawn
        TileMap sized{};
        sized.width = c.width;
        sized.height = c.height;
        MapRender render;
        prepareMapRender(render, sized, nullptr, CollisionMap{}, RenderOptions{}, 1 << 20);
        EXPECT_EQ(renderBmpBytes(render) <= MaxBmpFileBytes, c.fits) << c.name;
        if (c.fits) continue;
        std::string path = scratchFolder("too_large") + "render.bmp";
        std::string reason;
        EXPECT_FALSE(writeRenderBmp(render, path, reason)) << c.name;
        EXPECT_NE(reason.find("more than the format's 4 GiB; write a PNG instead"), std::string::npos) << reason;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path + ".saving")) << c.name;
    }
}

// A render that cannot be written leaves nothing behind, neither the target nor its temporary file.
TEST_F(RenderFixture, UnwritableTargetLeavesNoFile)
{
    MapRender render;
    prepareMapRender(render, *map, sheet.sets, collision, RenderOptions{}, 16);
    std::string path = scratchFolder("unwritable") + "missing/render.png";
    std::string reason;
    EXPECT_FALSE(writeRenderPng(render, path, 2, reason));
    EXPECT_NE(reason.find("render.png"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The size of the PNG at path and the RGBA pixel at (x, y), read with PNG's own limits rather than libpng's
// default of a million pixels a side; false when libpng refuses the file.
bool readPngPixel(const std::string& path, png_uint_32 x, png_uint_32 y, png_uint_32& width, png_uint_32& height,
                  unsigned char rgba[4])
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row;
    bool read = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_init_io(png, file);
        png_read_info(png, info);
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        row.resize(png_get_rowbytes(png, info));
        for (png_uint_32 r = 0; r < height; ++r) {
            png_read_row(png, row.data(), nullptr);
            if (r == y) std::copy(row.begin() + 4 * x, row.begin() + 4 * x + 4, rgba);
        }
        png_read_end(png, nullptr);
        read = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return read;
}

// libpng writes at most a million pixels a side unless told otherwise; PNG itself allows 2^31 - 1, and a map of
// 65,536 tiles on a side is 1,048,576 pixels.
TEST(RenderPng, WritesImagesOfMoreThanAMillionPixelsASide)
{
    const struct {
        const char* name;
        int width, height; // in tiles
    } cases[] = {{"wide", 65536, 1}, {"tall", 1, 65536}};
    ToolSheet sheet;
    std::string reason;
    ASSERT_TRUE(loadToolSheet(sheet, fixturePath("sheet_8_tiles.bmp"), reason)) << reason;
    for (const auto& c : cases) {
        TileMap* map = createTileMap({"Long", c.width, c.height});
        ASSERT_NE(map, nullptr);
        // tile 1 in the far corner cell, so that the end of the image is drawn and not only its size written
        map->layers[0][tileCellIndex(*map, c.width - 1, c.height - 1)] = 1;
        CollisionMap collision;
        MapRender render;
        prepareMapRender(render, *map, sheet.sets, collision, RenderOptions{}, renderBandRows(c.width * TileSize));
        std::string path = scratchFolder(c.name) + "render.png";
        ASSERT_TRUE(writeRenderPng(render, path, 2, reason)) << c.name << ": " << reason;
        png_uint_32 width = 0, height = 0;
        unsigned char corner[4] = {}, start[4] = {};
        png_uint_32 lastX = c.width * TileSize - 1, lastY = c.height * TileSize - 1;
        ASSERT_TRUE(readPngPixel(path, lastX - 8, lastY - 8, width, height, corner)) << c.name;
        ASSERT_TRUE(readPngPixel(path, 0, 0, width, height, start)) << c.name;
        EXPECT_EQ(width, static_cast<png_uint_32>(c.width * TileSize)) << c.name;
        EXPECT_EQ(height, static_cast<png_uint_32>(c.height * TileSize)) << c.name;
        EXPECT_EQ(corner[3], 255) << c.name << ": the far tile is drawn";
        EXPECT_EQ(start[3], 0) << c.name << ": an empty cell is transparent";
        destroyTileMap(map);
    }
    releaseToolSheet(sheet);
}

TEST(RenderBands, RowsPerBandFollowTheImageWidth)
{
    struct {
        int width;
        int rows;
    } cases[] = {{16, 256}, {2048, 256}, {16384, 64}, {65536, 16}, {1 << 24, 16}};
    for (const auto& c : cases) EXPECT_EQ(renderBandRows(c.width), c.rows) << c.width;
}


// Run in a child whose CPU affinity allows `cores` of the machine's cores: what usableCores and renderThreads
// say there, as cores * 10 + threads in the exit status (0 when the mask could not be set).
int workersUnderAffinity(int cores)
{
    pid_t child = fork();
    if (child == 0) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        cpu_set_t current;
        sched_getaffinity(0, sizeof current, &current);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
            if (CPU_ISSET(cpu, &current)) CPU_SET(cpu, &allowed), ++taken;
        }
        if (sched_setaffinity(0, sizeof allowed, &allowed) != 0) _exit(0);
        _exit(usableCores() * 10 + renderThreads(256));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RenderWorkers, FollowTheCoresTheProcessMayUse)
{
    cpu_set_t current;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof current, &current));
    if (CPU_COUNT(&current) < 3) GTEST_SKIP() << "fewer than 3 cores to restrict the affinity to";
    for (int cores : {1, 2}) {
        SCOPED_TRACE(cores);
        EXPECT_EQ(cores * 10 + cores, workersUnderAffinity(cores));
    }
}

} // namespace
