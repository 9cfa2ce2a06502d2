// maptool render: the options read from the command line, the map folder drawn (render/FolderRender.h) headless
// into a PNG or BMP image, its notes and refusal printed.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "tiles/TileMap.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/render/FolderRender.h"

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

// The layers, collision and background of the command line into request; the first one it got wrong into its
// optionRefusal, which the render says once the folder is settled and the sheet loaded.
void readRenderOptions(const CommandLine& line, RenderRequest& request)
{
    RenderOptions& options = request.options;
    options.collision = !hasFlag(line, "--no-collision");
    std::string& reason = request.optionRefusal;
    if (line.values.count("--layers") && !parseLayers(optionValue(line, "--layers", ""), options, reason)) return;
    request.backgroundGiven = line.values.count("--background") != 0;
    if (request.backgroundGiven) parseBackground(optionValue(line, "--background", ""), options, reason);
}

} // namespace

int runRender(const CommandLine& line)
{
    RenderRequest request;
    request.mapArgument = line.positional[0];
    request.imagePath = line.positional[1];
    request.sheet = optionValue(line, "--sheet", "");
    request.threads = static_cast<int>(countOptionValue(line, "--threads", 0));
    readRenderOptions(line, request);
    RenderReport report = renderMapFolder(request);
    printPendingNotes("render", report.notes);
    if (report.status == StatusClass::Unusable) return failCommand("render", report.refusal);
    return exitStatus(report.status);
}
