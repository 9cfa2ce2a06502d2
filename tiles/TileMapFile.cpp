// Loading a map from its directory and saving its layers as "TileMap.mpt".
#include "tiles/TileMapFile.h"

#include <algorithm>
#include <cstdio>

#include "io/ByteOrder.h"
#include "io/FileReader.h"
#include "io/FileWriter.h"
#include "io/WholeFile.h"

namespace {

// Cells in one layer of map.
std::size_t layerCells(const TileMap& map)
{
    return static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height);
}

// Fills cells from bytes: whole cells first, then a cut-off last byte as a low byte, then zeros.
void readLayer(std::int16_t* cells, std::size_t count, const unsigned char* bytes, std::size_t available)
{
    std::size_t whole = std::min(count, available / 2);
    for (std::size_t i = 0; i < whole; ++i) cells[i] = getInt16(bytes + 2 * i);
    std::size_t filled = whole;
    if (filled < count && available % 2 == 1) cells[filled++] = bytes[2 * whole];
    std::fill(cells + filled, cells + count, std::int16_t(0));
}

// The format number 1, then the map's width and height.
std::vector<unsigned char> headerBytes(const TileMap& map)
{
    std::vector<unsigned char> bytes;
    putInt32(bytes, 1);
    putInt32(bytes, map.width);
    putInt32(bytes, map.height);
    return bytes;
}

// What readTileLayers does with the bytes of a file, read straight from the file into the new map's layers,
// whose cells all start at 0: a big map is not held twice.
void readLayersFromFile(TileMap& map, std::FILE* file)
{
    unsigned char header[TileMapHeaderSize];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) return;
    std::size_t count = layerCells(map);
    for (std::int16_t* cells : map.layers) {
        if (readFileInt16s(file, cells, count) < 2 * count) return;
    }
}

// The map of directory's two files, its Map.cfg text read by readConfig (useMapConfigText or parseMapConfig).
TileMap* loadTileMapFiles(const std::string& directory,
                          bool (*readConfig)(const unsigned char*, std::size_t, MapConfig&, MapConfigProblem&),
                          MapConfigProblem& problem)
{
    // A missing file reads as an empty one, all defaults.
    std::vector<unsigned char> text;
    readWholeFile(directory + MapConfigFileName, text);
    MapConfig config;
    if (!readConfig(text.data(), text.size(), config, problem)) return nullptr;
    TileMap* map = createTileMap(config);
    if (!map) { // the layers did not fit in memory
        problem = {"Width", std::to_string(config.width) + " x Height " + std::to_string(config.height) +
                                " needs more memory than is free"};
        return nullptr;
    }
    // A missing or unreadable file leaves the new map empty, as a map that was never saved.
    std::FILE* file = std::fopen((directory + TileMapFileName).c_str(), "rb");
    if (file) {
        readLayersFromFile(*map, file);
        std::fclose(file);
    }
    return map;
}

} // namespace

void readTileLayers(TileMap& map, const unsigned char* bytes, std::size_t size)
{
    std::size_t count = layerCells(map);
    std::size_t offset = TileMapHeaderSize;
    for (std::int16_t* cells : map.layers) {
        std::size_t available = size > offset ? size - offset : 0;
        readLayer(cells, count, available ? bytes + offset : nullptr, available);
        offset += 2 * count;
    }
}

std::vector<unsigned char> tileMapBytes(const TileMap& map)
{
    std::size_t count = layerCells(map);
    std::vector<unsigned char> bytes = headerBytes(map);
    bytes.resize(TileMapHeaderSize + TileLayerCount * 2 * count);
    unsigned char* p = bytes.data() + TileMapHeaderSize;
    for (const std::int16_t* cells : map.layers) {
        for (std::size_t i = 0; i < count; ++i) p = storeInt16(p, cells[i]);
    }
    return bytes;
}

TileMap* loadTileMap(const std::string& directory, std::string* reason)
{
    MapConfigProblem problem;
    TileMap* map = loadTileMapFiles(directory, useMapConfigText, problem);
    if (!map && reason) *reason = mapConfigReason(problem);
    return map;
}

TileMap* loadTileMapKeepingConfig(const std::string& directory, MapConfigProblem& problem)
{
    return loadTileMapFiles(directory, parseMapConfig, problem);
}

bool saveTileMap(const std::string& directory, const TileMap& map, WriteOutcome* outcome)
{
    // Streamed layer by layer rather than through tileMapBytes: a big map would otherwise be held twice.
    FileWriter writer;
    bool saved = openFileWriter(writer, directory + TileMapFileName);
    if (saved) {
        std::vector<unsigned char> header = headerBytes(map);
        writeFileBytes(writer, header.data(), header.size());
        for (const std::int16_t* cells : map.layers) writeFileInt16s(writer, cells, layerCells(map));
        saved = closeFileWriter(writer);
    }
    if (outcome) *outcome = writer.outcome;
    return saved;
}
