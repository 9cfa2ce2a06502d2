// Snapshots of the map's files at open, the originals of damaged ones kept aside, and the save's refusals.
#include "editor/OpenedMap.h"

#include <sys/stat.h>
#include <vector>

#include "collision/CollisionFile.h"
#include "io/ContentHash.h"
#include "io/RecoveryFolder.h"
#include "io/WholeFile.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMapFile.h"

namespace {

// Guards the map's files between open and save. snapshotMapFiles records the config and the two
// saved files, judgeDamage fills in the damage phrases from those snapshots, and
// keepDamagedOriginals then copies each damaged file aside and sets its kept flag. saveRefusal
// reads the results one file at a time, so those three have to run first, in that order. Files are
// indexed by their position in this array, the tile file at 0 and the collision file at 1.
const char* const MapFileNames[SavedMapFiles] = {TileMapFileName, CollisionFileName};

// True when something is at path (a dangling link counts as nothing).
bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Reads the file at path and keeps its bytes in folder when they are still the ones the snapshot saw.
bool keepOriginal(const std::string& path, const FileSnapshot& snapshot, const std::string& folder,
                  const std::string& name)
{
    std::vector<unsigned char> bytes;
    // A copy of another length is dropped here, and one of the same length but other content by
    // the hash below, so the bytes kept are the ones the snapshot described.
    if (!readWholeFile(path, snapshot.size, bytes) || bytes.size() != snapshot.size) return false;
    if (contentHashOf(bytes.data(), bytes.size()) != snapshot.hash) return false;
    return writeWholeFile(folder + name, bytes);
}

} // namespace

const char* savedMapFileName(int i)
{
    return MapFileNames[i];
}

bool snapshotMapFiles(const std::string& directory, OpenedMap& opened)
{
    // Starts from empty, so that damage, kept and keptFolder of an earlier open cannot be taken
    // for this one's.
    opened = OpenedMap{};
    int error = 0;
    bool taken = takeFileSnapshot(directory + MapConfigFileName, opened.config, error);
    // The call stands before taken, so that && cannot skip it: after one failure the remaining
    // files still get their snapshots.
    for (int i = 0; i < SavedMapFiles; ++i)
        taken = takeFileSnapshot(directory + MapFileNames[i], opened.files[i], error) && taken;
    return taken;
}

bool mapFilesStillAsSnapshot(const std::string& directory, const OpenedMap& opened)
{
    bool same = sameIdentityAsSnapshot(opened.config, directory + MapConfigFileName);
    for (int i = 0; i < SavedMapFiles; ++i) same = sameIdentityAsSnapshot(opened.files[i], directory + MapFileNames[i]) && same;
    return same;
}

bool mapFilesChangedOnDisk(const OpenedMap& opened, const std::string& directory)
{
    std::string configPath = directory + MapConfigFileName;
    bool changed = exists(configPath) && fileChangedSince(opened.config, configPath);
    // Stops at the first change found, so the files after it are not compared.
    for (int i = 0; i < SavedMapFiles && !changed; ++i) {
        std::string path = directory + MapFileNames[i];
        changed = exists(path) && fileChangedSince(opened.files[i], path);
    }
    return changed;
}

void judgeDamage(OpenedMap& opened, const TileMap& tiles)
{
    const FileSnapshot& tileFile = opened.files[0];
    const FileSnapshot& collisionFile = opened.files[1];
    opened.damage[0] = tileFileDamage(tileFile.leading.data(), tileFile.leading.size(), tileFile.size, tiles);
    opened.damage[1] = collisionFileDamage(collisionFile.leading.data(), collisionFile.leading.size(),
                                           collisionFile.size);
}

std::string keepDamagedOriginals(OpenedMap& opened, const std::string& directory)
{
    bool damaged = false;
    for (const std::string& damage : opened.damage) damaged = damaged || !damage.empty();
    if (!damaged) return "";
    int error = 0;
    // Takes the first place where a folder can be made; if none works, keptFolder stays empty and
    // the test on it below leaves kept false for each damaged file.
    for (const RecoveryPlace& place : recoveryPlaces()) {
        opened.keptFolder = makeRecoveryFolder(place, recoveryLabel(directory), error);
        if (!opened.keptFolder.empty()) break;
    }
    std::string notice;
    for (int i = 0; i < SavedMapFiles; ++i) {
        if (opened.damage[i].empty()) continue;
        std::string path = directory + MapFileNames[i];
        opened.kept[i] = !opened.keptFolder.empty() &&
                         keepOriginal(path, opened.files[i], opened.keptFolder, MapFileNames[i]);
        notice += (notice.empty() ? "" : "\n") + path + " " + opened.damage[i] + ": it was opened without what " +
                  "could not be read";
        notice += opened.kept[i] ? ", and its original bytes are kept in " + opened.keptFolder
                                 : ", and its original bytes could not be kept elsewhere, so it will not be saved over";
    }
    return notice;
}

std::string saveRefusal(const OpenedMap& opened, const std::string& directory, int i)
{
    std::string configPath = directory + MapConfigFileName;
    // a file removed since is no one's work to overwrite: the save makes it again
    if (exists(directory + MapFileNames[i]) && fileChangedSince(opened.files[i], directory + MapFileNames[i]))
        return "changed on disk since it was opened";
    // the tiles are saved at the size Map.cfg gave: under another Map.cfg they would be refused or scrambled
    if (i == 0 && exists(configPath) && fileChangedSince(opened.config, configPath))
        return "was not written, since " + configPath + " changed on disk since it was opened";
    // Damage alone does not refuse: with kept true this falls through to the empty string, with
    // kept false it refuses, since the save would overwrite bytes that have no other copy.
    if (!opened.damage[i].empty() && !opened.kept[i])
        return opened.damage[i] + ", and its original bytes could not be kept elsewhere";
    return "";
}
