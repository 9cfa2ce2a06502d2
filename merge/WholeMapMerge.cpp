// Whole tile maps merged in memory: the rules of the row merges, with the resize judged as maptool merge judges it.
#include "merge/WholeMapMerge.h"

#include <algorithm>
#include <cstring>

#include "tiles/MapConfig.h"

namespace {

// Merges three in-memory tile maps into a newly made one, or sets report.wholeFile when they
// cannot be merged cell by cell. The merged size is settled first, then a side equal to base gives
// way to a copy of the other, and only after that is a resize checked for moved cells. What
// remains goes to mergeResizedTileRows, which reads rows from the three maps and hands merged ones
// to a callback that fills the result.
TileSize sizeOf(const TileMap& map)
{
    return {map.width, map.height};
}

std::string sizeText(TileSize size)
{
    // The :: is needed: inside this namespace the one-argument overload hides the global function.
    return ::sizeText(size.width, size.height);
}

bool sameCells(const TileMap& a, const TileMap& b)
{
    // Sizes must agree before memcmp, since a's byte count is used to read both maps.
    if (sizeOf(a) != sizeOf(b)) return false;
    std::size_t bytes = sizeof(std::int16_t) * static_cast<std::size_t>(a.width) * a.height;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        if (std::memcmp(a.layers[layer], b.layers[layer], bytes) != 0) return false;
    }
    return true;
}

// Why side's resize cannot be merged cell by cell: it moved base's cells; empty when they kept their places.
std::string movedCells(const TileMap& base, const TileMap& side, const char* name)
{
    if (sizeOf(base) == sizeOf(side)) return "";
    ShiftJudgement judged = resizeShift(sizeOf(base), sizeOf(side), [&base](int layer) { return base.layers[layer]; },
                                        [&side](int layer) { return side.layers[layer]; });
    CellShift shift = judged.shift;
    if (!judged.told)
        return std::string("the cells do not tell where ") + name + "' resize from " + sizeText(sizeOf(base)) +
               " to " + sizeText(sizeOf(side)) + " put base's cells (several anchors fit them alike), so they cannot "
               "be merged cell by cell";
    if (shift == CellShift{0, 0}) return "";
    return std::string(name) + "' resize from " + sizeText(sizeOf(base)) + " to " + sizeText(sizeOf(side)) +
           " moved the cells by (" + std::to_string(shift.dx) + ", " + std::to_string(shift.dy) +
           "), not keeping the top-left corner, so they cannot be merged cell by cell";
}

TileMap* copyNamed(const TileMap& cells, const TileMap& named)
{
    TileMap* copy = copyTileMap(cells);
    if (copy) copy->name = named.name;
    return copy;
}

} // namespace

TileMap* mergeWholeTileMaps(const TileMap& base, const TileMap& ours, const TileMap& theirs, TileMergeReport& report)
{
    TileSize merged{};
    if (!mergedTileSize(sizeOf(base), sizeOf(ours), sizeOf(theirs), merged, report.wholeFileReason))
        return report.wholeFile = true, nullptr;
    // a side left as base had it yields to the other whole, whatever its resize did to the cells
    if (sameCells(base, ours)) return copyNamed(theirs, ours);
    if (sameCells(base, theirs)) return copyTileMap(ours);
    std::string moved = movedCells(base, ours, "ours");
    // Ours is judged first, so when both resizes moved the cells the reason names ours alone.
    if (moved.empty()) moved = movedCells(base, theirs, "theirs");
    if (!moved.empty()) {
        report.wholeFile = true;
        report.wholeFileReason = moved;
        return nullptr;
    }
    TileMap* result = createTileMap({ours.name, merged.width, merged.height});
    // wholeFile is not set here, which lets the caller tell a lack of memory from a conflict.
    if (!result) return nullptr;
    auto rowsOf = [](const TileMap& map) {
        return [&map](int layer, int y) -> const std::int16_t* { return map.layers[layer] + tileCellIndex(map, 0, y); };
    };
    // Counts rows across all layers, so merged rows must arrive layer by layer, each from top to
    // bottom: with a height of 3, row 4 lands in layer 1 at y 1.
    int row = 0;
    auto into = [result, &row](const std::int16_t* cells) {
        std::copy(cells, cells + result->width,
                  result->layers[row / result->height] + tileCellIndex(*result, 0, row % result->height));
        ++row;
    };
    mergeResizedTileRows(sizeOf(base), sizeOf(ours), sizeOf(theirs), rowsOf(base), rowsOf(ours), rowsOf(theirs), into,
                         report);
    return result;
}
