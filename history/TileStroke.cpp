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

// The smallest table, and the size above which a finished stroke's table is given back rather than kept.
constexpr std::size_t FirstSlots = 1024;
constexpr std::size_t KeptSlots = std::size_t{1} << 16;

std::uint64_t keyOf(int layer, long long cell) { return std::uint64_t(layer) << 32 | std::uint64_t(cell); }

// The first slot to probe for key in a table of slotCount slots (a power of two): Fibonacci hashing.
std::size_t homeSlot(std::uint64_t key, std::size_t slotCount)
{
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & (slotCount - 1);
}

// The slot that holds key in this round, or the free slot where it belongs.
StrokeSlot& slotFor(std::vector<StrokeSlot>& slots, std::uint32_t round, std::uint64_t key)
{
    std::size_t mask = slots.size() - 1;
    for (std::size_t i = homeSlot(key, slots.size());; i = (i + 1) & mask)
        if (slots[i].round != round || slots[i].key == key) return slots[i];
}

// Doubles the table (or makes the first one) and enters every cell of changes again.
void growSlots(TileStroke& stroke)
{
    stroke.slots.assign(std::max(FirstSlots, stroke.slots.size() * 2), StrokeSlot{0, 0, 0});
    for (std::size_t place = 0; place < stroke.changes.size(); ++place) {
        std::uint64_t key = keyOf(stroke.changes[place].layer, stroke.changes[place].cell);
        slotFor(stroke.slots, stroke.round, key) = StrokeSlot{key, static_cast<std::uint32_t>(place), stroke.round};
    }
}

void noteChange(TileStroke& stroke, int layer, std::int32_t cell, std::int16_t before, std::int16_t after)
{
    if (stroke.changes.size() * 2 >= stroke.slots.size()) growSlots(stroke);
    std::uint64_t key = keyOf(layer, cell);
    StrokeSlot& slot = slotFor(stroke.slots, stroke.round, key);
    if (slot.round == stroke.round) {
        stroke.changes[slot.place].after = after;
        return;
    }
    slot = StrokeSlot{key, static_cast<std::uint32_t>(stroke.changes.size()), stroke.round};
    stroke.changes.push_back(TileCellChange{layer, cell, before, after});
}

// Frees every slot for the next stroke.
void freeSlots(TileStroke& stroke)
{
    if (stroke.slots.size() > KeptSlots) {
        std::vector<StrokeSlot>().swap(stroke.slots);
        return;
    }
    if (++stroke.round != 0) return;
    // the count came round: the old rounds' slots are made fresh
    std::fill(stroke.slots.begin(), stroke.slots.end(), StrokeSlot{0, 0, 0});
    stroke.round = 1;
}

bool cellOrder(const TileCellChange& a, const TileCellChange& b)
{
    return a.layer != b.layer ? a.layer < b.layer : a.cell < b.cell;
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
    step.cells.reserve(stroke.changes.size());
    for (const TileCellChange& change : stroke.changes)
        if (change.before != change.after) step.cells.push_back(change);
    // a single stamp paints row by row: its cells come in order already
    if (!std::is_sorted(step.cells.begin(), step.cells.end(), cellOrder))
        std::sort(step.cells.begin(), step.cells.end(), cellOrder);
    stroke.changes.clear();
    freeSlots(stroke);
    return step;
}
