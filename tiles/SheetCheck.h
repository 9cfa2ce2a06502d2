// Looking at a tile sheet's file before the library's loader does: the loader trusts the size in the header.
#pragma once
#include <string>

// The longest side, in pixels, of a sheet the loaders are given. A set holds at most 256 tiles (a 256 x 256
// sheet), so this leaves room for any real sheet while the loader's bitmap stays within 1 GiB.
constexpr int MaxSheetSide = 16384;

// True when the file at path may go to load_bitmap: a regular file in the format its extension names (as
// load_bitmap chooses it: BMP, PCX, TGA, LBM, or PNG where the PNG loader is registered) whose header gives a
// size of 1 to MaxSheetSide pixels a side that its bytes can hold. Otherwise false with problem, which completes
// a sentence about the file: "claims 65536 x 65536 pixels, more than 16384 x 16384". A header this check cannot
// read is refused, also when the loader might have read it.
bool checkSheetFile(const std::string& path, std::string& problem);
