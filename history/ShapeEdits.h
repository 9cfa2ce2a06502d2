// The editor's collision edits, each done with the model's own function and described as the step it made.
#pragma once

#include "history/EditStep.h"

struct CollisionMap;
struct ShapeIndex;

// Adds a segment as addSegment does; true, with the step in step, when that added a point or a shape.
bool addSegmentEdit(CollisionMap& map, int kind, int x1, int y1, int x2, int y2, EditStep& step);

// Adds a marker as addMarker does; true, with the step in step, when that added a point or a shape.
bool addMarkerEdit(CollisionMap& map, int kind, int x, int y, EditStep& step);

// Removes shapes[index] as removeShape does; true, with the step in step, unless there is no such shape or it was
// already Removed.
bool removeShapeEdit(CollisionMap& map, int index, EditStep& step);

// The same edits through the map's shape index when shapeIndex is set, which they keep in step: the same points
// and shapes, found in the buckets near them instead of by a walk of the whole map.
bool addSegmentEdit(ShapeIndex* shapeIndex, CollisionMap& map, int kind, int x1, int y1, int x2, int y2, EditStep& step);
bool addMarkerEdit(ShapeIndex* shapeIndex, CollisionMap& map, int kind, int x, int y, EditStep& step);
bool removeShapeEdit(ShapeIndex* shapeIndex, CollisionMap& map, int index, EditStep& step);
