// Loading and saving a 4096x4096 map against the least work a load and a durable save must do, and drawing four
// painted layers against a bare loop of the same draw_sprite calls.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchFloors.h"
#include "bench/BenchReport.h"
#include "tiles/TileCode.h"
#include "tiles/TileDraw.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"

namespace {

// Prints one ratio row: took / baseline against goal, for figures measured as a best time.
void reportRatio(const char* figure, double took, double baseline, double goal)
{
    char measured[64];
    char wanted[32];
    std::snprintf(measured, sizeof measured, "%.2fx (%s / %s)", took / baseline, shownSeconds(took).c_str(),
                  shownSeconds(baseline).c_str());
    std::snprintf(wanted, sizeof wanted, "<= %.1fx", goal);
    reportRow(figure, measured, wanted, took / baseline <= goal);
}

// Rounds of every file figure; each gives one ratio of the map file's own step to its floor.
constexpr int FileRounds = 9;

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
    const std::string mapFile = directory + "TileMap.mpt";
    // the floor's own file, so that the save always replaces a file of the same size, as the map's save does
    const std::string floorFile = directory + "Floor.mpt";
    durableReplace(directory, floorFile, bytes);

    std::vector<unsigned char> touched(bytes.size(), 1);
    RatioSpread load = alternateWithFloor(FileRounds, [&] { destroyTileMap(loadTileMap(directory)); },
                                          [&] { readIntoTouched(mapFile, touched); });
    RatioSpread loadFresh = alternateWithFloor(FileRounds, [&] { destroyTileMap(loadTileMap(directory)); },
                                               [&] { readIntoFresh(mapFile, bytes.size()); });
    RatioSpread save = alternateWithFloor(FileRounds, [&] { saveTileMap(directory, *map); },
                                          [&] { durableReplace(directory, floorFile, bytes); });
    reportSpread("loadTileMap 4096x4096 vs read into a touched buffer", load, 1.3);
    reportSpreadNote("the same vs read into a fresh buffer", loadFresh, "beside it, no goal");
    reportSpread("saveTileMap 4096x4096 vs temp+fsync+rename+fsync dir", save, 1.3);
    std::remove(floorFile.c_str());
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
