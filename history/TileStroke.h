// The cells one held left button paints, from its press to its release, gathered into one step.
#pragma once
#include <cstdint>
#include <vector>

#include "history/EditStep.h"

struct TileMap;
struct TileSet;

// One slot of a stroke's table of cells: the cell's key and its index in changes, for the stroke numbered round;
// a slot of another round is free.
struct StrokeSlot {
    std::uint64_t key;
    std::uint32_t place;
    std::uint32_t round;
};

// Invariant: changes holds each cell painted since the stroke began once, in the order first painted, with the
// value it had before the stroke and the value it has now (which may be the same again). slots is an open-addressed
// table (a power of two long, at most half full, probed linearly) from a cell's key (layer in the top bits, element
// below) to its place in changes: a stamp looks up each of its cells, and a node per cell would cost more than
// the stamp. Finishing a stroke frees every slot at once by counting round on (round is never 0, the round of a
// fresh slot). scratch is room for one stamp's old values.
struct TileStroke {
    std::vector<TileCellChange> changes;
    std::vector<StrokeSlot> slots;
    std::uint32_t round = 1;
    std::vector<std::int16_t> scratch;
};

// Stamps the block into map as stampTileBlock does and notes every cell whose value that changed.
void stampIntoStroke(TileStroke& stroke, TileMap& map, TileSet* const* tileSets, int code, int w, int h, int dstX,
                     int dstY, int layer);

// The stroke as a step, its cells sorted, leaving out those that end as they began; an empty stroke (no cells)
// changed nothing. The stroke is empty again afterwards, ready for the next press.
EditStep finishStroke(TileStroke& stroke);
