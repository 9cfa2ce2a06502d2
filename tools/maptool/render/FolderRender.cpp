// Rendering a whole map folder: what is settled, chosen and refused around the band renderer.
#include "tools/maptool/render/FolderRender.h"

#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"
#include "tools/maptool/check/PendingSaves.h"
#include "tools/maptool/files/CommandPaths.h"
#include "tools/maptool/files/MapFileReaders.h"
#include "tools/maptool/files/ToolSheet.h"
#include "tools/maptool/render/RenderOutput.h"

namespace {

// The map read and drawn with sheet into the image: false, with reason, when refused or not written.
bool renderLoaded(const RenderRequest& request, const std::string& directory, ToolSheet& sheet, std::string& reason)
{
    const std::string& out = request.imagePath;
    bool bmp = hasExtension(out, ".bmp");
    if (!request.optionRefusal.empty()) return reason = request.optionRefusal, false;
    RenderOptions options = request.options;
    // without the option a BMP has the map-view blue that RenderOptions starts with, a PNG no background
    if (!request.backgroundGiven) options.transparentBackground = !bmp;
    if (bmp && options.transparentBackground)
        return reason = "--background none: a BMP has no transparency; write a PNG", false;
    std::unique_ptr<TileMap, void (*)(TileMap*)> map(loadTileMap(directory, &reason), destroyTileMap);
    if (!map) return false;
    std::unique_ptr<CollisionMap> collision(loadCollisionMap(directory, &reason));
    if (!collision) return false;
    MapRender render;
    int bandRows = renderBandRows(map->width * TileSize);
    prepareMapRender(render, *map, sheet.sets, *collision, options, bandRows);
    int threads = request.threads != 0 ? request.threads : renderThreads(render.imageWidth);
    return bmp ? writeRenderBmp(render, out, reason) : writeRenderPng(render, out, threads, reason);
}

// The render's work: false, with reason, when refused or not written.
bool renderFolder(const RenderRequest& request, RenderReport& report, std::string& reason)
{
    std::string directory;
    if (!mapDirectoryArgument(request.mapArgument, directory, reason)) return false;
    if (!settleBeforeRead(directory, report.notes, reason)) return false;
    const std::string& out = request.imagePath;
    // the bytes follow the name's format, so another name would hold an image its readers misjudge
    if (!hasExtension(out, ".png") && !hasExtension(out, ".bmp"))
        return reason = out + ": render writes only PNG and BMP; name the image .png or .bmp", false;
    ToolSheet sheet;
    if (!loadSheetForOutput(request.sheet, directory, out, sheet, reason)) return false;
    bool written = renderLoaded(request, directory, sheet, reason);
    releaseToolSheet(sheet);
    return written;
}

} // namespace

RenderReport renderMapFolder(const RenderRequest& request)
{
    RenderReport report;
    if (renderFolder(request, report, report.refusal)) report.status = StatusClass::Done;
    return report;
}
