// Bringing the collision objects of a TMX file back into the collision map they were exported from.
#pragma once
#include <string>
#include <vector>

#include "collision/CollisionMap.h"

// One object of a collision layer, as read from TMX. kind is the layer's kind. points are its places in map
// pixels, rounded: two for an exported segment, more for a polyline drawn in Tiled (closed when closed is set,
// as for a polygon), one for a marker. carriedShape is the object's maptool-shape index, or -1 without one.
struct TmxCollisionObject {
    int objectId;
    int kind;
    int carriedShape;
    bool closed;
    std::vector<CollisionPoint> points;
};

// Merges objects into map, which holds the carried points and shapes (empty when the file carried none), by
// the editor's own rules. An object still on the places of the carried shape it names keeps that shape, and
// its index and fields. A carried shape that an object would show but none does any more (deleted or moved
// in Tiled) is removed as the editor removes: kind Removed, points and other fields kept. Every other object
// is added in file order as addSegment (one per edge of a polyline) or addMarker add it, sharing equal points
// and refusing zero-length and duplicate shapes, but through an index rather than scans; each refusal adds a
// line to warnings.
void mergeCollisionObjects(CollisionMap& map, const std::vector<TmxCollisionObject>& objects,
                           std::vector<std::string>& warnings);

// True when an export shows shape as an object: exactly the shapes that can be drawn (isUsableShape).
bool isExportedShape(const CollisionMap& map, const CollisionShape& shape);
