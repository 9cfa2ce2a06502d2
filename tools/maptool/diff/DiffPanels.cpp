// Changes gathered in blocks of DiffPanelJoinCells cells, whose boxes join when they come close; memory in
// proportion to the blocks, time to the cells.
#include "tools/maptool/diff/DiffPanels.h"

#include <algorithm>
#include <numeric>

#include "collision/CollisionDraw.h"
#include "tools/maptool/diff/MapDiff.h"

namespace {

constexpr int BlockCells = DiffPanelJoinCells;
// How far a shape's drawing reaches past its points, in pixels: the brush and a marker's flag and ring.
constexpr int ShapeReach = CollisionFlagSize + CollisionBrushReach;

// Invariant: boxes holds one box per block, columns x rows blocks, row by row; a box with cells 0 holds no change.
struct BlockGrid {
    int columns = 0;
    int rows = 0;
    int mapWidth = 0;
    int mapHeight = 0;
    std::vector<CellRegion> boxes;
};

void addCell(BlockGrid& grid, int x, int y)
{
    CellRegion& box = grid.boxes[static_cast<std::size_t>(y / BlockCells) * grid.columns + x / BlockCells];
    if (box.cells == 0) box = {x, y, x, y, 0};
    box.left = std::min(box.left, x);
    box.top = std::min(box.top, y);
    box.right = std::max(box.right, x);
    box.bottom = std::max(box.bottom, y);
    ++box.cells;
}

int cellCode(const TileMap& map, int layer, int x, int y)
{
    if (x >= map.width || y >= map.height) return 0;
    return map.layers[layer][tileCellIndex(map, x, y)];
}

void addChangedCells(BlockGrid& grid, const TileMap& oldTiles, const TileMap& newTiles)
{
    for (int y = 0; y < grid.mapHeight; ++y) {
        for (int x = 0; x < grid.mapWidth; ++x) {
            for (int layer = 0; layer < TileLayerCount; ++layer) {
                if (cellCode(oldTiles, layer, x, y) == cellCode(newTiles, layer, x, y)) continue;
                addCell(grid, x, y);
                break;
            }
        }
    }
}

// The cells a live shape's drawing covers, kept to the map; false when it is not live or lies outside.
bool shapeCells(const CollisionMap& map, std::size_t index, const BlockGrid& grid, CellRegion& cells)
{
    if (index >= map.shapes.size() || !isUsableShape(map, map.shapes[index])) return false;
    const CollisionShape& shape = map.shapes[index];
    CollisionPoint a = map.points[shape.pointA];
    CollisionPoint b = isMarkerKind(shape.kind) ? a : map.points[shape.pointB];
    long long left = (std::min<long long>(a.x, b.x) - ShapeReach) >> 4;
    long long top = (std::min<long long>(a.y, b.y) - ShapeReach) >> 4;
    long long right = (std::max<long long>(a.x, b.x) + ShapeReach) >> 4;
    long long bottom = (std::max<long long>(a.y, b.y) + ShapeReach) >> 4;
    if (right < 0 || bottom < 0 || left >= grid.mapWidth || top >= grid.mapHeight) return false;
    cells = {static_cast<int>(std::max<long long>(left, 0)), static_cast<int>(std::max<long long>(top, 0)),
             static_cast<int>(std::min<long long>(right, grid.mapWidth - 1)),
             static_cast<int>(std::min<long long>(bottom, grid.mapHeight - 1)), 0};
    return true;
}

// A shape's whole box goes into the block of its top-left corner, so that a long shape is shown whole.
void addShapeBox(BlockGrid& grid, const CellRegion& cells)
{
    addCell(grid, cells.left, cells.top);
    addCell(grid, cells.right, cells.bottom);
    CellRegion& box = grid.boxes[static_cast<std::size_t>(cells.top / BlockCells) * grid.columns + cells.left / BlockCells];
    box.right = std::max(box.right, cells.right);
    box.bottom = std::max(box.bottom, cells.bottom);
}

void addChangedShapes(BlockGrid& grid, const CollisionMap& oldMap, const CollisionMap& newMap)
{
    std::size_t shapes = std::max(oldMap.shapes.size(), newMap.shapes.size());
    for (std::size_t i = 0; i < shapes; ++i) {
        RecordChange change;
        if (!shapeChange(oldMap, newMap, i, change)) continue;
        CellRegion cells;
        if (shapeCells(oldMap, i, grid, cells)) addShapeBox(grid, cells);
        if (shapeCells(newMap, i, grid, cells)) addShapeBox(grid, cells);
    }
}

int rootOf(std::vector<int>& parent, int index)
{
    while (parent[index] != index) index = parent[index] = parent[parent[index]];
    return index;
}

// The gap between two boxes in cells: 0 when they touch or overlap.
int gapBetween(const CellRegion& a, const CellRegion& b)
{
    int across = std::max({0, a.left - b.right - 1, b.left - a.right - 1});
    int down = std::max({0, a.top - b.bottom - 1, b.top - a.bottom - 1});
    return std::max(across, down);
}

// The groups: the blocks' boxes joined with those of the eight blocks around them that lie close enough.
std::vector<CellRegion> groupBoxes(const BlockGrid& grid)
{
    std::vector<int> parent(grid.boxes.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            int here = row * grid.columns + column;
            if (grid.boxes[here].cells == 0) continue;
            for (int dy = 0; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dy == 0 && dx <= 0) || column + dx < 0 || column + dx >= grid.columns || row + dy >= grid.rows)
                        continue;
                    int there = here + dy * grid.columns + dx;
                    if (grid.boxes[there].cells == 0 ||
                        gapBetween(grid.boxes[here], grid.boxes[there]) >= DiffPanelJoinCells)
                        continue;
                    parent[rootOf(parent, there)] = rootOf(parent, here);
                }
            }
        }
    }
    std::vector<CellRegion> groups;
    std::vector<int> groupOf(grid.boxes.size(), -1);
    for (std::size_t i = 0; i < grid.boxes.size(); ++i) {
        if (grid.boxes[i].cells == 0) continue;
        int root = rootOf(parent, static_cast<int>(i));
        if (groupOf[root] < 0) {
            groupOf[root] = static_cast<int>(groups.size());
            groups.push_back(grid.boxes[i]);
            continue;
        }
        CellRegion& box = groups[groupOf[root]];
        const CellRegion& add = grid.boxes[i];
        box = {std::min(box.left, add.left), std::min(box.top, add.top), std::max(box.right, add.right),
               std::max(box.bottom, add.bottom), box.cells + add.cells};
    }
    return groups;
}

CellRegion withMargin(const CellRegion& box, const BlockGrid& grid)
{
    return {std::max(0, box.left - DiffPanelMargin), std::max(0, box.top - DiffPanelMargin),
            std::min(grid.mapWidth - 1, box.right + DiffPanelMargin),
            std::min(grid.mapHeight - 1, box.bottom + DiffPanelMargin), box.cells};
}

bool overlaps(const CellRegion& a, const CellRegion& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Panels whose margins overlap become one, until none do.
void joinOverlapping(std::vector<CellRegion>& panels)
{
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < panels.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < panels.size() && !joined; ++j) {
                if (!overlaps(panels[i], panels[j])) continue;
                panels[i] = {std::min(panels[i].left, panels[j].left), std::min(panels[i].top, panels[j].top),
                             std::max(panels[i].right, panels[j].right), std::max(panels[i].bottom, panels[j].bottom),
                             panels[i].cells + panels[j].cells};
                panels.erase(panels.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
            }
        }
    }
}

CellRegion boundingBox(const std::vector<CellRegion>& boxes)
{
    CellRegion all = boxes.front();
    for (const CellRegion& box : boxes) {
        all = {std::min(all.left, box.left), std::min(all.top, box.top), std::max(all.right, box.right),
               std::max(all.bottom, box.bottom), all.cells + (&box == &boxes.front() ? 0 : box.cells)};
    }
    return all;
}

} // namespace

std::vector<CellRegion> diffPanels(const TileMap& oldTiles, const TileMap& newTiles, const CollisionMap* oldCollision,
                                   const CollisionMap* newCollision)
{
    BlockGrid grid;
    grid.mapWidth = std::max(oldTiles.width, newTiles.width);
    grid.mapHeight = std::max(oldTiles.height, newTiles.height);
    grid.columns = (grid.mapWidth + BlockCells - 1) / BlockCells;
    grid.rows = (grid.mapHeight + BlockCells - 1) / BlockCells;
    grid.boxes.assign(static_cast<std::size_t>(grid.columns) * grid.rows, CellRegion{0, 0, 0, 0, 0});
    addChangedCells(grid, oldTiles, newTiles);
    if (oldCollision && newCollision) addChangedShapes(grid, *oldCollision, *newCollision);
    std::vector<CellRegion> panels = groupBoxes(grid);
    // too many groups to show one by one: one panel over them all
    if (panels.size() > static_cast<std::size_t>(DiffPanelMaxCount)) panels = {boundingBox(panels)};
    for (CellRegion& panel : panels) panel = withMargin(panel, grid);
    joinOverlapping(panels);
    std::sort(panels.begin(), panels.end(), [](const CellRegion& a, const CellRegion& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return panels;
}
