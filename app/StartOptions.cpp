// The editor's command line: mapeditor [MAP_FOLDER], or --help or --version; read before the library starts.
#include "app/StartOptions.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "io/FolderLock.h"
#include "tiles/SheetPath.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"

namespace {

// An argument that starts with "-" and is more than that is an option; "-" alone would name a folder.
bool isOption(const std::string& argument)
{
    return argument.size() > 1 && argument[0] == '-';
}

StartOptions misused(const std::string& problem)
{
    StartOptions options;
    options.request = Misused;
    options.problem = problem;
    return options;
}

// The folder as given, not empty, and the sheet of its Data folder.
void openGivenFolder(StartOptions& options, const std::string& folder)
{
    options.folderGiven = true;
    // one separator at the end, so that the messages' paths have none doubled
    std::string name = folderName(folder);
    options.mapDirectory = name.back() == '/' ? name : name + "/";
    options.sheetPath = sheetPathForMap(options.mapDirectory);
}

}  // namespace

StartOptions readStartOptions(int argc, const char* const* argv)
{
    StartOptions options;
    bool optionsEnded = false;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (optionsEnded || !isOption(argument)) {
            folders.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            options.request = ShowHelp;
            return options;
        } else if (argument == "--version") {
            options.request = ShowVersion;
            return options;
        } else {
            return misused("unknown option " + argument);
        }
    }
    // judged once every option was seen: an option after the folders still decides, as with most programs
    if (folders.size() > 1) return misused("a second map folder, " + folders[1] + ": the editor opens one");
    if (folders.empty()) return options;
    // an empty name would become "/", the root
    if (folders[0].empty()) return misused("an empty MAP_FOLDER");
    openGivenFolder(options, folders[0]);
    return options;
}

std::string startUsage()
{
    return "usage: mapeditor [MAP_FOLDER]\n";
}

std::string startHelp()
{
    return startUsage() +
           "Opens the map in MAP_FOLDER (by default " + folderName(EditorMapDirectory) +
           " of the current folder), with\n"
           "the tile sheet Tiles/" + TileSheetFileName + " of the Data folder that holds it: " +
           sheetPathForMap("MAP_FOLDER/") + ".\n"
           "Esc saves the map and closes the editor.\n"
           "\n"
           "  -h, --help   print this help and end\n"
           "  --version    print the version and end\n"
           "  --           end of the options: a MAP_FOLDER that starts with \"-\" may follow\n";
}

std::string startVersion()
{
    return std::string("mapeditor ") + MAPEDITOR_VERSION + "\n";
}

std::string givenFolderProblem(const StartOptions& options)
{
    if (!options.folderGiven) return "";
    std::string name = folderName(options.mapDirectory);
    struct stat status;
    if (stat(options.mapDirectory.c_str(), &status) != 0) return name + " cannot be opened: " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode)) return name + " cannot be opened: " + std::strerror(ENOTDIR);
    return "";
}
