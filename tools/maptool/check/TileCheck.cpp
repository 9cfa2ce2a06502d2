// Checking the bytes of a tile file against the size that Map.cfg gives and the tiles of the sheet.
#include "tools/maptool/check/TileCheck.h"

#include <cstdio>

#include "io/ReadableFile.h"
#include "tiles/TileCode.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"

namespace {

// What a user can do about a tile file whose header gives another size than Map.cfg: either file may be the one
// that is out of date (a merge can take one side's Map.cfg and the other side's tiles).
std::string otherSizeAdvice(const MapConfig& map, const TileMapHeader& header)
{
    MapConfig tiles{map.name, static_cast<int>(header.width), static_cast<int>(header.height)};
    MapConfigProblem unusable;
    // a header no map can have is damage, not another size
    if (!checkMapConfig(tiles, unusable)) return "";
    return std::string("; fix one of the two: give ") + MapConfigFileName + " Width = " + std::to_string(tiles.width) +
           " and Height = " + std::to_string(tiles.height) + " again (after a merge, the " + MapConfigFileName +
           " of the side these tiles are from), or put a " + sizeText(map.width, map.height) + " " +
           TileMapFileName + " here (after a merge, the side that resized the map)";
}

// Judges the layout of a tile file with head against map's size, as tileLayoutFaults does, with advice for a header
// of another size.
void checkLayout(ProblemClass& problems, const MapConfig& map, const std::string& sizeOwner, const TileFileHead& head,
                 bool withConfig)
{
    for (const TileLayoutFault& fault : tileLayoutFaults(map, sizeOwner, head, withConfig))
        addProblem(problems, fault.record, fault.otherSize ? fault.message + otherSizeAdvice(map, head.header)
                                                           : fault.message);
}

// Why code names no tile of sets (null: only set 0 is ever loaded).
std::string missingTileReason(TileSet* const* sets, int code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(code) & 0xFFFFu);
    std::string named = std::string("code ") + hex + " names no tile: ";
    int setNumber = tileSetNumber(code);
    if (setNumber != 0) return named + "tile set " + std::to_string(setNumber) + " is never loaded";
    return named + "tile " + std::to_string(tileIndex(code)) + " is past the sheet's " +
           std::to_string(sets[0]->tileCount) + " tiles";
}

bool namesNoTile(TileSet* const* sets, int code)
{
    if (code == 0) return false; // empty cell
    if (!sets || !sets[0]) return tileSetNumber(code) != 0;
    return !tileBitmap(sets, code);
}

void checkCells(ProblemClass& problems, const TileMap& map, TileSet* const* sets)
{
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = 0; y < map.height; ++y) {
            for (int x = 0; x < map.width; ++x) {
                int code = map.layers[layer][tileCellIndex(map, x, y)];
                if (!namesNoTile(sets, code)) continue;
                std::string record = std::string(TileLayerNames[layer]) + " cell (" + std::to_string(x) + ", " +
                                     std::to_string(y) + ")";
                addProblem(problems, record, missingTileReason(sets, code));
            }
        }
    }
}

} // namespace

void checkTileBytes(CheckReport& report, const std::string& file, const TileMap& map, const unsigned char* bytes,
                    std::size_t size, std::uint64_t fileSize, TileSet* const* sets)
{
    ProblemClass layout{report, file, CheckSeverity::Error, "layout problems"};
    TileFileHead head = tileFileHeadOf(bytes, size, fileSize);
    checkLayout(layout, {map.name, map.width, map.height}, std::string(MapConfigFileName) + "'s", head, true);
    closeProblemClass(layout);
    std::string mismatch;
    if (head.hasHeader && !tileHeaderMatches(head.header, {map.name, map.width, map.height}, mismatch)) return;
    TileMap* cells = createTileMap({map.name, map.width, map.height});
    if (!cells) return; // no memory for a second copy; the layout was judged
    readTileLayers(*cells, bytes, size);
    ProblemClass missing{report, file, CheckSeverity::Error, "cells name no tile"};
    checkCells(missing, *cells, sets);
    closeProblemClass(missing);
    destroyTileMap(cells);
}

std::string tileFileLayoutError(const std::string& path)
{
    TileFileHead head;
    std::string problem;
    FileOpening opening = readTileFileHead(path, head, problem);
    if (opening == FileOpening::Missing) return "";
    if (opening == FileOpening::Refused) return problem;
    return tileFileLayoutError(path, head);
}

std::string tileFileLayoutError(const std::string& path, const TileFileHead& head)
{
    MapConfig own{"", 0, 0};
    if (head.hasHeader) own = {"", head.header.width, head.header.height};
    MapConfigProblem unusable;
    if (head.hasHeader && !checkMapConfig(own, unusable))
        return "its header gives " + sizeText(own.width, own.height) + ", which no map can have";
    CheckReport report;
    ProblemClass layout{report, path, CheckSeverity::Error, "layout problems"};
    checkLayout(layout, own, "its header's", head, false);
    closeProblemClass(layout);
    return report.problems.empty() ? "" : report.problems.front().message;
}
