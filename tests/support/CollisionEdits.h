// Editing steps on a collision map as the editor takes them, for tests that grow maps side by side.
#pragma once
#include <vector>

#include "collision/CollisionMap.h"

// One step: 'S' a segment of kind from (x1, y1) to (x2, y2), 'M' a marker of kind at (x1, y1), 'R' the removal of
// the shape numbered x1.
struct Edit {
    char what;
    int kind;
    int x1, y1, x2, y2;
};

// Takes the steps in order through the editor's own operations.
inline void applyEdits(CollisionMap& map, const std::vector<Edit>& edits)
{
    for (const Edit& e : edits) {
        if (e.what == 'S') addSegment(map, e.kind, e.x1, e.y1, e.x2, e.y2);
        if (e.what == 'M') addMarker(map, e.kind, e.x1, e.y1);
        if (e.what == 'R') removeShape(map, e.x1);
    }
}
