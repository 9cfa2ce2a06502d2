// The cells one held left button paints, from its press to its release, gathered into one step.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "history/EditStep.h"

struct TileMap;
struct TileSet;

// Invariant: changes holds each cell painted since the stroke began once, in the order first painted, with the
// value it had before the stroke and the value it has now (which may be the same again); slotOf maps a cell's key
// (layer in the top bits, element below) to its place in changes. scratch is room for one stamp's old values.
struct TileStroke {
    std::vector<TileCellChange> changes;
    std::unordered_map<std::uint64_t, std::uint32_t> slotOf;
    std::vector<std::int16_t> scratch;
};

// Stamps the block into map as stampTileBlock does and notes every cell whose value that changed.
void stampIntoStroke(TileStroke& stroke, TileMap& map, TileSet* const* tileSets, int code, int w, int h, int dstX,
                     int dstY, int layer);

// The stroke as a step, its cells sorted, leaving out those that end as they began; an empty stroke (no cells)
// changed nothing. The stroke is empty again afterwards, ready for the next press.
EditStep finishStroke(TileStroke& stroke);
