// The editor's command line: what each argument list asks for, the folder and sheet it names, and a given folder
// that is not there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "app/StartOptions.h"
#include "tests/support/TempDir.h"

namespace {

// Checks command-line reading in two stages: what an argument list asks for, judged from its text
// alone, and whether the folder it names can be opened, judged against real files in a scratch
// directory. Both stages pass through readArguments, which builds an argv as the program would
// receive it. The tables hold one case per row, and each row's name is printed when its check
// fails. The fixed help, usage and version texts are checked separately.
struct ArgumentsCase {
    const char* name;
    std::vector<const char*> arguments;
    StartRequest request;
    std::string mapDirectory;   // for OpenMap
    std::string sheetPath;      // for OpenMap
    std::string problem;        // for Misused
};

StartOptions readArguments(const std::vector<const char*>& arguments)
{
    // The program's name fills argv[0], so the case's own arguments start at index 1: {"a", "b"}
    // gives a count of 3.
    std::vector<const char*> argv = {"mapeditor"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // No null pointer closes this array, so the count alone tells the reader where the arguments
    // end.
    return readStartOptions(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST(StartOptionsTest, EachArgumentListAsksForWhatItSays)
{
    // The rows also fix which request wins. The first option decides, so --bogus before --help is
    // misuse, while a folder mistake is reported only if no option settles the matter: "a", "b",
    // "--help" still shows help. Trailing separators shrink to one, and the sheet path is the map
    // directory with ../../Tiles/Tile1.bmp added, so "Data/Maps/Map2//" gives "Data/Maps/Map2/"
    // and a sheet below that.
    const ArgumentsCase cases[] = {
        {"none: the editor's own map", {}, OpenMap, "", "", ""},
        {"a folder", {"Data/Maps/Map2"}, OpenMap, "Data/Maps/Map2/", "Data/Maps/Map2/../../Tiles/Tile1.bmp", ""},
        {"a folder with its separator", {"Data/Maps/Map2/"}, OpenMap, "Data/Maps/Map2/",
         "Data/Maps/Map2/../../Tiles/Tile1.bmp", ""},
        {"a folder with separators", {"Data/Maps/Map2//"}, OpenMap, "Data/Maps/Map2/",
         "Data/Maps/Map2/../../Tiles/Tile1.bmp", ""},
        {"the root", {"/"}, OpenMap, "/", "/../../Tiles/Tile1.bmp", ""},
        {"bytes as they are, whatever the locale", {"niveau-\xc3\xa9t\xc3\xa9/\xff"}, OpenMap,
         "niveau-\xc3\xa9t\xc3\xa9/\xff/", "niveau-\xc3\xa9t\xc3\xa9/\xff/../../Tiles/Tile1.bmp", ""},
        {"a folder named -", {"-"}, OpenMap, "-/", "-/../../Tiles/Tile1.bmp", ""},
        {"an option's name after --", {"--", "--help"}, OpenMap, "--help/", "--help/../../Tiles/Tile1.bmp", ""},
        {"--help", {"--help"}, ShowHelp, "", "", ""},
        {"-h", {"-h"}, ShowHelp, "", "", ""},
        {"--version", {"--version"}, ShowVersion, "", "", ""},
        {"help after a folder", {"Data/Maps/Map2", "--help"}, ShowHelp, "", "", ""},
        {"help after two folders", {"a", "b", "--help"}, ShowHelp, "", "", ""},
        {"the first of help and version", {"--version", "--help"}, ShowVersion, "", "", ""},
        {"an unknown option", {"--bogus"}, Misused, "", "", "unknown option --bogus"},
        {"a short unknown option", {"-x"}, Misused, "", "", "unknown option -x"},
        {"an unknown option before help", {"--bogus", "--help"}, Misused, "", "", "unknown option --bogus"},
        {"a value given to help", {"--help=all"}, Misused, "", "", "unknown option --help=all"},
        {"two folders", {"a", "b"}, Misused, "", "", "a second map folder, b: the editor opens one"},
        {"three folders", {"a", "b", "c"}, Misused, "", "", "a second map folder, b: the editor opens one"},
        {"two folders after --", {"--", "a", "b"}, Misused, "", "", "a second map folder, b: the editor opens one"},
        {"an empty folder", {""}, Misused, "", "", "an empty MAP_FOLDER"},
        {"help after an empty folder", {"", "--help"}, ShowHelp, "", "", ""},
    };
    for (const ArgumentsCase& c : cases) {
        StartOptions options = readArguments(c.arguments);
        EXPECT_EQ(options.request, c.request) << c.name;
        EXPECT_EQ(options.problem, c.problem) << c.name;
        // The problem text is compared for every request, and must be empty unless misused; the
        // folder and sheet have a meaning only when a map is to be opened.
        if (c.request != OpenMap) continue;
        // Deriving this from the argument list works because each OpenMap row with arguments names
        // a folder; a new row without one would need its own expected value.
        EXPECT_EQ(options.folderGiven, !c.arguments.empty()) << c.name;
        EXPECT_EQ(options.mapDirectory, c.mapDirectory) << c.name;
        EXPECT_EQ(options.sheetPath, c.sheetPath) << c.name;
    }
}

TEST(StartOptionsTest, TheTextsNameTheProgramAndItsArgument)
{
    EXPECT_EQ(startUsage(), "usage: mapeditor [MAP_FOLDER]\n");
    // Searching backwards from position 0 can match only at the start, so this asks that the help
    // begin with the usage line.
    EXPECT_EQ(startHelp().rfind(startUsage(), 0), 0u);
    EXPECT_NE(startHelp().find("--version"), std::string::npos);
    // regex_match must cover the whole text, so anything before the name or after the single line
    // break fails.
    EXPECT_TRUE(std::regex_match(startVersion(), std::regex("mapeditor [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << startVersion();
}

TEST(StartOptionsTest, AGivenFolderThatIsNoFolderIsRefusedWithTheSystemsReason)
{
    TempDir scratch("start-options-");
    ASSERT_FALSE(scratch.path().empty());
    const std::string root = scratch.path(), folder = root + "/Map2", file = root + "/file";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    // A link can be made to a target that does not exist, which gives the dangling case without
    // deleting anything.
    ASSERT_EQ(symlink((root + "/gone").c_str(), (root + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink(folder.c_str(), (root + "/linked").c_str()), 0);
    struct FolderCase {
        const char* name;
        std::string given;
        std::string problem;
    };
    // Links are followed, so one to a folder is accepted and a dangling one counts as missing. The
    // message names the path without its trailing separator: file + "/" is reported as file. The
    // reasons are the system's English texts for a missing path and for a path that is not a
    // directory.
    const FolderCase cases[] = {
        {"a folder", folder, ""},
        {"a folder with its separator", folder + "/", ""},
        {"a link to a folder", root + "/linked", ""},
        {"missing", root + "/Map9", root + "/Map9 cannot be opened: No such file or directory"},
        {"under a missing folder", root + "/no/Map1",
         root + "/no/Map1 cannot be opened: No such file or directory"},
        {"a dangling link", root + "/dangling",
         root + "/dangling cannot be opened: No such file or directory"},
        {"a file", file, file + " cannot be opened: Not a directory"},
        {"a file with a separator", file + "/", file + " cannot be opened: Not a directory"},
    };
    for (const FolderCase& c : cases) {
        // The argument is a pointer into c.given, which outlives options within each turn of the
        // loop.
        StartOptions options = readArguments({c.given.c_str()});
        EXPECT_EQ(givenFolderProblem(options), c.problem) << c.name;
    }
    // the editor's own folder is not looked at here: a missing one opens as an empty map, as it always did
    EXPECT_EQ(givenFolderProblem(readArguments({})), "");
    // Cleaning up is part of the test: a scratch directory that cannot be removed fails it, and
    // the message tells where it was.
    EXPECT_TRUE(scratch.remove()) << root;
}
