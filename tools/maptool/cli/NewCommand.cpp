// maptool new: the size and name read from the command line, the map made (newmap/NewMap.h), what it did printed.
#include <cstdio>
#include <string>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/files/MapSizeText.h"
#include "tools/maptool/newmap/NewMap.h"

// Turns --size and --name into one request, lets makeNewMap carry it out and prints what its
// report says. A missing or unreadable size ends the command before makeNewMap runs. After that,
// warnings and notes come first, then either the refusal or one line on stdout. The target is read
// unchecked, so the command line must already hold one positional argument.
int runNew(const CommandLine& line)
{
    NewMapRequest request;
    request.target = line.positional[0];
    std::string reason;
    if (line.values.count("--size") == 0) return failCommand("new", "--size WxH is needed, such as --size 256x128");
    if (!parseMapSize("--size", line.values.at("--size"), request.width, request.height, reason))
        return failCommand("new", reason);
    // Keeps an empty --name apart from no --name at all, since request.name is empty in both
    // cases.
    request.named = line.values.count("--name") != 0;
    request.name = optionValue(line, "--name", "");
    NewMapReport report = makeNewMap(request);
    // The name warnings come before the status test, so a refused request still gets them.
    if (report.nameSettled && report.nameRepaired)
        std::fprintf(stderr, "maptool new: warning: the name is stored as \"%s\", as Map.cfg can hold it\n",
                     report.storedName.c_str());
    if (report.nameSettled && report.nameReadsOtherwise)
        std::fprintf(stderr, "maptool new: warning: the name reads back as \"%s\": the editor reads Map.cfg's name "
                     "without the blanks at its ends, and an empty one as its default\n", report.readName.c_str());
    printPendingNotes("new", report.notes);
    if (report.status == StatusClass::Unusable) return failCommand("new", report.refusal);
    std::printf("%s: new map \"%s\" of %d x %d cells (%s, %s, %s)\n", folderName(report.directory).c_str(),
                report.readName.c_str(), report.config.width, report.config.height, MapConfigFileName,
                TileMapFileName, CollisionFileName);
    return ExitDone;
}
