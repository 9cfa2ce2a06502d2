// The 16-bit value of a map cell: tile-set number in the high byte, tile index in the low byte, 0 empty.
#pragma once
#include <string>

struct BITMAP;
struct TileSet;

// Entries in the editor's table of tile sets; every lookup by set number stays below it.
constexpr int TileSetTableSize = 64;

// The most tiles one set holds: the low byte of a tile code names at most 256.
constexpr int MaxTilesPerSet = 256;
static_assert(MaxTilesPerSet == 1 << 8, "a tile code's low byte is its index");

// The tile-set number of code (its high byte; negative for a negative foreign cell).
inline int tileSetNumber(int code) { return code >> 8; }

// The tile index of code within its set (its low byte).
inline int tileIndex(int code) { return code & 0xFF; }

// The code of tile index in set setNumber.
inline int tileCode(int setNumber, int index) { return setNumber * MaxTilesPerSet + index; }

// code as the tools write it for people: its low 16 bits as "0x" and four upper-case hex digits.
std::string codeText(int code);

// The tile that code names in a table of TileSetTableSize sets; null when code is 0 (empty cell), its set
// number is outside 0..63, that set is not loaded, or the index is at or beyond the set's tileCount.
BITMAP* tileBitmap(TileSet* const* tileSets, int code);
