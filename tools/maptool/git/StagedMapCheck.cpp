// Copying the staged map files out of git's index into a scratch folder and checking them there.
#include "tools/maptool/git/StagedMapCheck.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "collision/CollisionFile.h"
#include "tiles/MapConfig.h"
#include "tiles/SheetPath.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/check/MapCheck.h"
#include "io/FileWriter.h"
#include "io/WholeFile.h"
#include "tools/maptool/files/MapFileReaders.h"
#include "tools/maptool/files/ToolSheet.h"
#include "tools/maptool/git/GitRun.h"
#include "tools/maptool/git/ScratchFolder.h"

namespace {

const char* const MapFileNames[] = {MapConfigFileName, TileMapFileName, CollisionFileName};

// folder's "/" to put a name after: nothing at the top.
std::string prefixOf(const std::string& folder) { return folder.empty() ? folder : folder + "/"; }

// The folders of the changes (added, changed, removed) to map files from change.from (HEAD when empty) to
// change.to (the index when empty), sorted.
bool changedMapFolders(const std::string& top, const RevisionChange& change, std::set<std::string>& folders)
{
    std::vector<std::string> words = {"-C", top, "diff", "--name-only", "-z", "--no-renames"};
    if (change.to.empty()) words.push_back("--cached");
    if (!change.from.empty()) words.push_back(change.from);
    if (!change.to.empty()) words.push_back(change.to);
    words.push_back("--");
    GitRun staged = runGit(words);
    if (staged.status != 0) return false;
    for (const std::string& path : nulFields(staged.out)) {
        std::string name = nameOf(path);
        if (std::find(std::begin(MapFileNames), std::end(MapFileNames), name) != std::end(MapFileNames))
            folders.insert(folderPrefixOf(path).empty() ? std::string() : folderOf(path)); // "" at the top
    }
    return true;
}

// Which of paths the index holds, as git names them.
std::vector<std::string> indexedPaths(const std::string& top, const std::vector<std::string>& paths)
{
    std::vector<std::string> words = {"-C", top, "ls-files", "-z", "--"};
    // literal: a folder named "[x]" or "*" is that folder, not a pattern
    for (const std::string& path : paths) words.push_back(":(literal)" + path);
    return nulFields(runGit(words).out);
}

// Writes the index's version of each of paths under scratch, at its path.
bool copyOutOfIndex(const std::string& top, const std::string& scratch, const std::vector<std::string>& paths)
{
    if (paths.empty()) return true;
    std::vector<std::string> words = {"-C", top, "checkout-index", "-f", "--prefix=" + scratch, "--"};
    words.insert(words.end(), paths.begin(), paths.end());
    return runGit(words).status == 0;
}

// The editor's sheet of the map in folder, relative to the top; empty when it would lie outside the work tree.
std::string sheetOfFolder(const std::string& folder)
{
    std::string sheet = std::filesystem::path(sheetPathForMap(prefixOf(folder))).lexically_normal().string();
    return sheet.compare(0, 3, "../") == 0 || sheet.empty() ? std::string() : sheet;
}

// Checks the copy of folder under scratch and names its files as the top names them.
bool checkCopiedFolder(const std::string& top, const std::string& scratch, StagedFolderCheck& check,
                       std::string& reason)
{
    std::string directory = scratch + prefixOf(check.folder);
    std::error_code made;
    std::filesystem::create_directories(directory, made);
    std::string sheetPath = sheetOfFolder(check.folder);
    if (!sheetPath.empty()) {
        bool staged = !indexedPaths(top, {sheetPath}).empty() && copyOutOfIndex(top, scratch, {sheetPath});
        sheetPath = staged ? scratch + sheetPath : top + "/" + sheetPath;
    }
    ToolSheet sheet;
    std::error_code missing;
    if (!sheetPath.empty() && std::filesystem::exists(sheetPath, missing) &&
        !loadToolSheet(sheet, sheetPath, reason))
        return false;
    checkMapDirectory(check.report, directory, sheet.bitmap ? sheet.sets : nullptr);
    releaseToolSheet(sheet);
    std::string unread;
    MapConfig config{}, tiles{};
    std::vector<unsigned char> text;
    MapConfigProblem refused;
    if (readTileFileSize(directory + TileMapFileName, tiles, unread) &&
        readWholeFile(directory + MapConfigFileName, MaxMapConfigBytes, text) &&
        parseMapConfig(text.data(), text.size(), config, refused) &&
        (config.width != tiles.width || config.height != tiles.height)) {
        check.sizesDisagree = true;
        check.configSize = config;
        check.tileSize = tiles;
    }
    for (CheckProblem& problem : check.report.problems) {
        if (problem.file.compare(0, scratch.size(), scratch) == 0) problem.file.erase(0, scratch.size());
    }
    return true;
}

} // namespace

bool checkStagedMaps(const std::string& top, std::vector<StagedFolderCheck>& checks, std::string& reason)
{
    return checkChangedMaps(top, {{"", ""}}, checks, reason);
}

bool checkChangedMaps(const std::string& top, const std::vector<RevisionChange>& changes,
                      std::vector<StagedFolderCheck>& checks, std::string& reason)
{
    std::set<std::string> folders;
    for (const RevisionChange& change : changes) {
        if (!changedMapFolders(top, change, folders)) return reason = "git diff failed in " + top, false;
    }
    if (folders.empty()) return true;
    std::string scratch = makeScratchFolder("staged");
    if (scratch.empty()) return reason = "no scratch folder could be made for the staged files", false;
    bool ok = true;
    for (const std::string& folder : folders) {
        std::vector<std::string> paths;
        for (const char* name : MapFileNames) paths.push_back(prefixOf(folder) + name);
        std::vector<std::string> indexed = indexedPaths(top, paths);
        // every map file of the folder removed: nothing is left to open
        if (indexed.empty()) continue;
        if (!copyOutOfIndex(top, scratch, indexed)) {
            ok = false, reason = "git checkout-index could not copy the staged files of " + prefixOf(folder);
            break;
        }
        checks.push_back({folder, {}});
        if (!checkCopiedFolder(top, scratch, checks.back(), reason)) {
            ok = false;
            break;
        }
    }
    removeScratchFolder(scratch);
    return ok;
}
