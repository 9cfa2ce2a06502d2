// The paths a command is given: a map directory, a name's extension, the sheet, an output that is no input.
#include "tools/maptool/files/CommandPaths.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "collision/CollisionFile.h"
#include "io/FileWriter.h"
#include "tiles/MapConfig.h"
#include "tiles/SheetPath.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/files/ToolSheet.h"

namespace {

// How many links are followed for a path that does not resolve whole, as the system itself bounds it.
constexpr int MaxLinkHops = 40;

std::string realPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return "";
    std::string text = resolved;
    std::free(resolved);
    return text;
}

// The absolute path a write to path reaches, links followed: realpath for a path that exists, the target of a
// dangling link, or else the resolved folder with the last name. Empty when not even the folder resolves.
std::string resolvedPath(const std::string& path, int hops = 0)
{
    std::string whole = realPath(path);
    if (!whole.empty()) return whole;
    // with its separator, so that a link's relative target is read beside it; "." for a bare name
    std::string folder = folderPrefixOf(path).empty() ? "." : folderPrefixOf(path);
    std::string name = nameOf(path);
    char target[PATH_MAX];
    ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length > 0 && hops < MaxLinkHops) {
        std::string linked(target, static_cast<std::size_t>(length));
        return resolvedPath(linked[0] == '/' ? linked : folder + "/" + linked, hops + 1);
    }
    std::string base = realPath(folder);
    if (base.empty() || name.empty() || name == "." || name == "..") return "";
    return base == "/" ? base + name : base + "/" + name;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

bool hasExtension(const std::string& path, const std::string& extension)
{
    if (path.size() < extension.size()) return false;
    std::string tail = path.substr(path.size() - extension.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == extension;
}

bool isDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool mapDirectoryArgument(const std::string& argument, std::string& directory, std::string& reason)
{
    if (!isDirectory(argument)) {
        reason = argument + ": not a map directory";
        return false;
    }
    directory = argument.back() == '/' ? argument : argument + "/";
    return true;
}

std::string sheetToUse(const std::string& given, const std::string& mapDirectory)
{
    if (!given.empty()) return given;
    std::string editorSheet = sheetPathForMap(mapDirectory);
    struct stat status;
    return stat(editorSheet.c_str(), &status) == 0 ? editorSheet : "";
}

std::vector<CommandInput> mapDirectoryInputs(const std::string& directory, const std::string& sheetPath)
{
    std::vector<CommandInput> inputs = {{directory + MapConfigFileName, "the map file"},
                                        {directory + TileMapFileName, "the map file"},
                                        {directory + CollisionFileName, "the map file"},
                                        {sheetPathForMap(directory), "the tile sheet"}};
    if (!sheetPath.empty()) inputs.push_back({sheetPath, "the tile sheet"});
    return inputs;
}

bool checkOutputIsNoInput(const std::string& out, const std::vector<CommandInput>& inputs, std::string& reason)
{
    std::string reached = resolvedPath(out);
    for (const CommandInput& input : inputs) {
        bool same = sameFile(out, input.path) || (!reached.empty() && reached == resolvedPath(input.path));
        if (!same) continue;
        reason = out + ": would write over " + input.role + " " + input.path + "; name another output";
        return false;
    }
    return true;
}

bool loadSheetForOutput(const std::string& given, const std::string& directory, const std::string& out,
                        ToolSheet& sheet, std::string& reason)
{
    std::string sheetPath = sheetToUse(given, directory);
    if (sheetPath.empty()) return reason = "no tile sheet: give --sheet FILE", false;
    if (!checkOutputIsNoInput(out, mapDirectoryInputs(directory, sheetPath), reason)) return false;
    return loadToolSheet(sheet, sheetPath, reason);
}
