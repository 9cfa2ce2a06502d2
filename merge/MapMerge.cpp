// The merge rules: cells three-way in place in ours, collision shapes three-way by what they are, theirs' additions replayed.
#include "merge/MapMerge.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>

#include "collision/CollisionFile.h"
#include "merge/MergeIndex.h"
#include "merge/PointShift.h"

namespace {


void noteTileConflict(TileMergeReport& report, const TileConflict& conflict, bool settled)
{
    ++report.conflictCount;
    if (!settled) ++report.unsettledCount;
    if (report.conflicts.size() < report.limit) report.conflicts.push_back(conflict);
}

// The three-way rule for one cell held by the merged map: the merged code, a conflict noted.
std::int16_t mergedCell(TileMergeReport& report, int layer, int x, int y, std::int16_t b, std::int16_t o,
                        std::int16_t t)
{
    if (t == b || o == t) return o;
    if (o == b) {
        ++report.takenFromTheirs;
        return t;
    }
    noteTileConflict(report, {layer, x, y, b, o, t}, report.choice != ConflictChoice::Ours);
    if (report.choice == ConflictChoice::MarkUnmerged) return UnmergedCellCode;
    return takesTheirs(report.choice) ? t : o;
}

// A cell outside the merged map that a side changed: the side that kept it painted there and loses it, which a
// preference settles only when it prefers the side that cut it off.
void cutOffCell(TileMergeReport& report, int layer, int x, int y, std::int16_t b, std::int16_t o, std::int16_t t)
{
    if (o == b && t == b) return;
    bool painterPreferred = o != b ? report.choice == ConflictChoice::PreferOurs : takesTheirs(report.choice);
    noteTileConflict(report, {layer, x, y, b, o, t, true}, isPreference(report.choice) && !painterPreferred);
}

std::string sizeText(TileSize size)
{
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

bool samePlace(const CollisionPoint& a, const CollisionPoint& b)
{
    return a.x == b.x && a.y == b.y;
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

// One end of a shape as content. Invariant: placed is 1 when the side holds the end's point, and x, y are then
// its place; otherwise placed is 0, x is the point's number and y is 0.
struct ShapeEnd {
    std::int32_t placed;
    std::int32_t x;
    std::int32_t y;
};

inline bool operator==(const ShapeEnd& l, const ShapeEnd& r)
{
    return l.placed == r.placed && l.x == r.x && l.y == r.y;
}

// What a shape is, whatever its number. Invariant: a marker's b is {0, its pointB as a number, 0}, never a place.
struct ShapeContent {
    std::int32_t kind;
    ShapeEnd a;
    ShapeEnd b;
    std::int32_t reserved1;
    std::int32_t reserved2;
};

// The fields in the order contents are ranked: kind, then a, b and the reserved fields.
std::array<std::int32_t, 9> rankOf(const ShapeContent& c)
{
    return {c.kind, c.a.placed, c.a.x, c.a.y, c.b.placed, c.b.x, c.b.y, c.reserved1, c.reserved2};
}

inline bool operator==(const ShapeContent& l, const ShapeContent& r) { return rankOf(l) == rankOf(r); }
inline bool operator<(const ShapeContent& l, const ShapeContent& r) { return rankOf(l) < rankOf(r); }

// The content of shape on a side with points, taken as of kind.
ShapeContent contentOf(const CollisionShape& shape, const std::vector<CollisionPoint>& points, std::int32_t kind)
{
    auto end = [&points](std::int32_t p) {
        bool placed = p >= 0 && static_cast<std::size_t>(p) < points.size();
        return placed ? ShapeEnd{1, points[p].x, points[p].y} : ShapeEnd{0, p, 0};
    };
    // a marker's second end is no point: it is kept as the number it holds
    ShapeEnd b = isMarkerKind(kind) ? ShapeEnd{0, shape.pointB, 0} : end(shape.pointB);
    return ShapeContent{kind, end(shape.pointA), b, shape.reserved1, shape.reserved2};
}

ShapeContent contentOf(const CollisionShape& shape, const std::vector<CollisionPoint>& points)
{
    return contentOf(shape, points, shape.kind);
}

// True when two shapes lie on the same places, whatever their kinds and reserved fields.
bool samePlaces(const ShapeContent& a, const ShapeContent& b)
{
    return a.a == b.a && a.b == b.b;
}

// Where a side holds a base shape: its number there and the shape as that side has it; index -1 when it has none.
struct SideMatch {
    std::int32_t index = -1;
    CollisionShape shape{};
};

// A base shape that a side does not hold unchanged under its own number, to be matched by content.
struct PendingShape {
    std::int32_t index;
    CollisionShape base;
    SideMatch ours;
    SideMatch theirs;
};

// One shape of theirs not yet matched to a base shape; those left unmatched are theirs' additions.
struct TheirsShape {
    std::int32_t index;
    CollisionShape shape;
    bool claimed;
};

// What the merge of two collision maps works with besides ours: every point of base and theirs, theirs' shapes
// that matched no base shape under their number, and the indexes of the replay.
struct CollisionMerge {
    CollisionMap& result;
    CollisionMergeReport& report;
    std::vector<CollisionPoint> basePoints;
    std::vector<CollisionPoint> theirsPoints;
    std::vector<bool> oursClaimed;
    std::vector<PendingShape> pending;
    std::vector<TheirsShape> theirsRest;
    // theirs' appended point j is result point appended[j - basePoints.size()]
    std::vector<std::int32_t> appended;
    PointIndex points;
    ShapeKeyIndex shapes;
    // ours' points that a preference for theirs moves to theirs' places once the shapes are matched
    std::vector<std::size_t> movedPoints;
    // a side's resize moved every point and the others were moved with it: a point numbered as base's at another
    // place is then one moved, not another point under that number
    bool resized = false;
};

// A conflict between the sides, which a preference settles; unsettled, one that no preference can.
void conflict(CollisionMerge& merge, const std::string& line, bool settled)
{
    addLine(merge.report.conflicts, merge.report.conflictCount, merge.report.limit, line);
    if (!settled) ++merge.report.unsettledCount;
}

void conflict(CollisionMerge& merge, const std::string& line)
{
    conflict(merge, line, isPreference(merge.report.choice));
}

void note(CollisionMerge& merge, const std::string& line)
{
    addLine(merge.report.notes, merge.report.noteCount, merge.report.limit, line);
}

std::vector<CollisionPoint> readPoints(CollisionRecordReader& reader)
{
    std::vector<CollisionPoint> points(reader.points);
    for (CollisionPoint& point : points) point = nextCollisionPoint(reader);
    return points;
}

// Points are places: ours' are not moved. A point that all three sides put at different places under one number
// was moved by something other than the editor, and is a conflict.
void checkBasePoints(CollisionMerge& merge)
{
    std::size_t common = std::min({merge.basePoints.size(), merge.result.points.size(), merge.theirsPoints.size()});
    for (std::size_t i = 0; i < common; ++i) {
        const CollisionPoint &b = merge.basePoints[i], &o = merge.result.points[i], &t = merge.theirsPoints[i];
        if (samePlace(t, b) || samePlace(o, t) || samePlace(o, b)) continue;
        conflict(merge, "point " + std::to_string(i) + ": base " + placeText(b) + ", ours " + placeText(o) +
                            ", theirs " + placeText(t));
        if (takesTheirs(merge.report.choice)) merge.movedPoints.push_back(i);
    }
}

// Moves the points a preference for theirs settled to theirs' places; the segments on them follow.
void moveTheirsPoints(CollisionMerge& merge)
{
    if (merge.movedPoints.empty()) return;
    for (std::size_t i : merge.movedPoints) merge.result.points[i] = merge.theirsPoints[i];
    for (CollisionShape& shape : merge.result.shapes) deriveSegmentGeometry(merge.result, shape);
}

// The first pass, streaming: base shapes that both sides hold unchanged under the same number need nothing more.
void matchByNumber(CollisionMerge& merge, CollisionRecordReader& base, CollisionRecordReader& theirs)
{
    const CollisionMap& ours = merge.result;
    merge.oursClaimed.assign(ours.shapes.size(), false);
    for (std::size_t i = 0; i < base.shapes; ++i) {
        CollisionShape b = nextCollisionShape(base);
        ShapeContent content = contentOf(b, merge.basePoints);
        PendingShape entry{static_cast<std::int32_t>(i), b, {}, {}};
        if (i < ours.shapes.size() && contentOf(ours.shapes[i], ours.points) == content) {
            merge.oursClaimed[i] = true;
            entry.ours = {entry.index, ours.shapes[i]};
        }
        if (i < theirs.shapes) {
            CollisionShape t = nextCollisionShape(theirs);
            if (contentOf(t, merge.theirsPoints) == content) {
                entry.theirs = {entry.index, t};
            } else {
                merge.theirsRest.push_back({entry.index, t, false});
            }
        }
        if (entry.ours.index < 0 || entry.theirs.index < 0) merge.pending.push_back(entry);
    }
    for (std::size_t k = base.shapes; k < theirs.shapes; ++k)
        merge.theirsRest.push_back({static_cast<std::int32_t>(k), nextCollisionShape(theirs), false});
}

// The candidates of one side for the pending shapes' wanted contents, in number order.
using Candidates = std::map<ShapeContent, std::vector<std::int32_t>>;

// Takes the first unclaimed candidate under content; -1 when there is none.
template <typename Claimed>
std::int32_t takeCandidate(Candidates& candidates, const ShapeContent& content, Claimed claimed)
{
    auto found = candidates.find(content);
    if (found == candidates.end()) return -1;
    for (std::int32_t c : found->second) {
        if (!claimed(c)) return c;
    }
    return -1;
}

// The contents a pending base shape may have on a side: itself, and itself removed as the editor removes.
std::vector<ShapeContent> wantedContents(const CollisionMerge& merge, const PendingShape& entry)
{
    std::vector<ShapeContent> wanted = {contentOf(entry.base, merge.basePoints)};
    if (entry.base.kind != Removed) wanted.push_back(contentOf(entry.base, merge.basePoints, Removed));
    return wanted;
}

// The later passes: a pending base shape is the shape under its number on the same places (changed or removed),
// else the same shape under another number, else the same shape removed there; else that side does not hold it.
void matchByContent(CollisionMerge& merge)
{
    if (merge.pending.empty()) return;
    CollisionMap& ours = merge.result;
    Candidates oursCandidates, theirsCandidates;
    for (const PendingShape& entry : merge.pending) {
        for (const ShapeContent& content : wantedContents(merge, entry)) {
            if (entry.ours.index < 0) oursCandidates[content];
            if (entry.theirs.index < 0) theirsCandidates[content];
        }
    }
    for (std::size_t j = 0; j < ours.shapes.size(); ++j) {
        if (merge.oursClaimed[j]) continue;
        auto found = oursCandidates.find(contentOf(ours.shapes[j], ours.points));
        if (found != oursCandidates.end()) found->second.push_back(static_cast<std::int32_t>(j));
    }
    for (std::size_t r = 0; r < merge.theirsRest.size(); ++r) {
        auto found = theirsCandidates.find(contentOf(merge.theirsRest[r].shape, merge.theirsPoints));
        if (found != theirsCandidates.end()) found->second.push_back(static_cast<std::int32_t>(r));
    }
    auto oursTaken = [&merge](std::int32_t j) { return static_cast<bool>(merge.oursClaimed[j]); };
    auto theirsTaken = [&merge](std::int32_t r) { return merge.theirsRest[r].claimed; };
    auto claimOurs = [&](PendingShape& entry, std::int32_t j) {
        merge.oursClaimed[j] = true;
        entry.ours = {j, ours.shapes[j]};
    };
    auto claimTheirs = [&](PendingShape& entry, std::int32_t r) {
        merge.theirsRest[r].claimed = true;
        entry.theirs = {merge.theirsRest[r].index, merge.theirsRest[r].shape};
    };
    // the shape under its own number first: a side that removed and re-added a shape removed the one under it
    for (PendingShape& entry : merge.pending) {
        ShapeContent content = contentOf(entry.base, merge.basePoints);
        std::size_t i = static_cast<std::size_t>(entry.index);
        if (entry.ours.index < 0 && i < ours.shapes.size() && !merge.oursClaimed[i] &&
            samePlaces(contentOf(ours.shapes[i], ours.points), content))
            claimOurs(entry, entry.index);
        if (entry.theirs.index >= 0) continue;
        auto under = std::lower_bound(merge.theirsRest.begin(), merge.theirsRest.end(), entry.index,
                                      [](const TheirsShape& t, std::int32_t n) { return t.index < n; });
        if (under != merge.theirsRest.end() && under->index == entry.index && !under->claimed &&
            samePlaces(contentOf(under->shape, merge.theirsPoints), content))
            claimTheirs(entry, static_cast<std::int32_t>(under - merge.theirsRest.begin()));
    }
    // then the same shape under another number
    for (PendingShape& entry : merge.pending) {
        ShapeContent content = contentOf(entry.base, merge.basePoints);
        std::int32_t j = entry.ours.index < 0 ? takeCandidate(oursCandidates, content, oursTaken) : -1;
        if (j >= 0) claimOurs(entry, j);
        std::int32_t r = entry.theirs.index < 0 ? takeCandidate(theirsCandidates, content, theirsTaken) : -1;
        if (r >= 0) claimTheirs(entry, r);
    }
    for (PendingShape& entry : merge.pending) {
        if (entry.base.kind == Removed) continue;
        ShapeContent removed = contentOf(entry.base, merge.basePoints, Removed);
        std::int32_t j = entry.ours.index < 0 ? takeCandidate(oursCandidates, removed, oursTaken) : -1;
        if (j >= 0) claimOurs(entry, j);
        std::int32_t r = entry.theirs.index < 0 ? takeCandidate(theirsCandidates, removed, theirsTaken) : -1;
        if (r >= 0) claimTheirs(entry, r);
    }
}

// What a side made of a base shape, for the three-way rule, its places being the base's. Invariant: a shape gone
// (removed, or not held) is {Removed, 0, 0}.
struct SideValue {
    std::int32_t kind;
    std::int32_t reserved1;
    std::int32_t reserved2;
};

inline bool operator==(const SideValue& l, const SideValue& r)
{
    return l.kind == r.kind && l.reserved1 == r.reserved1 && l.reserved2 == r.reserved2;
}
inline bool operator!=(const SideValue& l, const SideValue& r) { return !(l == r); }

// What a side made of a base shape: gone, or its kind and reserved fields.
SideValue valueOf(bool held, const CollisionShape& shape)
{
    if (!held || shape.kind == Removed) return {Removed, 0, 0};
    return {shape.kind, shape.reserved1, shape.reserved2};
}

// Base's part of a conflict's line; a base shape marked unmerged says so.
std::string baseText(const CollisionShape& base)
{
    return base.kind == UnmergedShapeKind ? "base: the merge bases differ" : "base " + fieldsText(base);
}

std::string sideText(const char* side, std::int32_t base, const SideMatch& match)
{
    if (match.index < 0) return std::string(side) + " without it";
    std::string number = match.index == base ? "" : "(shape " + std::to_string(match.index) + ") ";
    return std::string(side) + " " + number + fieldsText(match.shape);
}

// Three-way on what each side made of one base shape: a change on one side only is taken, alike on both kept, and
// any two different changes (a removal among them) are a conflict that keeps ours, takes theirs when preferred, or
// marks ours' shape unmerged.
void mergePendingShape(CollisionMerge& merge, const PendingShape& entry)
{
    auto vb = valueOf(true, entry.base), vo = valueOf(entry.ours.index >= 0, entry.ours.shape),
         vt = valueOf(entry.theirs.index >= 0, entry.theirs.shape);
    if (vt == vb || vo == vt) return;
    if (vo != vb) {
        bool marked = merge.report.choice == ConflictChoice::MarkUnmerged && entry.ours.index >= 0;
        conflict(merge, "shape " + std::to_string(entry.index) + ": " + baseText(entry.base) + ", " +
                            sideText("ours", entry.index, entry.ours) + ", " +
                            sideText("theirs", entry.index, entry.theirs),
                 isPreference(merge.report.choice) || marked);
        if (marked) merge.result.shapes[entry.ours.index].kind = UnmergedShapeKind;
        if (!takesTheirs(merge.report.choice)) return;
    }
    if (entry.ours.index < 0) {
        // a removed base shape that ours does not hold, brought back on theirs: replayed as theirs' addition
        for (TheirsShape& t : merge.theirsRest) {
            if (t.index == entry.theirs.index) t.claimed = false;
        }
        return;
    }
    CollisionShape& o = merge.result.shapes[entry.ours.index];
    o.kind = vt.kind;
    if (vt.kind != Removed) {
        o.reserved1 = vt.reserved1;
        o.reserved2 = vt.reserved2;
    }
    deriveSegmentGeometry(merge.result, o);
}

bool isTheirsPoint(const CollisionMerge& merge, std::int32_t p)
{
    return p >= 0 && static_cast<std::size_t>(p) < merge.theirsPoints.size();
}

// Announces every place the replay of theirs' records will look up, then finds them all in one pass.
void indexTheirsPlaces(CollisionMerge& merge, const std::vector<CollisionShape>& shapes)
{
    std::size_t basePoints = merge.basePoints.size();
    for (std::size_t j = basePoints; j < merge.theirsPoints.size(); ++j)
        wantPlace(merge.points, merge.theirsPoints[j].x, merge.theirsPoints[j].y);
    for (const CollisionShape& shape : shapes) {
        for (std::int32_t p : {shape.pointA, shape.pointB}) {
            if (isTheirsPoint(merge, p) && static_cast<std::size_t>(p) < basePoints)
                wantPlace(merge.points, merge.theirsPoints[p].x, merge.theirsPoints[p].y);
        }
    }
    buildPointIndex(merge.points, merge.result);
}

void appendTheirsPoints(CollisionMerge& merge)
{
    for (std::size_t j = merge.basePoints.size(); j < merge.theirsPoints.size(); ++j) {
        const CollisionPoint& t = merge.theirsPoints[j];
        std::size_t before = merge.result.points.size();
        merge.appended.push_back(findOrAddIndexedPoint(merge.points, merge.result, t.x, t.y));
        if (merge.result.points.size() > before) ++merge.report.pointsAppended;
    }
}

// The result's point for theirs' point number p, found or added at theirs' place; -1 when theirs has no point p.
int resultPoint(CollisionMerge& merge, std::int32_t p)
{
    if (!isTheirsPoint(merge, p)) return -1;
    std::size_t basePoints = merge.basePoints.size();
    if (static_cast<std::size_t>(p) >= basePoints) return merge.appended[p - basePoints];
    const CollisionPoint& place = merge.theirsPoints[p];
    return findOrAddIndexedPoint(merge.points, merge.result, place.x, place.y);
}

void appendShape(CollisionMerge& merge, std::size_t theirsIndex, CollisionShape shape)
{
    deriveSegmentGeometry(merge.result, shape);
    int index = static_cast<int>(merge.result.shapes.size());
    merge.result.shapes.push_back(shape);
    indexAppendedShape(merge.shapes, merge.result, index);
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
        return conflict(merge, name + ": " + fieldsText(theirs) + " names a point that theirs does not hold; not added",
                        false);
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
            for (int x = 0; x < width; ++x) merged[x] = mergedCell(report, layer, x, y, b[x], o[x], t[x]);
            out(merged.data());
        }
    }
}

bool mergedTileSize(TileSize base, TileSize ours, TileSize theirs, TileSize& merged, std::string& reason)
{
    if (ours == base || ours == theirs) return merged = theirs, true;
    if (theirs == base) return merged = ours, true;
    reason = "both sides resized differently: ours to " + sizeText(ours) + ", theirs to " + sizeText(theirs) +
             " (base " + sizeText(base) + ")";
    return false;
}

bool mergeResizedTileRows(TileSize base, TileSize ours, TileSize theirs, const TileRowFetch& baseRows,
                          const TileRowFetch& oursRows, const TileRowFetch& theirsRows, const TileRowSink& out,
                          TileMergeReport& report)
{
    return mergePlacedTileRows(base, ours, theirs, {}, baseRows, oursRows, theirsRows, out, report);
}

bool mergePlacedTileRows(TileSize base, TileSize ours, TileSize theirs, TilePlacement at, const TileRowFetch& baseRows,
                         const TileRowFetch& oursRows, const TileRowFetch& theirsRows, const TileRowSink& out,
                         TileMergeReport& report)
{
    TileSize size{};
    if (!mergedTileSize(base, ours, theirs, size, report.wholeFileReason)) return report.wholeFile = true, false;
    const TileSize sizes[3] = {base, ours, theirs};
    const CellShift places[3] = {at.base, at.ours, at.theirs};
    const TileRowFetch* fetches[3] = {&baseRows, &oursRows, &theirsRows};
    // the span of the merged map and of every side placed in it
    int left = 0, top = 0, right = size.width, bottom = size.height;
    for (int i = 0; i < 3; ++i) {
        left = std::min(left, places[i].dx);
        top = std::min(top, places[i].dy);
        right = std::max(right, places[i].dx + sizes[i].width);
        bottom = std::max(bottom, places[i].dy + sizes[i].height);
    }
    std::vector<std::int16_t> merged(static_cast<std::size_t>(size.width));
    const std::int16_t* rows[3];
    // whether a side holds a cell at the merged map's (x, y): any 16-bit code is a cell, negative ones too
    auto holds = [&](int i, int x) {
        int sx = x - places[i].dx;
        return rows[i] && sx >= 0 && sx < sizes[i].width;
    };
    auto cellOf = [&](int i, int x) { return rows[i][x - places[i].dx]; };
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = top; y < bottom; ++y) {
            // each side is fetched in its own file order, a row at a time
            for (int i = 0; i < 3; ++i) {
                int sy = y - places[i].dy;
                rows[i] = sy >= 0 && sy < sizes[i].height ? (*fetches[i])(layer, sy) : nullptr;
            }
            for (int x = left; x < right; ++x) {
                // a cell a side does not hold is, for that side, as base has it (empty where base has none)
                std::int16_t bv = holds(0, x) ? cellOf(0, x) : std::int16_t{0};
                std::int16_t ov = holds(1, x) ? cellOf(1, x) : bv;
                std::int16_t tv = holds(2, x) ? cellOf(2, x) : bv;
                if (x >= 0 && x < size.width && y >= 0 && y < size.height)
                    merged[x] = mergedCell(report, layer, x, y, bv, ov, tv);
                else cutOffCell(report, layer, x - at.base.dx, y - at.base.dy, bv, ov, tv);
            }
            if (y >= 0 && y < size.height) out(merged.data());
        }
    }
    return true;
}

bool allCellsUnmerged(int width, int height, const TileRowFetch& rows)
{
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = 0; y < height; ++y) {
            const std::int16_t* row = rows(layer, y);
            if (std::any_of(row, row + width, [](std::int16_t code) { return code != UnmergedCellCode; })) return false;
        }
    }
    return true;
}

namespace {

// The offsets along one axis that the anchors give for a change of length from before to after.
std::vector<int> anchorOffsets(int before, int after)
{
    int change = after - before;
    std::vector<int> offsets = {0, change / 2, change - change / 2, change};
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}

// The cells of base that the resized layer holds elsewhere under shift.
long long shiftedDifferences(TileSize base, TileSize resized, const std::int16_t* b, const std::int16_t* r,
                             CellShift shift)
{
    long long differences = 0;
    for (int y = std::max(0, -shift.dy); y < base.height && y + shift.dy < resized.height; ++y) {
        const std::int16_t* baseRow = b + static_cast<std::size_t>(y) * base.width;
        const std::int16_t* resizedRow = r + static_cast<std::size_t>(y + shift.dy) * resized.width + shift.dx;
        for (int x = std::max(0, -shift.dx); x < base.width && x + shift.dx < resized.width; ++x)
            differences += baseRow[x] != resizedRow[x];
    }
    return differences;
}

} // namespace

ShiftJudgement resizeShift(TileSize base, TileSize resized, const TileLayerFetch& baseLayers,
                           const TileLayerFetch& resizedLayers)
{
    std::vector<CellShift> shifts;
    for (int dy : anchorOffsets(base.height, resized.height)) {
        for (int dx : anchorOffsets(base.width, resized.width)) shifts.push_back({dx, dy});
    }
    std::vector<long long> differences(shifts.size(), 0);
    bool blank = true;
    std::size_t layerCells = static_cast<std::size_t>(base.width) * base.height;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        const std::int16_t* b = baseLayers(layer);
        const std::int16_t* r = resizedLayers(layer);
        blank = blank && std::all_of(b, b + layerCells, [](std::int16_t code) { return code == 0; });
        for (std::size_t i = 0; i < shifts.size(); ++i) differences[i] += shiftedDifferences(base, resized, b, r, shifts[i]);
    }
    long long fewest = *std::min_element(differences.begin(), differences.end());
    ShiftJudgement judged{{0, 0}, false, blank};
    int fitting = 0;
    for (std::size_t i = 0; i < shifts.size(); ++i) {
        if (differences[i] != fewest) continue;
        // the top-left corner first among those that fit alike
        if (++fitting == 1 || shifts[i] == CellShift{0, 0}) judged.shift = shifts[i];
    }
    judged.told = fitting == 1;
    return judged;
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

namespace {

std::string offsetText(const CollisionPoint& shift)
{
    return "(" + std::to_string(shift.x) + ", " + std::to_string(shift.y) + ")";
}

// Moves every point by shift; false, with nothing moved and bad its index, when one would leave 32-bit coordinates.
bool shiftPoints(std::vector<CollisionPoint>& points, const CollisionPoint& shift, std::size_t& bad)
{
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::int64_t x = std::int64_t(points[i].x) + shift.x, y = std::int64_t(points[i].y) + shift.y;
        if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX) continue;
        bad = i;
        return false;
    }
    for (CollisionPoint& p : points) p.x += shift.x, p.y += shift.y;
    return true;
}

// Puts base and the side that did not resize where a side's resize moved every point, so that the merge compares
// places; false (a whole-file conflict, nothing moved) when the sides moved differently or a point cannot move.
bool placeResizedSides(CollisionMerge& merge)
{
    CollisionPoint oursShift = commonPointShift(merge.basePoints, merge.result.points);
    CollisionPoint theirsShift = commonPointShift(merge.basePoints, merge.theirsPoints);
    bool oursMoved = !samePlace(oursShift, {0, 0}), theirsMoved = !samePlace(theirsShift, {0, 0});
    if (!oursMoved && !theirsMoved) return true;
    CollisionMergeReport& report = merge.report;
    if (oursMoved && theirsMoved && !samePlace(oursShift, theirsShift)) {
        report.wholeFile = true;
        report.wholeFileReason = "ours moved every point by " + offsetText(oursShift) + ", theirs by " +
                                 offsetText(theirsShift) + ", as resizes about different anchors do: resize one "
                                 "side again as the other was, then merge";
        return false;
    }
    CollisionPoint shift = oursMoved ? oursShift : theirsShift;
    std::vector<CollisionPoint> base = merge.basePoints;
    std::vector<CollisionPoint>& other = oursMoved ? merge.theirsPoints : merge.result.points;
    std::vector<CollisionPoint> moved = other;
    std::size_t bad = 0;
    bool fits = shiftPoints(base, shift, bad) && (oursMoved == theirsMoved || shiftPoints(moved, shift, bad));
    if (!fits) {
        report.wholeFile = true;
        report.wholeFileReason = "a point would move beyond a 32-bit coordinate with " +
                                 std::string(oursMoved ? "ours'" : "theirs'") + " shift of " + offsetText(shift);
        return false;
    }
    merge.basePoints = base;
    if (oursMoved != theirsMoved) other = moved;
    merge.resized = true;
    const char* mover = oursMoved == theirsMoved ? "both sides" : oursMoved ? "ours" : "theirs";
    const char* followers = oursMoved == theirsMoved ? "base's" : oursMoved ? "base's and theirs'" : "base's and ours'";
    note(merge, std::string(mover) + " moved every point by " + offsetText(shift) + ", as a resize does; " + followers +
                    " points moved with them");
    return true;
}

// The shape of a side under number that is base's shape with its points moved: the same kind, point numbers and
// reserved fields, at other places.
bool sameRecordMoved(const CollisionShape& side, const CollisionShape& base)
{
    return side.kind == base.kind && side.pointA == base.pointA && side.pointB == base.pointB &&
           side.reserved1 == base.reserved1 && side.reserved2 == base.reserved2;
}

std::string placesText(const CollisionShape& shape, const std::vector<CollisionPoint>& points)
{
    auto at = [&points](std::int32_t p) {
        return p >= 0 && static_cast<std::size_t>(p) < points.size() ? placeText(points[p]) : "(none)";
    };
    return isMarkerKind(shape.kind) ? at(shape.pointA) : at(shape.pointA) + "-" + at(shape.pointB);
}

// After a resize, a base shape one side removed (or lacks) and the other moved further: a conflict, not a
// removal. True when it was one, settled here.
bool movedAgainstRemoved(CollisionMerge& merge, const PendingShape& entry)
{
    if (!merge.resized) return false;
    std::size_t i = static_cast<std::size_t>(entry.index);
    bool oursHeld = entry.ours.index >= 0 && entry.ours.shape.kind != Removed;
    bool theirsHeld = entry.theirs.index >= 0 && entry.theirs.shape.kind != Removed;
    std::string what = "shape " + std::to_string(entry.index) + ": base " + kindText(entry.base.kind) + " " +
                       placesText(entry.base, merge.basePoints);
    bool oursMoved = entry.ours.index < 0 && i < merge.result.shapes.size() && !merge.oursClaimed[i] &&
                     sameRecordMoved(merge.result.shapes[i], entry.base);
    TheirsShape* theirsMoved = nullptr;
    for (TheirsShape& t : merge.theirsRest) {
        if (!theirsHeld && t.index == entry.index && !t.claimed && sameRecordMoved(t.shape, entry.base)) theirsMoved = &t;
    }
    // moved on both sides, or moved against a change: left to the rules for points and shapes
    if (oursMoved == (theirsMoved != nullptr)) return false;
    if (oursMoved && !theirsHeld) {
        conflict(merge, what + ", ours moved it to " + placesText(merge.result.shapes[i], merge.result.points) +
                            ", theirs removed it");
        if (takesTheirs(merge.report.choice)) removeShape(merge.result, entry.index);
        return true;
    }
    if (!theirsMoved || oursHeld) return false;
    conflict(merge, what + ", ours removed it, theirs moved it to " + placesText(theirsMoved->shape, merge.theirsPoints));
    // unless theirs is preferred, their moved shape is not replayed as an addition
    theirsMoved->claimed = !takesTheirs(merge.report.choice);
    return true;
}

} // namespace

void mergeCollisionRecords(CollisionRecordReader& base, CollisionMap& ours, CollisionRecordReader& theirs,
                           CollisionMergeReport& report)
{
    CollisionMerge merge{ours, report, readPoints(base), readPoints(theirs), {}, {}, {}, {}, {}, {}, {}};
    if (!placeResizedSides(merge)) return;
    checkBasePoints(merge);
    matchByNumber(merge, base, theirs);
    matchByContent(merge);
    for (const PendingShape& entry : merge.pending) {
        if (!movedAgainstRemoved(merge, entry)) mergePendingShape(merge, entry);
    }
    moveTheirsPoints(merge);
    std::vector<CollisionShape> theirsShapes;
    std::vector<std::int32_t> theirsNumbers;
    for (const TheirsShape& t : merge.theirsRest) {
        if (t.claimed) continue;
        theirsShapes.push_back(t.shape);
        theirsNumbers.push_back(t.index);
    }
    // the indexes hold only what theirs' records ask about, each found with one pass over the result
    indexTheirsPlaces(merge, theirsShapes);
    appendTheirsPoints(merge);
    std::vector<CollisionShape> mapped;
    mapped.reserve(theirsShapes.size());
    for (const CollisionShape& shape : theirsShapes) {
        mapped.push_back(mappedShape(merge, shape));
        const CollisionShape& m = mapped.back();
        if ((isSegmentKind(m.kind) && m.pointA >= 0 && m.pointB >= 0) || (isMarkerKind(m.kind) && m.pointA >= 0))
            wantShape(merge.shapes, shapeKeyOf(m.kind, m.pointA, m.pointB));
    }
    buildShapeIndex(merge.shapes, merge.result);
    for (std::size_t i = 0; i < mapped.size(); ++i)
        appendTheirsShape(merge, static_cast<std::size_t>(theirsNumbers[i]), theirsShapes[i], mapped[i]);
}

void mergeCollisionMaps(const CollisionMap& base, CollisionMap& ours, const CollisionMap& theirs,
                        CollisionMergeReport& report)
{
    CollisionRecordReader baseReader, theirsReader;
    openCollisionRecords(baseReader, base);
    openCollisionRecords(theirsReader, theirs);
    mergeCollisionRecords(baseReader, ours, theirsReader, report);
}
