// maptool export-tmx and import-tmx: the editor's map directory to and from a Tiled map.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "collision/CollisionFile.h"
#include "io/FileKeeping.h"
#include "io/FileWriter.h"
#include "io/FolderLock.h"
#include "io/ReadableFile.h"
#include "io/SaveBatch.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/tmx/TmxExport.h"
#include "tools/maptool/tmx/TmxImport.h"

namespace {

using TileMapHolder = std::unique_ptr<TileMap, void (*)(TileMap*)>;

int exportLoaded(const CommandLine& line, const std::string& directory, ToolSheet& sheet)
{
    std::string data = optionValue(line, "--data", "csv");
    if (data != "csv" && data != "base64") return failCommand("export-tmx", "--data: \"" + data + "\" is neither csv nor base64");
    std::string reason;
    TileMapHolder map(loadTileMap(directory, &reason), destroyTileMap);
    if (!map) return failCommand("export-tmx", reason);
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

// Map.cfg (unless it already gives the map's name and size), TileMap.mpt and ColMap.mpc, replaced together.
bool writeMapFiles(const std::string& directory, const TmxImport& imported, std::string& reason)
{
    const TileMap& map = *imported.map;
    std::string problem;
    bool matches = configMatches(directory, map, problem);
    if (!problem.empty()) return reason = problem, false;
    SaveBatch batch;
    openSaveBatch(batch, directory);
    if (!matches) {
        std::string text = mapConfigText({map.name, map.width, map.height});
        writeFileBytes(addSaveBatchFile(batch, MapConfigFileName), text.data(), text.size());
    }
    writeTileMapFile(addSaveBatchFile(batch, TileMapFileName), map);
    writeCollisionFile(addSaveBatchFile(batch, CollisionFileName), imported.collision);
    if (closeSaveBatch(batch)) return true;
    reason = saveBatchFailure(directory, batch);
    return false;
}

} // namespace

int runExportTmx(const CommandLine& line)
{
    std::string directory;
    std::string reason;
    if (!mapDirectoryArgument(line.positional[0], directory, reason)) return failCommand("export-tmx", reason);
    if (!settleBeforeReading("export-tmx", directory, reason)) return failCommand("export-tmx", reason);
    std::string sheetPath = chosenSheetPath(line, directory);
    if (sheetPath.empty()) return failCommand("export-tmx", "no tile sheet: give --sheet FILE");
    // the XML written over the sheet or a map file would destroy what it was made from
    if (!checkOutputIsNoInput(line.positional[1], mapDirectoryInputs(directory, sheetPath), reason))
        return failCommand("export-tmx", reason);
    ToolSheet sheet;
    if (!loadToolSheet(sheet, sheetPath, reason)) return failCommand("export-tmx", reason);
    int status = exportLoaded(line, directory, sheet);
    releaseToolSheet(sheet);
    return status;
}

int runImportTmx(const CommandLine& line)
{
    const std::string& tmx = line.positional[0];
    std::string target = line.positional[1];
    std::string reason;
    // the folder is made only for a map that was read whole, so that a refused file leaves nothing behind
    TmxImport imported;
    if (!importTmx(tmx, imported, reason)) return failCommand("import-tmx", reason);
    bool created = false, written = true;
    if (!isDirectory(target)) {
        created = mkdir(target.c_str(), 0777) == 0;
        if (!created) reason = target + ": cannot be created (" + std::strerror(errno) + ")", written = false;
    }
    std::string directory;
    written = written && mapDirectoryArgument(target, directory, reason);
    // held until the files are written: an editor open on the folder would save over them, or they over its work
    FolderLock lock;
    if (written && !lockFolder(lock, directory, reason)) {
        reason = folderName(directory) + " " + reason;
        written = false;
    }
    // a save cut short there is finished first: the new files replace a map whose files go together
    written = written && finishForCommand("import-tmx", directory, reason);
    for (const std::string& warning : imported.warnings)
        std::fprintf(stderr, "maptool import-tmx: %s: warning: %s\n", tmx.c_str(), warning.c_str());
    written = written && writeMapFiles(directory, imported, reason);
    releaseTmxImport(imported);
    unlockFolder(lock);
    if (!written && created) rmdir(target.c_str()); // only while empty: files already replaced stay
    return written ? ExitDone : failCommand("import-tmx", reason);
}
