// Allegro's bitmaps and tile sets owned by a unique_ptr that frees them the library's way.
#pragma once
#include <memory>

struct BITMAP;
struct TileSet;

// Frees a bitmap with destroy_bitmap; a sub-bitmap is freed before the bitmap it lies in.
struct BitmapDeleter {
    void operator()(BITMAP* bitmap) const;
};
using OwnedBitmap = std::unique_ptr<BITMAP, BitmapDeleter>;

// Frees a set's tiles and then the sheet they share, which the set's owner owns with it.
struct TileSetDeleter {
    void operator()(TileSet* set) const;
};
using OwnedTileSet = std::unique_ptr<TileSet, TileSetDeleter>;
