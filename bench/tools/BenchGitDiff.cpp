// git diff of a 4096 x 4096 map through maptool's external diff driver, and git log -p through its text conversion,
// as a repository set up by git-setup runs them, against maptool diff of the two map folders: the two commands
// alternated in one loop, with real git.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/ChildProcess.h"
#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"

namespace {

constexpr int MapSide = 4096;
constexpr int Shapes = 100000;
constexpr int ChangedCells = 1000;
constexpr int Rounds = 7;

void writeConfig(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::FILE* config = std::fopen((folder + "Map.cfg").c_str(), "w");
    std::fprintf(config, "Name = Bench\nWidth = %d\nHeight = %d\n", MapSide, MapSide);
    std::fclose(config);
}

// Every B1 cell painted, B2 half, F1 a quarter, F2 an eighth, with codes of a simple generator.
TileMap* paintedMap()
{
    TileMap* tiles = createTileMap({"Bench", MapSide, MapSide});
    unsigned random = 12345;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = 0; y < MapSide; ++y) {
            for (int x = 0; x < MapSide; ++x) {
                random = random * 1103515245u + 12345u;
                bool painted = ((random >> 8) & 7u) < (8u >> layer);
                tiles->layers[layer][tileCellIndex(*tiles, x, y)] =
                    static_cast<std::int16_t>(painted ? 1 + (random >> 16) % 255 : 0);
            }
        }
    }
    return tiles;
}

// Chains of segments along the rows of the map.
CollisionMap chainedShapes()
{
    CollisionMap map;
    for (int i = 0; i <= Shapes; ++i) map.points.push_back({(i % 4096) * 16, (i / 4096) * 16});
    for (int i = 0; i < Shapes; ++i) {
        if (i % 4096 == 4095) continue;
        CollisionShape shape{i % 4 == 0 ? Cl : Pl, i, i + 1, 0, 0, {0, 0}, 0};
        deriveSegmentGeometry(map, shape);
        map.shapes.push_back(shape);
    }
    return map;
}

int run(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int main()
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    std::string folder = BENCH_SCRATCH "git/";
    std::string repo = folder + "repo/", mapFolder = repo + "Maps/Map1/", before = folder + "before/";
    std::filesystem::remove_all(folder);
    writeConfig(mapFolder);
    writeConfig(before);
    TileMap* tiles = paintedMap();
    CollisionMap collision = chainedShapes();
    saveTileMap(mapFolder, *tiles);
    saveTileMap(before, *tiles);
    saveCollisionMap(mapFolder, collision);
    saveCollisionMap(before, collision);
    std::string git = "git -C " + repo + " ";
    std::string quiet = " >/dev/null 2>&1";
    if (run("git init -q -b main " + repo + quiet) != 0 || run(MAPTOOL_EXE " git-setup " + repo + quiet) != 0 ||
        run(git + "add -A" + quiet) != 0 ||
        run(git + "-c user.name=Bench -c user.email=bench@example.com commit -q -m base" + quiet) != 0)
        return std::fprintf(stderr, "the repository could not be set up\n"), 1;
    // a thousand cells in a block of 40 x 25, repainted on B2
    for (int y = 2000; y < 2025; ++y) {
        for (int x = 1000; x < 1040; ++x) tiles->layers[1][tileCellIndex(*tiles, x, y)] = 0x0303;
    }
    saveTileMap(mapFolder, *tiles);
    destroyTileMap(tiles);
    std::vector<std::string> gitDiff = {"git", "-C", repo, "diff"};
    std::vector<std::string> mapDiff = {MAPTOOL_EXE, "diff", before, mapFolder};
    // the first git diff hashes the changed work-tree file once, as a user's first one would
    ChildCost first = runChild(gitDiff, true);
    if (first.status != 0 || runChild(mapDiff, true).status != 1)
        return std::fprintf(stderr, "git diff (%d) or maptool diff ended unexpectedly\n", first.status), 1;
    RatioSpread diff = alternateWithFloor(Rounds, [&] { runChild(gitDiff, true); }, [&] { runChild(mapDiff, true); });
    run(git + "-c user.name=Bench -c user.email=bench@example.com commit -q -a -m cells" + quiet);
    // log -p runs no external driver unless --ext-diff is given: this row is the listing's line diff
    std::vector<std::string> gitLog = {"git", "-C", repo, "log", "-p", "-1"};
    ChildCost firstLog = runChild(gitLog, true);
    RatioSpread log = alternateWithFloor(Rounds, [&] { runChild(gitLog, true); }, [&] { runChild(mapDiff, true); });
    std::printf("4096 x 4096 map, %d shapes, %d cells changed: first git diff %.2f s, first git log -p %.2f s\n",
                Shapes, ChangedCells, first.seconds, firstLog.seconds);
    reportSpread("git diff 4096x4096, 1,000 cells: time / maptool diff", diff, 2.0);
    reportSpread("git log -p -1 4096x4096, 1,000 cells: time / maptool diff", log, 2.0);
    std::filesystem::remove_all(folder);
    return 0;
}
