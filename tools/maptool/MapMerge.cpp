// The merge rules: cells three-way in place in ours, collision records three-way by number, theirs' additions replayed.
#include "tools/maptool/MapMerge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "collision/CollisionFile.h"
#include "tools/maptool/MergeIndex.h"

namespace {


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
    if (isSegmentKind(kind) || isMarkerKind(kind)) return shapeKindName(kind);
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

// The place theirs gives its point number p (below the base's count): the result's, unless theirs' differs.
CollisionPoint theirsPlace(const CollisionMerge& merge, std::int32_t p)
{
    auto moved = std::lower_bound(merge.theirsPlaces.begin(), merge.theirsPlaces.end(), p,
                                  [](const std::pair<std::int32_t, CollisionPoint>& e, std::int32_t n) { return e.first < n; });
    if (moved != merge.theirsPlaces.end() && moved->first == p) return moved->second;
    return merge.result.points[p];
}

bool isTheirsPoint(const CollisionMerge& merge, std::int32_t p)
{
    return p >= 0 && static_cast<std::size_t>(p) < merge.theirsPoints;
}

// Announces every place the replay of theirs' records will look up, then finds them all in one pass.
void indexTheirsPlaces(CollisionMerge& merge, const std::vector<CollisionPoint>& points,
                       const std::vector<CollisionShape>& shapes)
{
    for (const CollisionPoint& point : points) wantPlace(merge.points, point.x, point.y);
    for (const CollisionShape& shape : shapes) {
        for (std::int32_t p : {shape.pointA, shape.pointB}) {
            if (isTheirsPoint(merge, p) && static_cast<std::size_t>(p) < merge.basePoints) {
                CollisionPoint place = theirsPlace(merge, p);
                wantPlace(merge.points, place.x, place.y);
            }
        }
    }
    buildPointIndex(merge.points, merge.result);
}

void appendTheirsPoints(CollisionMerge& merge, const std::vector<CollisionPoint>& points)
{
    for (const CollisionPoint& t : points) {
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
    if (!isTheirsPoint(merge, p)) return -1;
    if (static_cast<std::size_t>(p) >= merge.basePoints) return merge.appended[p - merge.basePoints];
    CollisionPoint place = theirsPlace(merge, p);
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

// Theirs' shape with its points renumbered into the result's; a point theirs does not hold stays -1 (for a segment
// or a marker) or as it was (for other kinds, whose points nothing reads).
CollisionShape mappedShape(CollisionMerge& merge, CollisionShape shape)
{
    bool segment = isSegmentKind(shape.kind), marker = isMarkerKind(shape.kind);
    int a = resultPoint(merge, shape.pointA);
    int b = marker ? shape.pointB : resultPoint(merge, shape.pointB);
    if (segment || marker) {
        shape.pointA = a;
        shape.pointB = b;
    } else {
        if (a >= 0) shape.pointA = a;
        if (b >= 0) shape.pointB = b;
    }
    return shape;
}

// Adds one shape theirs appended as the editor adds it: zero-length and duplicates refused, reserved fields kept.
void appendTheirsShape(CollisionMerge& merge, std::size_t k, const CollisionShape& theirs, const CollisionShape& shape)
{
    std::string name = "theirs' shape " + std::to_string(k);
    bool segment = isSegmentKind(shape.kind), marker = isMarkerKind(shape.kind);
    // a shape added and removed again on their side, or of a kind the editor has not: kept as a slot
    if (!segment && !marker) return appendShape(merge, k, shape);
    if (shape.pointA < 0 || (segment && shape.pointB < 0))
        return conflict(merge, name + ": " + fieldsText(theirs) + " names a point that theirs does not hold; not added");
    int a = shape.pointA, b = shape.pointB;
    if (segment && a == b)
        return note(merge, name + ": " + kindText(shape.kind) + " " + placeText(merge.result.points[a]) +
                               " has length 0 here; not added");
    int existing = findIndexedShape(merge.shapes, merge.result, shape.kind, a, b);
    if (existing >= 0) {
        std::string where = placeText(merge.result.points[a]) + (segment ? "-" + placeText(merge.result.points[b]) : "");
        return note(merge, name + ": " + kindText(shape.kind) + " " + where + " is already shape " +
                               std::to_string(existing) + "; not added again");
    }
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

void mergeTileRows(int width, int height, const TileRowFetch& baseRows, const TileRowFetch& oursRows,
                   const TileRowFetch& theirsRows, const TileRowSink& out, TileMergeReport& report)
{
    std::vector<std::int16_t> merged(static_cast<std::size_t>(width));
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = 0; y < height; ++y) {
            const std::int16_t* b = baseRows(layer, y);
            const std::int16_t* o = oursRows(layer, y);
            const std::int16_t* t = theirsRows(layer, y);
            // a row that theirs left as it was, the common case, costs one memcmp
            if (std::memcmp(b, t, sizeof(std::int16_t) * width) == 0) {
                out(o);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                merged[x] = o[x];
                if (t[x] == b[x] || o[x] == t[x]) continue;
                if (o[x] == b[x]) {
                    merged[x] = t[x];
                    ++report.takenFromTheirs;
                    continue;
                }
                noteTileConflict(report, {layer, x, y, b[x], o[x], t[x]});
            }
            out(merged.data());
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
    int row = 0;
    auto backIntoOurs = [&ours, &row](const std::int16_t* merged) {
        std::int16_t* cells = ours.layers[row / ours.height] + tileCellIndex(ours, 0, row % ours.height);
        if (cells != merged) std::copy(merged, merged + ours.width, cells);
        ++row;
    };
    mergeTileRows(ours.width, ours.height, rowsOf(base), rowsOf(ours), rowsOf(theirs), backIntoOurs, report);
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
    std::vector<CollisionPoint> theirsPoints;
    for (std::size_t j = base.points; j < theirs.points; ++j) theirsPoints.push_back(nextCollisionPoint(theirs));
    mergeBaseShapes(merge, base, theirs);
    std::vector<CollisionShape> theirsShapes;
    for (std::size_t k = base.shapes; k < theirs.shapes; ++k) theirsShapes.push_back(nextCollisionShape(theirs));
    // the indexes hold only what theirs' records ask about, each found with one pass over the result
    indexTheirsPlaces(merge, theirsPoints, theirsShapes);
    appendTheirsPoints(merge, theirsPoints);
    std::vector<CollisionShape> mapped;
    mapped.reserve(theirsShapes.size());
    for (const CollisionShape& shape : theirsShapes) {
        mapped.push_back(mappedShape(merge, shape));
        const CollisionShape& m = mapped.back();
        if ((isSegmentKind(m.kind) && m.pointA >= 0 && m.pointB >= 0) || (isMarkerKind(m.kind) && m.pointA >= 0))
            wantShape(merge.shapes, shapeKeyOf(m.kind, m.pointA, m.pointB));
    }
    buildShapeIndex(merge.shapes, merge.result);
    for (std::size_t i = 0; i < mapped.size(); ++i) appendTheirsShape(merge, base.shapes + i, theirsShapes[i], mapped[i]);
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
