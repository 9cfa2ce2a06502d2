// Loading a map from its directory and saving its layers as "TileMap.mpt".
#include "tiles/TileMapFile.h"

#include <algorithm>
#include <cstdio>

#include "io/ByteOrder.h"
#include "io/FileReader.h"
#include "io/FileWriter.h"
#include "io/ReadableFile.h"
#include "tiles/TileCode.h"
#include "tiles/TileMapLayout.h"

namespace {

// What a short file, at least a header long, loses: the cells after its last byte, and half of a cut cell.
std::string shortFileLoss(const MapConfig& map, std::uint64_t size)
{
    // header only
    if (size == TileMapHeaderSize) return "every cell is read as empty";
    TileCellAtByte last = tileCellAtByte(map.width, map.height, size - 1);
    std::string lastText = std::string(TileLayerNames[last.layer]) + " cell (" + std::to_string(last.x) + ", " +
                           std::to_string(last.y) + ")";
    if (last.lowByte) return lastText + " keeps only its low byte and the cells after it are read as empty";
    return "the cells after " + lastText + " are read as empty";
}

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
    MapFileProblem found;
    // a file of another size would be read scrambled, and saving would make that permanent
    TileMap* map = loadTileFile(path, config, true, found);
    if (map) return map;
    if (found.kind == MapFileProblemKind::OtherSize) {
        problem = {path, TileHeaderRecord, found.phrase};
    } else if (found.kind == MapFileProblemKind::NoMemory) {
        problem = {directory + MapConfigFileName, "Width",
                   std::to_string(config.width) + " x Height " + std::to_string(config.height) +
                       " needs more memory than is free"};
    } else {
        problem = {path, TileFileRecord, found.phrase};
    }
    return nullptr;
}

// False, with problem OtherSize, when head holds a whole header of another size than config's; a file too short
// for its header fits any size, as an empty map.
bool headFits(const TileFileHead& head, const MapConfig& config, MapFileProblem& problem)
{
    std::string why;
    if (!head.hasHeader || tileHeaderMatches(head.header, config, why)) return true;
    problem = {MapFileProblemKind::OtherSize, why};
    return false;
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

bool tileHeaderMatches(const TileMapHeader& header, const MapConfig& config, std::string& problem)
{
    std::int32_t width = header.width, height = header.height;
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

TileMap* loadTileFile(const std::string& path, const MapConfig& config, bool headerMustMatch,
                      MapFileProblem& problem)
{
    ReadableFile file;
    // reads stop at the map's own size, so the file's size needs no bound
    problem = openMapFile(path, AnyFileSize, file);
    if (isRefusal(problem.kind)) return nullptr;
    TileFileHead head = file.file ? readTileFileHead(file.file, file.size) : TileFileHead{};
    if (headerMustMatch && !headFits(head, config, problem)) {
        closeReadableFile(file);
        return nullptr;
    }
    TileMap* map = createTileMap(config);
    if (!map) {
        closeReadableFile(file);
        problem = {MapFileProblemKind::NoMemory, std::to_string(config.width) + " x " +
                                                     std::to_string(config.height) + " needs more memory than is free"};
        return nullptr;
    }
    // a file too short for its header leaves the new map empty, as a map that was never saved
    if (head.hasHeader) readLayersFromFile(*map, file.file);
    closeReadableFile(file);
    return map;
}

MapFileProblem tileFileFits(const std::string& path, const MapConfig& config)
{
    ReadableFile file;
    MapFileProblem problem = openMapFile(path, AnyFileSize, file);
    if (problem.kind != MapFileProblemKind::None) return problem;
    TileFileHead head = readTileFileHead(file.file, file.size);
    closeReadableFile(file);
    headFits(head, config, problem);
    return problem;
}

std::string tileFileWithoutSizePhrase()
{
    return "shorter than the " + std::to_string(TileMapHeaderSize) + "-byte header, so it has no size";
}

MapFileProblem tileFileSize(const std::string& path, MapConfig& config)
{
    ReadableFile file;
    MapFileProblem problem = openMapFile(path, AnyFileSize, file);
    if (problem.kind != MapFileProblemKind::None) return problem;
    TileFileHead head = readTileFileHead(file.file, file.size);
    closeReadableFile(file);
    return tileFileSizeOfHead(head, config);
}

MapFileProblem tileFileSizeOfHead(const TileFileHead& head, MapConfig& config)
{
    if (!head.hasHeader) return {MapFileProblemKind::DamagedHeader, tileFileWithoutSizePhrase()};
    config.name.clear();
    config.width = head.header.width;
    config.height = head.header.height;
    MapConfigProblem invalid;
    if (checkMapConfig(config, invalid)) return {};
    // the same values as Map.cfg's keys, here from the header
    return {MapFileProblemKind::DamagedHeader, "header: " + invalid.record + " " + invalid.message};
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
    writeTileMapHeader(writer, map.width, map.height);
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

std::uint64_t tileMapFileBytes(std::uint64_t width, std::uint64_t height)
{
    return TileMapHeaderSize + std::uint64_t(TileLayerCount) * TileCellBytes * width * height;
}

const std::uint64_t MaxTileMapFileBytes = tileMapFileBytes(MaxTileMapCells, 1);

TileFileHead tileFileHeadOf(const unsigned char* leading, std::size_t count, std::uint64_t size)
{
    TileFileHead head;
    head.size = size;
    head.hasHeader = count >= TileMapHeaderSize;
    if (head.hasHeader) head.header = decodeTileMapHeader(leading);
    return head;
}

TileFileHead readTileFileHead(std::FILE* file, std::uint64_t size)
{
    unsigned char header[TileMapHeaderSize];
    std::size_t got = std::fread(header, 1, sizeof header, file);
    // a file that shrank while it was read is judged by what it held
    return tileFileHeadOf(header, got, got < sizeof header ? got : size);
}

FileOpening readTileFileHead(const std::string& path, TileFileHead& head, std::string& problem)
{
    ReadableFile opened;
    FileOpening opening = openReadableFile(path, AnyFileSize, opened, problem);
    head = TileFileHead{};
    if (opening != FileOpening::Opened) return opening;
    head = readTileFileHead(opened.file, opened.size);
    closeReadableFile(opened);
    return opening;
}

void writeTileMapHeader(FileWriter& writer, int width, int height)
{
    unsigned char header[TileMapHeaderSize];
    storeTileMapHeader(header, width, height);
    writeFileBytes(writer, header, sizeof header);
}

TileCellAtByte tileCellAtByte(int width, int height, std::uint64_t offset)
{
    std::uint64_t cells = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    std::uint64_t cell = (offset - TileMapHeaderSize) / TileCellBytes;
    std::uint64_t within = cell % cells;
    return TileCellAtByte{static_cast<int>(cell / cells), static_cast<int>(within % static_cast<std::uint64_t>(width)),
                          static_cast<int>(within / static_cast<std::uint64_t>(width)),
                          (offset - TileMapHeaderSize) % TileCellBytes == 0};
}

std::vector<TileLayoutFault> tileLayoutFaults(const MapConfig& map, const std::string& sizeOwner,
                                              const TileFileHead& head, bool withConfig)
{
    std::vector<TileLayoutFault> faults;
    std::uint64_t size = head.size;
    std::size_t needed =
        static_cast<std::size_t>(tileMapFileBytes(std::uint64_t(map.width), std::uint64_t(map.height)));
    std::string expected = sizeOwner + " " + sizeText(map.width, map.height) + " needs " + std::to_string(needed);
    // too short for a header: every cell is read as empty
    if (!head.hasHeader) {
        faults.push_back({TileHeaderRecord, std::to_string(size) + " bytes, shorter than the " +
                                                std::to_string(TileMapHeaderSize) + "-byte header; " + expected +
                                                "; every cell is read as empty"});
        return faults;
    }
    std::int32_t format = head.header.format;
    if (format != TileMapFormatNumber)
        faults.push_back({TileHeaderRecord, "format number " + std::to_string(format) + ", where the only format is " +
                                                std::to_string(TileMapFormatNumber)});
    std::string mismatch;
    if (withConfig && !tileHeaderMatches(head.header, map, mismatch)) {
        // the editor refuses such a file, so its cells are not judged against a size they were not written for
        faults.push_back({TileHeaderRecord, mismatch, true});
        return faults;
    }
    if (size < needed)
        faults.push_back({"file", std::to_string(size) + " bytes where " + expected + "; " + shortFileLoss(map, size)});
    if (size > needed)
        faults.push_back({"file", std::to_string(size) + " bytes where " + expected + "; the last " +
                                      std::to_string(size - needed) + " are ignored"});
    return faults;
}

bool isWholeTileFile(const TileFileHead& head)
{
    std::int32_t width = head.header.width, height = head.header.height;
    // two 31-bit factors: their product fits in 64 bits, eight times it may not unless it is within the size
    return head.hasHeader && width > 0 && height > 0 &&
           std::uint64_t(width) * std::uint64_t(height) <= head.size && tileMapFileBytes(width, height) == head.size;
}
