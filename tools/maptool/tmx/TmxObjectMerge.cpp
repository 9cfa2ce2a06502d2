// Matching TMX objects to carried shapes, removing the shapes whose objects are gone, adding the new ones.
#include "tools/maptool/tmx/TmxObjectMerge.h"

#include "io/LargePages.h"
#include "tools/maptool/index/CollisionIndex.h"

namespace {

bool samePlace(const CollisionPoint& a, const CollisionPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

// True when object still stands exactly where its carried shape is, with the shape's own kind.
bool keepsCarriedShape(const CollisionMap& map, const TmxCollisionObject& object)
{
    const CollisionShape& shape = map.shapes[object.carriedShape];
    if (shape.kind != object.kind || !isExportedShape(map, shape)) return false;
    if (isMarkerKind(shape.kind))
        return object.points.size() == 1 && samePlace(object.points[0], map.points[shape.pointA]);
    return object.points.size() == 2 && !object.closed && samePlace(object.points[0], map.points[shape.pointA]) &&
           samePlace(object.points[1], map.points[shape.pointB]);
}

std::string objectName(const TmxCollisionObject& object)
{
    return std::string("object ") + std::to_string(object.objectId) + " in " + shapeKindName(object.kind);
}

// The warning for an edge from a to b that added no shape: zero length or a duplicate.
void warnRefusedEdge(const TmxCollisionObject& object, const CollisionPoint& a, const CollisionPoint& b,
                     std::vector<std::string>& warnings)
{
    bool zeroLength = samePlace(a, b);
    warnings.push_back(objectName(object) + ": segment (" + std::to_string(a.x) + ", " + std::to_string(a.y) +
                       ")-(" + std::to_string(b.x) + ", " + std::to_string(b.y) + ") not added: " +
                       (zeroLength ? "it has length 0" : "the same segment is already there"));
}

void addObject(CollisionIndex& index, CollisionMap& map, const TmxCollisionObject& object,
               std::vector<std::string>& warnings)
{
    if (isMarkerKind(object.kind)) {
        std::size_t before = map.shapes.size();
        const CollisionPoint& p = object.points[0];
        indexedAddMarker(index, map, object.kind, p.x, p.y);
        if (map.shapes.size() == before)
            warnings.push_back(objectName(object) + ": marker not added: one is already at (" + std::to_string(p.x) +
                               ", " + std::to_string(p.y) + ")");
        return;
    }
    std::vector<std::size_t> refused;
    indexedAddPath(index, map, object.kind, object.points, refused);
    for (std::size_t edge : refused) warnRefusedEdge(object, object.points[edge], object.points[edge + 1], warnings);
    if (object.closed && object.points.size() > 2) {
        const CollisionPoint& a = object.points.back();
        const CollisionPoint& b = object.points.front();
        std::size_t before = map.shapes.size();
        indexedAddSegment(index, map, object.kind, a.x, a.y, b.x, b.y);
        if (map.shapes.size() == before) warnRefusedEdge(object, a, b, warnings);
    }
}

} // namespace

bool isExportedShape(const CollisionMap& map, const CollisionShape& shape)
{
    return isUsableShape(map, shape);
}

void mergeCollisionObjects(CollisionMap& map, const std::vector<TmxCollisionObject>& objects,
                           std::vector<std::string>& warnings)
{
    std::vector<bool> kept(map.shapes.size(), false);
    std::vector<const TmxCollisionObject*> added;
    for (const TmxCollisionObject& object : objects) {
        int index = object.carriedShape;
        bool carried = index >= 0 && static_cast<std::size_t>(index) < map.shapes.size() && !kept[index];
        if (carried && keepsCarriedShape(map, object)) {
            kept[index] = true;
        } else {
            added.push_back(&object);
        }
    }
    // judged before any change: removing one shape must not change which others were shown
    std::vector<bool> shown(map.shapes.size());
    for (std::size_t i = 0; i < map.shapes.size(); ++i) shown[i] = isExportedShape(map, map.shapes[i]);
    for (std::size_t i = 0; i < map.shapes.size(); ++i) {
        if (shown[i] && !kept[i]) removeShape(map, static_cast<int>(i));
    }
    // one shape per polyline edge: a scan of every point and shape for each would take quadratic time
    CollisionIndex index;
    buildCollisionIndex(index, map);
    // room for every place and edge of the added objects, so that the tables are never rehashed on the way
    std::size_t places = 0, edges = 0, edgesOfKind[ShapeKindCount] = {};
    for (const TmxCollisionObject* object : added) {
        places += object->points.size();
        edges += object->points.size();
        edgesOfKind[object->kind] += object->points.size();
    }
    // and in the lists, so that they are never copied to larger ones
    map.points.reserve(map.points.size() + places);
    map.shapes.reserve(map.shapes.size() + edges);
    adviseLargePages(map.points.data(), map.points.capacity() * sizeof(CollisionPoint));
    adviseLargePages(map.shapes.data(), map.shapes.capacity() * sizeof(CollisionShape));
    reserveFirstIndex(index.points, map.points.size() + places);
    for (int kind = Cl; kind <= Kl; ++kind) index.shapeRoom[kind] = index.shapesOfKind[kind].count + edgesOfKind[kind];
    for (const TmxCollisionObject* object : added) addObject(index, map, *object, warnings);
}
