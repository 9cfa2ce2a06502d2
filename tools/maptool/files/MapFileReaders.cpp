// Telling tile files from collision files, and reading their sizes and whole maps as the editor's loader would.
#include "tools/maptool/files/MapFileReaders.h"

#include <allegro.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "collision/CollisionFile.h"
#include "io/FileReader.h"
#include "io/LfsPointer.h"
#include "io/ReadableFile.h"
#include "tiles/TileMapFile.h"

namespace {

bool endsWithFolded(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[text.size() - suffix.size() + i]);
        if (std::tolower(c) != std::tolower(static_cast<unsigned char>(suffix[i]))) return false;
    }
    return true;
}

// The first 12 bytes of the file at path, and its size when size is given, read through the checked open: a
// FIFO, folder or device is refused, never waited on. False when it cannot be opened or is shorter.
bool readHeader(const std::string& path, unsigned char* header, std::uint64_t* size = nullptr)
{
    ReadableFile opened;
    std::string problem;
    if (openReadableFile(path, AnyFileSize, opened, problem) != FileOpening::Opened) return false;
    bool whole = std::fread(header, 1, TileMapHeaderSize, opened.file) == TileMapHeaderSize;
    if (size) *size = opened.size;
    closeReadableFile(opened);
    return whole;
}

} // namespace

MapFileKind mapFileKindByName(const std::string& path)
{
    if (endsWithFolded(path, ".mpt")) return MapFileKind::Tiles;
    if (endsWithFolded(path, ".mpc")) return MapFileKind::Collision;
    return MapFileKind::Unknown;
}

MapFileKind mapFileKindByHeader(const std::string& path)
{
    unsigned char header[TileMapHeaderSize];
    std::uint64_t bytes = 0;
    if (!readHeader(path, header, &bytes)) return MapFileKind::Unknown;
    // a tile header's width and height stand where a collision header's counts do
    TileMapHeader tiles = decodeTileMapHeader(header);
    CollisionHeader counts = decodeCollisionHeader(header);
    // two 31-bit factors: their product fits in 64 bits, eight times it may not unless it is within the size
    if (tiles.width > 0 && tiles.height > 0 && std::uint64_t(tiles.width) * std::uint64_t(tiles.height) <= bytes &&
        tileMapFileBytes(tiles.width, tiles.height) == bytes)
        return MapFileKind::Tiles;
    if (counts.pointCount >= 0 && counts.shapeCount >= 0 &&
        collisionFileBytes(counts.pointCount, counts.shapeCount) == bytes)
        return MapFileKind::Collision;
    return MapFileKind::Unknown;
}

bool readDirectorySize(const std::string& directory, MapConfig& config, std::string& reason)
{
    TileMapProblem problem;
    if (!readMapDirectoryConfig(directory, config, problem)) return reason = tileMapProblemReason(problem), false;
    std::string path = directory + TileMapFileName;
    ReadableFile file;
    std::string why;
    FileOpening opening = openReadableFile(path, AnyFileSize, file, why);
    if (opening == FileOpening::Refused) return reason = tileMapProblemReason({path, TileFileRecord, why}), false;
    unsigned char header[TileMapHeaderSize];
    // a missing file, or one too short for its header, is an empty map to the editor
    bool wholeHeader = file.file && std::fread(header, 1, sizeof header, file.file) == sizeof header;
    closeReadableFile(file);
    if (!wholeHeader || tileHeaderMatches(header, config, why)) return true;
    reason = tileMapProblemReason({path, TileHeaderRecord, why});
    return false;
}

bool readTileFileSize(const std::string& path, MapConfig& config, std::string& reason)
{
    unsigned char header[TileMapHeaderSize];
    if (!readHeader(path, header)) {
        reason = path + ": " + (fileExists(path) ? "shorter than the 12-byte header, so it has no size"
                                                 : "no such file");
        return false;
    }
    // a pointer's text read as a header would give a size such as 544108393 x 1886680168
    if (isLfsPointerFile(path)) return reason = path + " is a Git LFS pointer, not the map file", false;
    config.name.clear();
    TileMapHeader fields = decodeTileMapHeader(header);
    config.width = fields.width;
    config.height = fields.height;
    MapConfigProblem problem;
    if (checkMapConfig(config, problem)) return true;
    // the same values as Map.cfg's keys, here from the header
    reason = path + ": header: " + problem.record + " " + problem.message;
    return false;
}

TileMap* loadTileFileWithSize(const std::string& path, const MapConfig& config, std::string& reason)
{
    TileMap* map = createTileMap(config);
    if (!map) {
        reason = path + ": " + std::to_string(config.width) + " x " + std::to_string(config.height) +
                 " needs more memory than is free";
        return nullptr;
    }
    TileRowReader reader;
    openTileRowReader(reader, path, config);
    std::size_t width = static_cast<std::size_t>(config.width);
    for (std::int16_t* cells : map->layers) {
        for (int y = 0; y < config.height; ++y) {
            const std::int16_t* row = nextTileRow(reader);
            std::copy(row, row + width, cells + (static_cast<std::size_t>(y) << map->rowShift));
        }
    }
    closeTileRowReader(reader);
    return map;
}

bool loadCollisionFile(const std::string& path, CollisionMap& map, bool missingIsEmpty, std::string& reason)
{
    std::vector<unsigned char> bytes;
    std::string problem;
    if (readReadableFile(path, MaxCollisionFileBytes, bytes, problem) != FileOpening::Opened) {
        map = CollisionMap{};
        if (missingIsEmpty && !fileExists(path)) return true;
        reason = path + (fileExists(path) ? ": cannot be read" : ": no such file");
        return false;
    }
    readCollisionMap(bytes.data(), bytes.size(), map);
    return true;
}

bool fileExists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}
