// The editing and search operations of the collision map: scans in list order, of the whole list or of the shapes
// an index found near the pointer.
#include "collision/CollisionMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

bool pointIndexInRange(const CollisionMap& map, std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < map.points.size();
}

// The vector from p to (x, y). The difference is taken in 64 bits: points read from a file may lie anywhere in
// the int32 range, where a 32-bit difference would overflow.
Vec2 offsetFrom(const CollisionPoint& p, int x, int y)
{
    return Vec2{static_cast<float>(std::int64_t{x} - p.x), static_cast<float>(std::int64_t{y} - p.y)};
}

// The best distance so far during a nearest-segment search, with a squared limit that rules out far points
// before their square root is taken. The limit is looser than the bound by far more than the rounding of
// length(), so no point that length() would put within the bound is ever ruled out.
struct SearchBound {
    float distance;
    double squaredLimit;

    explicit SearchBound(float bound) { tighten(bound); }
    void tighten(float bound)
    {
        distance = bound;
        double loose = static_cast<double>(bound) * (1.0 + 0x1p-20);
        squaredLimit = loose * loose;
    }
    bool rulesOut(const Vec2& v) const
    {
        double x = v.x;
        double y = v.y;
        return x * x + y * y > squaredLimit;
    }
};

// Distance from (x, y), at v from point A, to the segment: to A before it, to B beyond it, else lineDistance().
// False when the point lies certainly beyond the bound.
template <typename LineDistance>
bool distanceToSegment(const CollisionMap& map, const CollisionShape& shape, const Vec2& v, int x, int y,
                       const SearchBound& bound, LineDistance lineDistance, float& distance)
{
    float t = dot(v, shape.direction);
    if (t < 0.0f) {
        if (bound.rulesOut(v)) return false;
        distance = length(v);
        return true;
    }
    if (t > shape.length) {
        Vec2 w = offsetFrom(map.points[shape.pointB], x, y);
        if (bound.rulesOut(w)) return false;
        distance = length(w);
        return true;
    }
    distance = lineDistance();
    return true;
}

// A shape already known to be of a segment kind: both points in the list and a length above 0. A zero-length
// segment has no direction to measure along; NaN lengths fail the test too.
bool usableSegment(const CollisionMap& map, const CollisionShape& shape)
{
    return pointIndexInRange(map, shape.pointA) && pointIndexInRange(map, shape.pointB) && shape.length > 0.0f;
}

}  // namespace

const char* shapeKindName(int kind)
{
    static const char* const names[ShapeKindCount] = {"Cl", "LG", "RG", "Pl", "Dr", "Kl"};
    return kind >= 0 && kind < ShapeKindCount ? names[kind] : nullptr;
}

bool isSegmentKind(int kind)
{
    return kind == Cl || kind == Pl || kind == Dr || kind == Kl;
}

bool isMarkerKind(int kind)
{
    return kind == LG || kind == RG;
}

bool isUsableShape(const CollisionMap& map, const CollisionShape& shape)
{
    if (isMarkerKind(shape.kind)) return pointIndexInRange(map, shape.pointA);
    // Removed and kinds outside the table
    if (!isSegmentKind(shape.kind)) return false;
    return usableSegment(map, shape);
}

void deriveSegmentGeometry(const CollisionMap& map, CollisionShape& shape)
{
    shape.direction = Vec2{0.0f, 0.0f};
    shape.length = 0.0f;
    // markers, Removed, unknown kinds and dangling point indices have no geometry
    if (!isSegmentKind(shape.kind)) return;
    if (!pointIndexInRange(map, shape.pointA) || !pointIndexInRange(map, shape.pointB)) return;
    const CollisionPoint& a = map.points[shape.pointA];
    const CollisionPoint& b = map.points[shape.pointB];
    Vec2 d = offsetFrom(a, b.x, b.y);
    shape.length = length(d);
    // equal points give length 0, and divide then leaves a zero direction
    divide(d, shape.length, d);
    shape.direction = d;
}

void deriveSegmentGeometries(CollisionMap& map, std::size_t first, std::size_t last)
{
    // shapes a run at a time: their end points are gathered into arrays, measured there in whole vectors, and the
    // results stored into the shapes
    constexpr std::size_t Run = 256;
    std::int32_t ax[Run], ay[Run], bx[Run], by[Run];
    float lengths[Run], ux[Run], uy[Run];
    const CollisionPoint* points = map.points.data();
    const std::size_t pointCount = map.points.size();
    const CollisionPoint none{0, 0};
    for (std::size_t start = first; start < last; start += Run) {
        std::size_t count = std::min(Run, last - start);
        CollisionShape* shapes = map.shapes.data() + start;
        for (std::size_t i = 0; i < count; ++i) {
            const CollisionShape& shape = shapes[i];
            // markers, Removed, unknown kinds and dangling point indices have no geometry: two equal points give it
            bool measured = isSegmentKind(shape.kind) && static_cast<std::uint32_t>(shape.pointA) < pointCount &&
                            static_cast<std::uint32_t>(shape.pointB) < pointCount;
            const CollisionPoint& a = measured ? points[shape.pointA] : none;
            const CollisionPoint& b = measured ? points[shape.pointB] : none;
            ax[i] = a.x;
            ay[i] = a.y;
            bx[i] = b.x;
            by[i] = b.y;
        }
        // offsetFrom(), length() and divide() over the run, without a branch. The difference of two int32 is
        // exact in a double as in 64 bits, so it rounds to the same float. A length of 0 divides by 1 instead,
        // which keeps the zero offset the zero direction that divide gives; any other length divides as it is (a
        // quiet equality is the one comparison the compiler turns into a mask)
        for (std::size_t i = 0; i < count; ++i) {
            float dx = static_cast<float>(static_cast<double>(bx[i]) - static_cast<double>(ax[i]));
            float dy = static_cast<float>(static_cast<double>(by[i]) - static_cast<double>(ay[i]));
            double x = dx, y = dy;
            float length = static_cast<float>(std::sqrt(x * x + y * y));
            float divisor = length + static_cast<float>(length == 0.0f);
            lengths[i] = length;
            ux[i] = dx / divisor;
            uy[i] = dy / divisor;
        }
        for (std::size_t i = 0; i < count; ++i) {
            shapes[i].direction = Vec2{ux[i], uy[i]};
            shapes[i].length = lengths[i];
        }
    }
}

bool shapeMatches(const CollisionShape& shape, int kind, int pointA, int pointB)
{
    // the duplicate rule is the key's: the same kind on the same points is the same key
    return shape.kind == kind && shapeKeyOf(kind, shape.pointA, shape.pointB) == shapeKeyOf(kind, pointA, pointB);
}

int findOrAddPoint(CollisionMap& map, int x, int y)
{
    const int count = static_cast<int>(map.points.size());
    for (int i = 0; i < count; ++i) {
        const CollisionPoint& p = map.points[i];
        if (p.x == x && p.y == y) return i;
    }
    map.points.push_back(CollisionPoint{x, y});
    return count;
}

int findShape(const CollisionMap& map, int kind, int pointA, int pointB)
{
    // Removed and unknown kinds have no duplicate rule
    if (!isSegmentKind(kind) && !isMarkerKind(kind)) return -1;
    const int count = static_cast<int>(map.shapes.size());
    for (int i = 0; i < count; ++i) {
        const CollisionShape& shape = map.shapes[i];
        if (shapeMatches(shape, kind, pointA, pointB) && isUsableShape(map, shape)) return i;
    }
    return -1;
}

void addSegment(CollisionMap& map, int kind, int x1, int y1, int x2, int y2)
{
    // not a segment kind: nothing is added, not even the points
    if (!isSegmentKind(kind)) return;
    int a = findOrAddPoint(map, x1, y1);
    int b = findOrAddPoint(map, x2, y2);
    // both ends on one point
    if (a == b) return;
    if (findShape(map, kind, a, b) >= 0) return;
    // the points are read only now, after both were found or added
    CollisionShape shape{kind, a, b, 0, 0, Vec2{0.0f, 0.0f}, 0.0f};
    deriveSegmentGeometry(map, shape);
    map.shapes.push_back(shape);
}

void addMarker(CollisionMap& map, int kind, int x, int y)
{
    // not a marker kind: nothing is added
    if (!isMarkerKind(kind)) return;
    int a = findOrAddPoint(map, x, y);
    if (findShape(map, kind, a, 0) >= 0) return;
    map.shapes.push_back(CollisionShape{kind, a, 0, 0, 0, Vec2{0.0f, 0.0f}, 0.0f});
}

namespace {

// The shapes of the whole list, numbered 0 to count - 1, for the searches that take a list of shape numbers.
struct AllShapes {
    std::size_t count;
    std::size_t size() const { return count; }
    int operator[](std::size_t k) const { return static_cast<int>(k); }
};

template <typename ShapeNumbers>
int firstMarkerAmong(const CollisionMap& map, const ShapeNumbers& numbers, int kind, int x, int y, int maxDist)
{
    if (!isMarkerKind(kind)) return -1;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        const int i = numbers[k];
        const CollisionShape& shape = map.shapes[i];
        if (shape.kind != kind || !isUsableShape(map, shape)) continue;
        const CollisionPoint& p = map.points[shape.pointA];
        // 64-bit differences: file points may lie anywhere in the int32 range
        if (std::llabs(std::int64_t{p.x} - x) <= maxDist && std::llabs(std::int64_t{p.y} - y) <= maxDist) return i;
    }
    return -1;
}

template <typename ShapeNumbers>
int nearestSegmentAmong(const CollisionMap& map, const ShapeNumbers& numbers, int kind, int x, int y,
                        int maxDist)
{
    if (!isSegmentKind(kind)) return -1;
    // no distance is negative
    if (maxDist < 0) return -1;
    int best = -1;
    SearchBound bound(static_cast<float>(maxDist));
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        const int i = numbers[k];
        const CollisionShape& shape = map.shapes[i];
        if (shape.kind != kind || !usableSegment(map, shape)) continue;
        Vec2 v = offsetFrom(map.points[shape.pointA], x, y);
        auto lineDistance = [&] { return std::fabs(signedDistance(0.0f, perpendicular(shape.direction), v)); };
        float distance = 0.0f;
        if (!distanceToSegment(map, shape, v, x, y, bound, lineDistance, distance)) continue;
        // accepting equality makes the later of two equally near segments win
        if (distance <= bound.distance) {
            bound.tighten(distance);
            best = i;
        }
    }
    return best;
}

template <typename ShapeNumbers>
int nearestFacingSegmentAmong(const CollisionMap& map, const ShapeNumbers& numbers, int x, int y, int maxDist)
{
    // no point lies at a negative distance in front of a segment
    if (maxDist < 0) return -1;
    int best = -1;
    SearchBound bound(static_cast<float>(maxDist));
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        const int i = numbers[k];
        const CollisionShape& shape = map.shapes[i];
        if (shape.kind != Cl || !usableSegment(map, shape)) continue;
        Vec2 v = offsetFrom(map.points[shape.pointA], x, y);
        float h = signedDistance(0.0f, perpendicular(shape.direction), v);
        // on the line, behind it, or farther from the line than the best so far
        if (!(h > 0.0f && h <= bound.distance)) continue;
        float distance = 0.0f;
        if (!distanceToSegment(map, shape, v, x, y, bound, [h] { return h; }, distance)) continue;
        if (distance <= bound.distance) {
            bound.tighten(distance);
            best = i;
        }
    }
    return best;
}

}  // namespace

int findMarker(const CollisionMap& map, int kind, int x, int y, int maxDist)
{
    return firstMarkerAmong(map, AllShapes{map.shapes.size()}, kind, x, y, maxDist);
}

int findSegment(const CollisionMap& map, int kind, int x, int y, int maxDist)
{
    return nearestSegmentAmong(map, AllShapes{map.shapes.size()}, kind, x, y, maxDist);
}

int findFacingSegment(const CollisionMap& map, int x, int y, int maxDist)
{
    return nearestFacingSegmentAmong(map, AllShapes{map.shapes.size()}, x, y, maxDist);
}

int findMarkerAmong(const CollisionMap& map, const std::vector<std::int32_t>& shapeNumbers, int kind, int x, int y,
                    int maxDist)
{
    return firstMarkerAmong(map, shapeNumbers, kind, x, y, maxDist);
}

int findSegmentAmong(const CollisionMap& map, const std::vector<std::int32_t>& shapeNumbers, int kind, int x, int y,
                     int maxDist)
{
    return nearestSegmentAmong(map, shapeNumbers, kind, x, y, maxDist);
}

int findFacingSegmentAmong(const CollisionMap& map, const std::vector<std::int32_t>& shapeNumbers, int x, int y,
                           int maxDist)
{
    return nearestFacingSegmentAmong(map, shapeNumbers, x, y, maxDist);
}

void removeShape(CollisionMap& map, int index)
{
    // an index no search could have returned
    if (index < 0 || static_cast<std::size_t>(index) >= map.shapes.size()) return;
    map.shapes[index].kind = Removed;
}

void restoreShape(CollisionMap& map, int index, int kind)
{
    if (index < 0 || static_cast<std::size_t>(index) >= map.shapes.size()) return;
    // only a removal is taken back; a live shape keeps its kind
    if (map.shapes[index].kind != Removed) return;
    map.shapes[index].kind = kind;
}

void takeBackNewest(CollisionMap& map, std::size_t pointCount, std::size_t shapeCount)
{
    if (shapeCount < map.shapes.size()) map.shapes.resize(shapeCount);
    if (pointCount < map.points.size()) map.points.resize(pointCount);
}

std::string placeText(const CollisionPoint& point)
{
    return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
}
