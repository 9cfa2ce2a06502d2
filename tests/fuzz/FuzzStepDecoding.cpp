// Fuzzes decodeStep: any bytes decode or are refused; what decodes encodes back to the same bytes, and done on a
// small map it is either refused with nothing changed or done and taken back exactly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "collision/CollisionMap.h"
#include "history/EditStep.h"
#include "history/StepCoding.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tiles/TileMap.h"

namespace {

// An 8 x 8 map with a few painted cells, and shapes of every kind but RG on shared points, one of them Removed.
struct SmallMap {
    TileMap* tiles = createTileMap({"Map", 8, 8});
    CollisionMap collision;
    SmallMap()
    {
        for (int layer = 0; layer < TileLayerCount; ++layer) tiles->layers[layer][layer * 9] = std::int16_t(layer + 1);
        addSegment(collision, Cl, 0, 0, 64, 0);
        addSegment(collision, Pl, 64, 0, 64, 64);
        addMarker(collision, LG, 0, 0);
        addSegment(collision, Dr, 0, 64, 64, 64);
        removeShape(collision, 3);
    }
    ~SmallMap() { destroyTileMap(tiles); }
};

std::vector<unsigned char> modelBytes(const SmallMap& map)
{
    std::vector<unsigned char> bytes;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        auto* cells = reinterpret_cast<const unsigned char*>(map.tiles->layers[layer]);
        bytes.insert(bytes.end(), cells, cells + 64 * sizeof(std::int16_t));
    }
    auto* points = reinterpret_cast<const unsigned char*>(map.collision.points.data());
    bytes.insert(bytes.end(), points, points + map.collision.points.size() * sizeof(CollisionPoint));
    auto* shapes = reinterpret_cast<const unsigned char*>(map.collision.shapes.data());
    bytes.insert(bytes.end(), shapes, shapes + map.collision.shapes.size() * sizeof(CollisionShape));
    return bytes;
}

}  // namespace

// One input: any bytes, read as one step.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EditStep step;
    if (!decodeStep(data, size, step)) return 0;
    fuzzRequire(changesMap(step), "a decoded step changes something");
    std::vector<unsigned char> again = encodeStep(step);
    fuzzRequire(again.size() == size && std::memcmp(again.data(), data, size) == 0,
                "a decoded step encodes back to its bytes");

    SmallMap map;
    std::vector<unsigned char> before = modelBytes(map);
    stepArea(step, *map.tiles, map.collision);
    if (!redoEdit(*map.tiles, map.collision, step)) {
        fuzzRequire(modelBytes(map) == before, "a step refused changes nothing");
        // the step may instead be one the map could have just done: then taking it back and doing it again must fit
        if (!undoEdit(*map.tiles, map.collision, step)) {
            fuzzRequire(modelBytes(map) == before, "an undo refused changes nothing");
            return 0;
        }
        fuzzRequire(redoEdit(*map.tiles, map.collision, step), "a step undone can be done again");
        fuzzRequire(modelBytes(map) == before, "redoing a step undone gives the map back exactly");
        return 0;
    }
    stepArea(step, *map.tiles, map.collision);
    fuzzRequire(undoEdit(*map.tiles, map.collision, step), "a step done can be undone");
    fuzzRequire(modelBytes(map) == before, "undoing a step gives the map back exactly");
    return 0;
}
