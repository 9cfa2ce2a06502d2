// Comparing two maps in place: rows of cells side by side, points and shapes number by number.
#include "tools/maptool/diff/MapDiff.h"

#include <algorithm>
#include <cstring>

#include "collision/CollisionFile.h"
#include "collision/CollisionRecordReader.h"
#include "tools/maptool/files/MapFileReaders.h"

namespace {

// One layer's comparison, fed one row at a time.
struct LayerScan {
    // A reference into the caller's TileDiff, so the counts and cells land in the result directly;
    // regions gather in the tracker and are moved over once the layer is done.
    LayerDiff& layer;
    RegionTracker regions;
    std::size_t limit;
};

void noteCell(LayerScan& scan, int x, int y, int oldCode, int newCode)
{
    // Counted before the limit is looked at, so the total stays exact when the list is cut short,
    // even with a limit of 0.
    ++scan.layer.changedCells;
    if (scan.layer.cells.size() < scan.limit) scan.layer.cells.push_back({x, y, oldCode, newCode});
}

// Compares one row; a side that does not reach x counts as empty there.
void compareRow(LayerScan& scan, int y, const std::int16_t* oldRow, int oldWidth, const std::int16_t* newRow,
                int newWidth)
{
    // rows of one width that hold the same bytes, the common case, cost one memcmp
    if (oldWidth == newWidth && std::memcmp(oldRow, newRow, sizeof(std::int16_t) * oldWidth) == 0) return;
    int width = std::max(oldWidth, newWidth);
    bool begun = false;
    int runStart = -1;
    // Runs one step past the last column: at x == width differs stays false, which closes a run
    // that reaches the edge. With old {1, 2, 3} and new {1, 5, 3, 0, 7}, x = 1 gives the run 1 to
    // 1, x = 3 compares 0 with 0 and is no change, and x = 4 gives the run 4 to 4, closed at x =
    // 5.
    for (int x = 0; x <= width; ++x) {
        bool differs = false;
        if (x < width) {
            int oldCode = x < oldWidth ? oldRow[x] : 0;
            int newCode = x < newWidth ? newRow[x] : 0;
            differs = oldCode != newCode;
            if (differs) noteCell(scan, x, y, oldCode, newCode);
        }
        if (differs && runStart < 0) runStart = x;
        if (!differs && runStart >= 0) {
            // The region row is opened at the first run only, so a row without changes neither
            // begins nor ends one.
            if (!begun) beginRegionRow(scan.regions, y);
            begun = true;
            addRegionRun(scan.regions, runStart, x - 1);
            runStart = -1;
        }
    }
    if (begun) endRegionRow(scan.regions);
}

} // namespace

ShapeView shapeViewOf(const CollisionMap& map, std::size_t index)
{
    ShapeView view;
    if (index >= map.shapes.size()) return view;
    view.present = true;
    view.shape = map.shapes[index];
    // Sets has to whether the point number lies within the map's points; when it does not, place
    // keeps the value it had in the fresh view.
    auto reach = [&map](std::int32_t point, bool& has, CollisionPoint& place) {
        has = point >= 0 && static_cast<std::size_t>(point) < map.points.size();
        if (has) place = map.points[point];
    };
    reach(view.shape.pointA, view.hasA, view.a);
    reach(view.shape.pointB, view.hasB, view.b);
    return view;
}

namespace {

bool sameStoredFields(const CollisionShape& a, const CollisionShape& b)
{
    // The reserved fields count too, so a shape that differs only in them is still reported as
    // changed.
    return a.kind == b.kind && a.pointA == b.pointA && a.pointB == b.pointB && a.reserved1 == b.reserved1 &&
           a.reserved2 == b.reserved2;
}

// The records of a collision file's bytes, as many as the editor's loader keeps, seen as the diff shows them.
struct RecordView {
    CollisionRecordView records;

    // Makes no range check of its own: callers first test i against records.points.
    CollisionPoint place(std::size_t i) const { return collisionPointAt(records, i); }

    // Follows the same rules as shapeViewOf, but decodes the shape and its points straight from
    // the file's bytes without building a CollisionMap.
    ShapeView view(std::size_t i) const
    {
        ShapeView view;
        if (i >= records.shapes) return view;
        view.present = true;
        view.shape = collisionShapeAt(records, i);
        auto reach = [this](std::int32_t p, bool& has, CollisionPoint& at) {
            has = p >= 0 && static_cast<std::size_t>(p) < records.points;
            if (has) at = place(static_cast<std::size_t>(p));
        };
        reach(view.shape.pointA, view.hasA, view.a);
        reach(view.shape.pointB, view.hasB, view.b);
        return view;
    }
};

bool isLive(const CollisionMap& map, std::size_t index)
{
    // A number past the end and a slot whose kind is Removed are treated alike: neither holds a
    // live shape.
    return index < map.shapes.size() && map.shapes[index].kind != Removed;
}

} // namespace

void diffTileRows(TileDiff& diff, int oldWidth, int oldHeight, const TileRowFetch& oldRows, int newWidth,
                  int newHeight, const TileRowFetch& newRows, std::size_t limit, const TileRowPairVisit& visit)
{
    diff.oldWidth = oldWidth, diff.oldHeight = oldHeight, diff.newWidth = newWidth, diff.newHeight = newHeight;
    // Stands in for rows below the shorter map. It is as wide as the wider side, though such a row
    // is passed on with width 0.
    std::vector<std::int16_t> emptyRow(static_cast<std::size_t>(std::max(oldWidth, newWidth)), 0);
    int height = std::max(oldHeight, newHeight);
    // Each side's rows are fetched once each, layer by layer and from the top down. This order
    // must stay: a fetch may ignore its arguments and simply hand out the next row of a file, as
    // the ones in GitChangeDiff.cpp do.
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        diff.layers[layer] = LayerDiff{};
        LayerScan scan{diff.layers[layer], RegionTracker{}, limit};
        scan.regions.keep = limit;
        for (int y = 0; y < height; ++y) {
            const std::int16_t* oldRow = y < oldHeight ? oldRows(layer, y) : emptyRow.data();
            const std::int16_t* newRow = y < newHeight ? newRows(layer, y) : emptyRow.data();
            compareRow(scan, y, oldRow, y < oldHeight ? oldWidth : 0, newRow, y < newHeight ? newWidth : 0);
            // Called for unchanged rows as well, after the comparison.
            if (visit) visit(layer, y, oldRow, y < oldHeight ? oldWidth : 0, newRow, y < newHeight ? newWidth : 0);
        }
        // Must come before the count and the kept regions are taken; the tracker is not used
        // again, so its list can be moved.
        finishRegions(scan.regions);
        scan.layer.regionCount = scan.regions.count;
        scan.layer.regions = std::move(scan.regions.kept);
    }
}

TileDiff diffTileMaps(const TileMap& oldMap, const TileMap& newMap, std::size_t limit)
{
    auto rowsOf = [](const TileMap& map) {
        // Holds the map by reference, which is enough because the rows are fetched only while
        // diffTileRows runs.
        return [&map](int layer, int y) -> const std::int16_t* { return map.layers[layer] + tileCellIndex(map, 0, y); };
    };
    TileDiff diff;
    diffTileRows(diff, oldMap.width, oldMap.height, rowsOf(oldMap), newMap.width, newMap.height, rowsOf(newMap), limit);
    return diff;
}

bool shapeChange(const CollisionMap& oldMap, const CollisionMap& newMap, std::size_t index, RecordChange& change)
{
    bool had = index < oldMap.shapes.size(), has = index < newMap.shapes.size();
    if (had && has && sameStoredFields(oldMap.shapes[index], newMap.shapes[index])) return false;
    if (!had && !has) return false;
    // The kind of change follows liveness, not whether the record exists: a slot going from
    // Removed to a live kind is Added although both maps have it, and a Removed record appended
    // past the old end is Changed. When the function returns false, change is left untouched.
    bool wasLive = isLive(oldMap, index), isLiveNow = isLive(newMap, index);
    if (isLiveNow && !wasLive) change = RecordChange::Added;
    else if (wasLive && !isLiveNow) change = RecordChange::Removed;
    else change = RecordChange::Changed;
    return true;
}

CollisionDiff diffCollisionMaps(const CollisionMap& oldMap, const CollisionMap& newMap, std::size_t limit)
{
    // Both maps are turned into file bytes first, so maps in memory and files go through one
    // comparison.
    std::vector<unsigned char> oldBytes = collisionMapBytes(oldMap), newBytes = collisionMapBytes(newMap);
    return diffCollisionBytes(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size(), limit);
}

CollisionDiff diffCollisionBytes(const unsigned char* oldBytes, std::size_t oldSize, const unsigned char* newBytes,
                                 std::size_t newSize, std::size_t limit)
{
    CollisionDiff diff;
    RecordView oldView{collisionRecordView(oldBytes, oldSize)}, newView{collisionRecordView(newBytes, newSize)};
    const CollisionRecordView& oldRecords = oldView.records;
    const CollisionRecordView& newRecords = newView.records;
    std::size_t points = std::max(oldRecords.points, newRecords.points);
    std::size_t common = std::min(oldRecords.points, newRecords.points);
    // Numbers from common up exist on one side only. With 5 old points and 7 new ones, common is 5
    // and points is 7, so numbers 5 and 6 have had false and count as Added.
    for (std::size_t i = nextDifferentPoint(oldRecords, newRecords, 0, common); i < points;
         i = nextDifferentPoint(oldRecords, newRecords, i + 1, common)) {
        bool had = i < oldRecords.points, has = i < newRecords.points;
        CollisionPoint before = had ? oldView.place(i) : CollisionPoint{0, 0};
        CollisionPoint after = has ? newView.place(i) : CollisionPoint{0, 0};
        RecordChange change = !had ? RecordChange::Added : !has ? RecordChange::Removed : RecordChange::Changed;
        ++diff.pointCounts[static_cast<int>(change)];
        if (diff.points.size() < limit) diff.points.push_back({static_cast<int>(i), change, had, has, before, after});
    }
    std::size_t shapes = std::max(oldRecords.shapes, newRecords.shapes);
    common = std::min(oldRecords.shapes, newRecords.shapes);
    for (std::size_t i = nextDifferentShape(oldRecords, newRecords, 0, common); i < shapes;
         i = nextDifferentShape(oldRecords, newRecords, i + 1, common)) {
        // The same liveness rule as in shapeChange; keep the two in step, or one shape could be
        // classed in two ways.
        bool wasLive = i < oldRecords.shapes && collisionShapeAt(oldRecords, i).kind != Removed;
        bool isLiveNow = i < newRecords.shapes && collisionShapeAt(newRecords, i).kind != Removed;
        RecordChange change = isLiveNow && !wasLive   ? RecordChange::Added
                              : wasLive && !isLiveNow ? RecordChange::Removed
                                                      : RecordChange::Changed;
        ++diff.shapeCounts[static_cast<int>(change)];
        if (diff.shapes.size() < limit)
            diff.shapes.push_back({static_cast<int>(i), change, oldView.view(i), newView.view(i)});
    }
    return diff;
}

bool mapsEqual(const MapDiff& diff)
{
    if (diff.hasConfig && diff.oldName != diff.newName) return false;
    if (diff.hasTiles) {
        const TileDiff& tiles = diff.tiles;
        // Sizes are compared on their own because growing a map by empty cells compares 0 with 0
        // and leaves changedCells at 0.
        if (tiles.oldWidth != tiles.newWidth || tiles.oldHeight != tiles.newHeight) return false;
        for (const LayerDiff& layer : tiles.layers) {
            // The counts decide here, not the lists, which the limit may have left empty.
            if (layer.changedCells) return false;
        }
    }
    if (diff.hasCollision) {
        for (int i = 0; i < 3; ++i) {
            if (diff.collision.shapeCounts[i] || diff.collision.pointCounts[i]) return false;
        }
    }
    return true;
}
