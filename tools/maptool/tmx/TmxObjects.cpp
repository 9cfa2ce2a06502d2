// Reading the collision object layers of a TMX file and merging them into the carried collision map.
#include "tools/maptool/tmx/TmxReadParts.h"

#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "io/LargePages.h"
#include "tools/maptool/tmx/TmxObjectMerge.h"
#include "tools/maptool/tmx/TmxAttributes.h"
#include "tools/maptool/tmx/TmxCarry.h"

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

// An object's pose with its rotation in radians and their cosine and sine, taken once for all its places.
struct TurnedPose {
    PlaceF at;
    double turn, c, s;
};

TurnedPose turnedPose(const ObjectPose& pose)
{
    double turn = pose.rotation * Pi / 180.0;
    return {pose.at, turn, std::cos(turn), std::sin(turn)};
}

// The map pixel of a place at offset from the object: its position plus the offset turned by its rotation about
// it, rounded to the nearest whole pixel; false outside the int32 range.
bool placeAt(const TurnedPose& pose, const PlaceF& offset, CollisionPoint& point)
{
    PlaceF place = pose.turn == 0.0 ? PlaceF{pose.at.x + offset.x, pose.at.y + offset.y}
                                    : PlaceF{pose.at.x + offset.x * pose.c - offset.y * pose.s,
                                             pose.at.y + offset.x * pose.s + offset.y * pose.c};
    return roundToInt32(place.x, point.x) && roundToInt32(place.y, point.y);
}

// How a list of offsets read: its pair count, and whether a place lies outside the editor's range.
struct OffsetsRead {
    bool readable;
    std::size_t pairs;
    bool outside;
};

// The places of Tiled's "x,y x,y" list of offsets from the object's position, appended to points as the pairs
// are read. Once a place lies outside the range no more are kept, but the text is still read to its end: a text
// that is not such a list is the fault told first.
OffsetsRead readOffsetPlaces(const char* text, const TurnedPose& pose, std::vector<CollisionPoint>& points)
{
    const char* p = text ? text : "";
    const char* last = p + std::strlen(p);
    // every pair holds one comma: room for them all at once, never more than pairs of three bytes could fill
    std::size_t commas = static_cast<std::size_t>(std::count(p, last, ','));
    points.reserve(points.size() + std::min(commas, static_cast<std::size_t>(last - p) / 3 + 1));
    adviseLargePages(points.data(), points.capacity() * sizeof(CollisionPoint));
    OffsetsRead read{false, 0, false};
    while (true) {
        while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
        if (*p == '\0') return read.readable = read.pairs > 0, read;
        PlaceF offset;
        const char* end = readStrtodNumber(p, last, offset.x);
        if (end == p || *end != ',') return read;
        p = end + 1;
        end = readStrtodNumber(p, last, offset.y);
        if (end == p) return read;
        p = end;
        ++read.pairs;
        CollisionPoint point;
        if (!read.outside && placeAt(pose, offset, point)) points.push_back(point);
        else read.outside = true;
    }
}

// What object is in the editor's terms; an empty string when it can be held, else why it is left out.
std::string describeObject(const XMLElement* element, int kind, const ObjectPose& pose, TmxCollisionObject& object)
{
    if (element->Attribute("gid")) return "tile objects cannot be collision shapes";
    if (element->Attribute("template")) return "template instances are not read; detach them in Tiled";
    const XMLElement* line = element->FirstChildElement("polyline");
    const XMLElement* polygon = element->FirstChildElement("polygon");
    bool isShape = element->FirstChildElement("ellipse") || element->FirstChildElement("text");
    const char* outside = "a place lies outside the editor's range";
    if (isMarkerKind(kind)) {
        if (line || polygon || isShape) return "a marker layer holds only points";
        CollisionPoint point;
        if (!placeAt(turnedPose(pose), PlaceF{0.0, 0.0}, point)) return outside;
        object.points.push_back(point);
        return "";
    }
    if (!line && !polygon) return "a segment layer holds only polylines and polygons";
    OffsetsRead read = readOffsetPlaces((line ? line : polygon)->Attribute("points"), turnedPose(pose), object.points);
    if (!read.readable || read.pairs < 2) return "its points cannot be read";
    if (read.outside) return outside;
    object.closed = polygon != nullptr;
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
        if (fault.empty()) objects.push_back(std::move(object));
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
