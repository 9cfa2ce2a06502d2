// Fuzzes the bytes of "ColMap.mpc": loading never fails, and what loads saves back and loads again the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "collision/CollisionFile.h"
#include "collision/CollisionLayout.h"
#include "collision/CollisionMap.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Field for field, the derived direction and length included (a NaN there never compares equal).
bool sameShapes(const CollisionMap& a, const CollisionMap& b)
{
    if (a.shapes.size() != b.shapes.size()) return false;
    for (std::size_t i = 0; i < a.shapes.size(); ++i) {
        const CollisionShape& s = a.shapes[i];
        const CollisionShape& t = b.shapes[i];
        if (s.kind != t.kind || s.pointA != t.pointA || s.pointB != t.pointB || s.reserved1 != t.reserved1 ||
            s.reserved2 != t.reserved2 || s.direction.x != t.direction.x || s.direction.y != t.direction.y ||
            s.length != t.length)
            return false;
    }
    return true;
}

bool samePoints(const CollisionMap& a, const CollisionMap& b)
{
    if (a.points.size() != b.points.size()) return false;
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        if (a.points[i].x != b.points[i].x || a.points[i].y != b.points[i].y) return false;
    }
    return true;
}

// A usable shape is one the searches and the drawing may touch: its indices must hold and its numbers be finite.
void checkUsableShapes(const CollisionMap& map)
{
    for (const CollisionShape& shape : map.shapes) {
        if (!isUsableShape(map, shape)) continue;
        fuzzRequire(shape.pointA >= 0 && static_cast<std::size_t>(shape.pointA) < map.points.size(),
                    "a usable shape's pointA lies inside the points");
        if (!isSegmentKind(shape.kind)) continue;
        fuzzRequire(shape.pointB >= 0 && static_cast<std::size_t>(shape.pointB) < map.points.size(),
                    "a usable segment's pointB lies inside the points");
        fuzzRequire(shape.length > 0.0f && std::isfinite(shape.length), "a usable segment has a finite length > 0");
        fuzzRequire(std::isfinite(shape.direction.x) && std::isfinite(shape.direction.y),
                    "a usable segment has a finite direction");
    }
}

// A found index names a usable shape of the kind asked for; -1 is nothing found.
void checkFound(const CollisionMap& map, int found, int kind, const char* search)
{
    if (found == -1) return;
    fuzzRequire(found >= 0 && static_cast<std::size_t>(found) < map.shapes.size(), search);
    const CollisionShape& shape = map.shapes[found];
    fuzzRequire(isUsableShape(map, shape) && shape.kind == kind, search);
}

// Runs every search at a point and distance taken from the input's last bytes, near the points seeds hold.
void checkSearches(const CollisionMap& map, const std::uint8_t* data, std::size_t size)
{
    int x = size > 0 ? data[size - 1] * 4 - 64 : 0;
    int y = size > 1 ? data[size - 2] * 4 - 64 : 0;
    int maxDist = size > 2 ? data[size - 3] % 64 : 5;
    checkFound(map, findSegment(map, Pl, x, y, maxDist), Pl, "findSegment finds a usable Pl");
    checkFound(map, findSegment(map, Cl, x, y, maxDist), Cl, "findSegment finds a usable Cl");
    checkFound(map, findFacingSegment(map, x, y, maxDist), Cl, "findFacingSegment finds a usable Cl");
    checkFound(map, findMarker(map, LG, x, y, maxDist), LG, "findMarker finds a usable LG");
}

}  // namespace

// One input: any bytes, read as a whole "ColMap.mpc".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<CollisionMap> loaded(parseCollisionMap(data, size));
    fuzzRequire(loaded != nullptr, "loading gives a map");
    checkUsableShapes(*loaded);
    checkSearches(*loaded, data, size);

    std::vector<unsigned char> saved = collisionMapBytes(*loaded);
    fuzzRequire(saved.size() == CollisionHeaderBytes + CollisionPointBytes * loaded->points.size() +
                                   CollisionShapeBytes * loaded->shapes.size(),
                "a saved file is 12 + 8 * points + 20 * shapes bytes");
    CollisionMap reloaded;
    fuzzRequire(readCollisionMap(saved.data(), saved.size(), reloaded) == CollisionFileProblem::None,
                "a saved file has no problem when read again");
    fuzzRequire(samePoints(*loaded, reloaded), "points survive save and load");
    fuzzRequire(sameShapes(*loaded, reloaded), "shapes survive save and load");
    fuzzRequire(collisionMapBytes(reloaded) == saved, "saving again gives the same bytes");

    // A sound file with format number 1 is exactly the file that saving writes.
    CollisionMap again;
    bool sound = readCollisionMap(data, size, again) == CollisionFileProblem::None;
    if (sound && size >= 4 && std::memcmp(data, saved.data(), 4) == 0)
        fuzzRequire(saved.size() == size && std::memcmp(saved.data(), data, size) == 0,
                    "a sound file saves back byte for byte");
    return 0;
}
