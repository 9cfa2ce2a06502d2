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
    // a missing file, or one too short for its header, is an empty map to the editor
    MapFileProblem fit = tileFileFits(path, config);
    if (!isRefusal(fit.kind)) return true;
    const char* record = fit.kind == MapFileProblemKind::OtherSize ? TileHeaderRecord : TileFileRecord;
    reason = tileMapProblemReason({path, record, fit.phrase});
    return false;
}

namespace {

// readTileFileSize's judgement of what tileFileSize gave for path.
bool judgeTileFileSize(const std::string& path, const MapFileProblem& problem, std::string& reason)
{
    bool sized = problem.kind == MapFileProblemKind::None;
    bool invalidSize = problem.kind == MapFileProblemKind::DamagedHeader && problem.phrase != tileFileWithoutSizePhrase();
    if (!sized && !invalidSize) {
        reason = path + ": " + (fileExists(path) ? tileFileWithoutSizePhrase() : "no such file");
        return false;
    }
    // a pointer's text read as a header would give a size such as 544108393 x 1886680168
    if (isLfsPointerFile(path)) return reason = path + " is a Git LFS pointer, not the map file", false;
    if (sized) return true;
    reason = path + ": " + problem.phrase;
    return false;
}

} // namespace

bool readTileFileSize(const std::string& path, MapConfig& config, std::string& reason)
{
    return judgeTileFileSize(path, tileFileSize(path, config), reason);
}

bool readTileFileSize(const std::string& path, const TileFileHead* head, MapConfig& config, std::string& reason)
{
    // a file that could not be opened is judged as one without a size, as tileFileSize's refusals are
    MapFileProblem problem{MapFileProblemKind::Unreadable, ""};
    if (head) problem = tileFileSizeOfHead(*head, config);
    return judgeTileFileSize(path, problem, reason);
}

TileMap* loadTileFileWithSize(const std::string& path, const MapConfig& config, std::string& reason)
{
    MapFileProblem problem;
    TileMap* map = loadTileFile(path, config, false, problem);
    if (problem.kind == MapFileProblemKind::NoMemory) {
        reason = path + ": " + problem.phrase;
        return nullptr;
    }
    // a file refused since its size was read is an empty map, as its rows would have read
    if (!map) map = createTileMap(config);
    if (!map) reason = path + ": " + std::to_string(config.width) + " x " + std::to_string(config.height) +
                       " needs more memory than is free";
    return map;
}

bool loadCollisionFile(const std::string& path, CollisionMap& map, bool missingIsEmpty, std::string& reason)
{
    MapFileProblem problem = loadCollisionFile(path, map);
    if (problem.kind != MapFileProblemKind::Missing && !isRefusal(problem.kind)) return true;
    map = CollisionMap{};
    if (missingIsEmpty && !fileExists(path)) return true;
    reason = unopenedFileReason(path);
    return false;
}

std::string unopenedFileReason(const std::string& path)
{
    return path + (fileExists(path) ? ": cannot be read" : ": no such file");
}

bool fileExists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}
