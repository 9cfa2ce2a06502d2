// Finding points and duplicate shapes through hash tables while an import adds many shapes to a collision map.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "collision/CollisionMap.h"
#include "collision/FirstIndexTable.h"

// What findOrAddPoint and findShape would find in one map, kept up to date by the indexed adds below, which
// must then be the only changes to the map (removing shapes first is fine: build the index after). points maps
// (x, y) to the index of the first equal point; shapesOfKind[kind] holds the usable shapes of each kind under
// their duplicate rule's key, so that a duplicate is found without a scan. The shapes from shapesIndexed on were
// added here and are put into their tables, in order, only when a search for a duplicate comes (a path through
// new points never needs one); shapeRoom[kind] is how many keys that table is to make room for then. A marker
// read with a point index past the end of the points becomes usable once the points reach it: pendingMarkers
// holds those shapes by that index, in increasing order, from nextPending on. last* is the point found or added
// last (consecutive edges of a polyline share one), lastAdded true when it was new.
struct CollisionIndex {
    FirstIndexTable points;
    FirstIndexTable shapesOfKind[ShapeKindCount];
    std::size_t shapesIndexed = 0;
    std::size_t shapeRoom[ShapeKindCount] = {};
    std::vector<std::int32_t> pendingMarkers;
    std::size_t nextPending = 0;
    bool haveLast = false;
    bool lastAdded = false;
    std::int32_t lastX = 0, lastY = 0, lastIndex = -1;
};

// Indexes every point and usable shape of map.
void buildCollisionIndex(CollisionIndex& index, const CollisionMap& map);

// findOrAddPoint through the index: the first point equal to (x, y), appended when there is none.
int indexedFindOrAddPoint(CollisionIndex& index, CollisionMap& map, int x, int y);

// addSegment through the index: the same points and shapes added, in the same order.
void indexedAddSegment(CollisionIndex& index, CollisionMap& map, int kind, int x1, int y1, int x2, int y2);

// addSegment through the index for each edge of path in turn, path[i] to path[i + 1]: the same points and shapes
// added, in the same order, as that many indexedAddSegment calls. The points of a run of edges are looked up
// before the run's shapes (no point depends on a shape), so that the slots of both tables are fetched ahead of
// their use. The index i of every edge that added no shape goes to refusedEdges, in increasing order.
void indexedAddPath(CollisionIndex& index, CollisionMap& map, int kind, const std::vector<CollisionPoint>& path,
                    std::vector<std::size_t>& refusedEdges);

// addMarker through the index: the same point and shape added.
void indexedAddMarker(CollisionIndex& index, CollisionMap& map, int kind, int x, int y);
