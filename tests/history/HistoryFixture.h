// What the history tests share: a map with a loaded 16-column sheet, and the model's state as plain copies.
#pragma once
#include <allegro.h>
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "collision/CollisionMap.h"
#include "tiles/TileCode.h"
#include "tiles/TileMap.h"
#include "tiles/TileSet.h"

// Set 0 is a 256x256 sheet: 16 columns, 256 tiles.
class SheetTable {
public:
    SheetTable() : sheet(create_bitmap(256, 256)) { table[0] = createTileSet(sheet); }
    ~SheetTable()
    {
        destroyTileSet(table[0]);
        destroy_bitmap(sheet);
    }
    SheetTable(const SheetTable&) = delete;
    SheetTable& operator=(const SheetTable&) = delete;
    TileSet* const* sets() const { return table; }

private:
    BITMAP* sheet;
    TileSet* table[TileSetTableSize] = {};
};

// The whole model as plain values: every layer's cells, every point and every shape field for field.
struct ModelCopy {
    std::vector<std::int16_t> cells;
    CollisionMap collision;
};

inline ModelCopy copyModel(const TileMap& tiles, const CollisionMap& collision)
{
    ModelCopy copy;
    std::size_t layerCells = static_cast<std::size_t>(tiles.width) * tiles.height;
    for (int layer = 0; layer < TileLayerCount; ++layer)
        copy.cells.insert(copy.cells.end(), tiles.layers[layer], tiles.layers[layer] + layerCells);
    copy.collision = collision;
    return copy;
}

// Shapes compare by their bytes, so a direction or length that differs in its last bit counts.
inline bool sameModel(const ModelCopy& a, const ModelCopy& b)
{
    const CollisionMap &p = a.collision, &q = b.collision;
    if (a.cells != b.cells || p.points.size() != q.points.size() || p.shapes.size() != q.shapes.size()) return false;
    for (std::size_t i = 0; i < p.points.size(); ++i)
        if (p.points[i].x != q.points[i].x || p.points[i].y != q.points[i].y) return false;
    return p.shapes.empty() || std::memcmp(p.shapes.data(), q.shapes.data(), p.shapes.size() * sizeof p.shapes[0]) == 0;
}
