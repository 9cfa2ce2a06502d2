// Changes gathered in blocks of DiffPanelJoinCells cells, whose boxes join when they come close; memory in
// proportion to the blocks, time to the cells.
#include "tools/maptool/diff/DiffPanels.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "collision/CollisionDraw.h"
#include "tools/maptool/diff/MapDiff.h"

namespace {

// Turns the differences between two tile maps, and between their collision shapes, into a few cell
// rectangles worth drawing, then copies the tiles of those rectangles into small maps. A
// PanelFinder carries the state: startPanelFinder sizes its blocks, addChangedRow and
// addChangedShapes grow the boxes in any order, and finishPanels groups, widens and sorts them.
// diffPanels runs that sequence for maps held in memory; a caller that gets its rows one at a time
// can run it itself. The panels then go to cutPanelWindow or readPanelWindows, which fill windows
// from a map or from a row reader.
constexpr int BlockCells = DiffPanelJoinCells;
// How far a shape's drawing reaches past its points, in pixels: the brush and a marker's flag and ring.
constexpr int ShapeReach = CollisionFlagSize + CollisionBrushReach;

using BlockGrid = PanelFinder;

// The cell must lie inside the finder's map, as its block is found by plain division: with 4
// columns of 32-cell blocks, cell (70, 40) is in block row 1, column 2, so index 1 * 4 + 2 = 6.
void addCell(BlockGrid& grid, int x, int y)
{
    CellRegion& box = grid.boxes[static_cast<std::size_t>(y / BlockCells) * grid.columns + x / BlockCells];
    // An unused box is all zeros, which the minimums below would take for a real left and top of
    // 0, so the first cell sets all four bounds.
    if (box.cells == 0) box = {x, y, x, y, 0};
    box.left = std::min(box.left, x);
    box.top = std::min(box.top, y);
    box.right = std::max(box.right, x);
    box.bottom = std::max(box.bottom, y);
    // Counts additions, not distinct cells: a cell that differs in two layers adds 2. The grouping
    // needs no more than zero or not zero.
    ++box.cells;
}

// Adds the cells from first to last (bounds included) where the two rows differ, a missing cell being empty.
void addDifferingCells(BlockGrid& grid, int y, const std::int16_t* oldRow, int oldWidth, const std::int16_t* newRow,
                       int newWidth, int first, int last)
{
    for (int x = first; x <= last; ++x) {
        int before = x < oldWidth ? oldRow[x] : 0, after = x < newWidth ? newRow[x] : 0;
        if (before != after) addCell(grid, x, y);
    }
}

// The cells a live shape's drawing covers, kept to the map; false when it is not live or lies outside.
bool shapeCells(const CollisionMap& map, std::size_t index, const BlockGrid& grid, CellRegion& cells)
{
    // addChangedShapes walks the longer of the two shape lists, so index may lie past this map's
    // end; that test has to come before the shape is read.
    if (index >= map.shapes.size() || !isUsableShape(map, map.shapes[index])) return false;
    const CollisionShape& shape = map.shapes[index];
    CollisionPoint a = map.points[shape.pointA];
    // A marker stands at pointA alone; using it twice lets the same bounds code serve both kinds
    // without reading pointB.
    CollisionPoint b = isMarkerKind(shape.kind) ? a : map.points[shape.pointB];
    // Computed in long long so that adding the reach cannot overflow near the ends of int. The
    // shift rounds down where a division would round towards zero: pixel -5 gives cell -1, not 0,
    // so a drawing wholly left of the map is seen to be outside.
    long long left = (std::min<long long>(a.x, b.x) - ShapeReach) >> 4;
    long long top = (std::min<long long>(a.y, b.y) - ShapeReach) >> 4;
    long long right = (std::max<long long>(a.x, b.x) + ShapeReach) >> 4;
    long long bottom = (std::max<long long>(a.y, b.y) + ShapeReach) >> 4;
    // Rejecting what lies wholly outside first keeps the clamping below from producing a box whose
    // left is past its right.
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
    // The bottom-right corner may have gone to another block, so the first block's box is
    // stretched to it here. If that other block ends up in a different group, the two boxes still
    // overlap and joinOverlapping merges them.
    box.right = std::max(box.right, cells.right);
    box.bottom = std::max(box.bottom, cells.bottom);
}

// Follows parents up to the entry that is its own parent, pointing each entry passed at its
// grandparent so that later searches are shorter.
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
    // The larger of the two distances counts, so boxes 10 cells apart across and 20 down have a
    // gap of 20, not 30.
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
                    // Looks at the right, lower-left, lower and lower-right neighbours; the other
                    // four have already compared themselves with this block when their own turn
                    // came.
                    if ((dy == 0 && dx <= 0) || column + dx < 0 || column + dx >= grid.columns || row + dy >= grid.rows)
                        continue;
                    int there = here + dy * grid.columns + dx;
                    // A block is as wide as the joining distance, so single cells closer than that
                    // are never more than one block apart: cells 31 and 63 have a gap of 31 and
                    // join, cells 31 and 64 have a gap of 32 and do not.
                    if (grid.boxes[there].cells == 0 ||
                        gapBetween(grid.boxes[here], grid.boxes[there]) >= DiffPanelJoinCells)
                        continue;
                    // Links root to root, so whole groups join, not just these two blocks; when
                    // both already share a root this changes nothing.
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
        // The first block met of each group opens its entry in groups, and groupOf remembers
        // where, so later blocks with that root grow the same box.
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
    // The margin stops at the map's edges, so a panel never names a cell outside the larger map.
    return {std::max(0, box.left - DiffPanelMargin), std::max(0, box.top - DiffPanelMargin),
            std::min(grid.mapWidth - 1, box.right + DiffPanelMargin),
            std::min(grid.mapHeight - 1, box.bottom + DiffPanelMargin), box.cells};
}

bool overlaps(const CellRegion& a, const CellRegion& b)
{
    // Bounds are inclusive, so sharing one column counts as overlap, while a panel ending at cell
    // 9 and one starting at cell 10 stay apart.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Panels whose margins overlap become one, until none do.
void joinOverlapping(std::vector<CellRegion>& panels)
{
    // The search starts over after each join, because the grown panel may now reach one it missed
    // before and the erase has shifted the indices. Each round but the last removes a panel, so it
    // ends.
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
    // Needs at least one box. The total starts with the first box's cells, which is why the loop
    // adds 0 when it meets that box again.
    CellRegion all = boxes.front();
    for (const CellRegion& box : boxes) {
        all = {std::min(all.left, box.left), std::min(all.top, box.top), std::max(all.right, box.right),
               std::max(all.bottom, box.bottom), all.cells + (&box == &boxes.front() ? 0 : box.cells)};
    }
    return all;
}

} // namespace

void startPanelFinder(PanelFinder& finder, int width, int height)
{
    finder.mapWidth = width;
    finder.mapHeight = height;
    // Rounds up so that a partial block at the edge gets a box: 100 cells need (100 + 31) / 32 = 4
    // columns. A size of 0 gives no blocks at all.
    finder.columns = (width + BlockCells - 1) / BlockCells;
    finder.rows = (height + BlockCells - 1) / BlockCells;
    finder.boxes.assign(static_cast<std::size_t>(finder.columns) * finder.rows, CellRegion{0, 0, 0, 0, 0});
}

void addChangedRow(PanelFinder& finder, int y, const std::int16_t* oldRow, int oldWidth, const std::int16_t* newRow,
                   int newWidth)
{
    // A row missing from one map has width 0 there, so common is 0 and its null pointer is never
    // compared.
    int common = std::min(oldWidth, newWidth);
    // the common case: the row as it was; only a row that differs is looked at cell by cell
    if (common > 0 && std::memcmp(oldRow, newRow, static_cast<std::size_t>(common) * sizeof *oldRow) != 0)
        addDifferingCells(finder, y, oldRow, oldWidth, newRow, newWidth, 0, common - 1);
    // Past the shorter row, cells that are not 0 count as changes: with widths 100 and 120, cells
    // 100 to 119 are checked against empty.
    if (std::max(oldWidth, newWidth) > common)
        addDifferingCells(finder, y, oldRow, oldWidth, newRow, newWidth, common, std::max(oldWidth, newWidth) - 1);
}

void addChangedShapes(PanelFinder& finder, const CollisionMap& oldMap, const CollisionMap& newMap)
{
    std::size_t shapes = std::max(oldMap.shapes.size(), newMap.shapes.size());
    for (std::size_t i = 0; i < shapes; ++i) {
        RecordChange change;
        if (!shapeChange(oldMap, newMap, i, change)) continue;
        CellRegion cells;
        // A moved shape marks both its places, which may end up in different panels; an added or
        // removed one marks the single map that has it.
        if (shapeCells(oldMap, i, finder, cells)) addShapeBox(finder, cells);
        if (shapeCells(newMap, i, finder, cells)) addShapeBox(finder, cells);
    }
}

std::vector<CellRegion> finishPanels(PanelFinder& finder)
{
    std::vector<CellRegion> panels = groupBoxes(finder);
    // too many groups to show one by one: one panel over them all
    if (panels.size() > static_cast<std::size_t>(DiffPanelMaxCount)) panels = {boundingBox(panels)};
    // The margins come after the count is limited and before the joining, since widening can make
    // separate groups overlap.
    for (CellRegion& panel : panels) panel = withMargin(panel, finder);
    joinOverlapping(panels);
    // Groups arrive in block order, and joining can change a panel's top or left, so the promised
    // order has to be made last.
    std::sort(panels.begin(), panels.end(), [](const CellRegion& a, const CellRegion& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return panels;
}

std::vector<CellRegion> diffPanels(const TileMap& oldTiles, const TileMap& newTiles, const CollisionMap* oldCollision,
                                   const CollisionMap* newCollision)
{
    PanelFinder finder;
    startPanelFinder(finder, std::max(oldTiles.width, newTiles.width), std::max(oldTiles.height, newTiles.height));
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = 0; y < finder.mapHeight; ++y) {
            // The loop runs over the taller map's rows; one that a map lacks is passed as null
            // with width 0, so the other map's tiles there all show as changes.
            bool inOld = y < oldTiles.height, inNew = y < newTiles.height;
            addChangedRow(finder, y, inOld ? oldTiles.layers[layer] + tileCellIndex(oldTiles, 0, y) : nullptr,
                          inOld ? oldTiles.width : 0, inNew ? newTiles.layers[layer] + tileCellIndex(newTiles, 0, y) : nullptr,
                          inNew ? newTiles.width : 0);
        }
    }
    if (oldCollision && newCollision) addChangedShapes(finder, *oldCollision, *newCollision);
    return finishPanels(finder);
}

namespace {

TileMap* emptyWindow(const CellRegion& panel)
{
    // Doubles from 1 until the panel fits, so 40 cells get a window 64 wide; the height is kept
    // exact.
    int width = 1;
    while (width < panel.right - panel.left + 1) width *= 2;
    return createTileMap({"panel", width, panel.bottom - panel.top + 1});
}

// Copies the part of row y of layer (width cells) that falls in panel into its window.
void copyIntoWindow(TileMap& window, const CellRegion& panel, int layer, int y, const std::int16_t* row, int width)
{
    // Without the last test, a panel wholly right of the map would give a negative cell count,
    // which turns into a huge size for memcpy.
    if (y < panel.top || y > panel.bottom || panel.left >= width) return;
    int last = std::min(panel.right, width - 1);
    std::memcpy(window.layers[layer] + tileCellIndex(window, 0, y - panel.top), row + panel.left,
                static_cast<std::size_t>(last - panel.left + 1) * sizeof *row);
}

} // namespace

TileMap* cutPanelWindow(const TileMap& map, const CellRegion& panel)
{
    TileMap* window = emptyWindow(panel);
    if (!window) return nullptr;
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = panel.top; y <= panel.bottom && y < map.height; ++y)
            copyIntoWindow(*window, panel, layer, y, map.layers[layer] + tileCellIndex(map, 0, y), map.width);
    }
    return window;
}

std::vector<TileMap*> readPanelWindows(TileRowReader& reader, const std::vector<CellRegion>& panels)
{
    std::vector<TileMap*> windows;
    // A failed window keeps its null entry, so that windows[i] goes on matching panels[i].
    for (const CellRegion& panel : panels) windows.push_back(emptyWindow(panel));
    std::vector<bool> wanted(static_cast<std::size_t>(reader.config.height), false);
    for (const CellRegion& panel : panels) {
        // A panel may reach below this map when the other one is taller; those rows do not exist
        // in the reader and stay empty in the window.
        for (int y = panel.top; y <= panel.bottom && y < reader.config.height; ++y) wanted[y] = true;
    }
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        for (int y = 0; y < reader.config.height; ++y) {
            // the rows between panels are passed over unread
            int next = y;
            while (next < reader.config.height && !wanted[next]) ++next;
            // With rows 3 to 5 wanted out of 10, this skips 3 rows, then none before each wanted
            // row, then the last 4. Passing over the tail too leaves the reader at the start of
            // the next layer.
            skipTileRows(reader, next - y);
            if ((y = next) == reader.config.height) break;
            const std::int16_t* row = nextTileRow(reader);
            // Panels side by side share rows, so one row read is offered to every window before
            // the next is fetched.
            for (std::size_t i = 0; i < panels.size(); ++i) {
                if (windows[i]) copyIntoWindow(*windows[i], panels[i], layer, y, row, reader.config.width);
            }
        }
    }
    return windows;
}
