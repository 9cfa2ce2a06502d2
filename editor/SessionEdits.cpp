// The session's own edits: gathered against the base at each save, put back where a merge onto the disk lost them.
#include "editor/SessionEdits.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "tiles/TileMap.h"

namespace {

bool cellOrder(const OwnCell& a, const OwnCell& b)
{
    return std::tie(a.layer, a.y, a.x) < std::tie(b.layer, b.y, b.x);
}

// The record of shape as it lies in map: its places rather than its point numbers.
OwnShape ownShapeOf(const CollisionMap& map, const CollisionShape& shape, bool added)
{
    auto place = [&map](std::int32_t p) {
        bool held = p >= 0 && static_cast<std::size_t>(p) < map.points.size();
        return held ? map.points[p] : CollisionPoint{p, 0};
    };
    CollisionPoint a = place(shape.pointA);
    CollisionPoint b = isMarkerKind(shape.kind) ? CollisionPoint{0, 0} : place(shape.pointB);
    // a two-sided segment is the same shape either way round
    bool twoSided = shape.kind == Pl || shape.kind == Dr || shape.kind == Kl;
    if (twoSided && std::tie(b.x, b.y) < std::tie(a.x, a.y)) std::swap(a, b);
    return {added, shape.kind, a.x, a.y, b.x, b.y, shape.reserved1, shape.reserved2};
}

bool samePlaces(const OwnShape& a, const OwnShape& b)
{
    return std::tie(a.ax, a.ay, a.bx, a.by) == std::tie(b.ax, b.ay, b.bx, b.by);
}

bool sameShape(const OwnShape& a, const OwnShape& b)
{
    return samePlaces(a, b) && std::tie(a.kind, a.reserved1, a.reserved2) == std::tie(b.kind, b.reserved1, b.reserved2);
}

// What a shape is, for finding it among the record's: kind, places and reserved fields.
using ShapeKey = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                            std::int32_t>;

ShapeKey keyOf(const OwnShape& s)
{
    return {s.kind, s.ax, s.ay, s.bx, s.by, s.reserved1, s.reserved2};
}

// The record's shapes found by what they are, so that noting a million shapes costs a million look-ups rather
// than a walk of the record for each.
class ShapeNotes {
public:
    explicit ShapeNotes(SessionEdits& edits) : edits(edits)
    {
        for (std::size_t i = 0; i < edits.shapes.size(); ++i) at.emplace(keyOf(edits.shapes[i]), i);
        kept.assign(edits.shapes.size(), true);
    }

    // A shape the session added or removed: one recorded the other way round cancels, one already there stays once.
    void note(const OwnShape& shape)
    {
        auto found = at.find(keyOf(shape));
        if (found != at.end()) {
            if (edits.shapes[found->second].added != shape.added) kept[found->second] = false, at.erase(found);
            return;
        }
        at.emplace(keyOf(shape), edits.shapes.size());
        edits.shapes.push_back(shape);
        kept.push_back(true);
    }

    // The cancelled shapes leave the record, the others keep their order.
    ~ShapeNotes()
    {
        std::size_t put = 0;
        for (std::size_t i = 0; i < edits.shapes.size(); ++i) {
            if (kept[i]) edits.shapes[put++] = edits.shapes[i];
        }
        edits.shapes.resize(put);
    }

private:
    SessionEdits& edits;
    std::map<ShapeKey, std::size_t> at;
    std::vector<bool> kept;
};

// Merges the cells changed since the base (sorted, as the record is) into the record in one pass: a cell already
// there keeps its first before, and one painted back to it leaves.
void noteCells(SessionEdits& edits, const std::vector<OwnCell>& changed)
{
    if (changed.empty()) return;
    std::vector<OwnCell> merged;
    merged.reserve(edits.cells.size() + changed.size());
    auto old = edits.cells.begin();
    for (const OwnCell& cell : changed) {
        for (; old != edits.cells.end() && cellOrder(*old, cell); ++old) merged.push_back(*old);
        OwnCell noted = cell;
        if (old != edits.cells.end() && !cellOrder(cell, *old)) noted.before = (old++)->before;
        if (noted.after != noted.before) merged.push_back(noted);
    }
    merged.insert(merged.end(), old, edits.cells.end());
    edits.cells = std::move(merged);
}

bool live(const CollisionMap& map, std::size_t i)
{
    return i < map.shapes.size() && map.shapes[i].kind != Removed;
}

// The number of the first live shape of map that lies on shape's places, or -1.
int shapeOnPlaces(const CollisionMap& map, const OwnShape& shape, bool sameKind)
{
    for (std::size_t i = 0; i < map.shapes.size(); ++i) {
        if (!live(map, i)) continue;
        OwnShape there = ownShapeOf(map, map.shapes[i], shape.added);
        if (sameKind ? sameShape(there, shape) : samePlaces(there, shape)) return static_cast<int>(i);
    }
    return -1;
}

// Appends shape to map as the session had it, on points found at its places or added there.
void putShapeBack(CollisionMap& map, const OwnShape& shape)
{
    CollisionShape added{shape.kind, findOrAddPoint(map, shape.ax, shape.ay), 0, shape.reserved1, shape.reserved2,
                         {0, 0}, 0};
    if (!isMarkerKind(shape.kind)) added.pointB = findOrAddPoint(map, shape.bx, shape.by);
    deriveSegmentGeometry(map, added);
    map.shapes.push_back(added);
}

void setAside(KeptEdits& kept, const std::string& what)
{
    constexpr long long Named = 10;
    if (kept.setAside < Named) kept.text += (kept.text.empty() ? "" : ", ") + what;
    ++kept.setAside;
}

void keepCells(const SessionEdits& edits, const TileMap& disk, TileMap& tiles, KeptEdits& kept)
{
    for (const OwnCell& cell : edits.cells) {
        std::string name = std::string(TileLayerNames[cell.layer]) + " cell (" + std::to_string(cell.x) + ", " +
                           std::to_string(cell.y) + ")";
        if (cell.x >= tiles.width || cell.y >= tiles.height) {
            setAside(kept, name + ", outside the map on disk");
            continue;
        }
        std::int16_t& result = tiles.layers[cell.layer][tileCellIndex(tiles, cell.x, cell.y)];
        if (result == cell.after) continue;
        bool onDisk = cell.x < disk.width && cell.y < disk.height;
        std::int16_t diskCell = onDisk ? disk.layers[cell.layer][tileCellIndex(disk, cell.x, cell.y)] : cell.before;
        if (diskCell != cell.before) {
            setAside(kept, name);
            continue;
        }
        result = cell.after;
        ++kept.kept;
    }
}

void keepShapes(const SessionEdits& edits, CollisionMap& collision, KeptEdits& kept)
{
    for (const OwnShape& shape : edits.shapes) {
        int there = shapeOnPlaces(collision, shape, true);
        if (!shape.added) {
            if (there < 0) continue;
            collision.shapes[there].kind = Removed;
            ++kept.kept;
            continue;
        }
        if (there >= 0) continue;
        int other = shapeOnPlaces(collision, shape, false);
        if (other >= 0) {
            const char* kind = shapeKindName(collision.shapes[other].kind);
            setAside(kept, "shape " + std::to_string(other) + " (" + (kind ? kind : "?") + ", yours " +
                               (shapeKindName(shape.kind) ? shapeKindName(shape.kind) : "?") + ")");
            continue;
        }
        putShapeBack(collision, shape);
        ++kept.kept;
    }
}

} // namespace

void noteSessionEdits(SessionEdits& edits, const TileMap& baseTiles, const CollisionMap& baseCollision,
                      const TileMap& tiles, const CollisionMap& collision)
{
    std::vector<OwnCell> changed;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = 0; y < tiles.height; ++y) {
            const std::int16_t* b = baseTiles.layers[layer] + tileCellIndex(baseTiles, 0, y);
            const std::int16_t* s = tiles.layers[layer] + tileCellIndex(tiles, 0, y);
            // a row the session left as it was, the common case, costs one comparison
            if (std::equal(s, s + tiles.width, b)) continue;
            for (int x = 0; x < tiles.width; ++x) {
                if (s[x] != b[x]) changed.push_back({layer, x, y, b[x], s[x]});
            }
        }
    }
    noteCells(edits, changed);
    ShapeNotes notes(edits);
    std::size_t shapes = std::max(baseCollision.shapes.size(), collision.shapes.size());
    for (std::size_t i = 0; i < shapes; ++i) {
        bool wasLive = live(baseCollision, i), isLive = live(collision, i);
        if (!wasLive && !isLive) continue;
        OwnShape was = wasLive ? ownShapeOf(baseCollision, baseCollision.shapes[i], false) : OwnShape{};
        OwnShape is = isLive ? ownShapeOf(collision, collision.shapes[i], true) : OwnShape{};
        // another shape under the same number (one taken back and another drawn) is a removal and an addition
        bool same = wasLive && isLive && sameShape(was, is);
        if (wasLive && !same) notes.note(was);
        if (isLive && !same) notes.note(is);
    }
}

KeptEdits keepSessionEdits(const SessionEdits& edits, const TileMap& diskTiles, TileMap& tiles,
                           CollisionMap& collision)
{
    KeptEdits kept;
    keepCells(edits, diskTiles, tiles, kept);
    keepShapes(edits, collision, kept);
    return kept;
}

std::string keptEditsText(long long kept)
{
    if (kept == 0) return "";
    bool one = kept == 1;
    return std::to_string(kept) + (one ? " edit" : " edits") + " of yours that the files on disk had lost since " +
           "your last save " + (one ? "was" : "were") + " kept";
}
