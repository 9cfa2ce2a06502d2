// maptool render of a 1024 x 1024 four-layer map against tmxrasterizer on its export: wall time and peak memory
// of each process, measured side by side in one run (as /usr/bin/time -v does, from wait4's resource usage).
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"

namespace {

constexpr int MapSide = 1024;

// What one child process took: wall seconds and its peak resident memory.
struct ProcessCost {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// Runs words as a child process with its output discarded and measures it.
ProcessCost measure(const std::vector<std::string>& words)
{
    ProcessCost cost;
    cost.seconds = bestSeconds(1, [&] {
        pid_t child = fork();
        if (child == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::vector<char*> argv;
            for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        wait4(child, &status, 0, &usage);
        cost.peakKiB = usage.ru_maxrss;
        cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    });
    return cost;
}

// A 256 x 256 sheet of 256 tiles, each with its own gradient, with mask-coloured holes.
void writeSheet(const std::string& path)
{
    BITMAP* sheet = create_bitmap_ex(32, 256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            int tile = (x >> 4) + (y >> 4) * 16;
            bool hole = tile % 3 == 0 && ((x + y) & 7) == 0;
            putpixel(sheet, x, y, hole ? makecol(255, 0, 255) : makecol(tile, (x & 15) * 16, (y & 15) * 16));
        }
    }
    save_bmp(path.c_str(), sheet, nullptr);
    destroy_bitmap(sheet);
}

// Four painted layers (full, half, a quarter, an eighth) and a few thousand shapes, as a game level might have.
void writeMap(const std::string& directory)
{
    std::FILE* config = std::fopen((directory + MapConfigFileName).c_str(), "w");
    std::fputs(mapConfigText({"Bench", MapSide, MapSide}).c_str(), config);
    std::fclose(config);
    TileMap* map = createTileMap({"Bench", MapSide, MapSide});
    unsigned random = 12345;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int cell = 0; cell < MapSide * MapSide; ++cell) {
            random = random * 1103515245u + 12345u;
            bool painted = ((random >> 8) & 7u) < (8u >> layer);
            map->layers[layer][cell] = static_cast<std::int16_t>(painted ? 1 + (random >> 16) % 255 : 0);
        }
    }
    saveTileMap(directory, *map);
    destroyTileMap(map);
    CollisionMap collision;
    for (int i = 0; i < 4000; ++i) {
        int x = (i * 97) % (MapSide * 16), y = (i * 131) % (MapSide * 16);
        addSegment(collision, i % 4 == 0 ? Cl : Pl + i % 3, x, y, x + 64 + i % 50, y + (i % 7) * 8);
        if (i % 5 == 0) addMarker(collision, LG + i % 2, x, y + 32);
    }
    saveCollisionMap(directory, collision);
}

void reportRatio(const char* figure, double ours, double theirs, const char* unit, double goal)
{
    char measured[64], goalText[32];
    std::snprintf(measured, sizeof measured, "%.3fx (%.1f / %.1f %s)", ours / theirs, ours, theirs, unit);
    std::snprintf(goalText, sizeof goalText, "<= %.1fx", goal);
    reportRow(figure, measured, goalText, ours <= goal * theirs);
}

} // namespace

int main(int argc, char** argv)
{
    // --keep leaves the generated map, its export and both images in the scratch folder for a closer look
    bool keep = argc > 1 && std::string(argv[1]) == "--keep";
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string folder = BENCH_SCRATCH;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "map");
    writeSheet(folder + "sheet.bmp");
    writeMap(folder + "map/");
    std::string maptool = MAPTOOL_EXE;
    ProcessCost exported = measure({maptool, "export-tmx", folder + "map", folder + "map.tmx", "--sheet", folder + "sheet.bmp"});
    if (!exported.ok) return std::fprintf(stderr, "export-tmx failed\n"), 1;
    ProcessCost theirs = measure({"tmxrasterizer", folder + "map.tmx", folder + "tiled.png"});
    ProcessCost ours = measure({maptool, "render", folder + "map", folder + "maptool.png", "--sheet", folder + "sheet.bmp"});
    // a developer's or CI's machine may have only two cores
    ProcessCost twoWorkers = measure({maptool, "render", folder + "map", folder + "maptool2.png", "--sheet",
                                      folder + "sheet.bmp", "--threads", "2"});
    if (!theirs.ok || !ours.ok || !twoWorkers.ok)
        return std::fprintf(stderr, "a render failed (is tmxrasterizer installed?)\n"), 1;
    std::printf("1024 x 1024 map, 16384 x 16384 image; tmxrasterizer %.1f s, %.0f MiB; maptool %.2f s, %.0f MiB\n",
                theirs.seconds, theirs.peakKiB / 1024.0, ours.seconds, ours.peakKiB / 1024.0);
    reportRatio("render 1024x1024: time, maptool / tmxrasterizer", ours.seconds, theirs.seconds, "s", 0.2);
    reportRatio("render 1024x1024: peak memory, maptool / tmxrasterizer", ours.peakKiB / 1024.0,
                theirs.peakKiB / 1024.0, "MiB", 0.6);
    reportRatio("render 1024x1024 with 2 workers: time, maptool / tmxrasterizer", twoWorkers.seconds,
                theirs.seconds, "s", 0.2);
    reportRatio("render 1024x1024 with 2 workers: peak memory", twoWorkers.peakKiB / 1024.0,
                theirs.peakKiB / 1024.0, "MiB", 0.6);
    if (!keep) std::filesystem::remove_all(folder);
    return 0;
}
