// maptool export-tmx and import-tmx: the editor's map directory to and from a Tiled map.
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "collision/CollisionFile.h"
#include "io/FolderLock.h"
#include "io/ReadableFile.h"
#include "io/WholeFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/CommandSupport.h"
#include "tools/maptool/Commands.h"
#include "tools/maptool/TmxExport.h"
#include "tools/maptool/TmxImport.h"

namespace {

std::string exportUsage()
{
    return std::string("usage: maptool export-tmx MAPDIR OUT.tmx [--sheet FILE] [--data csv|base64]\n"
                       "Writes the map as a Tiled map: tile layers B1, B2, F1, F2, the sheet as its tileset (mask colour\n"
                       "transparent), and one object layer per collision kind (segments as two-point polylines, markers as\n"
                       "points). What TMX cannot say is kept in maptool-* custom properties, so import-tmx gives back\n") +
           TileMapFileName + " and " + CollisionFileName + " byte for byte.\n"
           "  --sheet FILE  the tile sheet (default: " + editorSheetPathFor("MAPDIR/") + " when it exists)\n"
           "  --data D      csv (default) or base64 (zlib-compressed) layer data\n";
}

std::string importUsage()
{
    return std::string("usage: maptool import-tmx IN.tmx MAPDIR\n"
                       "Writes MAPDIR's ") +
           TileMapFileName + " and " + CollisionFileName + " from a Tiled map (and " + MapConfigFileName +
           " when it is missing or gives\n"
           "another name or size), creating MAPDIR when it does not exist. Objects added or moved in Tiled are added\n"
           "with the editor's rules (shared points, no zero-length or duplicate shapes); objects deleted or moved in\n"
           "Tiled leave their shapes removed, as the editor removes them. Warnings go to stderr.\n";
}

using TileMapHolder = std::unique_ptr<TileMap, void (*)(TileMap*)>;

int exportLoaded(const CommandLine& line, const std::string& directory, ToolSheet& sheet)
{
    std::string data = optionValue(line, "--data", "csv");
    if (data != "csv" && data != "base64") return failCommand("export-tmx", "--data: \"" + data + "\" is neither csv nor base64");
    TileMapProblem problem;
    TileMapHolder map(loadTileMapKeepingConfig(directory, problem), destroyTileMap);
    if (!map) return failCommand("export-tmx", tileMapProblemReason(problem));
    std::string reason;
    std::unique_ptr<CollisionMap> collision(loadCollisionMap(directory, &reason));
    if (!collision) return failCommand("export-tmx", reason);
    TmxData format = data == "csv" ? TmxData::Csv : TmxData::Base64Zlib;
    if (!exportTmx(line.positional[1], *map, *collision, sheet, format, reason)) return failCommand("export-tmx", reason);
    return ExitDone;
}

// True when directory's Map.cfg already gives map's name and size. Something at its name that is no file to
// read (a FIFO, a folder, an unreadable file) makes problem say what, and the import writes nothing.
bool configMatches(const std::string& directory, const TileMap& map, std::string& problem)
{
    std::string path = directory + MapConfigFileName;
    std::vector<unsigned char> text;
    FileOpening opening = readReadableFile(path, MaxMapConfigBytes, text, problem);
    if (opening == FileOpening::Refused) problem = path + " " + problem;
    if (opening != FileOpening::Opened) return false;
    MapConfig config;
    MapConfigProblem configProblem;
    return parseMapConfig(text.data(), text.size(), config, configProblem) && config.name == map.name &&
           config.width == map.width && config.height == map.height;
}

bool writeMapFiles(const std::string& directory, const TmxImport& imported, std::string& reason)
{
    const TileMap& map = *imported.map;
    std::string text = mapConfigText({map.name, map.width, map.height});
    std::string problem;
    bool matches = configMatches(directory, map, problem);
    if (!problem.empty()) return reason = problem, false;
    if (!matches &&
        !writeWholeFile(directory + MapConfigFileName, std::vector<unsigned char>(text.begin(), text.end())))
        return reason = directory + MapConfigFileName + ": could not be written", false;
    if (!saveTileMap(directory, map)) return reason = directory + TileMapFileName + ": could not be written", false;
    if (!saveCollisionMap(directory, imported.collision))
        return reason = directory + CollisionFileName + ": could not be written", false;
    return true;
}

} // namespace

int runExportTmx(const std::vector<std::string>& words)
{
    CommandLine line;
    std::string reason;
    if (!parseCommandLine(line, words, {"--sheet", "--data"}, {"--help"}, reason)) return failCommand("export-tmx", reason);
    if (hasFlag(line, "--help")) return std::fputs(exportUsage().c_str(), stdout), ExitDone;
    if (line.positional.size() != 2) return failCommand("export-tmx", "expects MAPDIR and OUT.tmx (see maptool export-tmx --help)");
    std::string directory;
    if (!mapDirectoryArgument(line.positional[0], directory, reason)) return failCommand("export-tmx", reason);
    std::string sheetPath = chosenSheetPath(line, directory);
    if (sheetPath.empty()) return failCommand("export-tmx", "no tile sheet: give --sheet FILE");
    ToolSheet sheet;
    if (!loadToolSheet(sheet, sheetPath, reason)) return failCommand("export-tmx", reason);
    int status = exportLoaded(line, directory, sheet);
    releaseToolSheet(sheet);
    return status;
}

int runImportTmx(const std::vector<std::string>& words)
{
    CommandLine line;
    std::string reason;
    if (!parseCommandLine(line, words, {}, {"--help"}, reason)) return failCommand("import-tmx", reason);
    if (hasFlag(line, "--help")) return std::fputs(importUsage().c_str(), stdout), ExitDone;
    if (line.positional.size() != 2) return failCommand("import-tmx", "expects IN.tmx and MAPDIR (see maptool import-tmx --help)");
    const std::string& tmx = line.positional[0];
    std::string target = line.positional[1];
    if (!isDirectory(target) && mkdir(target.c_str(), 0777) != 0) return failCommand("import-tmx", target + ": cannot be created");
    std::string directory;
    if (!mapDirectoryArgument(target, directory, reason)) return failCommand("import-tmx", reason);
    // held until the files are written: an editor open on the folder would save over them, or they over its work
    FolderLock lock;
    if (!lockFolder(lock, directory, reason)) return failCommand("import-tmx", folderName(directory) + " " + reason);
    TmxImport imported;
    if (!importTmx(tmx, imported, reason)) return failCommand("import-tmx", reason);
    for (const std::string& warning : imported.warnings)
        std::fprintf(stderr, "maptool import-tmx: %s: warning: %s\n", tmx.c_str(), warning.c_str());
    bool written = writeMapFiles(directory, imported, reason);
    releaseTmxImport(imported);
    unlockFolder(lock);
    return written ? ExitDone : failCommand("import-tmx", reason);
}
