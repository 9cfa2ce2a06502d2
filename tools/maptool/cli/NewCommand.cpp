// maptool new: a map folder the editor opens, with its name, its size and nothing painted yet.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "io/SaveBatch.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"

namespace {

// The last part of the folder's name, the map's name when --name is not given: "Map2" for "Data/Maps/Map2/".
std::string folderBaseName(const std::string& directory)
{
    std::string name = folderName(directory);
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The first of the map's files that something already stands at, or empty: a new map never replaces one.
std::string presentMapFile(const std::string& directory)
{
    struct stat status;
    for (const std::string& name : mapDirectoryFileNames()) {
        if (lstat((directory + name).c_str(), &status) == 0) return directory + name;
    }
    return "";
}

// Map.cfg, an empty TileMap.mpt and an empty ColMap.mpc of config, written together.
bool writeNewMap(const std::string& directory, const MapConfig& config, std::string& reason)
{
    std::unique_ptr<TileMap, void (*)(TileMap*)> map(createTileMap(config), destroyTileMap);
    if (!map) return reason = "the map's layers cannot be allocated", false;
    SaveBatch batch;
    openSaveBatch(batch, directory);
    std::string text = mapConfigText(config);
    writeFileBytes(addSaveBatchFile(batch, MapConfigFileName), text.data(), text.size());
    writeTileMapFile(addSaveBatchFile(batch, TileMapFileName), *map);
    writeCollisionFile(addSaveBatchFile(batch, CollisionFileName), CollisionMap{});
    if (closeSaveBatch(batch)) return true;
    reason = saveBatchFailure(directory, batch);
    return false;
}

// The folder locked, settled and found free of map files, then filled.
bool makeMap(const std::string& directory, MapConfig config, std::string& reason)
{
    FolderLock lock;
    if (!lockFolder(lock, directory, reason)) return reason = folderName(directory) + " " + reason, false;
    bool made = finishForCommand("new", directory, reason);
    std::string present = made ? presentMapFile(directory) : "";
    if (!present.empty()) {
        reason = present + " is already there: maptool new makes a map only where there is none";
        made = false;
    }
    made = made && writeNewMap(directory, config, reason);
    unlockFolder(lock);
    return made;
}

// Makes target and every folder above it that is missing, as mkdir -p does, noting each one made in created,
// outermost first. False, with reason, when one cannot be made; those made are then removed again.
bool makeFolders(const std::string& target, std::vector<std::string>& created, std::string& reason)
{
    std::string path;
    for (std::size_t at = 0; at <= target.size(); ++at) {
        if (at < target.size() && target[at] != '/') continue;
        path = target.substr(0, at);
        if (path.empty() || path == "." || isDirectory(path)) continue;
        if (mkdir(path.c_str(), 0777) == 0) {
            created.push_back(path);
            continue;
        }
        reason = path + ": cannot be created (" + std::strerror(errno) + ")";
        for (auto folder = created.rbegin(); folder != created.rend(); ++folder) rmdir(folder->c_str());
        created.clear();
        return false;
    }
    return true;
}

// The name that config's Map.cfg, as new writes it, reads back as: the one the editor and every tool will show.
std::string nameAsRead(const MapConfig& config)
{
    std::string text = mapConfigText(config);
    MapConfig read;
    MapConfigProblem problem;
    if (!parseMapConfig(reinterpret_cast<const unsigned char*>(text.data()), text.size(), read, problem))
        return mapConfigName(config.name);
    return read.name;
}

} // namespace

int runNew(const CommandLine& line)
{
    std::string target = line.positional[0];
    std::string reason;
    if (line.values.count("--size") == 0) return failCommand("new", "--size WxH is needed, such as --size 256x128");
    MapConfig config;
    if (!parseMapSize("--size", line.values.at("--size"), config.width, config.height, reason))
        return failCommand("new", reason);
    std::vector<std::string> created;
    if (!makeFolders(target, created, reason)) return failCommand("new", reason);
    std::string directory;
    bool made = mapDirectoryArgument(target, directory, reason);
    config.name = optionValue(line, "--name", folderBaseName(directory));
    MapNameRepairs repairs;
    std::string stored = mapConfigName(config.name, &repairs);
    if (stored != config.name)
        std::fprintf(stderr, "maptool new: warning: the name is stored as \"%s\", as Map.cfg can hold it\n",
                     stored.c_str());
    std::string readBack = nameAsRead(config);
    if (readBack != stored)
        std::fprintf(stderr, "maptool new: warning: the name reads back as \"%s\": the editor reads Map.cfg's name "
                     "without the blanks at its ends, and an empty one as its default\n", readBack.c_str());
    made = made && makeMap(directory, config, reason);
    // only while empty, the deepest first
    for (auto folder = created.rbegin(); !made && folder != created.rend(); ++folder) rmdir(folder->c_str());
    if (!made) return failCommand("new", reason);
    std::printf("%s: new map \"%s\" of %d x %d cells (%s, %s, %s)\n", folderName(directory).c_str(), readBack.c_str(),
                config.width, config.height, MapConfigFileName, TileMapFileName, CollisionFileName);
    return ExitDone;
}
