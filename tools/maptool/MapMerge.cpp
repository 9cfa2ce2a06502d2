// The merge rules: cells three-way in place in ours, collision records three-way by number, theirs' additions replayed.
#include "tools/maptool/MapMerge.h"

#include <algorithm>
#include <cstdio>

#include "collision/CollisionFile.h"
#include "tools/maptool/CollisionIndex.h"

namespace {

const char* const KindNames[] = {"Cl", "LG", "RG", "Pl", "Dr", "Kl"};

void noteTileConflict(TileMergeReport& report, const TileConflict& conflict)
{
    ++report.conflictCount;
    if (report.conflicts.size() < report.limit) report.conflicts.push_back(conflict);
}

std::string placeText(const CollisionPoint& point)
{
    return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
}

bool samePlace(const CollisionPoint& a, const CollisionPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

bool sameFields(const CollisionShape& a, const CollisionShape& b)
{
    return a.kind == b.kind && a.pointA == b.pointA && a.pointB == b.pointB && a.reserved1 == b.reserved1 &&
           a.reserved2 == b.reserved2;
}

std::string kindText(int kind)
{
    if (isSegmentKind(kind) || isMarkerKind(kind)) return KindNames[kind];
    return kind == Removed ? "Removed" : "kind " + std::to_string(kind);
}

std::string fieldsText(const CollisionShape& shape)
{
    return kindText(shape.kind) + " on points " + std::to_string(shape.pointA) + ", " + std::to_string(shape.pointB) +
           (shape.reserved1 || shape.reserved2
                ? ", reserved " + std::to_string(shape.reserved1) + " " + std::to_string(shape.reserved2)
                : "");
}

void addLine(std::vector<std::string>& lines, long long& count, std::size_t limit, const std::string& line)
{
    ++count;
    if (lines.size() < limit) lines.push_back(line);
}

// The value of one field three-way; false when both sides changed it differently (ours is kept then).
bool mergeField(std::int32_t base, std::int32_t& ours, std::int32_t theirs)
{
    if (theirs == base || ours == theirs) return true;
    if (ours == base) {
        ours = theirs;
        return true;
    }
    return false;
}

// A base shape changed on both sides, one of them removing it: it is removed, and its other fields merge one by one.
bool mergeRemoval(const CollisionShape& base, CollisionShape& ours, const CollisionShape& theirs)
{
    CollisionShape merged = ours;
    merged.kind = Removed;
    bool clean = mergeField(base.pointA, merged.pointA, theirs.pointA) &&
                 mergeField(base.pointB, merged.pointB, theirs.pointB) &&
                 mergeField(base.reserved1, merged.reserved1, theirs.reserved1) &&
                 mergeField(base.reserved2, merged.reserved2, theirs.reserved2);
    if (clean) ours = merged;
    return clean;
}

// What the merge of two collision maps works with besides ours: the indexes and theirs' points by their numbers.
struct CollisionMerge {
    CollisionMap& result;
    CollisionMergeReport& report;
    std::size_t basePoints;
    std::size_t theirsPoints;
    // theirs' appended point j is result point appended[j - basePoints]
    std::vector<std::int32_t> appended;
    // base points where theirs' place is not the result's (a conflict, or a change only ours made), by number
    std::vector<std::pair<std::int32_t, CollisionPoint>> theirsPlaces;
    PointIndex points;
    ShapeIndex shapes;
};

void conflict(CollisionMerge& merge, const std::string& line)
{
    addLine(merge.report.conflicts, merge.report.conflictCount, merge.report.limit, line);
}

void note(CollisionMerge& merge, const std::string& line)
{
    addLine(merge.report.notes, merge.report.noteCount, merge.report.limit, line);
}

void mergeBasePoints(CollisionMerge& merge, CollisionRecordReader& base, CollisionRecordReader& theirs)
{
    for (std::size_t i = 0; i < merge.basePoints; ++i) {
        CollisionPoint b = nextCollisionPoint(base), t = nextCollisionPoint(theirs);
        CollisionPoint& o = merge.result.points[i];
        if (samePlace(t, b) || samePlace(o, t)) {
            if (!samePlace(o, t)) merge.theirsPlaces.push_back({static_cast<std::int32_t>(i), t});
            continue;
        }
        if (samePlace(o, b)) {
            o = t;
            continue;
        }
        merge.theirsPlaces.push_back({static_cast<std::int32_t>(i), t});
        conflict(merge, "point " + std::to_string(i) + ": base " + placeText(b) + ", ours " + placeText(o) +
                            ", theirs " + placeText(t));
    }
}

void appendTheirsPoints(CollisionMerge& merge, CollisionRecordReader& theirs)
{
    buildPointIndex(merge.points, merge.result);
    for (std::size_t j = merge.basePoints; j < merge.theirsPoints; ++j) {
        CollisionPoint t = nextCollisionPoint(theirs);
        std::size_t before = merge.result.points.size();
        merge.appended.push_back(findOrAddIndexedPoint(merge.points, merge.result, t.x, t.y));
        if (merge.result.points.size() > before) ++merge.report.pointsAppended;
    }
}

void mergeBaseShapes(CollisionMerge& merge, CollisionRecordReader& base, CollisionRecordReader& theirs)
{
    for (std::size_t i = 0; i < base.shapes; ++i) {
        CollisionShape b = nextCollisionShape(base), t = nextCollisionShape(theirs);
        CollisionShape& o = merge.result.shapes[i];
        if (sameFields(t, b) || sameFields(o, t)) continue;
        if (sameFields(o, b)) {
            o = t;
        } else if ((o.kind == Removed || t.kind == Removed) && mergeRemoval(b, o, t)) {
        } else {
            conflict(merge, "shape " + std::to_string(i) + ": base " + fieldsText(b) + ", ours " + fieldsText(o) +
                                ", theirs " + fieldsText(t));
            continue;
        }
        deriveSegmentGeometry(merge.result, o);
    }
}

// The result's point for theirs' point number p, found or added at theirs' place; -1 when theirs has no point p.
int resultPoint(CollisionMerge& merge, std::int32_t p)
{
    if (p < 0 || static_cast<std::size_t>(p) >= merge.theirsPoints) return -1;
    if (static_cast<std::size_t>(p) >= merge.basePoints) return merge.appended[p - merge.basePoints];
    CollisionPoint place = merge.result.points[p];
    auto moved = std::lower_bound(merge.theirsPlaces.begin(), merge.theirsPlaces.end(), p,
                                  [](const std::pair<std::int32_t, CollisionPoint>& e, std::int32_t n) { return e.first < n; });
    if (moved != merge.theirsPlaces.end() && moved->first == p) place = moved->second;
    return findOrAddIndexedPoint(merge.points, merge.result, place.x, place.y);
}

void appendShape(CollisionMerge& merge, std::size_t theirsIndex, CollisionShape shape)
{
    deriveSegmentGeometry(merge.result, shape);
    int index = static_cast<int>(merge.result.shapes.size());
    merge.result.shapes.push_back(shape);
    indexShape(merge.shapes, merge.result, index);
    ++merge.report.shapesAppended;
    if (static_cast<std::size_t>(index) == theirsIndex) return;
    ++merge.report.renumberedCount;
    if (merge.report.renumbered.size() < merge.report.limit)
        merge.report.renumbered.push_back({static_cast<int>(theirsIndex), index});
}

// Adds one shape theirs appended as the editor adds it: ends found or added, zero-length and duplicates refused.
void appendTheirsShape(CollisionMerge& merge, std::size_t k, CollisionShape shape)
{
    std::string name = "theirs' shape " + std::to_string(k);
    bool segment = isSegmentKind(shape.kind), marker = isMarkerKind(shape.kind);
    int a = resultPoint(merge, shape.pointA);
    int b = segment || !marker ? resultPoint(merge, shape.pointB) : shape.pointB;
    if (!segment && !marker) {
        // a shape added and removed again on their side, or of a kind the editor has not: kept as a slot
        if (a >= 0) shape.pointA = a;
        if (b >= 0) shape.pointB = b;
        appendShape(merge, k, shape);
        return;
    }
    if (a < 0 || (segment && b < 0)) {
        conflict(merge, name + ": " + fieldsText(shape) + " names a point that theirs does not hold; not added");
        return;
    }
    if (segment && a == b) {
        note(merge, name + ": " + kindText(shape.kind) + " " + placeText(merge.result.points[a]) +
                        " has length 0 here; not added");
        return;
    }
    int existing = findIndexedShape(merge.shapes, merge.result, shape.kind, a, b);
    if (existing >= 0) {
        std::string where = placeText(merge.result.points[a]) + (segment ? "-" + placeText(merge.result.points[b]) : "");
        note(merge, name + ": " + kindText(shape.kind) + " " + where + " is already shape " + std::to_string(existing) +
                        "; not added again");
        return;
    }
    shape.pointA = a;
    shape.pointB = b;
    appendShape(merge, k, shape);
}

// The reason when a side lost records that base has: then the numbers of base's records cannot be kept.
bool fewerRecords(const char* side, std::size_t points, std::size_t shapes, const CollisionRecordReader& base,
                  std::string& reason)
{
    if (points >= base.points && shapes >= base.shapes) return false;
    reason = std::string(side) + " has " + std::to_string(points) + " points and " + std::to_string(shapes) +
             " shapes where base has " + std::to_string(base.points) + " and " + std::to_string(base.shapes) +
             ": records were taken out, which the editor never does";
    return true;
}

} // namespace

void mergeTileRows(TileMap& ours, const TileRowFetch& baseRows, const TileRowFetch& theirsRows, TileMergeReport& report)
{
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = 0; y < ours.height; ++y) {
            const std::int16_t* b = baseRows(layer, y);
            const std::int16_t* t = theirsRows(layer, y);
            std::int16_t* o = ours.layers[layer] + tileCellIndex(ours, 0, y);
            for (int x = 0; x < ours.width; ++x) {
                if (t[x] == b[x] || o[x] == t[x]) continue;
                if (o[x] == b[x]) {
                    o[x] = t[x];
                    ++report.takenFromTheirs;
                    continue;
                }
                noteTileConflict(report, {layer, x, y, b[x], o[x], t[x]});
            }
        }
    }
}

void mergeTileMaps(const TileMap& base, TileMap& ours, const TileMap& theirs, TileMergeReport& report)
{
    auto size = [](const TileMap& map) { return std::to_string(map.width) + " x " + std::to_string(map.height); };
    if (base.width != ours.width || base.height != ours.height || theirs.width != ours.width ||
        theirs.height != ours.height) {
        report.wholeFile = true;
        report.wholeFileReason = "sizes differ: base " + size(base) + ", ours " + size(ours) + ", theirs " + size(theirs);
        return;
    }
    auto rowsOf = [](const TileMap& map) {
        return [&map](int layer, int y) -> const std::int16_t* { return map.layers[layer] + tileCellIndex(map, 0, y); };
    };
    mergeTileRows(ours, rowsOf(base), rowsOf(theirs), report);
}

void mergeCollisionRecords(CollisionRecordReader& base, CollisionMap& ours, CollisionRecordReader& theirs,
                           CollisionMergeReport& report)
{
    std::string reason;
    if (fewerRecords("ours", ours.points.size(), ours.shapes.size(), base, reason) ||
        fewerRecords("theirs", theirs.points, theirs.shapes, base, reason)) {
        report.wholeFile = true;
        report.wholeFileReason = reason;
        return;
    }
    CollisionMerge merge{ours, report, base.points, theirs.points, {}, {}, {}, {}};
    mergeBasePoints(merge, base, theirs);
    appendTheirsPoints(merge, theirs);
    mergeBaseShapes(merge, base, theirs);
    buildShapeIndex(merge.shapes, merge.result);
    for (std::size_t k = base.shapes; k < theirs.shapes; ++k) appendTheirsShape(merge, k, nextCollisionShape(theirs));
}

void mergeCollisionMaps(const CollisionMap& base, CollisionMap& ours, const CollisionMap& theirs,
                        CollisionMergeReport& report)
{
    std::vector<unsigned char> baseBytes = collisionMapBytes(base), theirsBytes = collisionMapBytes(theirs);
    CollisionRecordReader baseReader, theirsReader;
    openCollisionRecords(baseReader, baseBytes.data(), baseBytes.size());
    openCollisionRecords(theirsReader, theirsBytes.data(), theirsBytes.size());
    mergeCollisionRecords(baseReader, ours, theirsReader, report);
}
