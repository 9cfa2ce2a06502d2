// The editor's save on close without a window, for the fault sweeps and the crash tests: the same code that the
// editor's destructor runs, on a map loaded from a folder and painted with a pattern; and the editor's open.
//   save_driver make DIR WIDTH HEIGHT SEED   writes Map.cfg, and TileMap.mpt and ColMap.mpc painted with SEED
//   save_driver save DIR SEED                loads DIR, paints it with SEED, prints "saving", saves as the editor
//                                            does and prints the editor's message; status 1 when it is not empty
//   save_driver open DIR                     opens DIR as the editor does (its lock, a cut-short save finished,
//                                            both files loaded) and prints "opened", or the reason and status 1
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "collision/CollisionFile.h"
#include "collision/CollisionMap.h"
#include "editor/EditorSave.h"
#include "io/FolderLock.h"
#include "io/WholeFile.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"

namespace {

// Every cell differs between any two seeds from 1 to 31.
void paintTiles(TileMap& map, int seed)
{
    std::size_t cells = static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height);
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (std::size_t i = 0; i < cells; ++i)
            map.layers[layer][i] = static_cast<std::int16_t>((i * 31 + layer * 7 + seed * 1009) & 0x7FFF);
    }
}

// 10 + seed segments: a file of another size for each seed.
void paintCollision(CollisionMap& map, int seed)
{
    map = CollisionMap();
    for (int i = 0; i < 10 + seed; ++i) addSegment(map, Pl, i * 16, seed, i * 16 + 8, seed + 40);
}

int make(const std::string& directory, int width, int height, int seed)
{
    std::string config = "Name = Driver\nWidth = " + std::to_string(width) + "\nHeight = " + std::to_string(height) + "\n";
    TileMap* tiles = createTileMap(MapConfig{"Driver", width, height});
    if (!tiles) return 2;
    paintTiles(*tiles, seed);
    CollisionMap collision;
    paintCollision(collision, seed);
    bool made = writeWholeFile(directory + "Map.cfg", std::vector<unsigned char>(config.begin(), config.end())) &&
                saveTileMap(directory, *tiles) && saveCollisionMap(directory, collision);
    destroyTileMap(tiles);
    return made ? 0 : 2;
}

int save(const std::string& directory, int seed)
{
    std::string reason;
    TileMap* tiles = loadTileMap(directory, &reason);
    if (!tiles) return std::fprintf(stderr, "save_driver: %s\n", reason.c_str()), 2;
    CollisionMap* collision = loadCollisionMap(directory);
    paintTiles(*tiles, seed);
    paintCollision(*collision, seed);
    std::puts("saving");
    std::fflush(stdout);
    std::string message = saveFailureMessage(saveEditorMaps(directory, *tiles, *collision));
    std::puts(message.c_str());
    destroyTileMap(tiles);
    delete collision;
    return message.empty() ? 0 : 1;
}

int openMap(const std::string& directory)
{
    FolderLock lock;
    std::string reason;
    bool opened = lockFolder(lock, directory, reason) && finishEditorMapSave(directory, reason);
    TileMap* tiles = opened ? loadTileMap(directory, &reason) : nullptr;
    CollisionMap* collision = tiles ? loadCollisionMap(directory, &reason) : nullptr;
    opened = collision != nullptr;
    std::puts(opened ? "opened" : reason.c_str());
    if (tiles) destroyTileMap(tiles);
    delete collision;
    unlockFolder(lock);
    return opened ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    std::string command = argc > 2 ? argv[1] : "";
    std::string directory = argc > 2 ? std::string(argv[2]) + "/" : "";
    if (command == "make" && argc == 6) return make(directory, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (command == "save" && argc == 4) return save(directory, std::atoi(argv[3]));
    if (command == "open" && argc == 3) return openMap(directory);
    std::fputs("usage: save_driver make DIR WIDTH HEIGHT SEED | save_driver save DIR SEED | save_driver open DIR\n",
               stderr);
    return 2;
}
