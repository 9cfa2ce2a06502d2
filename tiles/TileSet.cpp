// Cutting a sheet into sub-bitmap tiles.
#include "tiles/TileSet.h"

#include <allegro.h>
#include <algorithm>

TileSet* createTileSet(BITMAP* sheet)
{
    if (!sheet) return nullptr; // no sheet loaded
    TileSet* set = new TileSet{};
    set->sheet = sheet;
    set->columns = sheet->w >> TileShift;
    set->rows = sheet->h >> TileShift;
    // A large sheet holds more tiles than a code can name; those past the 256th are not cut.
    long long whole = static_cast<long long>(set->columns) * set->rows;
    set->tileCount = static_cast<int>(std::min<long long>(whole, MaxTilesPerSet));
    for (int i = 0; i < set->tileCount; ++i) {
        int column = i % set->columns;
        int row = i / set->columns;
        set->tiles[i] = create_sub_bitmap(sheet, column * TileSize, row * TileSize, TileSize, TileSize);
    }
    return set;
}

void destroyTileSet(TileSet* set)
{
    if (!set) return;
    for (int i = 0; i < set->tileCount; ++i) {
        if (set->tiles[i]) destroy_bitmap(set->tiles[i]);
    }
    delete set;
}
