// Loading and saving a 4096x4096 map against plain fread and fwrite, and drawing four painted layers against
// a bare loop of the same draw_sprite calls.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "io/WholeFile.h"
#include "tiles/TileCode.h"
#include "tiles/TileDraw.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"

namespace {

// A duration for a table cell in milliseconds, with two decimals below 10 ms.
std::string shownTime(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, seconds < 1e-2 ? "%.2f ms" : "%.0f ms", seconds * 1e3);
    return text;
}

// Prints one ratio row: took / baseline against goal.
void reportRatio(const char* figure, double took, double baseline, double goal)
{
    char measured[64];
    char wanted[32];
    std::snprintf(measured, sizeof measured, "%.2fx (%s / %s)", took / baseline, shownTime(took).c_str(),
                  shownTime(baseline).c_str());
    std::snprintf(wanted, sizeof wanted, "<= %.1fx", goal);
    reportRow(figure, measured, wanted, took / baseline <= goal);
}

// Prints one step of a measured figure against the same baseline; a step has no goal of its own.
void reportStep(const char* figure, double took, double baseline)
{
    char measured[64];
    std::snprintf(measured, sizeof measured, "%.2fx (%s)", took / baseline, shownTime(took).c_str());
    std::printf("|   %-56s | %-22s | %-18s |      |\n", figure, measured, "step, no goal");
}

// Reads the whole file at path with one fread into one new buffer.
void plainRead(const std::string& path, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(size));
    std::size_t got = std::fread(buffer, 1, size, file);
    std::fclose(file);
    if (got != size) std::printf("short read\n");
    std::free(buffer);
}

// Writes bytes to path with one fwrite.
void plainWrite(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (put != bytes.size()) std::printf("short write\n");
}

void benchFiles(const std::string& directory)
{
    const int side = 4096;
    TileMap* map = createTileMap({"Bench", side, side});
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int i = 0; i < side * side; ++i) map->layers[layer][i] = static_cast<std::int16_t>((i * 31 + layer) & 0xFF);
    }
    std::FILE* config = std::fopen((directory + MapConfigFileName).c_str(), "w");
    std::fputs(mapConfigText({"Bench", side, side}).c_str(), config);
    std::fclose(config);
    saveTileMap(directory, *map);
    std::vector<unsigned char> bytes = tileMapBytes(*map);
    std::string mapFile = directory + TileMapFileName;
    std::string plainFile = directory + "Plain.bin";
    plainWrite(plainFile, bytes);

    const int repeats = 5;
    double freadTime = bestSeconds(repeats, [&] { plainRead(mapFile, bytes.size()); });
    double loadTime = bestSeconds(repeats, [&] { destroyTileMap(loadTileMap(directory)); });
    double fwriteTime = bestSeconds(repeats, [&] { plainWrite(plainFile, bytes); });
    double saveTime = bestSeconds(repeats, [&] { saveTileMap(directory, *map); });
    reportRatio("loadTileMap 4096x4096 vs one fread of its 128 MiB", loadTime, freadTime, 1.5);
    reportRatio("saveTileMap 4096x4096 vs one fwrite of its 128 MiB", saveTime, fwriteTime, 1.5);

    double wholeRead = bestSeconds(repeats, [&] {
        std::vector<unsigned char> fresh;
        readWholeFile(mapFile, fresh);
    });
    std::vector<unsigned char> readBack;
    readWholeFile(mapFile, readBack);
    double parse = bestSeconds(repeats, [&] { readTileLayers(*map, readBack.data(), readBack.size()); });
    double build = bestSeconds(repeats, [&] { std::vector<unsigned char> made = tileMapBytes(*map); });
    double wholeWrite = bestSeconds(repeats, [&] { writeWholeFile(mapFile, bytes); });
    reportStep("load step: readWholeFile into a new vector", wholeRead, freadTime);
    reportStep("load step: readTileLayers into allocated layers", parse, freadTime);
    reportStep("save step: tileMapBytes", build, fwriteTime);
    reportStep("save step: writeWholeFile of those bytes", wholeWrite, fwriteTime);
    destroyTileMap(map);
}

void benchDrawing()
{
    BITMAP* sheet = create_bitmap(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) putpixel(sheet, x, y, (x + y) % 17 == 0 ? bitmap_mask_color(sheet) : makecol(x, y, 99));
    }
    TileSet* table[TileSetTableSize] = {};
    table[0] = createTileSet(sheet);
    TileMap* map = createTileMap({"Bench", 128, 128});
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int i = 0; i < 128 * 128; ++i) map->layers[layer][i] = static_cast<std::int16_t>(1 + (i + layer * 7) % 255);
    }
    BITMAP* mapView = create_bitmap(544, 600);
    const bool visible[4] = {true, true, true, true};
    // The window at 800x600: (800 >> 4) + 2 columns and (600 >> 4) + 2 rows.
    const int columns = 52, rows = 39;
    struct Call {
        BITMAP* tile;
        int x, y;
    };
    std::vector<Call> calls;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) calls.push_back({tileBitmap(table, map->layers[layer][tileCellIndex(*map, c, r)]), c * 16, r * 16});
        }
    }
    const int frames = 100;
    auto bareLoop = [&] {
        for (int f = 0; f < frames; ++f) {
            for (const Call& call : calls) draw_sprite(mapView, call.tile, call.x, call.y);
        }
    };
    auto drawLayers = [&] {
        for (int f = 0; f < frames; ++f) drawTileLayerWindow(mapView, *map, table, 0, 0, visible, columns, rows);
    };
    // Taking turns keeps a burst of load on the machine from favouring either side.
    double bare = 1e30, drawn = 1e30;
    for (int turn = 0; turn < 10; ++turn) {
        bare = std::min(bare, bestSeconds(1, bareLoop));
        drawn = std::min(drawn, bestSeconds(1, drawLayers));
    }
    reportRatio("drawTileLayers, 4 painted layers, 544x600, vs bare loop", drawn / frames, bare / frames, 1.3);
    destroy_bitmap(mapView);
    destroyTileMap(map);
    destroyTileSet(table[0]);
    destroy_bitmap(sheet);
}

} // namespace

int main()
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    char pattern[] = "/tmp/bench-tiles-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string root = pattern;
    benchFiles(root + "/");
    benchDrawing();
    std::filesystem::remove_all(root);
    return 0;
}
