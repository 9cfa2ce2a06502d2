// Reading the collision object layers of a TMX file and merging them into the carried collision map.
#include "tools/maptool/TmxReadParts.h"

#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/maptool/CollisionMerge.h"
#include "tools/maptool/TmxAttributes.h"
#include "tools/maptool/TmxCarry.h"

using tinyxml2::XMLElement;

namespace {

constexpr double Pi = 3.14159265358979323846;

// A place in map pixels as Tiled stores it, before rounding.
struct PlaceF {
    double x, y;
};

const char* carriedValue(const XMLElement* element, const char* name)
{
    const XMLElement* properties = element->FirstChildElement("properties");
    for (const XMLElement* p = properties ? properties->FirstChildElement("property") : nullptr; p;
         p = p->NextSiblingElement("property")) {
        const char* key = p->Attribute("name");
        if (key && std::strcmp(key, name) == 0) return p->Attribute("value");
    }
    return nullptr;
}

int kindOfLayer(const char* name)
{
    for (int kind = Cl; kind <= Kl; ++kind) {
        if (name && std::strcmp(name, shapeKindName(kind)) == 0) return kind;
    }
    return -1;
}

// Tiled's "x,y x,y" list of offsets from the object's position.
bool parseOffsets(const char* text, std::vector<PlaceF>& offsets)
{
    const char* p = text ? text : "";
    char* end = nullptr;
    while (true) {
        while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
        if (*p == '\0') return !offsets.empty();
        double x = std::strtod(p, &end);
        if (end == p || *end != ',') return false;
        p = end + 1;
        double y = std::strtod(p, &end);
        if (end == p) return false;
        p = end;
        offsets.push_back({x, y});
    }
}

// A map pixel from a Tiled coordinate: rounded to the nearest whole pixel; false outside the int32 range.
bool roundPlace(const PlaceF& place, CollisionPoint& point)
{
    if (!std::isfinite(place.x) || !std::isfinite(place.y)) return false;
    double x = std::round(place.x), y = std::round(place.y);
    if (x < -2147483648.0 || x > 2147483647.0 || y < -2147483648.0 || y > 2147483647.0) return false;
    point = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    return true;
}

// Where an object is in Tiled: its position and its clockwise rotation in degrees about it.
struct ObjectPose {
    PlaceF at;
    double rotation;
};

// The pose of object; false with a reason when its position or rotation is not a number.
bool readPose(const XMLElement* object, ObjectPose& pose, std::string& reason)
{
    return readDecimalAttribute(object, "x", 0.0, pose.at.x, reason) &&
           readDecimalAttribute(object, "y", 0.0, pose.at.y, reason) &&
           readDecimalAttribute(object, "rotation", 0.0, pose.rotation, reason);
}

// The object's places: its position plus each offset, turned by its rotation about the position.
bool objectPlaces(const ObjectPose& pose, const std::vector<PlaceF>& offsets, std::vector<CollisionPoint>& points)
{
    double turn = pose.rotation * Pi / 180.0;
    double c = std::cos(turn), s = std::sin(turn);
    for (const PlaceF& offset : offsets) {
        PlaceF place = turn == 0.0 ? PlaceF{pose.at.x + offset.x, pose.at.y + offset.y}
                                   : PlaceF{pose.at.x + offset.x * c - offset.y * s, pose.at.y + offset.x * s + offset.y * c};
        CollisionPoint point;
        if (!roundPlace(place, point)) return false;
        points.push_back(point);
    }
    return true;
}

// What object is in the editor's terms; an empty string when it can be held, else why it is left out.
std::string describeObject(const XMLElement* element, int kind, const ObjectPose& pose, TmxCollisionObject& object)
{
    if (element->Attribute("gid")) return "tile objects cannot be collision shapes";
    if (element->Attribute("template")) return "template instances are not read; detach them in Tiled";
    const XMLElement* line = element->FirstChildElement("polyline");
    const XMLElement* polygon = element->FirstChildElement("polygon");
    bool isShape = element->FirstChildElement("ellipse") || element->FirstChildElement("text");
    std::vector<PlaceF> offsets;
    if (isMarkerKind(kind)) {
        if (line || polygon || isShape) return "a marker layer holds only points";
        offsets.push_back({0.0, 0.0});
    } else {
        if (!line && !polygon) return "a segment layer holds only polylines and polygons";
        if (!parseOffsets((line ? line : polygon)->Attribute("points"), offsets) || offsets.size() < 2)
            return "its points cannot be read";
        object.closed = polygon != nullptr;
    }
    if (!objectPlaces(pose, offsets, object.points)) return "a place lies outside the editor's range";
    return "";
}

bool readCarriedLists(const XMLElement* map, CollisionMap& collision, std::string& reason)
{
    const char* points = carriedValue(map, CarryPointsProperty);
    const char* shapes = carriedValue(map, CarryShapesProperty);
    if (points && !parsePointsText(points, collision.points))
        return reason = std::string(CarryPointsProperty) + " is not a list of x,y", false;
    if (shapes && !parseShapesText(shapes, collision.shapes))
        return reason = std::string(CarryShapesProperty) + " is not a list of kind,a,b,r1,r2", false;
    for (CollisionShape& shape : collision.shapes) deriveSegmentGeometry(collision, shape);
    return true;
}

void collectGroups(const XMLElement* element, std::vector<const XMLElement*>& groups)
{
    for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "objectgroup") == 0) groups.push_back(child);
        if (std::strcmp(child->Name(), "group") == 0) collectGroups(child, groups);
    }
}

// Objects left out for one reason: how many, and the ids of the first few, for one warning line.
struct LeftOut {
    std::string fault;
    int count = 0;
    std::string ids;
};

constexpr int IdsShown = 5;

void noteLeftOut(std::vector<LeftOut>& leftOut, const std::string& fault, int objectId, int kind)
{
    auto same = std::find_if(leftOut.begin(), leftOut.end(), [&](const LeftOut& l) { return l.fault == fault; });
    if (same == leftOut.end()) same = leftOut.insert(leftOut.end(), LeftOut{fault, 0, ""});
    if (same->count < IdsShown)
        same->ids += (same->ids.empty() ? "" : ", ") + std::to_string(objectId) + " in " + shapeKindName(kind);
    ++same->count;
}

// The carried shape index of an object; -1 without one, false with a reason when it is not a whole number.
bool carriedShapeOf(const XMLElement* element, int objectId, int& shape, std::string& reason)
{
    const char* carried = carriedValue(element, CarryShapeProperty);
    long long index = -1;
    if (carried && !parseWholeNumber(carried, 0, INT_MAX, index))
        return reason = "object " + std::to_string(objectId) + ": " + CarryShapeProperty + " \"" + shownText(carried) +
                        "\" is not a shape index", false;
    shape = static_cast<int>(index);
    return true;
}

bool readGroup(const XMLElement* group, int kind, std::vector<TmxCollisionObject>& objects,
               std::vector<LeftOut>& leftOut, std::string& reason)
{
    for (const XMLElement* e = group->FirstChildElement("object"); e; e = e->NextSiblingElement("object")) {
        long long id;
        if (!readWholeAttribute(e, "id", INT_MIN, INT_MAX, 0, id, reason)) return false;
        TmxCollisionObject object{static_cast<int>(id), kind, -1, false, {}};
        if (!carriedShapeOf(e, object.objectId, object.carriedShape, reason)) return false;
        ObjectPose pose;
        if (!readPose(e, pose, reason)) return reason = "object " + std::to_string(id) + ": " + reason, false;
        std::string fault = describeObject(e, kind, pose, object);
        if (fault.empty()) objects.push_back(object);
        else noteLeftOut(leftOut, fault, object.objectId, kind);
    }
    return true;
}

} // namespace

bool readCollisionLayers(const XMLElement* map, CollisionMap& collision, std::vector<std::string>& warnings,
                         std::string& reason)
{
    if (!readCarriedLists(map, collision, reason)) return false;
    std::vector<const XMLElement*> groups;
    collectGroups(map, groups);
    std::vector<TmxCollisionObject> objects;
    std::vector<LeftOut> leftOut;
    for (const XMLElement* group : groups) {
        int kind = kindOfLayer(group->Attribute("name"));
        if (kind < 0) {
            const char* name = group->Attribute("name");
            warnings.push_back("object layer \"" + shownText(name ? name : "") + "\" is not a collision kind; left out");
            continue;
        }
        if (!readGroup(group, kind, objects, leftOut, reason)) return false;
    }
    for (const LeftOut& l : leftOut) {
        std::string more = l.count > IdsShown ? ", ..." : "";
        warnings.push_back(std::to_string(l.count) + (l.count == 1 ? " object" : " objects") + " left out (" + l.ids +
                           more + "): " + l.fault);
    }
    mergeCollisionObjects(collision, objects, warnings);
    return true;
}
