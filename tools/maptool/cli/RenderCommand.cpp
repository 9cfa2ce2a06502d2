// maptool render: the whole map drawn headless into a PNG or BMP image.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/render/RenderOutput.h"
#include "tools/maptool/cli/SubcommandTable.h"

namespace {

// Sets the layer flags from "B1,F2"; false with a reason for a name that is not a tile layer.
bool parseLayers(const std::string& list, RenderOptions& options, std::string& reason)
{
    for (bool& visible : options.layerVisible) visible = false;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = std::min(list.find(',', start), list.size());
        std::string name = list.substr(start, comma - start);
        int layer = -1;
        for (int i = 0; i < TileLayerCount; ++i) {
            if (name == TileLayerNames[i]) layer = i;
        }
        if (layer < 0) {
            reason = "--layers: \"" + name + "\" is not one of B1, B2, F1, F2";
            return false;
        }
        options.layerVisible[layer] = true;
        start = comma + 1;
    }
    return true;
}

// Sets the background from "RRGGBB" or "none"; false with a reason otherwise.
bool parseBackground(const std::string& text, RenderOptions& options, std::string& reason)
{
    if (text == "none") {
        options.transparentBackground = true;
        return true;
    }
    // six hex digits and nothing else: strtoul alone would take a sign or blanks too
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        reason = "--background: \"" + text + "\" is neither RRGGBB (hex) nor none";
        return false;
    }
    options.transparentBackground = false;
    options.background = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

bool parseRenderOptions(const CommandLine& line, bool bmp, RenderOptions& options, std::string& reason)
{
    options.collision = !hasFlag(line, "--no-collision");
    if (line.values.count("--layers") && !parseLayers(optionValue(line, "--layers", ""), options, reason)) return false;
    // without the option a BMP has the map-view blue that RenderOptions starts with, a PNG no background
    if (line.values.count("--background")) {
        if (!parseBackground(optionValue(line, "--background", ""), options, reason)) return false;
    } else {
        options.transparentBackground = !bmp;
    }
    if (bmp && options.transparentBackground) {
        reason = "--background none: a BMP has no transparency; write a PNG";
        return false;
    }
    return true;
}

int renderLoaded(const CommandLine& line, const std::string& directory, const std::string& out, ToolSheet& sheet)
{
    bool bmp = hasExtension(out, ".bmp");
    RenderOptions options;
    std::string reason;
    if (!parseRenderOptions(line, bmp, options, reason)) return failCommand("render", reason);
    std::unique_ptr<TileMap, void (*)(TileMap*)> map(loadTileMap(directory, &reason), destroyTileMap);
    if (!map) return failCommand("render", reason);
    std::unique_ptr<CollisionMap> collision(loadCollisionMap(directory, &reason));
    if (!collision) return failCommand("render", reason);
    MapRender render;
    int bandRows = renderBandRows(map->width * TileSize);
    prepareMapRender(render, *map, sheet.sets, *collision, options, bandRows);
    int threads = static_cast<int>(countOptionValue(line, "--threads", 0));
    if (threads == 0) threads = renderThreads(render.imageWidth);
    bool written = bmp ? writeRenderBmp(render, out, reason) : writeRenderPng(render, out, threads, reason);
    return written ? ExitDone : failCommand("render", reason);
}

} // namespace

int runRender(const CommandLine& line)
{
    std::string directory;
    std::string reason;
    if (!mapDirectoryArgument(line.positional[0], directory, reason)) return failCommand("render", reason);
    if (!settleBeforeReading("render", directory, reason)) return failCommand("render", reason);
    const std::string& out = line.positional[1];
    // the bytes follow the name's format, so another name would hold an image its readers misjudge
    if (!hasExtension(out, ".png") && !hasExtension(out, ".bmp"))
        return failCommand("render", out + ": render writes only PNG and BMP; name the image .png or .bmp");
    std::string sheetPath = chosenSheetPath(line, directory);
    if (sheetPath.empty()) return failCommand("render", "no tile sheet: give --sheet FILE");
    // an image written over the sheet or a map file would destroy what it was drawn from
    if (!checkOutputIsNoInput(out, mapDirectoryInputs(directory, sheetPath), reason)) return failCommand("render", reason);
    ToolSheet sheet;
    if (!loadToolSheet(sheet, sheetPath, reason)) return failCommand("render", reason);
    int status = renderLoaded(line, directory, out, sheet);
    releaseToolSheet(sheet);
    return status;
}
