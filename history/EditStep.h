// One undoable edit of a map: a tile stroke, an added segment or marker, or a removal, with what it changed.
#pragma once
#include <cstdint>
#include <vector>

struct CollisionMap;
struct ShapeIndex;
struct TileMap;

// What a step did. The numbers are those of the step's encoding (StepCoding.h).
enum class StepKind : std::uint8_t { TileStroke = 1, Segment = 2, Marker = 3, Removal = 4 };

// One cell a stroke changed: element cell (tileCellIndex) of layer 0..3 went from before to after, which differ.
struct TileCellChange {
    std::int32_t layer;
    std::int32_t cell;
    std::int16_t before;
    std::int16_t after;
};

// A segment (x1, y1)-(x2, y2) or a marker at (x1, y1) of kind, added to a map of pointsBefore points and
// shapesBefore shapes; it added pointsAdded points (0 to 2) and shapesAdded shapes (0 or 1), at least one of them.
// x2 and y2 are 0 for a marker.
struct ShapeAddition {
    std::int32_t kind;
    std::int32_t x1, y1, x2, y2;
    std::int32_t pointsBefore;
    std::int32_t shapesBefore;
    std::int32_t pointsAdded;
    std::int32_t shapesAdded;
};

// Shape number index, of kindBefore (never Removed), was marked Removed.
struct ShapeRemoval {
    std::int32_t index;
    std::int32_t kindBefore;
};

// Invariant: kind says which part holds: cells for a TileStroke (sorted by layer, then cell, each cell once, never
// empty), addition for a Segment or Marker, removal for a Removal; the other parts are left as they are.
struct EditStep {
    StepKind kind = StepKind::TileStroke;
    std::vector<TileCellChange> cells;
    ShapeAddition addition{};
    ShapeRemoval removal{};
};

// A rectangle of the map view in map pixels, its edges included; empty when right < left.
struct MapArea {
    std::int32_t left = 0, top = 0, right = -1, bottom = -1;
};

// Whether step changes anything: a stroke with cells, an addition that added, a removal of a live shape.
bool changesMap(const EditStep& step);

// Does step again on a map in the state it found: true when done. A step that does not fit the map (a cell
// outside it or not holding its before value, other point or shape counts, a removal of a shape of another kind)
// changes nothing and gives false, so a stale or damaged step never leaves a half-done edit. With shapeIndex, the
// map's index is kept in step through the index's own edits.
bool redoEdit(TileMap& tiles, CollisionMap& collision, const EditStep& step, ShapeIndex* shapeIndex = nullptr);

// Takes step back on a map in the state it left, exactly: the cells get their before values, an addition's shape
// and the points it added go, a removed shape gets its kind back. False, changing nothing, when it does not fit.
// With shapeIndex, the map's index is kept in step, as redoEdit keeps it.
bool undoEdit(TileMap& tiles, CollisionMap& collision, const EditStep& step, ShapeIndex* shapeIndex = nullptr);

// The part of the map view step touched: its cells, its segment's ends or marker, the removed shape's points.
// Empty for a removal whose shape names no point of collision.
MapArea stepArea(const EditStep& step, const TileMap& tiles, const CollisionMap& collision);
