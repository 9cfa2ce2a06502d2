// Checking the bytes of a tile file against the size that Map.cfg gives and the tiles of the sheet.
#include "tools/maptool/check/TileCheck.h"

#include <cstdio>

#include "io/ReadableFile.h"
#include "tiles/TileCode.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"

namespace {

std::string sizeText(long long width, long long height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// The layer and cell that the byte at offset of a tile file belongs to, as "B2 cell (3, 4)".
std::string cellAtOffset(const MapConfig& map, std::size_t offset)
{
    std::size_t cells = static_cast<std::size_t>(map.width) * map.height;
    std::size_t cell = (offset - TileMapHeaderSize) / 2;
    std::size_t within = cell % cells;
    return std::string(TileLayerNames[cell / cells]) + " cell (" + std::to_string(within % map.width) + ", " +
           std::to_string(within / map.width) + ")";
}

// What a short file, at least a header long, loses: the cells after its last byte, and half of a cut cell.
std::string shortFileLoss(const MapConfig& map, std::uint64_t size)
{
    // header only
    if (size == TileMapHeaderSize) return "every cell is read as empty";
    std::string last = cellAtOffset(map, size - 1);
    if (size % 2 == 1) return last + " keeps only its low byte and the cells after it are read as empty";
    return "the cells after " + last + " are read as empty";
}

// What a user can do about a tile file whose header gives another size than Map.cfg: either file may be the one
// that is out of date (a merge can take one side's Map.cfg and the other side's tiles).
std::string otherSizeAdvice(const MapConfig& map, const unsigned char* header)
{
    TileMapHeader fields = decodeTileMapHeader(header);
    MapConfig tiles{map.name, static_cast<int>(fields.width), static_cast<int>(fields.height)};
    MapConfigProblem unusable;
    // a header no map can have is damage, not another size
    if (!checkMapConfig(tiles, unusable)) return "";
    return std::string("; fix one of the two: give ") + MapConfigFileName + " Width = " + std::to_string(tiles.width) +
           " and Height = " + std::to_string(tiles.height) + " again (after a merge, the " + MapConfigFileName +
           " of the side these tiles are from), or put a " + sizeText(map.width, map.height) + " " +
           TileMapFileName + " here (after a merge, the side that resized the map)";
}

// Judges the layout of a tile file of size bytes, whose first bytes are bytes, against map's size; sizeOwner says
// whose size it is ("Map.cfg's"). A header of another size is judged only when withConfig: without a Map.cfg the
// size is the header's own.
void checkLayout(ProblemClass& problems, const MapConfig& map, const std::string& sizeOwner, const unsigned char* bytes,
                 std::uint64_t size, bool withConfig)
{
    std::size_t needed =
        static_cast<std::size_t>(tileMapFileBytes(std::uint64_t(map.width), std::uint64_t(map.height)));
    std::string expected = sizeOwner + " " + sizeText(map.width, map.height) + " needs " + std::to_string(needed);
    // too short for a header: every cell is read as empty
    if (size < TileMapHeaderSize) {
        addProblem(problems, "header", std::to_string(size) + " bytes, shorter than the 12-byte header; " +
                                           expected + "; every cell is read as empty");
        return;
    }
    std::int32_t format = decodeTileMapHeader(bytes).format;
    if (format != TileMapFormatNumber)
        addProblem(problems, TileHeaderRecord, "format number " + std::to_string(format) + ", where the only format is " +
                                                   std::to_string(TileMapFormatNumber));
    std::string mismatch;
    if (withConfig && !tileHeaderMatches(bytes, {map.name, map.width, map.height}, mismatch)) {
        // the editor refuses such a file, so its cells are not judged against a size they were not written for
        addProblem(problems, TileHeaderRecord, mismatch + otherSizeAdvice(map, bytes));
        return;
    }
    if (size < needed)
        addProblem(problems, "file", std::to_string(size) + " bytes where " + expected + "; " + shortFileLoss(map, size));
    if (size > needed)
        addProblem(problems, "file", std::to_string(size) + " bytes where " + expected + "; the last " +
                                         std::to_string(size - needed) + " are ignored");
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
    checkLayout(layout, {map.name, map.width, map.height}, std::string(MapConfigFileName) + "'s", bytes, fileSize, true);
    closeProblemClass(layout);
    std::string mismatch;
    if (size >= TileMapHeaderSize && !tileHeaderMatches(bytes, {map.name, map.width, map.height}, mismatch)) return;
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
    ReadableFile opened;
    std::string problem;
    FileOpening opening = openReadableFile(path, AnyFileSize, opened, problem);
    if (opening == FileOpening::Missing) return "";
    if (opening == FileOpening::Refused) return problem;
    unsigned char header[TileMapHeaderSize];
    std::size_t got = std::fread(header, 1, sizeof header, opened.file);
    std::uint64_t size = got < sizeof header ? got : opened.size;
    closeReadableFile(opened);
    MapConfig own{"", 0, 0};
    if (got == sizeof header) own = {"", decodeTileMapHeader(header).width, decodeTileMapHeader(header).height};
    MapConfigProblem unusable;
    if (got == sizeof header && !checkMapConfig(own, unusable))
        return "its header gives " + sizeText(own.width, own.height) + ", which no map can have";
    CheckReport report;
    ProblemClass layout{report, path, CheckSeverity::Error, "layout problems"};
    checkLayout(layout, own, "its header's", header, size, false);
    closeProblemClass(layout);
    return report.problems.empty() ? "" : report.problems.front().message;
}
