// Export and import of whole map folders: what is settled, refused and written around the TMX reader and writer.
#include "tools/maptool/tmx/TmxFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "collision/CollisionFile.h"
#include "io/FileKeeping.h"
#include "io/FileWriter.h"
#include "io/FolderLock.h"
#include "io/ReadableFile.h"
#include "io/SaveBatch.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/check/PendingSaves.h"
#include "tools/maptool/files/CommandPaths.h"
#include "tools/maptool/files/MapFolderWrites.h"
#include "tools/maptool/files/ToolSheet.h"
#include "tools/maptool/tmx/TmxImport.h"

namespace {

using TileMapHolder = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// The map's files read and written as TMX with sheet: refusal set, and false, when that cannot be done.
bool exportLoaded(const TmxExportRequest& request, const std::string& directory, ToolSheet& sheet,
                  std::string& reason)
{
    if (!request.dataRefusal.empty()) return reason = request.dataRefusal, false;
    TileMapHolder map(loadTileMap(directory, &reason), destroyTileMap);
    if (!map) return false;
    std::unique_ptr<CollisionMap> collision(loadCollisionMap(directory, &reason));
    if (!collision) return false;
    return exportTmx(request.tmxPath, *map, *collision, sheet, request.data, reason);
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

// The export's work once the folder is found: false, with reason, when refused or not written.
bool exportFolder(const TmxExportRequest& request, TmxFolderReport& report, std::string& reason)
{
    std::string directory;
    if (!mapDirectoryArgument(request.mapArgument, directory, reason)) return false;
    if (!settleBeforeRead(directory, report.notes, reason)) return false;
    ToolSheet sheet;
    if (!loadSheetForOutput(request.sheet, directory, request.tmxPath, sheet, reason)) return false;
    bool written = exportLoaded(request, directory, sheet, reason);
    releaseToolSheet(sheet);
    return written;
}

} // namespace

TmxFolderReport exportMapFolder(const TmxExportRequest& request)
{
    TmxFolderReport report;
    if (exportFolder(request, report, report.refusal)) report.status = StatusClass::Done;
    return report;
}

TmxFolderReport importMapFolder(const TmxImportRequest& request)
{
    TmxFolderReport report;
    std::string& reason = report.refusal;
    const std::string& target = request.target;
    // the folder is made only for a map that was read whole, so that a refused file leaves nothing behind
    TmxImport imported;
    if (!importTmx(request.tmxPath, imported, reason)) return report;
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
    written = written && finishMapDirectorySave(directory, report.notes, reason);
    report.warnings = imported.warnings;
    written = written && writeMapFiles(directory, imported, reason);
    releaseTmxImport(imported);
    unlockFolder(lock);
    if (!written && created) rmdir(target.c_str()); // only while empty: files already replaced stay
    if (written) report.status = StatusClass::Done;
    return report;
}
