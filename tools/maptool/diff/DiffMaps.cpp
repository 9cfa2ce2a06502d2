// maptool diff's work: the two sides chosen and settled, compared as the editor reads them, the picture written.
#include "tools/maptool/diff/DiffMaps.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "collision/CollisionFile.h"
#include "io/FileWriter.h"
#include "io/ReadableFile.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"
#include "tools/maptool/check/DamagedFiles.h"
#include "tools/maptool/check/PendingSaves.h"
#include "tools/maptool/diff/DiffPanels.h"
#include "tools/maptool/diff/DiffPng.h"
#include "tools/maptool/diff/MapListing.h"
#include "tools/maptool/files/CommandPaths.h"
#include "tools/maptool/files/MapFileReaders.h"
#include "tools/maptool/files/ToolSheet.h"

namespace {

// Where each side's files are and how big its tile map is.
struct DiffSide {
    std::string tilePath;
    std::string collisionPath;
    MapConfig config;
};

// The folder of path as a map directory, with its separator: "./" for a bare name, where the sheet beside it is
// looked for as beside any map folder.
std::string parentDirectory(const std::string& path)
{
    std::string folder = folderPrefixOf(path);
    return folder.empty() ? "./" : folder;
}

MapFileKind kindOfFile(const std::string& path)
{
    MapFileKind kind = mapFileKindByName(path);
    return kind != MapFileKind::Unknown ? kind : mapFileKindByHeader(path);
}

// Compares the tile files of the two sides, each read row by row: neither map is held whole. finder, when given,
// gathers the changed cells for the picture.
void diffTileFiles(MapDiff& diff, const DiffSide& oldSide, const DiffSide& newSide, std::size_t limit,
                   PanelFinder* finder = nullptr)
{
    TileRowReader oldReader, newReader;
    openTileRowReader(oldReader, oldSide.tilePath, oldSide.config);
    openTileRowReader(newReader, newSide.tilePath, newSide.config);
    diffTileRows(diff.tiles, oldSide.config.width, oldSide.config.height,
                 [&oldReader](int, int) { return nextTileRow(oldReader); }, newSide.config.width,
                 newSide.config.height, [&newReader](int, int) { return nextTileRow(newReader); }, limit,
                 [finder](int, int y, const std::int16_t* oldRow, int oldWidth, const std::int16_t* newRow, int newWidth) {
                     if (finder) addChangedRow(*finder, y, oldRow, oldWidth, newRow, newWidth);
                 });
    closeTileRowReader(oldReader);
    closeTileRowReader(newReader);
    diff.hasTiles = true;
}

// The bytes of both collision files, kept for the picture.
struct CollisionBytes {
    std::vector<unsigned char> oldBytes, newBytes;
};

bool diffCollisionFiles(MapDiff& diff, const DiffSide& oldSide, const DiffSide& newSide, bool missingIsEmpty,
                        std::size_t limit, CollisionBytes& bytes, std::string& reason)
{
    std::vector<unsigned char>& oldBytes = bytes.oldBytes;
    std::vector<unsigned char>& newBytes = bytes.newBytes;
    for (const auto& side : {std::make_pair(&oldSide, &oldBytes), std::make_pair(&newSide, &newBytes)}) {
        const std::string& path = side.first->collisionPath;
        // a missing file is an empty map to the editor, and so to a diff of directories
        std::string problem;
        if (readReadableFile(path, MaxCollisionFileBytes, *side.second, problem) == FileOpening::Opened ||
            (missingIsEmpty && !fileExists(path)))
            continue;
        reason = path + (fileExists(path) ? ": cannot be read" : ": no such file");
        return false;
    }
    diff.collision = diffCollisionBytes(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size(), limit);
    diff.hasCollision = true;
    return true;
}

// Fills the sides from the two arguments: directories, or two files of one kind.
bool resolveSides(const std::string& oldArgument, const std::string& newArgument, DiffSide& oldSide, DiffSide& newSide,
                  MapFileKind& kind, std::vector<CheckProblem>& notes, std::string& reason)
{
    for (const std::string* path : {&oldArgument, &newArgument}) {
        if (!fileExists(*path)) {
            reason = *path + ": no such file or directory";
            return false;
        }
    }
    bool oldDirectory = isDirectory(oldArgument), newDirectory = isDirectory(newArgument);
    if (oldDirectory != newDirectory) {
        reason = "OLD and NEW must both be map directories or both files";
        return false;
    }
    if (oldDirectory) {
        kind = MapFileKind::Unknown;
        std::string oldDir, newDir;
        mapDirectoryArgument(oldArgument, oldDir, reason);
        mapDirectoryArgument(newArgument, newDir, reason);
        if (!settleBeforeRead(oldDir, notes, reason) || !settleBeforeRead(newDir, notes, reason)) return false;
        oldSide = {oldDir + TileMapFileName, oldDir + CollisionFileName, {}};
        newSide = {newDir + TileMapFileName, newDir + CollisionFileName, {}};
        // a map the editor refuses to open has no cells to compare: read with the wrong size they come out scrambled
        return readDirectorySize(oldDir, oldSide.config, reason) && readDirectorySize(newDir, newSide.config, reason);
    }
    kind = kindOfFile(oldArgument);
    if (kind == MapFileKind::Unknown || kindOfFile(newArgument) != kind) {
        reason = "OLD and NEW must be two TileMap.mpt or two ColMap.mpc files (told by name or size)";
        return false;
    }
    oldSide = {oldArgument, oldArgument, {}};
    newSide = {newArgument, newArgument, {}};
    if (kind == MapFileKind::Collision) return true;
    return readTileFileSize(oldArgument, oldSide.config, reason) && readTileFileSize(newArgument, newSide.config, reason);
}

// True when --png names a new .png file that is none of the inputs: the two sides' files, the maps they belong
// to and their sheets; otherwise false with the reason, before anything is read.
bool checkPictureOutput(const DiffRequest& request, const DiffSide& oldSide, const DiffSide& newSide,
                        std::string& reason)
{
    const std::string& out = request.pngPath;
    // the bytes follow the name's format, as render's do
    if (!hasExtension(out, ".png")) return reason = "--png: " + out + ": the picture is a PNG; name it .png", false;
    std::string sheetPath = sheetToUse(request.sheet, parentDirectory(newSide.tilePath));
    std::vector<CommandInput> inputs;
    for (const DiffSide* side : {&oldSide, &newSide}) {
        std::vector<CommandInput> map = mapDirectoryInputs(parentDirectory(side->tilePath), sheetPath);
        inputs.insert(inputs.end(), map.begin(), map.end());
        inputs.push_back({side->tilePath, "the map file"});
        inputs.push_back({side->collisionPath, "the map file"});
    }
    if (checkOutputIsNoInput(out, inputs, reason)) return true;
    reason = "--png: " + reason;
    return false;
}

// The cells of each panel on one side, read from its tile file in one pass; owned here.
struct PanelWindows {
    std::vector<TileMap*> maps;
    PanelWindows() = default;
    PanelWindows(const PanelWindows&) = delete;
    PanelWindows& operator=(const PanelWindows&) = delete;
    ~PanelWindows()
    {
        for (TileMap* map : maps) destroyTileMap(map);
    }
};

// Reads the shapes, finds the panels from the changed cells that finder holds and the changed shapes, and writes
// the picture with each side's cells of the panels read again from its tile file.
bool writePicture(const DiffRequest& request, const DiffSide& oldSide, const DiffSide& newSide, bool withCollision,
                  const CollisionBytes& bytes, PanelFinder& finder, int& scale, std::string& reason)
{
    const std::string& out = request.pngPath;
    std::string sheetPath = sheetToUse(request.sheet, parentDirectory(newSide.tilePath));
    if (sheetPath.empty()) {
        reason = "--png: no tile sheet: give --sheet FILE";
        return false;
    }
    CollisionMap oldCollision, newCollision;
    if (withCollision) {
        // read as the editor reads them, from the bytes the diff compared
        readCollisionMap(bytes.oldBytes.data(), bytes.oldBytes.size(), oldCollision);
        readCollisionMap(bytes.newBytes.data(), bytes.newBytes.size(), newCollision);
        addChangedShapes(finder, oldCollision, newCollision);
    }
    DiffPictureLayout layout = diffPictureLayout(finishPanels(finder));
    std::vector<CellRegion> panels;
    for (const DiffPanelPlace& place : layout.panels) panels.push_back(place.cells);
    PanelWindows oldWindows, newWindows;
    for (const auto& side : {std::make_pair(&oldSide, &oldWindows), std::make_pair(&newSide, &newWindows)}) {
        TileRowReader reader;
        openTileRowReader(reader, side.first->tilePath, side.first->config);
        side.second->maps = readPanelWindows(reader, panels);
        closeTileRowReader(reader);
    }
    std::vector<TileMap*> windows;
    for (std::size_t i = 0; i < panels.size(); ++i) windows.insert(windows.end(), {oldWindows.maps[i], newWindows.maps[i]});
    ToolSheet sheet;
    if (!loadToolSheet(sheet, sheetPath, reason)) return false;
    const DiffPictureSide sides[2] = {
        {oldSide.config.width, oldSide.config.height, withCollision ? &oldCollision : nullptr},
        {newSide.config.width, newSide.config.height, withCollision ? &newCollision : nullptr}};
    bool written = writeDiffPicture(layout, windows, sides, sheet.sets, out, reason);
    releaseToolSheet(sheet);
    if (written) scale = layout.scale;
    return written;
}

} // namespace

DiffReport diffMaps(const DiffRequest& request)
{
    DiffReport report;
    MapDiff& diff = report.diff;
    diff.oldPath = request.oldPath;
    diff.newPath = request.newPath;
    DiffSide oldSide, newSide;
    MapFileKind kind;
    std::string& reason = report.refusal;
    if (!resolveSides(diff.oldPath, diff.newPath, oldSide, newSide, kind, report.notes, reason)) return report;
    if (request.picture && kind == MapFileKind::Collision)
        return reason = "--png: a collision file alone has no map to draw it on; compare the directories", report;
    if (request.picture && !checkPictureOutput(request, oldSide, newSide, reason)) return report;
    bool directories = kind == MapFileKind::Unknown;
    reason.clear();
    // a damaged side compares as whatever could be read of it, where a changed format number or a cut would not
    // show: each is said, and the maps are never called equal
    for (const DiffSide* side : {&oldSide, &newSide}) {
        for (bool tiles : {true, false}) {
            if (kind == (tiles ? MapFileKind::Collision : MapFileKind::Tiles)) continue;
            const std::string& path = tiles ? side->tilePath : side->collisionPath;
            std::string damage = mapFileDamage(path, tiles);
            if (!damage.empty())
                report.damaged.push_back(path + damage + "; maptool check calls it damaged: compared as the editor "
                                         "reads it\n");
        }
    }
    if (directories) {
        diff.hasConfig = true;
        diff.oldName = oldSide.config.name;
        diff.newName = newSide.config.name;
    }
    PanelFinder finder;
    CollisionBytes collisionBytes;
    startPanelFinder(finder, std::max(oldSide.config.width, newSide.config.width),
                     std::max(oldSide.config.height, newSide.config.height));
    if (kind != MapFileKind::Collision)
        diffTileFiles(diff, oldSide, newSide, request.limit, request.picture ? &finder : nullptr);
    if (kind != MapFileKind::Tiles &&
        !diffCollisionFiles(diff, oldSide, newSide, directories, request.limit, collisionBytes, reason))
        return report;
    if (request.picture &&
        !writePicture(request, oldSide, newSide, directories, collisionBytes, finder, report.pictureScale, reason))
        return report;
    reason.clear();
    report.status = mapsEqual(diff) && report.damaged.empty() ? StatusClass::Done : StatusClass::Problems;
    return report;
}

StatusClass writeTextconvListing(const std::string& path, std::FILE* out, std::string& refusal)
{
    std::string& reason = refusal;
    MapFileKind kind = kindOfFile(path);
    if (kind == MapFileKind::Tiles) {
        MapConfig config;
        if (!readTileFileSize(path, config, reason)) return StatusClass::Unusable;
        // a line of its own, so that a changed format number or a cut shows in git log -p
        std::string damage = mapFileDamage(path, true);
        if (!damage.empty()) std::fprintf(out, "%s: damaged%s (maptool check calls it an error)\n", TileMapFileName, damage.c_str());
        TileRowReader reader;
        openTileRowReader(reader, path, config);
        writeTileListing(out, reader);
        closeTileRowReader(reader);
    } else if (kind == MapFileKind::Collision) {
        CollisionMap map;
        if (!loadCollisionFile(path, map, false, reason)) return StatusClass::Unusable;
        std::string damage = mapFileDamage(path, false);
        if (!damage.empty())
            std::fprintf(out, "%s: damaged:%s (maptool check calls it an error)\n", CollisionFileName, damage.c_str());
        writeCollisionListing(out, map);
    } else {
        return refusal = path + ": neither a TileMap.mpt nor a ColMap.mpc (by its name or its size)", StatusClass::Unusable;
    }
    return StatusClass::Done;
}
