// maptool export-tmx and import-tmx: the editor's map directory to and from a Tiled map.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "collision/CollisionFile.h"
#include "io/FileWriter.h"
#include "io/WholeFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/CommandSupport.h"
#include "tools/maptool/Commands.h"
#include "tools/maptool/TmxExport.h"
#include "tools/maptool/TmxImport.h"

namespace {

// Runs the two commands that convert between a map directory and a Tiled map. Both parse their
// words, answer --help, check the number of paths and return an exit status, with failures going
// through failCommand. Export resolves the directory and loads the sheet, then the map and its
// collision data, and hands them all to exportTmx. Import goes the other way: it reads the whole
// TMX file first, creates the directory if needed, then replaces the map's files one after another
// and reports which were already replaced if a later one fails.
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

// Does the part of the export that needs the sheet. It has several early returns and leaves the
// sheet alone, so the caller can release it in one place whatever the outcome.
int exportLoaded(const CommandLine& line, const std::string& directory, ToolSheet& sheet)
{
    std::string data = optionValue(line, "--data", "csv");
    // Checked before anything is loaded from the map directory; after this, a value other than
    // "csv" can only be "base64".
    if (data != "csv" && data != "base64") return failCommand("export-tmx", "--data: \"" + data + "\" is neither csv nor base64");
    MapConfigProblem problem;
    TileMapHolder map(loadTileMapKeepingConfig(directory, problem), destroyTileMap);
    if (!map) return failCommand("export-tmx", directory + mapConfigReason(problem));
    std::string reason;
    std::unique_ptr<CollisionMap> collision(loadCollisionMap(directory));
    TmxData format = data == "csv" ? TmxData::Csv : TmxData::Base64Zlib;
    if (!exportTmx(line.positional[1], *map, *collision, sheet, format, reason)) return failCommand("export-tmx", reason);
    return ExitDone;
}

// True when directory's Map.cfg already gives map's name and size.
bool configMatches(const std::string& directory, const TileMap& map)
{
    struct stat status;
    std::string path = directory + MapConfigFileName;
    // A missing file has to be told apart from an empty one: read as empty it would give all
    // defaults, and a map with the default name and size would then count as matching and get no
    // config file.
    if (stat(path.c_str(), &status) != 0) return false;
    std::vector<unsigned char> text;
    readWholeFile(path, text); // an unreadable file reads as an empty one, all defaults
    MapConfig config;
    MapConfigProblem problem;
    // A config that does not parse counts as not matching, so the import replaces it.
    return parseMapConfig(text.data(), text.size(), config, problem) && config.name == map.name &&
           config.width == map.width && config.height == map.height;
}

// "FILE: could not be written (reason)", and which of the map's files were already replaced before it.
std::string writeFailure(const std::string& directory, const char* file, const WriteOutcome& outcome,
                         const std::string& replaced)
{
    // When no error code was recorded, EIO stands in, so that the message does not give the text
    // for error 0, which means success.
    std::string why = std::strerror(outcome.error ? outcome.error : EIO);
    // A file can fail after its new content is in place, when only the sync of its folder failed;
    // the wording keeps that apart from a file that was not written.
    std::string reason = directory + file + (outcome.replaced ? ": replaced, but its folder could not be synced to the disk ("
                                                              : ": could not be written (") + why + ")";
    return replaced.empty() ? reason : reason + "; " + replaced + " already replaced";
}

bool writeMapFiles(const std::string& directory, const TmxImport& imported, std::string& reason)
{
    const TileMap& map = *imported.map;
    std::string text = mapConfigText({map.name, map.width, map.height});
    std::string replaced;
    WriteOutcome outcome;
    // A config that already gives the same name and size is left untouched, so its text stays as
    // it was.
    if (!configMatches(directory, map)) {
        if (!writeWholeFile(directory + MapConfigFileName, std::vector<unsigned char>(text.begin(), text.end()), &outcome))
            return reason = writeFailure(directory, MapConfigFileName, outcome, replaced), false;
        replaced = MapConfigFileName;
    }
    if (!saveTileMap(directory, map, &outcome))
        return reason = writeFailure(directory, TileMapFileName, outcome, replaced), false;
    // Builds the list for a later failure: the tile file's name alone when the config was kept, or
    // both names joined by " and " when it was written.
    replaced += replaced.empty() ? "" : " and ";
    replaced += TileMapFileName;
    if (!saveCollisionMap(directory, imported.collision, &outcome))
        return reason = writeFailure(directory, CollisionFileName, outcome, replaced), false;
    return true;
}

} // namespace

int runExportTmx(const std::vector<std::string>& words)
{
    CommandLine line;
    std::string reason;
    if (!parseCommandLine(line, words, {"--sheet", "--data"}, {"--help"}, reason)) return failCommand("export-tmx", reason);
    // Tested before the paths are counted, so --help works without them.
    if (hasFlag(line, "--help")) return std::fputs(exportUsage().c_str(), stdout), ExitDone;
    if (line.positional.size() != 2) return failCommand("export-tmx", "expects MAPDIR and OUT.tmx (see maptool export-tmx --help)");
    std::string directory;
    if (!mapDirectoryArgument(line.positional[0], directory, reason)) return failCommand("export-tmx", reason);
    std::string sheetPath = chosenSheetPath(line, directory);
    if (sheetPath.empty()) return failCommand("export-tmx", "no tile sheet: give --sheet FILE");
    ToolSheet sheet;
    if (!loadToolSheet(sheet, sheetPath, reason)) return failCommand("export-tmx", reason);
    // The status is kept rather than returned at once, because the sheet must be released after
    // both success and failure.
    int status = exportLoaded(line, directory, sheet);
    releaseToolSheet(sheet);
    return status;
}

// Reads the TMX file, then prepares the directory and writes into it. From the mkdir on, failures
// do not return early: written turns false, later steps are skipped, and the cleanup at the end
// still runs.
int runImportTmx(const std::vector<std::string>& words)
{
    CommandLine line;
    std::string reason;
    if (!parseCommandLine(line, words, {}, {"--help"}, reason)) return failCommand("import-tmx", reason);
    if (hasFlag(line, "--help")) return std::fputs(importUsage().c_str(), stdout), ExitDone;
    if (line.positional.size() != 2) return failCommand("import-tmx", "expects IN.tmx and MAPDIR (see maptool import-tmx --help)");
    const std::string& tmx = line.positional[0];
    std::string target = line.positional[1];
    // the folder is made only for a map that was read whole, so that a refused file leaves nothing behind
    TmxImport imported;
    if (!importTmx(tmx, imported, reason)) return failCommand("import-tmx", reason);
    bool created = false, written = true;
    if (!isDirectory(target)) {
        // mkdir makes only the last part of the path, so its parent must exist. created records
        // that this run made the folder, which decides whether a failure may remove it.
        created = mkdir(target.c_str(), 0777) == 0;
        if (!created) reason = target + ": cannot be created (" + std::strerror(errno) + ")", written = false;
    }
    std::string directory;
    // Comes after the mkdir, since the folder has to exist by now. The && skips it when creation
    // failed, which keeps the reason already set.
    written = written && mapDirectoryArgument(target, directory, reason);
    // Printed whether or not the folder could be prepared, as the warnings concern the TMX file
    // that was read.
    for (const std::string& warning : imported.warnings)
        std::fprintf(stderr, "maptool import-tmx: %s: warning: %s\n", tmx.c_str(), warning.c_str());
    written = written && writeMapFiles(directory, imported, reason);
    // Only after writeMapFiles, which still reads the imported map and collision data.
    releaseTmxImport(imported);
    if (!written && created) rmdir(target.c_str()); // only while empty: files already replaced stay
    return written ? ExitDone : failCommand("import-tmx", reason);
}
