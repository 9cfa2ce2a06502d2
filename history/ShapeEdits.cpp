// Collision edits as steps: the counts before and after each addition, the kind a removal took.
#include "history/ShapeEdits.h"

#include "collision/CollisionMap.h"
#include "collision/ShapeIndex.h"

namespace {

// The step of an addition whose inputs are in addition, from the counts before to the map's counts now.
bool describeAddition(const CollisionMap& map, StepKind kind, ShapeAddition addition, EditStep& step)
{
    // The additions are differences of counts: 10 points before and 11 now give 1. That is why
    // startAddition must run before the edit and this after it.
    addition.pointsAdded = static_cast<std::int32_t>(map.points.size()) - addition.pointsBefore;
    addition.shapesAdded = static_cast<std::int32_t>(map.shapes.size()) - addition.shapesBefore;
    // When nothing was added, step keeps what the caller had in it.
    if (addition.pointsAdded == 0 && addition.shapesAdded == 0) return false;
    // Starting from a fresh step clears cells or a removal left from an earlier use of the same
    // object.
    step = EditStep{};
    step.kind = kind;
    step.addition = addition;
    return true;
}

ShapeAddition startAddition(const CollisionMap& map, int kind, int x1, int y1, int x2, int y2)
{
    // The two closing zeros are pointsAdded and shapesAdded, which describeAddition fills in
    // later.
    return ShapeAddition{kind, x1, y1, x2, y2, static_cast<std::int32_t>(map.points.size()),
                         static_cast<std::int32_t>(map.shapes.size()), 0, 0};
}

}  // namespace

bool addSegmentEdit(CollisionMap& map, int kind, int x1, int y1, int x2, int y2, EditStep& step)
{
    // The null index picks the overload below that works on the map alone, so both forms share one
    // way of describing the step.
    return addSegmentEdit(nullptr, map, kind, x1, y1, x2, y2, step);
}

bool addMarkerEdit(CollisionMap& map, int kind, int x, int y, EditStep& step)
{
    return addMarkerEdit(nullptr, map, kind, x, y, step);
}

bool removeShapeEdit(CollisionMap& map, int index, EditStep& step)
{
    return removeShapeEdit(nullptr, map, index, step);
}

bool addSegmentEdit(ShapeIndex* shapeIndex, CollisionMap& map, int kind, int x1, int y1, int x2, int y2, EditStep& step)
{
    // The counts are taken here because the next call may change them.
    ShapeAddition addition = startAddition(map, kind, x1, y1, x2, y2);
    if (shapeIndex) indexedAddSegment(*shapeIndex, map, kind, x1, y1, x2, y2);
    else addSegment(map, kind, x1, y1, x2, y2);
    return describeAddition(map, StepKind::Segment, addition, step);
}

bool addMarkerEdit(ShapeIndex* shapeIndex, CollisionMap& map, int kind, int x, int y, EditStep& step)
{
    // A marker has one position, so x2 and y2 are given as 0, the values a decoded marker step has
    // too.
    ShapeAddition addition = startAddition(map, kind, x, y, 0, 0);
    if (shapeIndex) indexedAddMarker(*shapeIndex, map, kind, x, y);
    else addMarker(map, kind, x, y);
    return describeAddition(map, StepKind::Marker, addition, step);
}

bool removeShapeEdit(ShapeIndex* shapeIndex, CollisionMap& map, int index, EditStep& step)
{
    if (index < 0 || static_cast<std::size_t>(index) >= map.shapes.size()) return false;
    // The kind is read before the removal overwrites it with Removed; restore needs it to bring
    // the shape back.
    std::int32_t kind = map.shapes[index].kind;
    if (kind == Removed) return false;
    // With an index, the removal must go through it, or the index would no longer agree with the
    // map.
    if (shapeIndex) indexedRemoveShape(*shapeIndex, map, index);
    else removeShape(map, index);
    step = EditStep{};
    step.kind = StepKind::Removal;
    step.removal = ShapeRemoval{index, kind};
    return true;
}
