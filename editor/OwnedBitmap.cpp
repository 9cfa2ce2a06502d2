// The deleters of the editor's owned bitmaps and tile sets.
#include "editor/OwnedBitmap.h"

#include <allegro.h>

#include "tiles/TileSet.h"

void BitmapDeleter::operator()(BITMAP* bitmap) const
{
    destroy_bitmap(bitmap);
}

void TileSetDeleter::operator()(TileSet* set) const
{
    BITMAP* sheet = set->sheet;
    destroyTileSet(set);
    destroy_bitmap(sheet);
}
