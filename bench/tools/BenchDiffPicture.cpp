// maptool diff --png of a 4096 x 4096 map with a million shapes and two far-apart changes, against its floor:
// maptool diff alone on the same maps plus writing the picture's pixels, the two taken in turns.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/BenchShapes.h"
#include "bench/ChildProcess.h"
#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"

namespace {

constexpr int MapSide = 4096;
constexpr int Shapes = 1000000;
constexpr int Rounds = 7;

void writeConfig(const std::string& directory)
{
    std::filesystem::create_directories(directory);
    std::FILE* config = std::fopen((directory + "Map.cfg").c_str(), "w");
    std::fprintf(config, "Name = Bench\nWidth = %d\nHeight = %d\n", MapSide, MapSide);
    std::fclose(config);
}

// Every cell of every layer painted or not at random, as a full level is.
void paintEverything(TileMap& map)
{
    unsigned random = 12345;
    std::size_t cells = static_cast<std::size_t>(MapSide) * MapSide;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (std::size_t cell = 0; cell < cells; ++cell) {
            random = random * 1103515245u + 12345u;
            bool painted = ((random >> 8) & 7u) < (8u >> layer);
            map.layers[layer][cell] = static_cast<std::int16_t>(painted ? 1 + (random >> 16) % 255 : 0);
        }
    }
}

// OLD, and NEW with two changes far apart: near the top-left corner a 40 x 30 block of B1 repainted and 20 shapes
// over it removed; near the bottom-right corner a 20 x 20 block of F1 painted and one shape added.
void writeMaps(const std::string& folder)
{
    writeConfig(folder + "old/");
    writeConfig(folder + "new/");
    TileMap* tiles = createTileMap({"Bench", MapSide, MapSide});
    paintEverything(*tiles);
    saveTileMap(folder + "old/", *tiles);
    for (int y = 100; y < 130; ++y) {
        for (int x = 200; x < 240; ++x) tiles->layers[0][tileCellIndex(*tiles, x, y)] = 0x0005;
    }
    for (int y = 3900; y < 3920; ++y) {
        for (int x = 3700; x < 3720; ++x) tiles->layers[2][tileCellIndex(*tiles, x, y)] = 0x0007;
    }
    saveTileMap(folder + "new/", *tiles);
    destroyTileMap(tiles);
    CollisionMap shapes = chainedShapesOverTheMap(Shapes);
    saveCollisionMap(folder + "old/", shapes);
    int removed = 0;
    for (std::size_t i = 0; i < shapes.shapes.size() && removed < 20; ++i) {
        CollisionPoint at = shapes.points[shapes.shapes[i].pointA];
        if (at.x < 210 * 16 || at.x >= 230 * 16 || at.y < 110 * 16 || at.y >= 120 * 16) continue;
        removeShape(shapes, static_cast<int>(i));
        ++removed;
    }
    addSegment(shapes, Kl, 3705 * 16, 3905 * 16, 3715 * 16, 3915 * 16);
    saveCollisionMap(folder + "new/", shapes);
}

// The width and height a PNG's header gives; 0 x 0 when it cannot be read.
void pngSize(const std::string& path, long long& width, long long& height)
{
    unsigned char header[24] = {};
    width = height = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    if (std::fread(header, 1, sizeof header, file) == sizeof header) {
        width = (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19];
        height = (header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23];
    }
    std::fclose(file);
}

// Writes bytes RGB bytes to path through stdio, as the least any writer of those pixels pays.
void writePixels(const std::string& path, const std::vector<unsigned char>& pixels)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(pixels.data(), 1, pixels.size(), file);
    std::fclose(file);
}

} // namespace

int main(int argc, char** argv)
{
    // --keep leaves the generated maps and the picture in the scratch folder
    bool keep = argc > 1 && std::string(argv[1]) == "--keep";
    install_allegro(SYSTEM_NONE, &errno, atexit);
    std::string folder = BENCH_SCRATCH "diff-picture/";
    std::filesystem::remove_all(folder);
    writeMaps(folder);
    std::vector<std::string> diff = {MAPTOOL_EXE, "diff", folder + "old", folder + "new"};
    std::vector<std::string> picture = diff;
    for (const char* word : {"--png", "PICTURE", "--sheet", BENCH_SHEET}) picture.push_back(word);
    picture[5] = folder + "diff.png";
    ChildCost first = runChild(picture, false);
    long long width = 0, height = 0;
    pngSize(folder + "diff.png", width, height);
    if (first.status != 1 || width == 0)
        return std::fprintf(stderr, "maptool diff --png ended with status %d, picture %lld x %lld\n", first.status,
                            width, height),
               1;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 3), 0x80);
    std::printf("4096 x 4096 map, %d shapes, two far-apart changes: picture %lld x %lld pixels\n", Shapes, width,
                height);
    std::fflush(stdout); // before the children are forked, or each would print it again
    int failures = 0;
    RatioSpread spread = alternateWithFloor(
        Rounds, [&] { failures += runChild(picture, true).status != 1; },
        [&] {
            failures += runChild(diff, true).status != 1;
            writePixels(folder + "pixels.rgb", pixels);
        });
    if (failures) return std::fprintf(stderr, "%d runs ended unexpectedly\n", failures), 1;
    reportSpread("diff --png 4096x4096, 1M shapes, 2 regions / diff + pixels", spread, 2.0);
    if (!keep) std::filesystem::remove_all(folder);
    return 0;
}
