// Making a new map folder: its folders, its name and its three files, under the folder's lock.
#include "tools/maptool/newmap/NewMap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "collision/CollisionFile.h"
#include "io/FileWriter.h"
#include "io/FolderLock.h"
#include "io/SaveBatch.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/check/PendingSaves.h"
#include "tools/maptool/files/CommandPaths.h"
#include "tools/maptool/files/MapFolderWrites.h"

namespace {

// The last part of the folder's name, the map's name when none is given: "Map2" for "Data/Maps/Map2/".
std::string folderBaseName(const std::string& directory)
{
    return nameOf(folderName(directory));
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
bool makeMap(const std::string& directory, const MapConfig& config, std::vector<CheckProblem>& notes,
             std::string& reason)
{
    FolderLock lock;
    if (!lockFolder(lock, directory, reason)) return reason = folderName(directory) + " " + reason, false;
    bool made = finishMapDirectorySave(directory, notes, reason);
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

NewMapReport makeNewMap(const NewMapRequest& request)
{
    NewMapReport report;
    report.config.width = request.width;
    report.config.height = request.height;
    std::vector<std::string> created;
    if (!makeFolders(request.target, created, report.refusal)) return report;
    std::string reason;
    bool made = mapDirectoryArgument(request.target, report.directory, reason);
    MapConfig& config = report.config;
    config.name = request.named ? request.name : folderBaseName(report.directory);
    MapNameRepairs repairs;
    report.storedName = mapConfigName(config.name, &repairs);
    report.nameRepaired = report.storedName != config.name;
    report.readName = nameAsRead(config);
    report.nameReadsOtherwise = report.readName != report.storedName;
    report.nameSettled = true;
    made = made && makeMap(report.directory, config, report.notes, reason);
    // only while empty, the deepest first
    for (auto folder = created.rbegin(); !made && folder != created.rend(); ++folder) rmdir(folder->c_str());
    if (!made) return report.refusal = reason, report;
    report.status = StatusClass::Done;
    return report;
}
