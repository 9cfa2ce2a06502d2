// Fuzzes the bytes of "TileMap.mpt" read into a small map: every cell is filled, and the layers save back and
// load again the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io/ByteOrder.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileMapLayout.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// The first two bytes of an input choose the size that "Map.cfg" would give; the rest is the file.
constexpr std::size_t SizePrefixBytes = 2;

// Width a power of two from 1 to 32, height 1 to 32: every size shape a file can meet, kept small for speed.
MapConfig configFromPrefix(const std::uint8_t* data, std::size_t size)
{
    MapConfig config;
    config.name = "Fuzz";
    config.width = size > 0 ? 1 << (data[0] % 6) : 1;
    config.height = size > 1 ? 1 + data[1] % 32 : 1;
    return config;
}

bool sameLayers(const TileMap& a, const TileMap& b)
{
    std::size_t bytes = static_cast<std::size_t>(a.width) * a.height * sizeof(std::int16_t);
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        if (std::memcmp(a.layers[layer], b.layers[layer], bytes) != 0) return false;
    }
    return true;
}

// Cell i of the file's layers is bytes 12 + 2i and 13 + 2i: a cell the file does not hold whole is its one byte
// or 0.
void checkCellsFromFile(const TileMap& map, const std::uint8_t* file, std::size_t size)
{
    std::size_t cells = static_cast<std::size_t>(map.width) * map.height;
    for (std::size_t i = 0; i < TileLayerCount * cells; ++i) {
        std::size_t offset = TileMapHeaderSize + 2 * i;
        std::int16_t expected = 0;
        if (offset + 2 <= size) expected = getInt16(file + offset);
        else if (offset + 1 == size) expected = file[offset];
        fuzzRequire(map.layers[i / cells][i % cells] == expected, "each cell holds its bytes of the file, or 0");
    }
}

}  // namespace

// One input: two size bytes, then the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MapConfig config = configFromPrefix(data, size);
    const std::uint8_t* file = data + std::min(size, SizePrefixBytes);
    std::size_t fileSize = size - std::min(size, SizePrefixBytes);

    TileMap* loaded = createTileMap(config);
    fuzzRequire(loaded != nullptr, "a small map is created");
    // Dirty cells first: reading must set every cell, not only those the file holds.
    for (std::int16_t* cells : loaded->layers) std::fill(cells, cells + config.width * config.height, 0x5A5A);
    readTileLayers(*loaded, file, fileSize);
    checkCellsFromFile(*loaded, file, fileSize);

    std::vector<unsigned char> saved = tileMapBytes(*loaded);
    std::size_t cells = static_cast<std::size_t>(config.width) * config.height;
    fuzzRequire(saved.size() == TileMapHeaderSize + 8 * cells, "a saved file is 12 + 8 * width * height bytes");
    fuzzRequire(getInt32(saved.data()) == 1 && getInt32(saved.data() + 4) == config.width &&
                    getInt32(saved.data() + 8) == config.height,
                "a saved file's header is 1, width, height");
    if (fileSize >= saved.size())
        fuzzRequire(std::memcmp(saved.data() + TileMapHeaderSize, file + TileMapHeaderSize,
                                saved.size() - TileMapHeaderSize) == 0,
                    "a whole file's layers save back byte for byte");

    TileMap* reloaded = createTileMap(config);
    fuzzRequire(reloaded != nullptr, "a small map is created");
    readTileLayers(*reloaded, saved.data(), saved.size());
    fuzzRequire(sameLayers(*loaded, *reloaded), "layers survive save and load");
    fuzzRequire(tileMapBytes(*reloaded) == saved, "saving again gives the same bytes");
    destroyTileMap(reloaded);
    destroyTileMap(loaded);
    return 0;
}
