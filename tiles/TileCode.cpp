// Looking up the tile a cell's code names.
#include "tiles/TileCode.h"

#include <cstdio>

#include "tiles/TileSet.h"

BITMAP* tileBitmap(TileSet* const* tileSets, int code)
{
    if (code == 0) return nullptr; // empty cell
    int setNumber = tileSetNumber(code);
    if (setNumber < 0 || setNumber >= TileSetTableSize) return nullptr; // foreign or negative cell
    const TileSet* set = tileSets[setNumber];
    if (!set) return nullptr; // set not loaded
    int index = tileIndex(code);
    if (index >= set->tileCount) return nullptr; // past the sheet's last tile: that entry is unset
    return set->tiles[index];
}

std::string codeText(int code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code) & 0xFFFFu);
    return text;
}
