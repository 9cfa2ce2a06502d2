// Doing and undoing a step through the model's own edits, each checked against the map before it changes it.
#include "history/EditStep.h"

#include <algorithm>
#include <cstring>

#include "collision/CollisionMap.h"
#include "collision/ShapeIndex.h"
#include "tiles/TileMap.h"
#include "tiles/TileSet.h"

namespace {

// Whether every cell of changes lies inside tiles and holds its before value (its after value when undoing).
bool cellsHold(const TileMap& tiles, const std::vector<TileCellChange>& changes, bool undoing)
{
    // The product is taken in 64 bits because width times height could overflow an int.
    const long long cellCount = static_cast<long long>(tiles.width) * tiles.height;
    for (const TileCellChange& change : changes) {
        if (change.layer < 0 || change.layer >= TileLayerCount) return false;
        if (change.cell < 0 || change.cell >= cellCount) return false;
        // For a change from 3 to 7, doing the step needs the cell to hold 3 and undoing it needs
        // 7. The bounds checks above must come first, as they make this lookup valid.
        if (tiles.layers[change.layer][change.cell] != (undoing ? change.after : change.before)) return false;
    }
    return true;
}

bool setCells(TileMap& tiles, const std::vector<TileCellChange>& changes, bool undoing)
{
    // Every cell is checked before the first is written, so a mismatch in the last one still
    // leaves the whole map untouched. An empty list counts as a failure, not as a trivial success.
    if (changes.empty() || !cellsHold(tiles, changes, undoing)) return false;
    for (const TileCellChange& change : changes)
        tiles.layers[change.layer][change.cell] = undoing ? change.before : change.after;
    return true;
}

bool hasCounts(const CollisionMap& collision, long long points, long long shapes)
{
    return static_cast<long long>(collision.points.size()) == points &&
           static_cast<long long>(collision.shapes.size()) == shapes;
}

// Adds the step's shape again with the model's own rules, which on the map the step found add the same points and
// shape; anything else is taken back.
bool addAgain(CollisionMap& collision, StepKind kind, const ShapeAddition& a, ShapeIndex* index = nullptr)
{
    if (!hasCounts(collision, a.pointsBefore, a.shapesBefore)) return false;
    bool segment = kind == StepKind::Segment;
    if (index && segment) indexedAddSegment(*index, collision, a.kind, a.x1, a.y1, a.x2, a.y2);
    else if (index) indexedAddMarker(*index, collision, a.kind, a.x1, a.y1);
    else if (segment) addSegment(collision, a.kind, a.x1, a.y1, a.x2, a.y2);
    else addMarker(collision, a.kind, a.x1, a.y1);
    if (hasCounts(collision, 0LL + a.pointsBefore + a.pointsAdded, 0LL + a.shapesBefore + a.shapesAdded)) return true;
    auto pointsBefore = static_cast<std::size_t>(a.pointsBefore), shapesBefore = static_cast<std::size_t>(a.shapesBefore);
    if (index) indexedTakeBackNewest(*index, collision, pointsBefore, shapesBefore);
    else takeBackNewest(collision, pointsBefore, shapesBefore);
    return false;
}

bool samePoints(const CollisionPoint* a, const CollisionPoint* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

// Takes the addition back when the newest points and shapes are exactly those it adds: taken back and added
// again with the model's rules, they come out the same. Otherwise they are put back as they were.
bool takeBack(CollisionMap& collision, StepKind kind, const ShapeAddition& a, ShapeIndex* index)
{
    if (a.pointsBefore < 0 || a.shapesBefore < 0) return false;
    if (!hasCounts(collision, 0LL + a.pointsBefore + a.pointsAdded, 0LL + a.shapesBefore + a.shapesAdded)) return false;
    auto pointsBefore = static_cast<std::size_t>(a.pointsBefore);
    auto shapesBefore = static_cast<std::size_t>(a.shapesBefore);

    std::vector<CollisionPoint> points(collision.points.begin() + a.pointsBefore, collision.points.end());
    std::vector<CollisionShape> shapes(collision.shapes.begin() + a.shapesBefore, collision.shapes.end());
    // taken out of the index as they go, so that it follows the map without being built anew; the check below
    // works on the map alone, and what it puts back the index takes in again
    if (index) indexedTakeBackNewest(*index, collision, pointsBefore, shapesBefore);
    else takeBackNewest(collision, pointsBefore, shapesBefore);
    bool same = addAgain(collision, kind, a) &&
                samePoints(points.data(), collision.points.data() + pointsBefore, points.size()) &&
                (shapes.empty() ||
                 std::memcmp(shapes.data(), collision.shapes.data() + shapesBefore, sizeof shapes[0]) == 0);
    takeBackNewest(collision, pointsBefore, shapesBefore);
    if (same) return true;
    collision.points.insert(collision.points.end(), points.begin(), points.end());
    collision.shapes.insert(collision.shapes.end(), shapes.begin(), shapes.end());
    if (index) followMap(*index, collision);
    return false;
}

// The shape number index of collision, or null when there is none.
const CollisionShape* shapeAt(const CollisionMap& collision, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= collision.shapes.size()) return nullptr;
    return &collision.shapes[index];
}

bool removeAgain(CollisionMap& collision, const ShapeRemoval& r, ShapeIndex* index)
{
    const CollisionShape* shape = shapeAt(collision, r.index);
    if (!shape || r.kindBefore == Removed || shape->kind != r.kindBefore) return false;
    if (index) indexedRemoveShape(*index, collision, r.index);
    else removeShape(collision, r.index);
    return true;
}

bool restore(CollisionMap& collision, const ShapeRemoval& r, ShapeIndex* index)
{
    const CollisionShape* shape = shapeAt(collision, r.index);
    if (!shape || r.kindBefore == Removed || shape->kind != Removed) return false;
    if (index) indexedRestoreShape(*index, collision, r.index, r.kindBefore);
    else restoreShape(collision, r.index, r.kindBefore);
    return true;
}

// Grows area to hold the square of side pixels whose top-left corner is (x, y).
void include(MapArea& area, long long x, long long y, long long side)
{
    // Edges are inclusive, hence the minus one: a side of 16 at x = 32 ends at 47.
    long long right = x + side - 1, bottom = y + side - 1;
    // An empty area is replaced, not merged. Its default corner (0, 0) would otherwise stretch the
    // result to the map's origin.
    if (area.right < area.left) {
        area = MapArea{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(right),
                       static_cast<std::int32_t>(bottom)};
        return;
    }
    area.left = static_cast<std::int32_t>(std::min<long long>(area.left, x));
    area.top = static_cast<std::int32_t>(std::min<long long>(area.top, y));
    area.right = static_cast<std::int32_t>(std::max<long long>(area.right, right));
    area.bottom = static_cast<std::int32_t>(std::max<long long>(area.bottom, bottom));
}

void includePoint(MapArea& area, const CollisionMap& collision, std::int32_t index)
{
    // A shape may name a point that does not exist; it is passed over and the area stays as it
    // was.
    if (index < 0 || static_cast<std::size_t>(index) >= collision.points.size()) return;
    include(area, collision.points[index].x, collision.points[index].y, 1);
}

}  // namespace

bool changesMap(const EditStep& step)
{
    switch (step.kind) {
    case StepKind::TileStroke: return !step.cells.empty();
    case StepKind::Segment:
    // A point or a shape alone is enough, so an addition that left only one of them is still a
    // step to undo.
    case StepKind::Marker: return step.addition.pointsAdded > 0 || step.addition.shapesAdded > 0;
    case StepKind::Removal: return step.removal.kindBefore != Removed;
    }
    return false;
}

bool redoEdit(TileMap& tiles, CollisionMap& collision, const EditStep& step, ShapeIndex* shapeIndex)
{
    switch (step.kind) {
    case StepKind::TileStroke: return setCells(tiles, step.cells, false);
    case StepKind::Segment:
    case StepKind::Marker: return addAgain(collision, step.kind, step.addition, shapeIndex);
    case StepKind::Removal: return removeAgain(collision, step.removal, shapeIndex);
    }
    return false;
}

bool undoEdit(TileMap& tiles, CollisionMap& collision, const EditStep& step, ShapeIndex* shapeIndex)
{
    switch (step.kind) {
    case StepKind::TileStroke: return setCells(tiles, step.cells, true);
    case StepKind::Segment:
    case StepKind::Marker: return takeBack(collision, step.kind, step.addition, shapeIndex);
    case StepKind::Removal: return restore(collision, step.removal, shapeIndex);
    }
    return false;
}

MapArea stepArea(const EditStep& step, const TileMap& tiles, const CollisionMap& collision)
{
    // The area starts empty and stays so when no case below includes anything.
    MapArea area;
    switch (step.kind) {
    case StepKind::TileStroke:
        for (const TileCellChange& change : step.cells) {
            // Mask and shift stand for remainder and division, which needs a width that is a power
            // of two with rowShift as its exponent. With width 64 and rowShift 6, cell 130 lies in
            // column 2 of row 2.
            long long column = change.cell & (tiles.width - 1), row = change.cell >> tiles.rowShift;
            include(area, column * TileSize, row * TileSize, TileSize);
        }
        break;
    case StepKind::Segment:
        // A segment includes its second end here, then falls through to share the first end with
        // the marker case.
        include(area, step.addition.x2, step.addition.y2, 1);
        [[fallthrough]];
    case StepKind::Marker: include(area, step.addition.x1, step.addition.y1, 1); break;
    case StepKind::Removal:
        // Removal only marks a shape, so its entry and its point numbers can be looked up both
        // before and after the step.
        if (const CollisionShape* shape = shapeAt(collision, step.removal.index)) {
            includePoint(area, collision, shape->pointA);
            // The kind comes from the step, since the shape itself may read Removed by now and
            // would no longer tell whether it has a second point.
            if (isSegmentKind(step.removal.kindBefore)) includePoint(area, collision, shape->pointB);
        }
        break;
    }
    return area;
}
