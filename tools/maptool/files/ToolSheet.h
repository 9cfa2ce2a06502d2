// The tile sheet a command draws with: the loaded bitmap and the table of tile sets cut from it.
#pragma once
#include <string>

#include "tiles/TileCode.h"

struct BITMAP;
struct TileSet;

// Invariant once loaded: bitmap is a 32-bit memory bitmap with no alpha (pixels of the mask colour are the
// transparent ones), sets[0] is the set cut from it and every other entry is null. Empty: all null.
struct ToolSheet {
    std::string path;
    BITMAP* bitmap = nullptr;
    TileSet* sets[TileSetTableSize] = {};
};

// Loads the sheet at path (BMP or PNG) into set 0. False, with a one-line reason, when it cannot.
// A PNG's alpha is folded into the mask: fully transparent pixels become the mask colour, the rest opaque.
bool loadToolSheet(ToolSheet& sheet, const std::string& path, std::string& reason);

// Frees the set and the bitmap; the sheet is empty afterwards.
void releaseToolSheet(ToolSheet& sheet);
