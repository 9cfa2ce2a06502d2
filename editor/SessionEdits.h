// What the session changed itself, saved or not, so that a merge onto files changed on disk never loses it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"

struct TileMap;

// A cell of layer 0..3 at (x, y) that the session painted from before (as the files had it) to after; before and
// after differ.
struct OwnCell {
    std::int32_t layer;
    std::int32_t x;
    std::int32_t y;
    std::int16_t before;
    std::int16_t after;
};

// A shape the session added (added) or removed, by what it is rather than its number, which a merge may change:
// its kind, the places of its points (b's are 0 for a marker; a two-sided segment's ends in increasing order)
// and its reserved fields.
struct OwnShape {
    bool added;
    std::int32_t kind;
    std::int32_t ax, ay, bx, by;
    std::int32_t reserved1, reserved2;
};

// Invariant: cells holds each cell once, sorted by layer, y, x; shapes holds each shape once, as an addition or a
// removal. Together: every edit of the session that the files it last merged with or saved over did not make.
struct SessionEdits {
    std::vector<OwnCell> cells;
    std::vector<OwnShape> shapes;
};

// Adds what the session (tiles, collision) changed against base (the map as last read or saved) to edits; a cell
// painted back to its value before the session, or a shape added and removed again, leaves the record. The two
// maps are of one size, as the session never resizes.
void noteSessionEdits(SessionEdits& edits, const TileMap& baseTiles, const CollisionMap& baseCollision,
                      const TileMap& tiles, const CollisionMap& collision);

// What keepSessionEdits did: kept counts the edits the merge had lost and that were put back; setAside counts
// those the disk changed to something else, which text names ("B1 cell (3, 3), shape 4 (Kl)").
struct KeptEdits {
    long long kept = 0;
    long long setAside = 0;
    std::string text;
};

// Puts every edit of the session that the merge result (tiles, collision) lost back into it where the files on
// disk had gone back to what was there before it; where they hold a third thing (or lack the cell), the edit is
// set aside and the result left as it is. A shape put back follows the result's shapes.
KeptEdits keepSessionEdits(const SessionEdits& edits, const TileMap& diskTiles, TileMap& tiles,
                           CollisionMap& collision);

// "1 edit of yours that the files on disk had lost since your last save was kept"; empty for none.
std::string keptEditsText(long long kept);
