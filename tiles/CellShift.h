// A move of every cell of a map by whole cells, as a resize about an anchor makes it.
#pragma once

// Cell (x, y) goes to (x + dx, y + dy): x to the right, y down, in cells.
struct CellShift {
    int dx;
    int dy;
};

inline bool operator==(CellShift a, CellShift b) { return a.dx == b.dx && a.dy == b.dy; }
