// Times the collision searches and addSegment on 1,000 to 100,000 shapes, and the collision file of 1,000,000
// shapes against the least work a load and a durable save of the same bytes must do.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchFloors.h"
#include "bench/BenchReport.h"
#include "collision/CollisionFile.h"
#include "collision/CollisionMap.h"

namespace {

// The search distance the editor uses for every right click.
constexpr int EditorDistance = 5;
// Segments are laid out on a grid of this many columns, 16 pixels apart.
constexpr int GridColumns = 300;
constexpr int QueryCount = 64;

// count segments of one kind, each on two points of its own, built directly: adding them one by one through
// addSegment would itself take quadratic time.
CollisionMap gridOfSegments(int kind, int count)
{
    CollisionMap map;
    map.points.reserve(2 * count);
    map.shapes.reserve(count);
    for (int i = 0; i < count; ++i) {
        int x = (i % GridColumns) * 16;
        int y = (i / GridColumns) * 16;
        int a = static_cast<int>(map.points.size());
        map.points.push_back({x, y});
        map.points.push_back({x + 12, y + 5});
        CollisionShape shape{kind, a, a + 1, 0, 0, {0, 0}, 0};
        deriveSegmentGeometry(map, shape);
        map.shapes.push_back(shape);
    }
    return map;
}

// Query points spread over the grid, half of them near a segment.
std::vector<CollisionPoint> queries(int count)
{
    std::vector<CollisionPoint> points;
    for (int i = 0; i < QueryCount; ++i) {
        int cell = static_cast<int>((static_cast<long long>(i) * 7919) % count);
        int x = (cell % GridColumns) * 16 + (i % 2 ? 6 : 14);
        int y = (cell / GridColumns) * 16 + (i % 2 ? 1 : 12);
        points.push_back({x, y});
    }
    return points;
}

// Microseconds per call of call(point), best of several rounds over the query points.
template <typename Call>
double microsecondsPerCall(const std::vector<CollisionPoint>& points, Call call)
{
    volatile int sink = 0;
    double seconds = bestSeconds(5, [&] {
        for (const CollisionPoint& p : points) sink = sink + call(p);
    });
    return seconds / points.size() * 1e6;
}

void reportMicroseconds(const char* operation, int shapes, double microseconds)
{
    char figure[96];
    char measured[32];
    std::snprintf(figure, sizeof figure, "%s, %d shapes: time per call", operation, shapes);
    std::snprintf(measured, sizeof measured, "%.2f us", microseconds);
    reportRow(figure, measured, "< 1000 us", microseconds < 1000.0);
}

void reportGrowth(const char* operation, int from, int to, double fromMicroseconds, double toMicroseconds)
{
    char figure[96];
    char measured[32];
    double ratio = toMicroseconds / fromMicroseconds;
    std::snprintf(figure, sizeof figure, "%s: time at %d / time at %d shapes", operation, to, from);
    std::snprintf(measured, sizeof measured, "%.1f", ratio);
    // linear growth gives 10 for ten times the shapes; caches may add a little
    reportRow(figure, measured, "about 10 (<= 15)", ratio <= 15.0);
}

struct SearchTimes {
    double findSegment;
    double findFacingSegment;
    double addDuplicate;
    double addNew;
};

SearchTimes timeSearches(int count)
{
    SearchTimes times{};
    const std::vector<CollisionPoint> points = queries(count);
    const CollisionMap plMap = gridOfSegments(Pl, count);
    times.findSegment = microsecondsPerCall(points, [&](const CollisionPoint& p) {
        return findSegment(plMap, Pl, p.x, p.y, EditorDistance);
    });
    const CollisionMap clMap = gridOfSegments(Cl, count);
    times.findFacingSegment = microsecondsPerCall(points, [&](const CollisionPoint& p) {
        return findFacingSegment(clMap, p.x, p.y, EditorDistance);
    });

    // the last segment again: both point scans and the duplicate scan run to the end of their lists
    CollisionMap map = gridOfSegments(Pl, count);
    const CollisionPoint lastA = map.points[map.points.size() - 2];
    const CollisionPoint lastB = map.points.back();
    times.addDuplicate = microsecondsPerCall(points, [&](const CollisionPoint&) {
        addSegment(map, Pl, lastB.x, lastB.y, lastA.x, lastA.y);
        return 0;
    });

    // a new segment on two new points, taken back after each round so that the map keeps its size
    int next = 0;
    times.addNew = microsecondsPerCall(points, [&](const CollisionPoint& p) {
        ++next;
        addSegment(map, Pl, -p.x - next, -p.y, -p.x - next - 7, -p.y - 3);
        map.points.resize(2 * count);
        map.shapes.resize(count);
        return 0;
    });
    return times;
}

void benchSearches()
{
    const int counts[] = {1000, 10000, 100000};
    SearchTimes times[3];
    for (int i = 0; i < 3; ++i) {
        times[i] = timeSearches(counts[i]);
        reportMicroseconds("findSegment", counts[i], times[i].findSegment);
        reportMicroseconds("findFacingSegment", counts[i], times[i].findFacingSegment);
        reportMicroseconds("addSegment, duplicate of the last", counts[i], times[i].addDuplicate);
        reportMicroseconds("addSegment, new segment", counts[i], times[i].addNew);
    }
    for (int i = 1; i < 3; ++i) {
        reportGrowth("findSegment", counts[i - 1], counts[i], times[i - 1].findSegment, times[i].findSegment);
        reportGrowth("findFacingSegment", counts[i - 1], counts[i], times[i - 1].findFacingSegment,
                     times[i].findFacingSegment);
        reportGrowth("addSegment, duplicate", counts[i - 1], counts[i], times[i - 1].addDuplicate,
                     times[i].addDuplicate);
        reportGrowth("addSegment, new", counts[i - 1], counts[i], times[i - 1].addNew, times[i].addNew);
    }
}

constexpr int FileRounds = 9;

void benchFile()
{
    const int count = 1000000;
    char pattern[] = "/tmp/bench_collision_XXXXXX";
    if (!mkdtemp(pattern)) return;
    const std::string directory = std::string(pattern) + "/";

    // as many points as shapes: each segment joins two neighbours of one long chain
    CollisionMap map;
    map.points.reserve(count);
    map.shapes.reserve(count);
    for (int i = 0; i < count; ++i) map.points.push_back({(i % GridColumns) * 16, (i / GridColumns) * 16});
    for (int i = 0; i < count; ++i) {
        CollisionShape shape{i % 2 ? Kl : Cl, i, (i + 1) % count, 0, 0, {0, 0}, 0};
        deriveSegmentGeometry(map, shape);
        map.shapes.push_back(shape);
    }
    const std::vector<unsigned char> bytes = collisionMapBytes(map);
    if (!saveCollisionMap(directory, map)) {
        reportRow("collision file: could not write the benchmark file", "-", "-", false);
        return;
    }
    const std::string path = directory + "ColMap.mpc";
    // the floor's own file, so that both saves replace a file of the same size
    const std::string floorPath = directory + "Floor.mpc";
    durableReplace(directory, floorPath, bytes);

    std::vector<unsigned char> touched(bytes.size(), 1);
    auto load = [&] { delete loadCollisionMap(directory); };
    RatioSpread loaded = alternateWithFloor(FileRounds, load, [&] { readIntoTouched(path, touched); });
    RatioSpread loadedFresh = alternateWithFloor(FileRounds, load, [&] { readIntoFresh(path, bytes.size()); });
    RatioSpread saved = alternateWithFloor(FileRounds, [&] { saveCollisionMap(directory, map); },
                                           [&] { durableReplace(directory, floorPath, bytes); });
    char figure[96];
    std::snprintf(figure, sizeof figure, "ColMap %d shapes: load vs read into a touched buffer", count);
    reportSpread(figure, loaded, 2.0);
    reportSpreadNote("the same vs read into a fresh buffer", loadedFresh, "beside it, no goal");
    std::snprintf(figure, sizeof figure, "ColMap %d shapes: save vs temp+fsync+rename+fsync dir", count);
    reportSpread(figure, saved, 2.0);

    std::remove(path.c_str());
    std::remove(floorPath.c_str());
    rmdir(directory.c_str());
}

}  // namespace

int main()
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    benchSearches();
    benchFile();
    return 0;
}
