// What changed between two versions of a map: Map.cfg, the cells of each tile layer, the collision points and shapes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"
#include "tiles/TileRowReader.h"
#include "tools/maptool/diff/ChangedRegions.h"

// One cell that differs, with its code in the old and the new map (0, empty, where a map does not reach).
struct CellChange {
    int x;
    int y;
    int oldCode;
    int newCode;
};

// Invariant: changedCells counts every differing cell of the layer and regionCount every region (4-connected group
// of them); regions holds the first of them by top, then left, and cells the first changed cells in row order,
// each list at most the limit the diff was made with.
struct LayerDiff {
    long long changedCells = 0;
    long long regionCount = 0;
    std::vector<CellRegion> regions;
    std::vector<CellChange> cells;
};

// The cells of two tile maps compared over the larger of their sizes; a cell outside one map counts as empty there.
struct TileDiff {
    int oldWidth = 0;
    int oldHeight = 0;
    int newWidth = 0;
    int newHeight = 0;
    LayerDiff layers[TileLayerCount];
};

// How one numbered record (point or shape) differs. Added: only the new map has it (for a shape: live only in the
// new map, where live is any kind but Removed); Removed: the reverse; Changed: both have it, differently.
enum class RecordChange { Added, Removed, Changed };

// A shape as a listing shows it: present is false where the map has no such slot; hasA and hasB say whether its
// point indices reach the map's points, and a and b are those points.
struct ShapeView {
    bool present = false;
    CollisionShape shape{};
    bool hasA = false;
    bool hasB = false;
    CollisionPoint a{};
    CollisionPoint b{};
};

// Shape number index of map as a listing shows it; not present when the map has no such slot.
ShapeView shapeViewOf(const CollisionMap& map, std::size_t index);

// A shape as one phrase: "Cl (16, 32)-(48, 32)", "LG (8, 8)", "Removed, points 3 and 4", with its reserved fields
// when they are not 0, and "(point N missing)" for an index outside the points.
std::string shapeViewText(const ShapeView& view);

// Shape number index, as it was and as it is.
struct ShapeChange {
    int index;
    RecordChange change;
    ShapeView before;
    ShapeView after;
};

// Point number index, as it was and as it is; had and has say whether each map holds that number.
struct PointChange {
    int index;
    RecordChange change;
    bool had;
    bool has;
    CollisionPoint before;
    CollisionPoint after;
};

// Invariant: the counts, indexed by RecordChange, count every differing record; shapes and points hold the first
// of them by number, each at most the limit the diff was made with.
struct CollisionDiff {
    long long shapeCounts[3] = {0, 0, 0};
    long long pointCounts[3] = {0, 0, 0};
    std::vector<ShapeChange> shapes;
    std::vector<PointChange> points;
};

// A whole comparison. The parts that were compared are flagged: directories compare all three, two tile files only
// the tiles, two collision files only the collision maps. Names come from Map.cfg.
struct MapDiff {
    std::string oldPath;
    std::string newPath;
    bool hasConfig = false;
    std::string oldName;
    std::string newName;
    bool hasTiles = false;
    TileDiff tiles;
    bool hasCollision = false;
    CollisionDiff collision;
};

// Sees each pair of rows a diff compares: row y of layer on both sides, oldWidth and newWidth cells (0 where the
// row lies outside that map).
using TileRowPairVisit = std::function<void(int layer, int y, const std::int16_t* oldRow, int oldWidth,
                                            const std::int16_t* newRow, int newWidth)>;

// Compares two maps of the given sizes row by row, fetching each side's rows in file order (layer 0 top to bottom,
// then 1, 2, 3), so that neither map need be held; lists kept to limit entries each. visit, when given, sees each
// pair of rows as it is compared.
void diffTileRows(TileDiff& diff, int oldWidth, int oldHeight, const TileRowFetch& oldRows, int newWidth,
                  int newHeight, const TileRowFetch& newRows, std::size_t limit, const TileRowPairVisit& visit = {});

// diffTileRows over two maps in memory.
TileDiff diffTileMaps(const TileMap& oldMap, const TileMap& newMap, std::size_t limit);

// How shape index differs between the maps; false when the two slots hold the same five stored fields (or neither
// map has the slot).
bool shapeChange(const CollisionMap& oldMap, const CollisionMap& newMap, std::size_t index, RecordChange& change);

// Compares the numbered points and shapes of two collision maps; lists kept to limit entries each.
CollisionDiff diffCollisionMaps(const CollisionMap& oldMap, const CollisionMap& newMap, std::size_t limit);

// diffCollisionMaps on the bytes of two collision files, read as the editor reads them, compared record by record
// in place: runs of equal records cost one memcmp, and no map is built.
CollisionDiff diffCollisionBytes(const unsigned char* oldBytes, std::size_t oldSize, const unsigned char* newBytes,
                                 std::size_t newSize, std::size_t limit);

// True when the diff found no difference at all.
bool mapsEqual(const MapDiff& diff);

// The diff as lines of text; empty when the maps are equal.
std::string mapDiffText(const MapDiff& diff);

// The diff as one JSON object (valid JSON whatever bytes the paths and names hold).
std::string mapDiffJson(const MapDiff& diff);

