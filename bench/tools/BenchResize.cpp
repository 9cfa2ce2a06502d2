// maptool resize of a 4096 x 4096 map with a million shapes against the floor of writing its three files
// durably (a temporary file each, fsync, rename, fsync of the folder) from bytes already in memory. Each round
// moves the map by one row, shrinking it to 4096 x 4095 and growing it back (anchored at the bottom, so that every
// cell and point moves); the floor writes the same bytes that round's resize writes.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchFloors.h"
#include "bench/BenchReport.h"
#include "bench/BenchShapes.h"
#include "bench/ChildProcess.h"
#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"

namespace {

constexpr int MapSide = 4096;
constexpr int Shapes = 1000000;
constexpr int Rounds = 6;

// Four layers painted as a level might be (full, half, a quarter, an eighth of the cells).
TileMap* paintedMap(int height)
{
    TileMap* map = createTileMap({"Bench", MapSide, height});
    unsigned random = 12345;
    std::size_t cells = static_cast<std::size_t>(MapSide) * height;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (std::size_t cell = 0; cell < cells; ++cell) {
            random = random * 1103515245u + 12345u;
            bool painted = ((random >> 8) & 7u) < (8u >> layer);
            map->layers[layer][cell] = static_cast<std::int16_t>(painted ? 1 + (random >> 16) % 255 : 0);
        }
    }
    return map;
}

void writeConfig(const std::string& path, int height)
{
    std::FILE* config = std::fopen(path.c_str(), "w");
    std::fprintf(config, "Name = Bench\nWidth = %d\nHeight = %d\n", MapSide, height);
    std::fclose(config);
}

// The three files' bytes as one resize writes them, for the floor.
struct MapBytes {
    std::vector<unsigned char> config, tiles, collision;
};

MapBytes bytesOfFolder(const std::string& directory)
{
    auto read = [](const std::string& path) {
        std::vector<unsigned char> bytes(std::filesystem::file_size(path));
        readIntoTouched(path, bytes);
        return bytes;
    };
    return {read(directory + "Map.cfg"), read(directory + "TileMap.mpt"), read(directory + "ColMap.mpc")};
}

bool writeDurably(const std::string& directory, const MapBytes& bytes)
{
    return durableReplace(directory, directory + "Map.cfg", bytes.config) &&
           durableReplace(directory, directory + "TileMap.mpt", bytes.tiles) &&
           durableReplace(directory, directory + "ColMap.mpc", bytes.collision);
}

} // namespace

int main(int argc, char** argv)
{
    bool keep = argc > 1 && std::string(argv[1]) == "--keep";
    install_allegro(SYSTEM_NONE, &errno, atexit);
    std::string folder = BENCH_SCRATCH "resize/", map = folder + "map/", floor = folder + "floor/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(map);
    std::filesystem::create_directories(floor);
    writeConfig(map + "Map.cfg", MapSide);
    TileMap* tiles = paintedMap(MapSide);
    saveTileMap(map, *tiles);
    destroyTileMap(tiles);
    // a row down from the top, so that all lie inside 4096 x 4095 wherever the rows moved: nothing is listed
    saveCollisionMap(map, chainedShapesOverTheMap(Shapes, 16));

    // what each of the two resizes writes, taken from a resize run once each way
    std::string maptool = MAPTOOL_EXE;
    std::vector<std::string> shrink = {maptool, "resize", map, "4096x4095", "--anchor", "bottom"};
    std::vector<std::string> grow = {maptool, "resize", map, "4096x4096", "--anchor", "bottom"};
    if (runChild(shrink, true).status != 0) return std::fprintf(stderr, "the shrinking resize failed\n"), 1;
    MapBytes shrunk = bytesOfFolder(map);
    if (runChild(grow, true).status != 0) return std::fprintf(stderr, "the growing resize failed\n"), 1;
    MapBytes grown = bytesOfFolder(map);
    for (const MapBytes* bytes : {&grown, &shrunk}) writeDurably(floor, *bytes);

    bool ok = true;
    int resizes = 0, floors = 0;
    // the resize and its floor alternate; the resizes shrink and grow back in turn, and each floor writes what the
    // resize of its round wrote
    RatioSpread spread = alternateWithFloor(
        Rounds, [&] { ok = runChild(resizes++ % 2 ? grow : shrink, true).status == 0 && ok; },
        [&] { ok = writeDurably(floor, floors++ % 2 ? grown : shrunk) && ok; });
    if (!ok) return std::fprintf(stderr, "a resize or the floor's write failed\n"), 1;
    std::printf("4096 x 4096, %d shapes: TileMap.mpt %.0f MiB, ColMap.mpc %.0f MiB\n", Shapes,
                grown.tiles.size() / 1048576.0, grown.collision.size() / 1048576.0);
    reportSpread("resize 4096x4096, 1M shapes vs writing its files durably", spread, 1.5);
    if (!keep) std::filesystem::remove_all(folder);
    return 0;
}
