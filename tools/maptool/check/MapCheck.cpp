// The walk over a map directory's three files, each handed to its checker, and the leftovers of cut-short saves.
#include "tools/maptool/check/MapCheck.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "collision/CollisionFile.h"
#include "io/FileWriter.h"
#include "io/ReadableFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/check/CollisionCheck.h"
#include "tools/maptool/check/TileCheck.h"

namespace {

using TileMapHolder = std::unique_ptr<TileMap, void (*)(TileMap*)>;

void addError(CheckReport& report, const std::string& file, const std::string& record, const std::string& message)
{
    report.problems.push_back({file, record, message, CheckSeverity::Error});
    ++report.errors;
}

// The tile file judged against Map.cfg's size. Only as many bytes are read as the map can hold: the file's size
// alone tells how much more there is.
void checkTileFile(CheckReport& report, const std::string& directory, const TileMap& map, TileSet* const* sets)
{
    std::string file = directory + TileMapFileName;
    ReadableFile opened;
    std::string problem;
    FileOpening opening = openReadableFile(file, AnyFileSize, opened, problem);
    // a missing file is a map never saved
    if (opening == FileOpening::Missing) return;
    if (opening == FileOpening::Refused) return addError(report, file, TileFileRecord, problem);
    std::uint64_t needed = tileMapFileBytes(std::uint64_t(map.width), std::uint64_t(map.height));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::min(opened.size, needed)));
    std::size_t wanted = bytes.size();
    bytes.resize(bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), opened.file));
    // a file that shrank while it was read is judged by what it held
    std::uint64_t fileSize = bytes.size() < wanted ? bytes.size() : opened.size;
    closeReadableFile(opened);
    checkTileBytes(report, file, map, bytes.data(), bytes.size(), fileSize, sets);
}

// Every temporary file that a cut-short save left in the folder, by name.
void reportLeftovers(CheckReport& report, const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* folder = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            if (isSaveLeftoverName(entry->d_name)) names.push_back(entry->d_name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        report.problems.push_back({directory + name, "file", LeftoverMessage, CheckSeverity::Warning});
        ++report.warnings;
    }
}

} // namespace

void checkMapDirectory(CheckReport& report, const std::string& directory, TileSet* const* sets)
{
    MapConfig config;
    TileMapProblem problem;
    TileMapHolder map(nullptr, destroyTileMap);
    // without a size the tile file cannot be judged; the collision file still can
    if (!readMapDirectoryConfig(directory, config, problem)) {
        addError(report, problem.file, problem.record, problem.message);
    } else if (map.reset(createTileMap(config)), !map) {
        addError(report, directory + MapConfigFileName, "Width", "the map needs more memory than is free");
    } else {
        checkTileFile(report, directory, *map, sets);
    }
    std::string collisionFile = directory + CollisionFileName;
    std::vector<unsigned char> bytes;
    std::string why;
    FileOpening opening = readReadableFile(collisionFile, MaxCollisionFileBytes, bytes, why);
    if (opening == FileOpening::Refused) addError(report, collisionFile, "file", why);
    if (opening == FileOpening::Opened)
        checkCollisionBytes(report, collisionFile, bytes.data(), bytes.size(), map.get());
    reportLeftovers(report, directory);
}
