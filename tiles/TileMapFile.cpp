// Loading a map from its directory and saving its layers as "TileMap.mpt".
#include "tiles/TileMapFile.h"

#include <algorithm>
#include <cstdio>

#include "io/ByteOrder.h"
#include "io/FileReader.h"
#include "io/FileWriter.h"
#include "io/ReadableFile.h"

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

// The format number, then the map's width and height.
std::vector<unsigned char> headerBytes(const TileMap& map)
{
    std::vector<unsigned char> bytes(TileMapHeaderSize);
    storeTileMapHeader(bytes.data(), map.width, map.height);
    return bytes;
}

// What readTileLayers does with the bytes after the header, read straight from the file into the new map's
// layers, whose cells all start at 0: a big map is not held twice.
void readLayersFromFile(TileMap& map, std::FILE* file)
{
    std::size_t count = layerCells(map);
    for (std::int16_t* cells : map.layers) {
        if (readFileInt16s(file, cells, count) < 2 * count) return;
    }
}

// The map of directory's two files.
TileMap* loadTileMapFiles(const std::string& directory, TileMapProblem& problem)
{
    MapConfig config;
    if (!readMapDirectoryConfig(directory, config, problem)) return nullptr;
    std::string path = directory + TileMapFileName;
    ReadableFile file;
    std::string why;
    // reads stop at the map's own size, so the file's size needs no bound
    FileOpening opening = openReadableFile(path, AnyFileSize, file, why);
    if (opening == FileOpening::Refused) {
        problem = {path, TileFileRecord, why};
        return nullptr;
    }
    unsigned char header[TileMapHeaderSize];
    bool wholeHeader = file.file && std::fread(header, 1, sizeof header, file.file) == sizeof header;
    // a file of another size would be read scrambled, and saving would make that permanent
    if (wholeHeader && !tileHeaderMatches(header, config, why)) {
        closeReadableFile(file);
        problem = {path, TileHeaderRecord, why};
        return nullptr;
    }
    TileMap* map = createTileMap(config);
    if (!map) { // the layers did not fit in memory
        closeReadableFile(file);
        problem = {directory + MapConfigFileName, "Width",
                   std::to_string(config.width) + " x Height " + std::to_string(config.height) +
                       " needs more memory than is free"};
        return nullptr;
    }
    // A missing file, or one too short for its header, leaves the new map empty, as a map that was never saved.
    if (wholeHeader) readLayersFromFile(*map, file.file);
    closeReadableFile(file);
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
    bytes.resize(static_cast<std::size_t>(tileMapFileBytes(std::uint64_t(map.width), std::uint64_t(map.height))));
    unsigned char* p = bytes.data() + TileMapHeaderSize;
    for (const std::int16_t* cells : map.layers) {
        for (std::size_t i = 0; i < count; ++i) p = storeInt16(p, cells[i]);
    }
    return bytes;
}

bool tileHeaderMatches(const unsigned char* header, const MapConfig& config, std::string& problem)
{
    TileMapHeader fields = decodeTileMapHeader(header);
    std::int32_t width = fields.width, height = fields.height;
    if (width == config.width && height == config.height) return true;
    problem = "is a " + std::to_string(width) + " x " + std::to_string(height) + " map, but " + MapConfigFileName +
              " gives " + std::to_string(config.width) + " x " + std::to_string(config.height);
    return false;
}

std::string tileFileDamage(const unsigned char* leading, std::size_t leadingCount, std::uint64_t size,
                           const TileMap& map)
{
    // nothing there to lose
    if (size == 0) return "";
    if (leadingCount < TileMapHeaderSize || size < TileMapHeaderSize)
        return "is " + std::to_string(size) + " bytes long, shorter than its " + std::to_string(TileMapHeaderSize) +
               "-byte header";
    std::int32_t format = decodeTileMapHeader(leading).format;
    if (format != TileMapFormatNumber)
        return "has format number " + std::to_string(format) + ", not " + std::to_string(TileMapFormatNumber);
    std::uint64_t expected = tileMapFileBytes(std::uint64_t(map.width), std::uint64_t(map.height));
    if (size < expected)
        return "is shorter than a " + std::to_string(map.width) + " x " + std::to_string(map.height) +
               " map: the cells it lacks were read as empty";
    if (size > expected) return "has " + std::to_string(size - expected) + " bytes after its last layer";
    return "";
}

std::string tileMapProblemReason(const TileMapProblem& problem)
{
    if (problem.record == TileFileRecord || problem.record == TileHeaderRecord) return problem.file + " " + problem.message;
    return problem.file + ": " + problem.record + " " + problem.message;
}

TileMap* loadTileMap(const std::string& directory, std::string* reason)
{
    TileMapProblem problem;
    TileMap* map = loadTileMapFiles(directory, problem);
    if (!map && reason) *reason = tileMapProblemReason(problem);
    return map;
}

bool readMapDirectoryConfig(const std::string& directory, MapConfig& config, TileMapProblem& problem)
{
    std::string path = directory + MapConfigFileName;
    std::vector<unsigned char> text;
    std::string why;
    if (readReadableFile(path, MaxMapConfigBytes, text, why) == FileOpening::Refused) {
        problem = {path, TileFileRecord, why};
        return false;
    }
    MapConfigProblem configProblem;
    if (parseMapConfig(text.data(), text.size(), config, configProblem)) return true;
    problem = {path, configProblem.record, configProblem.message};
    return false;
}

void writeTileMapFile(FileWriter& writer, const TileMap& map)
{
    // Streamed layer by layer rather than through tileMapBytes: a big map would otherwise be held twice.
    std::vector<unsigned char> header = headerBytes(map);
    writeFileBytes(writer, header.data(), header.size());
    for (const std::int16_t* cells : map.layers) writeFileInt16s(writer, cells, layerCells(map));
}

bool saveTileMap(const std::string& directory, const TileMap& map, WriteOutcome* outcome)
{
    FileWriter writer;
    bool saved = openFileWriter(writer, directory + TileMapFileName);
    if (saved) {
        writeTileMapFile(writer, map);
        saved = closeFileWriter(writer);
    }
    if (outcome) *outcome = writer.outcome;
    return saved;
}

TileMapHeader decodeTileMapHeader(const unsigned char* p)
{
    return TileMapHeader{getInt32(p), getInt32(p + 4), getInt32(p + 8)};
}

void storeTileMapHeader(unsigned char* p, int width, int height)
{
    storeInt32(storeInt32(storeInt32(p, TileMapFormatNumber), width), height);
}
