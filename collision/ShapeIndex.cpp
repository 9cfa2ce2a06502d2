// The buckets of a collision map's points and shapes, kept in step with the map, and what lies near a rectangle.
#include "collision/ShapeIndex.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

namespace {

constexpr long long BucketPixels = 1LL << ShapeBucketShift;
// Beyond this far from 0 float coordinates of a Cl's tick are no longer exact, so where it lands is not bounded
// by its ends: such shapes go to every query.
constexpr long long ExactReach = 1LL << 24;
// A longer shape (a line across a huge map) is looked at by every query rather than filling this many buckets.
constexpr long long MaxBucketsOfShape = 4096;
// A map first handed over with this many points gets a grid of buckets, of at most GridBuckets, over those of
// them that lie between 0 and GridReach (beyond the pixels of the widest square map); the rest go by key.
constexpr std::size_t GridMinPoints = 256;
constexpr long long GridBuckets = 1LL << 18;
constexpr long long GridReach = 1LL << 20;

struct BucketRange {
    long long left, top, right, bottom;
    long long count() const { return (right - left + 1) * (bottom - top + 1); }
};

long long bucketOf(long long pixel)
{
    // an arithmetic shift rounds toward minus infinity, as a bucket must
    return pixel >> ShapeBucketShift;
}

std::uint64_t bucketKey(long long bx, long long by)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(bx)) << 32 | static_cast<std::uint32_t>(by);
}

long long keyColumn(std::uint64_t key)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32));
}

long long keyRow(std::uint64_t key)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key));
}

bool inGrid(const ShapeIndex& index, long long bx, long long by)
{
    return bx >= index.gridLeft && bx < index.gridLeft + index.gridColumns && by >= index.gridTop &&
           by < index.gridTop + index.gridRows;
}

// The number in the grid of bucket (bx, by), which lies in it.
long long gridCell(const ShapeIndex& index, long long bx, long long by)
{
    return (by - index.gridTop) * index.gridColumns + (bx - index.gridLeft);
}

// The bucket (bx, by), made when there is none.
ShapeBucket& bucketAt(ShapeIndex& index, long long bx, long long by)
{
    if (inGrid(index, bx, by)) return index.grid[gridCell(index, bx, by)];
    return index.buckets[bucketKey(bx, by)];
}

// The bucket (bx, by), or null when there is none.
const ShapeBucket* findBucket(const ShapeIndex& index, long long bx, long long by)
{
    if (inGrid(index, bx, by)) return &index.grid[gridCell(index, bx, by)];
    auto found = index.buckets.find(bucketKey(bx, by));
    return found == index.buckets.end() ? nullptr : &found->second;
}

ShapeBucket& bucketOfPoint(ShapeIndex& index, const CollisionPoint& p)
{
    return bucketAt(index, bucketOf(p.x), bucketOf(p.y));
}

// Calls visit(bx, by, bucket) for every bucket there is, in the grid and beyond it.
template <typename Visit>
void forEachBucket(const ShapeIndex& index, Visit visit)
{
    for (long long i = 0; i < static_cast<long long>(index.grid.size()); ++i)
        visit(index.gridLeft + i % index.gridColumns, index.gridTop + i / index.gridColumns, index.grid[i]);
    for (const auto& [key, bucket] : index.buckets) visit(keyColumn(key), keyRow(key), bucket);
}

// Lays the grid over the buckets of the map's points that lie between 0 and GridReach, when they are many and
// their rectangle is not too big.
void layGrid(ShapeIndex& index, const CollisionMap& map)
{
    if (map.points.size() < GridMinPoints) return;
    long long left = LLONG_MAX, top = LLONG_MAX, right = LLONG_MIN, bottom = LLONG_MIN;
    for (const CollisionPoint& p : map.points) {
        if (p.x < 0 || p.y < 0 || p.x >= GridReach || p.y >= GridReach) continue;
        left = std::min<long long>(left, bucketOf(p.x)), right = std::max<long long>(right, bucketOf(p.x));
        top = std::min<long long>(top, bucketOf(p.y)), bottom = std::max<long long>(bottom, bucketOf(p.y));
    }
    // no point there
    if (left > right) return;
    const long long columns = right - left + 1, rows = bottom - top + 1;
    if (columns * rows > GridBuckets) return;
    index.grid.assign(static_cast<std::size_t>(columns * rows), ShapeBucket{});
    index.gridLeft = left, index.gridTop = top, index.gridColumns = columns, index.gridRows = rows;
}

bool beforeNumber(const ShapeEntry& entry, std::int32_t number)
{
    return entry.number < number;
}

// Adds entry to a list in increasing order of number; it is nearly always the largest, so it goes at the end.
void insertInOrder(std::vector<ShapeEntry>& list, const ShapeEntry& entry)
{
    if (list.empty() || list.back().number < entry.number) {
        list.push_back(entry);
        return;
    }
    auto at = std::lower_bound(list.begin(), list.end(), entry.number, beforeNumber);
    if (at == list.end() || at->number != entry.number) list.insert(at, entry);
}

void eraseFromOrder(std::vector<ShapeEntry>& list, std::int32_t number)
{
    auto at = std::lower_bound(list.begin(), list.end(), number, beforeNumber);
    if (at != list.end() && at->number == number) list.erase(at);
}

// The entry of a usable shape whose points are present.
ShapeEntry entryOf(const CollisionMap& map, const CollisionShape& shape, std::int32_t number)
{
    const CollisionPoint& a = map.points[shape.pointA];
    const CollisionPoint& b = isMarkerKind(shape.kind) ? a : map.points[shape.pointB];
    return {number, shape.kind, a.x, a.y, b.x, b.y};
}

bool outOfExactReach(const CollisionPoint& p)
{
    return std::llabs(p.x) > ExactReach || std::llabs(p.y) > ExactReach;
}

bool pointsPresent(const CollisionMap& map, const CollisionShape& shape)
{
    const long long count = static_cast<long long>(map.points.size());
    if (shape.pointA >= count) return false;
    return !isSegmentKind(shape.kind) || shape.pointB < count;
}

// Calls visit(bx, by) for each bucket the segment from a to b crosses, column by column: within a column the
// line's rows, from its y where it enters to where it leaves, a pixel wider on each side.
template <typename Visit>
void forEachBucketOfLine(const CollisionPoint& a, const CollisionPoint& b, Visit visit)
{
    const long long minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
    const long long minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    const long long firstRow = bucketOf(minY), lastRow = bucketOf(maxY);
    for (long long column = bucketOf(minX); column <= bucketOf(maxX); ++column) {
        long long rowFrom = firstRow, rowTo = lastRow;
        // a vertical line has no slope: it crosses its one column top to bottom
        if (a.x != b.x) {
            const double slope = (static_cast<double>(b.y) - a.y) / (static_cast<double>(b.x) - a.x);
            const double enter = std::max<double>(minX, static_cast<double>(column * BucketPixels));
            const double leave = std::min<double>(maxX, static_cast<double>((column + 1) * BucketPixels));
            const double y1 = a.y + (enter - a.x) * slope, y2 = a.y + (leave - a.x) * slope;
            rowFrom = std::max(firstRow, bucketOf(static_cast<long long>(std::floor(std::min(y1, y2))) - 1));
            rowTo = std::min(lastRow, bucketOf(static_cast<long long>(std::floor(std::max(y1, y2))) + 1));
        }
        for (long long row = rowFrom; row <= rowTo; ++row) visit(column, row);
    }
}

long long bucketsOfLine(const CollisionPoint& a, const CollisionPoint& b)
{
    long long count = 0;
    forEachBucketOfLine(a, b, [&](long long, long long) { ++count; });
    return count;
}

// True when the segment goes to farShapes rather than into buckets.
bool farSegment(const CollisionPoint& a, const CollisionPoint& b)
{
    if (outOfExactReach(a) || outOfExactReach(b)) return true;
    // the box of its buckets bounds the count, so most lines are not walked twice
    const long long boxBuckets = (std::llabs(bucketOf(a.x) - bucketOf(b.x)) + 1) *
                                 (std::llabs(bucketOf(a.y) - bucketOf(b.y)) + 1);
    return boxBuckets > MaxBucketsOfShape && bucketsOfLine(a, b) > MaxBucketsOfShape;
}

// Calls inBucket(bx, by) for each bucket that holds (or is to hold) the usable shape, whose points are present,
// or far() when it goes to farShapes instead.
template <typename InBucket, typename Far>
void placeShape(const CollisionMap& map, const CollisionShape& shape, InBucket inBucket, Far far)
{
    const CollisionPoint& a = map.points[shape.pointA];
    if (isMarkerKind(shape.kind)) {
        if (outOfExactReach(a)) far();
        else inBucket(bucketOf(a.x), bucketOf(a.y));
        return;
    }
    const CollisionPoint& b = map.points[shape.pointB];
    if (farSegment(a, b)) {
        far();
        return;
    }
    forEachBucketOfLine(a, b, inBucket);
}

// Calls each(list) for each list that holds (or is to hold) the usable shape, whose points are present.
template <typename EachList>
void forEachListOfShape(ShapeIndex& index, const CollisionMap& map, const CollisionShape& shape, EachList each)
{
    placeShape(
        map, shape, [&](long long bx, long long by) { each(bucketAt(index, bx, by).shapes); },
        [&] { each(index.farShapes); });
}

// The shape's entry when it is to go into lists now; none for shapes that never will, and a shape waiting for
// its points is noted as such.
bool entryToAdmit(ShapeIndex& index, const CollisionMap& map, std::int32_t number, ShapeEntry& entry)
{
    const CollisionShape& shape = map.shapes[number];
    if (!isSegmentKind(shape.kind) && !isMarkerKind(shape.kind)) return false;
    // a point number past the points: usable, maybe, once the points reach it; a negative one never
    if (shape.pointA < 0 || (isSegmentKind(shape.kind) && shape.pointB < 0)) return false;
    if (!pointsPresent(map, shape)) {
        index.waitingShapes.push_back(number);
        return false;
    }
    if (!isUsableShape(map, shape)) return false;
    entry = entryOf(map, shape, number);
    return true;
}

void admitShape(ShapeIndex& index, const CollisionMap& map, std::int32_t number)
{
    ShapeEntry entry;
    if (!entryToAdmit(index, map, number, entry)) return;
    forEachListOfShape(index, map, map.shapes[number],
                       [&entry](std::vector<ShapeEntry>& list) { insertInOrder(list, entry); });
}

void admitPoint(ShapeIndex& index, const CollisionMap& map, std::size_t number)
{
    bucketOfPoint(index, map.points[number]).points.push_back(static_cast<std::int32_t>(number));
}

// What goes into the grid's bucket of number cell.
template <typename Item>
struct GridItem {
    std::uint32_t cell;
    Item item;
};

// Sorts items by cell, keeping the order of equal cells (two passes of a radix sort over the 18 bits a cell has).
template <typename Item>
void sortByCell(std::vector<GridItem<Item>>& items)
{
    constexpr int Bits = 9;
    constexpr std::size_t Digits = std::size_t{1} << Bits;
    static_assert(GridBuckets <= (1LL << (2 * Bits)), "two passes cover every cell");
    std::vector<GridItem<Item>> sorted(items.size());
    for (int pass = 0; pass < 2; ++pass) {
        const int shift = pass * Bits;
        std::vector<std::size_t> start(Digits + 1, 0);
        for (const GridItem<Item>& item : items) ++start[((item.cell >> shift) & (Digits - 1)) + 1];
        for (std::size_t d = 0; d < Digits; ++d) start[d + 1] += start[d];
        for (const GridItem<Item>& item : items) sorted[start[(item.cell >> shift) & (Digits - 1)]++] = item;
        items.swap(sorted);
    }
}

// Hands each run of one cell's items, in their order, to fill(bucket, first, last).
template <typename Item, typename Fill>
void fillGrid(ShapeIndex& index, std::vector<GridItem<Item>>& items, Fill fill)
{
    sortByCell(items);
    for (std::size_t first = 0; first < items.size();) {
        std::size_t last = first;
        while (last < items.size() && items[last].cell == items[first].cell) ++last;
        fill(index.grid[items[first].cell], items.data() + first, items.data() + last);
        first = last;
    }
}

using PointItem = GridItem<std::int32_t>;
using EntryItem = GridItem<ShapeEntry>;

std::uint32_t cellOf(const ShapeIndex& index, long long bx, long long by)
{
    return static_cast<std::uint32_t>(gridCell(index, bx, by));
}

// followMap's work for an index handed a whole map at once: what goes into the grid is gathered, sorted by bucket
// and then put there bucket by bucket, rather than a bucket at a time in the order of the map's arrays, which
// for a big map would wait on memory for nearly every point and shape.
void admitWholeMap(ShapeIndex& index, const CollisionMap& map)
{
    std::vector<PointItem> points;
    points.reserve(map.points.size());
    for (std::size_t i = 0; i < map.points.size(); ++i) {
        const CollisionPoint& p = map.points[i];
        const long long bx = bucketOf(p.x), by = bucketOf(p.y);
        if (inGrid(index, bx, by)) points.push_back({cellOf(index, bx, by), static_cast<std::int32_t>(i)});
        else admitPoint(index, map, i);
    }
    fillGrid(index, points, [](ShapeBucket& bucket, const PointItem* first, const PointItem* last) {
        bucket.points.reserve(static_cast<std::size_t>(last - first));
        for (; first != last; ++first) bucket.points.push_back(first->item);
    });
    std::vector<EntryItem> entries;
    entries.reserve(map.shapes.size());
    for (std::size_t i = 0; i < map.shapes.size(); ++i) {
        ShapeEntry entry;
        if (!entryToAdmit(index, map, static_cast<std::int32_t>(i), entry)) continue;
        placeShape(
            map, map.shapes[i],
            [&](long long bx, long long by) {
                if (inGrid(index, bx, by)) entries.push_back({cellOf(index, bx, by), entry});
                else insertInOrder(bucketAt(index, bx, by).shapes, entry);
            },
            [&] { insertInOrder(index.farShapes, entry); });
    }
    fillGrid(index, entries, [](ShapeBucket& bucket, const EntryItem* first, const EntryItem* last) {
        bucket.shapes.reserve(static_cast<std::size_t>(last - first));
        for (; first != last; ++first) bucket.shapes.push_back(first->item);
    });
}

// The waiting shapes whose points are all there now are admitted; the others wait on.
void admitWaitingShapes(ShapeIndex& index, const CollisionMap& map)
{
    std::vector<std::int32_t> stillWaiting;
    std::vector<std::int32_t> waiting;
    waiting.swap(index.waitingShapes);
    for (std::int32_t number : waiting) {
        if (pointsPresent(map, map.shapes[number])) admitShape(index, map, number);
        else stillWaiting.push_back(number);
    }
    index.waitingShapes.swap(stillWaiting);
}

// True when the box of the entry's two ends meets rect.
bool entryMeets(const ShapeEntry& entry, const MapRect& rect)
{
    return std::max(entry.ax, entry.bx) >= rect.left && std::min(entry.ax, entry.bx) <= rect.right &&
           std::max(entry.ay, entry.by) >= rect.top && std::min(entry.ay, entry.by) <= rect.bottom;
}

// Appends the bucket's entries whose box meets rect.
void appendEntriesMeeting(const ShapeBucket& bucket, const MapRect& rect, std::vector<ShapeEntry>& out)
{
    for (const ShapeEntry& entry : bucket.shapes)
        if (entryMeets(entry, rect)) out.push_back(entry);
}

void appendNumbers(const std::vector<ShapeEntry>& entries, std::vector<std::int32_t>& out)
{
    for (const ShapeEntry& entry : entries) out.push_back(entry.number);
}

}  // namespace

void followMap(ShapeIndex& index, const CollisionMap& map)
{
    // another map, or this one emptied: start again
    if (&map != index.followed || map.points.size() < index.pointsIndexed || map.shapes.size() < index.shapesIndexed) {
        index = ShapeIndex{};
        index.followed = &map;
        layGrid(index, map);
        if (!index.grid.empty()) {
            admitWholeMap(index, map);
            index.pointsIndexed = map.points.size();
            index.shapesIndexed = map.shapes.size();
            return;
        }
    }
    const bool morePoints = map.points.size() > index.pointsIndexed;
    for (std::size_t i = index.pointsIndexed; i < map.points.size(); ++i) admitPoint(index, map, i);
    index.pointsIndexed = map.points.size();
    if (morePoints && !index.waitingShapes.empty()) admitWaitingShapes(index, map);
    for (std::size_t i = index.shapesIndexed; i < map.shapes.size(); ++i)
        admitShape(index, map, static_cast<std::int32_t>(i));
    index.shapesIndexed = map.shapes.size();
}

bool entriesNear(ShapeIndex& index, const CollisionMap& map, const MapRect& rect, std::vector<ShapeEntry>& entries,
                 std::size_t most)
{
    followMap(index, map);
    entries.assign(index.farShapes.begin(), index.farShapes.end());
    // every bucket lies within the int32 range of its pixels' coordinates
    const BucketRange range{std::max<long long>(bucketOf(rect.left), INT32_MIN >> ShapeBucketShift),
                            std::max<long long>(bucketOf(rect.top), INT32_MIN >> ShapeBucketShift),
                            std::min<long long>(bucketOf(rect.right), INT32_MAX >> ShapeBucketShift),
                            std::min<long long>(bucketOf(rect.bottom), INT32_MAX >> ShapeBucketShift)};
    if (range.left <= range.right && range.top <= range.bottom) {
        if (range.count() <= static_cast<long long>(index.grid.size() + index.buckets.size())) {
            for (long long by = range.top; by <= range.bottom; ++by) {
                for (long long bx = range.left; bx <= range.right; ++bx) {
                    if (const ShapeBucket* bucket = findBucket(index, bx, by))
                        appendEntriesMeeting(*bucket, rect, entries);
                }
                if (entries.size() > most) return false;
            }
        } else {
            // a rectangle of more buckets than there are: look at each bucket there is instead
            forEachBucket(index, [&](long long bx, long long by, const ShapeBucket& bucket) {
                if (bx >= range.left && bx <= range.right && by >= range.top && by <= range.bottom)
                    appendEntriesMeeting(bucket, rect, entries);
            });
        }
    }
    if (entries.size() > most) return false;
    // a shape crossing several buckets is listed once, and the searches and drawing need list order
    std::sort(entries.begin(), entries.end(),
              [](const ShapeEntry& a, const ShapeEntry& b) { return a.number < b.number; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const ShapeEntry& a, const ShapeEntry& b) { return a.number == b.number; }),
                  entries.end());
    return true;
}

void shapesNear(ShapeIndex& index, const CollisionMap& map, const MapRect& rect,
                std::vector<std::int32_t>& shapeNumbers)
{
    std::vector<ShapeEntry> entries;
    entriesNear(index, map, rect, entries);
    shapeNumbers.clear();
    appendNumbers(entries, shapeNumbers);
}

const ShapeBucket* bucketOfPixel(const ShapeIndex& index, int x, int y)
{
    return findBucket(index, bucketOf(x), bucketOf(y));
}

void listShape(ShapeIndex& index, const CollisionMap& map, int shapeNumber)
{
    admitShape(index, map, shapeNumber);
}

void unlistPoint(ShapeIndex& index, const CollisionMap& map, std::size_t pointNumber)
{
    const CollisionPoint& p = map.points[pointNumber];
    // the bucket is there since the point was put into it; the newest points are at the end of their lists
    std::vector<std::int32_t>& points = bucketOfPoint(index, p).points;
    auto at = std::find(points.rbegin(), points.rend(), static_cast<std::int32_t>(pointNumber));
    if (at != points.rend()) points.erase(std::next(at).base());
}

void unlistShape(ShapeIndex& index, const CollisionMap& map, int shapeNumber)
{
    const CollisionShape& shape = map.shapes[shapeNumber];
    // only usable shapes are in the lists, and which lists follows from their points alone
    if (!isUsableShape(map, shape)) return;
    forEachListOfShape(index, map, shape, [shapeNumber](std::vector<ShapeEntry>& list) {
        eraseFromOrder(list, shapeNumber);
    });
}
