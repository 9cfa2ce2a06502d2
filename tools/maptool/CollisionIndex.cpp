// Open addressing over indices into the map's own arrays: 4 bytes a slot, no copy of the points or shapes.
#include "tools/maptool/CollisionIndex.h"

namespace {

std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

std::uint64_t placeHash(std::int32_t x, std::int32_t y)
{
    return mix((std::uint64_t(std::uint32_t(x)) << 32) | std::uint32_t(y));
}

// The key of the duplicate rule for a shape of kind on a and b.
struct ShapeKey {
    std::int32_t kind;
    std::int32_t a;
    std::int32_t b;
};

ShapeKey keyOf(int kind, int a, int b)
{
    if (isMarkerKind(kind)) return {kind, a, 0};
    // two-sided segments are the same shape either way round
    if (kind != Cl && b < a) return {kind, b, a};
    return {kind, a, b};
}

bool sameKey(const ShapeKey& p, const ShapeKey& q)
{
    return p.kind == q.kind && p.a == q.a && p.b == q.b;
}

std::uint64_t keyHash(const ShapeKey& key)
{
    return mix(placeHash(key.a, key.b) ^ std::uint64_t(std::uint32_t(key.kind)) * 0x9e3779b97f4a7c15ULL);
}

std::size_t tableSizeFor(std::size_t entries)
{
    std::size_t size = 16;
    while (size < 2 * entries + 2) size *= 2;
    return size;
}

// Places entry in the first free slot of its probe sequence; the table has room.
template <typename Hash>
void placeEntry(std::vector<std::int32_t>& slots, std::int32_t entry, Hash hash)
{
    std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash(entry) & mask;; i = (i + 1) & mask) {
        if (slots[i] < 0) {
            slots[i] = entry;
            return;
        }
    }
}

// Doubles the table when one more entry would fill it past half.
template <typename Hash>
void makeRoom(std::vector<std::int32_t>& slots, std::size_t used, Hash hash)
{
    if (2 * (used + 1) <= slots.size()) return;
    std::vector<std::int32_t> old(tableSizeFor(used + 1), -1);
    old.swap(slots);
    for (std::int32_t entry : old) {
        if (entry >= 0) placeEntry(slots, entry, hash);
    }
}

ShapeKey shapeKey(const CollisionMap& map, int shape)
{
    const CollisionShape& s = map.shapes[shape];
    return keyOf(s.kind, s.pointA, s.pointB);
}

// The slot of key's shape, or of the free slot where it would go.
std::size_t shapeSlot(const ShapeIndex& index, const CollisionMap& map, const ShapeKey& key)
{
    std::size_t mask = index.slots.size() - 1;
    std::size_t i = keyHash(key) & mask;
    while (index.slots[i] >= 0 && !sameKey(shapeKey(map, index.slots[i]), key)) i = (i + 1) & mask;
    return i;
}

} // namespace

void buildPointIndex(PointIndex& index, const CollisionMap& map)
{
    index.slots.assign(tableSizeFor(map.points.size()), -1);
    index.used = 0;
    std::size_t mask = index.slots.size() - 1;
    for (std::size_t p = 0; p < map.points.size(); ++p) {
        const CollisionPoint& point = map.points[p];
        std::size_t i = placeHash(point.x, point.y) & mask;
        // a repeated place keeps its first point, as findOrAddPoint's scan from index 0 finds it
        while (index.slots[i] >= 0) {
            const CollisionPoint& held = map.points[index.slots[i]];
            if (held.x == point.x && held.y == point.y) break;
            i = (i + 1) & mask;
        }
        if (index.slots[i] >= 0) continue;
        index.slots[i] = static_cast<std::int32_t>(p);
        ++index.used;
    }
}

int findOrAddIndexedPoint(PointIndex& index, CollisionMap& map, int x, int y)
{
    auto hash = [&map](std::int32_t p) { return placeHash(map.points[p].x, map.points[p].y); };
    makeRoom(index.slots, index.used, hash);
    std::size_t mask = index.slots.size() - 1;
    for (std::size_t i = placeHash(x, y) & mask;; i = (i + 1) & mask) {
        std::int32_t held = index.slots[i];
        if (held < 0) {
            index.slots[i] = static_cast<std::int32_t>(map.points.size());
            ++index.used;
            map.points.push_back(CollisionPoint{x, y});
            return index.slots[i];
        }
        if (map.points[held].x == x && map.points[held].y == y) return held;
    }
}

void buildShapeIndex(ShapeIndex& index, const CollisionMap& map)
{
    index.slots.assign(tableSizeFor(map.shapes.size()), -1);
    index.used = 0;
    for (std::size_t s = 0; s < map.shapes.size(); ++s) indexShape(index, map, static_cast<int>(s));
}

int findIndexedShape(const ShapeIndex& index, const CollisionMap& map, int kind, int pointA, int pointB)
{
    // Removed and unknown kinds never match
    if (!isSegmentKind(kind) && !isMarkerKind(kind)) return -1;
    return index.slots[shapeSlot(index, map, keyOf(kind, pointA, pointB))];
}

void indexShape(ShapeIndex& index, const CollisionMap& map, int shape)
{
    if (!isUsableShape(map, map.shapes[shape])) return;
    makeRoom(index.slots, index.used, [&map](std::int32_t s) { return keyHash(shapeKey(map, s)); });
    std::size_t slot = shapeSlot(index, map, shapeKey(map, shape));
    // an equal shape earlier in the list already stands for this key
    if (index.slots[slot] >= 0) return;
    index.slots[slot] = shape;
    ++index.used;
}
