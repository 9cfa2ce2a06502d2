// Gathering a stroke's cells: the first old value and the last new value of each.
#include "history/TileStroke.h"

#include <algorithm>

#include "tiles/TileDraw.h"
#include "tiles/TileMap.h"

namespace {

// The cells [first, end) of a row or column that a block of size cells from start covers inside a map of limit.
struct CellSpan {
    long long first, end;
};

CellSpan spanWithin(int start, int size, int limit)
{
    long long first = std::max<long long>(start, 0);
    long long end = std::min<long long>(0LL + start + std::max(size, 0), limit);
    return CellSpan{first, std::max(first, end)};
}

std::uint64_t keyOf(int layer, long long cell) { return std::uint64_t(layer) << 32 | std::uint64_t(cell); }

void noteChange(TileStroke& stroke, int layer, std::int32_t cell, std::int16_t before, std::int16_t after)
{
    auto next = static_cast<std::uint32_t>(stroke.changes.size());
    auto [slot, isNew] = stroke.slotOf.try_emplace(keyOf(layer, cell), next);
    if (isNew) stroke.changes.push_back(TileCellChange{layer, cell, before, after});
    else stroke.changes[slot->second].after = after;
}

}  // namespace

void stampIntoStroke(TileStroke& stroke, TileMap& map, TileSet* const* tileSets, int code, int w, int h, int dstX,
                     int dstY, int layer)
{
    if (layer < 0 || layer >= TileLayerCount) return; // no such layer: the stamp writes nothing
    CellSpan across = spanWithin(dstX, w, map.width), down = spanWithin(dstY, h, map.height);
    long long columns = across.end - across.first, rows = down.end - down.first;
    if (columns == 0 || rows == 0) return; // block wholly outside the map
    // The cells the stamp may write, before it writes them; a cell it leaves or writes with its own value is no change.
    stroke.scratch.resize(static_cast<std::size_t>(columns * rows));
    std::int16_t* cells = map.layers[layer];
    std::int16_t* old = stroke.scratch.data();
    for (long long y = down.first; y < down.end; ++y, old += columns) {
        const std::int16_t* row = cells + tileCellIndex(map, static_cast<int>(across.first), static_cast<int>(y));
        std::copy(row, row + columns, old);
    }
    stampTileBlock(map, tileSets, code, w, h, dstX, dstY, layer);
    old = stroke.scratch.data();
    for (long long y = down.first; y < down.end; ++y, old += columns) {
        int rowStart = tileCellIndex(map, static_cast<int>(across.first), static_cast<int>(y));
        for (long long i = 0; i < columns; ++i) {
            std::int16_t now = cells[rowStart + i];
            if (now != old[i]) noteChange(stroke, layer, static_cast<std::int32_t>(rowStart + i), old[i], now);
        }
    }
}

EditStep finishStroke(TileStroke& stroke)
{
    EditStep step;
    step.kind = StepKind::TileStroke;
    for (const TileCellChange& change : stroke.changes)
        if (change.before != change.after) step.cells.push_back(change);
    std::sort(step.cells.begin(), step.cells.end(), [](const TileCellChange& a, const TileCellChange& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.cell < b.cell;
    });
    stroke.changes.clear();
    stroke.slotOf.clear();
    return step;
}
