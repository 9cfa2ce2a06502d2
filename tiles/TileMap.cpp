// Creating and freeing maps, and the row shift.
#include "tiles/TileMap.h"

#include <cstdlib>
#include <cstring>

#include "io/LargePages.h"

int floorLog2(int n)
{
    int halvings = 0;
    while (n > 1) {
        n /= 2;
        ++halvings;
    }
    return halvings;
}

TileMap* createTileMap(const MapConfig& config)
{
    MapConfigProblem problem;
    if (!checkMapConfig(config, problem)) return nullptr; // a size no operation could address safely
    TileMap* map = new TileMap{};
    map->name = config.name;
    map->width = config.width;
    map->height = config.height;
    map->rowShift = floorLog2(config.width);
    map->heightShift = floorLog2(config.height);
    std::size_t cells = static_cast<std::size_t>(config.width) * static_cast<std::size_t>(config.height);
    // calloc rather than new: large blocks come zeroed from the system, so a loaded map is not cleared twice.
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        map->layers[layer] = static_cast<std::int16_t*>(std::calloc(cells, sizeof(std::int16_t)));
        if (!map->layers[layer]) {
            destroyTileMap(map);
            return nullptr;
        }
        // before the first touch: a big layer then faults in a 2 MiB page at a time, not 4 KiB
        adviseLargePages(map->layers[layer], cells * sizeof(std::int16_t));
    }
    return map;
}

TileMap* copyTileMap(const TileMap& map)
{
    TileMap* copy = createTileMap(MapConfig{map.name, map.width, map.height});
    if (!copy) return nullptr;
    std::size_t bytes = static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height) * sizeof(std::int16_t);
    for (int layer = 0; layer < TileLayerCount; ++layer) std::memcpy(copy->layers[layer], map.layers[layer], bytes);
    return copy;
}

void destroyTileMap(TileMap* map)
{
    if (!map) return;
    for (std::int16_t* layer : map->layers) std::free(layer);
    delete map;
}
