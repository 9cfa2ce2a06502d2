// Open addressing over a few entries, filled by one sequential pass: no table the size of the map is ever built.
#include "tools/maptool/MergeIndex.h"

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

std::uint64_t keyHash(const ShapeKey& key)
{
    return mix(placeHash(key.a, key.b) ^ std::uint64_t(std::uint32_t(key.kind)) * 0x9e3779b97f4a7c15ULL);
}

bool samePlace(const CollisionPoint& p, int x, int y)
{
    return p.x == x && p.y == y;
}

bool sameKey(const ShapeKey& p, const ShapeKey& q)
{
    return p.kind == q.kind && p.a == q.a && p.b == q.b;
}

// The slot that holds the entry matching, or the free slot where it would go; the table is never full.
template <typename Matches>
std::size_t probe(const std::vector<std::int32_t>& slots, std::uint64_t hash, Matches matches)
{
    std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (slots[i] >= 0 && !matches(slots[i])) i = (i + 1) & mask;
    return i;
}

// Doubles the table when one more entry would fill it past half, placing the entries again by hashOf.
template <typename HashOf>
void makeRoom(std::vector<std::int32_t>& slots, std::size_t entries, HashOf hashOf)
{
    if (!slots.empty() && 2 * (entries + 1) <= slots.size()) return;
    std::vector<std::int32_t> grown(slots.empty() ? 16 : 2 * slots.size(), -1);
    std::size_t mask = grown.size() - 1;
    for (std::size_t k = 0; k < entries; ++k) {
        std::size_t i = hashOf(k) & mask;
        while (grown[i] >= 0) i = (i + 1) & mask;
        grown[i] = static_cast<std::int32_t>(k);
    }
    slots.swap(grown);
}

// The entry of place (x, y), added with first as given when there is none.
std::int32_t placeEntry(PointIndex& index, int x, int y, std::int32_t first)
{
    makeRoom(index.slots, index.places.size(),
             [&index](std::size_t k) { return placeHash(index.places[k].x, index.places[k].y); });
    std::size_t slot = probe(index.slots, placeHash(x, y),
                             [&](std::int32_t k) { return samePlace(index.places[k], x, y); });
    if (index.slots[slot] >= 0) return index.slots[slot];
    index.slots[slot] = static_cast<std::int32_t>(index.places.size());
    index.places.push_back(CollisionPoint{x, y});
    index.first.push_back(first);
    return index.slots[slot];
}

std::int32_t findPlace(const PointIndex& index, int x, int y)
{
    if (index.slots.empty()) return -1;
    return index.slots[probe(index.slots, placeHash(x, y), [&](std::int32_t k) { return samePlace(index.places[k], x, y); })];
}

std::int32_t keyEntry(ShapeIndex& index, const ShapeKey& key, std::int32_t first)
{
    makeRoom(index.slots, index.keys.size(), [&index](std::size_t k) { return keyHash(index.keys[k]); });
    std::size_t slot = probe(index.slots, keyHash(key), [&](std::int32_t k) { return sameKey(index.keys[k], key); });
    if (index.slots[slot] >= 0) return index.slots[slot];
    index.slots[slot] = static_cast<std::int32_t>(index.keys.size());
    index.keys.push_back(key);
    index.first.push_back(first);
    return index.slots[slot];
}

std::int32_t findKey(const ShapeIndex& index, const ShapeKey& key)
{
    if (index.slots.empty()) return -1;
    return index.slots[probe(index.slots, keyHash(key), [&](std::int32_t k) { return sameKey(index.keys[k], key); })];
}

} // namespace

ShapeKey shapeKeyOf(int kind, int a, int b)
{
    if (isMarkerKind(kind)) return {kind, a, 0};
    // two-sided segments are the same shape either way round
    if (kind != Cl && b < a) return {kind, b, a};
    return {kind, a, b};
}

void wantPlace(PointIndex& index, int x, int y)
{
    placeEntry(index, x, y, -1);
}

void buildPointIndex(PointIndex& index, const CollisionMap& map)
{
    // nothing wanted: nothing to look for
    if (index.places.empty()) return;
    for (std::size_t p = 0; p < map.points.size(); ++p) {
        std::int32_t entry = findPlace(index, map.points[p].x, map.points[p].y);
        // a repeated place keeps its first point, as findOrAddPoint's scan from index 0 finds it
        if (entry >= 0 && index.first[entry] < 0) index.first[entry] = static_cast<std::int32_t>(p);
    }
}

int findOrAddIndexedPoint(PointIndex& index, CollisionMap& map, int x, int y)
{
    std::int32_t entry = findPlace(index, x, y);
    // a place nobody announced: the editor's scan answers, and the index remembers it
    if (entry < 0) return index.first[placeEntry(index, x, y, findOrAddPoint(map, x, y))];
    if (index.first[entry] < 0) {
        index.first[entry] = static_cast<std::int32_t>(map.points.size());
        map.points.push_back(CollisionPoint{x, y});
    }
    return index.first[entry];
}

void wantShape(ShapeIndex& index, const ShapeKey& key)
{
    keyEntry(index, key, -1);
}

void buildShapeIndex(ShapeIndex& index, const CollisionMap& map)
{
    if (index.keys.empty()) return;
    for (std::size_t s = 0; s < map.shapes.size(); ++s) {
        const CollisionShape& shape = map.shapes[s];
        if (!isSegmentKind(shape.kind) && !isMarkerKind(shape.kind)) continue;
        std::int32_t entry = findKey(index, shapeKeyOf(shape.kind, shape.pointA, shape.pointB));
        if (entry >= 0 && index.first[entry] < 0 && isUsableShape(map, shape)) index.first[entry] = static_cast<std::int32_t>(s);
    }
}

int findIndexedShape(ShapeIndex& index, const CollisionMap& map, int kind, int pointA, int pointB)
{
    // Removed and unknown kinds never match
    if (!isSegmentKind(kind) && !isMarkerKind(kind)) return -1;
    ShapeKey key = shapeKeyOf(kind, pointA, pointB);
    std::int32_t entry = findKey(index, key);
    if (entry < 0) entry = keyEntry(index, key, findShape(map, kind, pointA, pointB));
    return index.first[entry];
}

void indexShape(ShapeIndex& index, const CollisionMap& map, int shape)
{
    const CollisionShape& s = map.shapes[shape];
    if (!isUsableShape(map, s)) return;
    ShapeKey key = shapeKeyOf(s.kind, s.pointA, s.pointB);
    std::int32_t entry = findKey(index, key);
    if (entry < 0) {
        keyEntry(index, key, findShape(map, s.kind, s.pointA, s.pointB));
        return;
    }
    if (index.first[entry] < 0) index.first[entry] = shape;
}
