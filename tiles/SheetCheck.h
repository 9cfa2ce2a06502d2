// Looking at a tile sheet's file before it is decoded: its format, a sane size, and bytes that can hold it.
#pragma once
#include <string>
#include <vector>

// The longest side, in pixels, of a sheet the loaders are given. A set holds at most 256 tiles (a 256 x 256
// sheet), so this leaves room for any real sheet while the loader's bitmap stays within 1 GiB.
constexpr int MaxSheetSide = 16384;
// The most bytes of a sheet's file that are read: a 32-bit BMP of MaxSheetSide pixels a side with room to spare.
constexpr unsigned long long MaxSheetFileBytes = (1ull << 30) + (1ull << 26);

// The formats a sheet is read in, told by the file's extension in any case: BMP (decodeBmpSheet) and PNG (where
// a program reads PNG). The library's loaders of PCX, TGA and LBM are not used: they wrote past their buffers.
enum class SheetFormat { Unknown, Bmp, Png };

// The format path's extension names.
SheetFormat sheetFormatOf(const std::string& path);

// True when the file at path may be decoded: a regular file in the format its extension names whose header
// (readBmpLayout for a BMP) gives a size of 1 to MaxSheetSide pixels a side that its bytes can hold, in at most
// MaxSheetFileBytes of the file that a decoder reads. Otherwise
// false with problem, which completes a sentence about the file: "claims 65536 x 65536 pixels, more than
// 16384 x 16384". Only the header is read.
bool checkSheetFile(const std::string& path, std::string& problem);

// Reads the file at path into bytes when checkSheetFile passes it, both through one open: a BMP up to the end of
// its pixels (what follows is never looked at), a PNG whole, at most MaxSheetFileBytes either way. False with
// problem (bytes empty) otherwise.
bool readSheetFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& problem);
