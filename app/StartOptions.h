// The editor's command line: mapeditor [MAP_FOLDER], or --help or --version; read before the library starts.
#pragma once
#include <string>

// What the command line asks for. OpenMap opens the map; the others end the program before it starts the library:
// ShowHelp and ShowVersion with status 0 and their text on stdout, Misused with status 2 and the usage on stderr.
enum StartRequest : int { OpenMap, ShowHelp, ShowVersion, Misused };

// For OpenMap with a folder on the command line, folderGiven is set, mapDirectory is it with a separator at its
// end and sheetPath the sheet that goes with it, both the argument's bytes, never converted; without one both are
// empty and the editor opens its own map. For Misused, problem says what was wrong in one line.
struct StartOptions {
    StartRequest request = OpenMap;
    bool folderGiven = false;
    std::string mapDirectory;
    std::string sheetPath;
    std::string problem;
};

// Reads argv[1..argc-1] in order: the first of -h or --help, --version and an unknown option decides; an argument
// "--" ends the options. A second folder, or an empty one, is misuse too.
StartOptions readStartOptions(int argc, const char* const* argv);

// The usage line, ending with a newline.
std::string startUsage();

// What --help prints: the usage, what the editor opens and the options.
std::string startHelp();

// What --version prints: "mapeditor VERSION\n".
std::string startVersion();

// Why a folder named on the command line cannot be opened as a map folder, in one line ("Data/Maps/Map9 cannot be
// opened: No such file or directory"); empty when it is a folder. The editor makes no folder of its own then.
std::string givenFolderProblem(const StartOptions& options);
