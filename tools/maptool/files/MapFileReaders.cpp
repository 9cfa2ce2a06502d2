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

} // namespace

MapFileKind mapFileKindByName(const std::string& path)
{
    if (endsWithFolded(path, ".mpt")) return MapFileKind::Tiles;
    if (endsWithFolded(path, ".mpc")) return MapFileKind::Collision;
    return MapFileKind::Unknown;
}

MapFileKind mapFileKindByHeader(const std::string& path)
{
    ReadableFile opened;
    std::string problem;
    if (openReadableFile(path, AnyFileSize, opened, problem) != FileOpening::Opened) return MapFileKind::Unknown;
    // a tile header's width and height stand where a collision header's counts do
    TileFileHead tiles = readTileFileHead(opened.file, opened.size);
    std::rewind(opened.file);
    CollisionFileHead counts = readCollisionFileHead(opened.file, opened.size);
    closeReadableFile(opened);
    if (isWholeTileFile(tiles)) return MapFileKind::Tiles;
    if (isWholeCollisionFile(counts)) return MapFileKind::Collision;
    return MapFileKind::Unknown;
}

bool readDirectorySize(const std::string& directory, MapConfig& config, std::string& reason)
{
    TileMapProblem problem;
    if (!readMapDirectoryConfig(directory, config, problem)) return reason = tileMapProblemReason(problem), false;
    std::string path = directory + TileMapFileName;
    TileFileHead head;
    std::string why;
    FileOpening opening = readTileFileHead(path, head, why);
    if (opening == FileOpening::Refused) return reason = tileMapProblemReason({path, TileFileRecord, why}), false;
    // a missing file, or one too short for its header, is an empty map to the editor
    if (!head.hasHeader || tileHeaderMatches(head.header, config, why)) return true;
    reason = tileMapProblemReason({path, TileHeaderRecord, why});
    return false;
}

bool readTileFileSize(const std::string& path, MapConfig& config, std::string& reason)
{
    TileFileHead head;
    std::string problem;
    if (readTileFileHead(path, head, problem) != FileOpening::Opened || !head.hasHeader) {
        reason = path + ": " + (fileExists(path) ? "shorter than the 12-byte header, so it has no size"
                                                 : "no such file");
        return false;
    }
    // a pointer's text read as a header would give a size such as 544108393 x 1886680168
    if (isLfsPointerFile(path)) return reason = path + " is a Git LFS pointer, not the map file", false;
    config.name.clear();
    config.width = head.header.width;
    config.height = head.header.height;
    MapConfigProblem problem2;
    if (checkMapConfig(config, problem2)) return true;
    // the same values as Map.cfg's keys, here from the header
    reason = path + ": header: " + problem2.record + " " + problem2.message;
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
