// The import's indexed adds against the editor's scans: the same points, shapes and bytes for tricky input.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "collision/CollisionFile.h"
#include "tools/maptool/index/CollisionIndex.h"
#include "tools/maptool/tmx/TmxImport.h"
#include "ToolTestSupport.h"

namespace {

// One add: a segment of kind from (x1, y1) to (x2, y2), or a marker of kind at (x1, y1).
struct Add {
    int kind;
    int x1, y1, x2, y2;
};

// A map as a file from elsewhere may hold it: point 2 equals point 0, shape 1 uses it, shape 2 is zero-length on
// two equal points, shape 3 points outside the list, shape 4 is Removed, shape 5 is an LG marker. Shapes 6 to 8
// lie on point indices the list reaches only once points are added: the RG markers become usable then (and
// duplicates of markers added there), the Pl segment keeps the zero length it was read with.
CollisionMap carriedMap()
{
    CollisionMap map;
    map.points = {{0, 0}, {32, 0}, {0, 0}, {32, 32}, {64, 64}};
    map.shapes = {{Pl, 0, 1, 0, 0, {}, 0},      {Dr, 2, 3, 0, 0, {}, 0},    {Kl, 0, 2, 0, 0, {}, 0},
                  {Cl, 1, 99, 0, 0, {}, 0},     {Removed, 1, 3, 0, 0, {}, 0}, {LG, 4, 0, 0, 0, {}, 0},
                  {RG, 6, 0, 0, 0, {}, 0},      {RG, 5, 0, 0, 0, {}, 0},    {Pl, 5, 6, 0, 0, {}, 0}};
    for (CollisionShape& shape : map.shapes) deriveSegmentGeometry(map, shape);
    return map;
}

// A polyline that comes back over its own points and edges, forwards and backwards, many times: enough points
// for the tables to grow several times.
std::vector<Add> revisitingPolyline(int kind)
{
    std::vector<Add> adds;
    int x = 0, y = 0;
    for (int i = 0; i < 3000; ++i) {
        int step = i % 97;
        int nx = (step * 16) % 400 - 200, ny = (i % 13 == 0) ? y : (step * 7) % 90;
        adds.push_back({kind, x, y, nx, ny});
        x = nx;
        y = ny;
    }
    return adds;
}

struct IndexCase {
    const char* name;
    CollisionMap start;
    std::vector<Add> adds;
};

std::vector<IndexCase> indexCases()
{
    std::vector<Add> everyKind;
    for (int kind = Cl; kind <= Kl; ++kind) {
        for (const Add& add : revisitingPolyline(kind)) everyKind.push_back(add);
    }
    return {
        {"empty map, one edge", CollisionMap{}, {{Pl, 0, 0, 10, 0}}},
        {"zero-length edges keep their point", CollisionMap{}, {{Pl, 5, 5, 5, 5}, {Cl, 5, 5, 5, 5}, {Kl, 7, 7, 5, 5}}},
        {"duplicate and reversed edges",
         CollisionMap{},
         {{Pl, 0, 0, 10, 0}, {Pl, 10, 0, 0, 0}, {Pl, 0, 0, 10, 0}, {Cl, 0, 0, 10, 0}, {Cl, 10, 0, 0, 0},
          {Cl, 0, 0, 10, 0}, {Dr, 0, 0, 10, 0}}},
        {"markers share points across kinds only", CollisionMap{},
         {{LG, 3, 3, 0, 0}, {LG, 3, 3, 9, 9}, {RG, 3, 3, 0, 0}, {RG, 3, 3, 0, 0}}},
        {"carried points: the first equal one is used", carriedMap(),
         {{Dr, 0, 0, 32, 32}, {Dr, 32, 32, 0, 0}, {Pl, 32, 0, 0, 0}, {Kl, 0, 0, 0, 0}, {Kl, 0, 0, 32, 0},
          {Cl, 32, 0, 32, 32}, {LG, 64, 64, 0, 0}, {RG, 64, 64, 0, 0}, {Pl, 32, 0, 32, 32}}},
        {"carried markers wait for their points", carriedMap(),
         {{Pl, 100, 100, 200, 200}, {RG, 100, 100, 0, 0}, {RG, 200, 200, 0, 0}, {LG, 200, 200, 0, 0},
          {Pl, 100, 100, 200, 200}, {Pl, 200, 200, 100, 100}}},
        {"extreme coordinates", CollisionMap{},
         {{Pl, INT_MIN, INT_MAX, INT_MAX, INT_MIN}, {Pl, INT_MAX, INT_MIN, INT_MIN, INT_MAX}, {Cl, -1, 0, 0, -1},
          {Cl, 0, -1, -1, 0}, {LG, INT_MIN, INT_MIN, 0, 0}, {Kl, -1, -1, INT_MIN, INT_MAX}}},
        {"other kinds add nothing", CollisionMap{}, {{Removed, 1, 1, 2, 2}, {42, 1, 1, 2, 2}, {Pl, 1, 1, 2, 2}}},
        {"long revisiting polylines of every kind", carriedMap(), everyKind},
    };
}

void scanAdd(CollisionMap& map, const Add& add)
{
    if (isMarkerKind(add.kind)) addMarker(map, add.kind, add.x1, add.y1);
    else addSegment(map, add.kind, add.x1, add.y1, add.x2, add.y2);
}

void indexedAdd(CollisionIndex& index, CollisionMap& map, const Add& add)
{
    if (isMarkerKind(add.kind)) indexedAddMarker(index, map, add.kind, add.x1, add.y1);
    else indexedAddSegment(index, map, add.kind, add.x1, add.y1, add.x2, add.y2);
}

TEST(CollisionIndex, AddsWhatTheScansAdd)
{
    for (const IndexCase& c : indexCases()) {
        SCOPED_TRACE(c.name);
        CollisionMap scanned = c.start;
        CollisionMap indexed = c.start;
        CollisionIndex index;
        buildCollisionIndex(index, indexed);
        for (std::size_t i = 0; i < c.adds.size(); ++i) {
            scanAdd(scanned, c.adds[i]);
            indexedAdd(index, indexed, c.adds[i]);
            ASSERT_EQ(scanned.points.size(), indexed.points.size()) << "after add " << i;
            ASSERT_EQ(scanned.shapes.size(), indexed.shapes.size()) << "after add " << i;
        }
        EXPECT_EQ(collisionMapBytes(scanned), collisionMapBytes(indexed));
    }
}

// A path as its places: a revisiting polyline's ends, one place per edge end.
std::vector<CollisionPoint> pathOf(const std::vector<Add>& adds)
{
    std::vector<CollisionPoint> path;
    if (adds.empty()) return path;
    path.push_back({adds[0].x1, adds[0].y1});
    for (const Add& add : adds) path.push_back({add.x2, add.y2});
    return path;
}

struct PathCase {
    const char* name;
    CollisionMap start;
    int kind;
    std::vector<CollisionPoint> path;
};

std::vector<PathCase> pathCases()
{
    // long enough for several runs of looked-up edges, each ending inside a stretch of revisits
    std::vector<CollisionPoint> revisiting = pathOf(revisitingPolyline(Pl));
    std::vector<CollisionPoint> fresh;
    for (int i = 0; i < 1500; ++i) fresh.push_back({i * 3, (i % 7) * 5});
    std::vector<CollisionPoint> backAndForth = fresh;
    backAndForth.insert(backAndForth.end(), fresh.rbegin(), fresh.rend());
    return {
        {"no edge", CollisionMap{}, Pl, {{4, 4}}},
        {"zero-length edges and an edge drawn back", CollisionMap{}, Cl, {{0, 0}, {0, 0}, {16, 0}, {0, 0}, {16, 0}}},
        {"new points only", CollisionMap{}, Kl, fresh},
        {"the way back over its own edges", CollisionMap{}, Pl, backAndForth},
        {"one-sided: the way back is new", CollisionMap{}, Cl, backAndForth},
        {"revisiting on carried points", carriedMap(), Pl, revisiting},
        {"through carried points and waiting markers", carriedMap(), Dr,
         {{0, 0}, {32, 32}, {0, 0}, {100, 100}, {200, 200}, {32, 0}, {0, 0}, {32, 32}}},
        {"not a segment kind", CollisionMap{}, LG, {{0, 0}, {5, 5}}},
    };
}

TEST(CollisionIndex, PathAddsWhatEdgeAfterEdgeAdds)
{
    for (const PathCase& c : pathCases()) {
        SCOPED_TRACE(c.name);
        CollisionMap scanned = c.start;
        std::vector<std::size_t> expectedRefused;
        for (std::size_t i = 0; i + 1 < c.path.size(); ++i) {
            std::size_t before = scanned.shapes.size();
            addSegment(scanned, c.kind, c.path[i].x, c.path[i].y, c.path[i + 1].x, c.path[i + 1].y);
            if (scanned.shapes.size() == before) expectedRefused.push_back(i);
        }
        CollisionMap indexed = c.start;
        CollisionIndex index;
        buildCollisionIndex(index, indexed);
        std::vector<std::size_t> refused;
        indexedAddPath(index, indexed, c.kind, c.path, refused);
        // a marker added after the path must still find what the path left
        addMarker(scanned, RG, 200, 200);
        indexedAddMarker(index, indexed, RG, 200, 200);
        EXPECT_EQ(expectedRefused, refused);
        EXPECT_EQ(collisionMapBytes(scanned), collisionMapBytes(indexed));
    }
}

// The text of a Tiled polyline through places, relative to the object at (0, 0).
std::string pointsAttribute(const std::vector<CollisionPoint>& places)
{
    std::string text;
    for (const CollisionPoint& p : places) text += (text.empty() ? "" : " ") + std::to_string(p.x) + "," + std::to_string(p.y);
    return text;
}

// An imported polyline with repeated points, an edge drawn twice each way and zero-length edges: the ColMap.mpc
// bytes are those of the editor's own addSegment, edge after edge.
TEST(CollisionIndex, ImportedPolylineGivesTheBytesOfTheScans)
{
    const std::vector<CollisionPoint> places = {{0, 0},  {16, 0}, {16, 0}, {0, 0},   {16, 0}, {32, 16},
                                                {32, 16}, {0, 0},  {-16, 5}, {16, 0}, {0, 0},  {0, 0}};
    for (int kind : {Cl, Pl}) {
        SCOPED_TRACE(kind == Cl ? "Cl" : "Pl");
        std::string folder = scratchFolder(std::string("imported_polyline_") + (kind == Cl ? "Cl" : "Pl"));
        writeFile(folder + "map.tmx",
                  "<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\" width=\"4\" height=\"2\" tilewidth=\"16\" "
                  "tileheight=\"16\" infinite=\"0\"><objectgroup name=\"" +
                      std::string(kind == Cl ? "Cl" : "Pl") + "\"><object id=\"1\" x=\"0\" y=\"0\"><polyline points=\"" +
                      pointsAttribute(places) + "\"/></object></objectgroup></map>\n");
        TmxImport imported;
        std::string reason;
        ASSERT_TRUE(importTmx(folder + "map.tmx", imported, reason)) << reason;
        CollisionMap scanned;
        for (std::size_t i = 0; i + 1 < places.size(); ++i)
            addSegment(scanned, kind, places[i].x, places[i].y, places[i + 1].x, places[i + 1].y);
        EXPECT_EQ(collisionMapBytes(scanned), collisionMapBytes(imported.collision));
        releaseTmxImport(imported);
    }
}

} // namespace
