// Looking at a tile sheet's file before it is decoded: its format, a sane size, and bytes that can hold it.
#pragma once
#include <string>
#include <vector>

// The longest side, in pixels, of a sheet the loaders are given. A set holds at most 256 tiles (a 256 x 256
// sheet), so this leaves room for any real sheet while the loader's bitmap stays within 1 GiB.
constexpr int MaxSheetSide = 16384;

// The formats a sheet is read in, told by the file's extension in any case: BMP (decodeBmpSheet) and PNG (where
// a program reads PNG). The library's loaders of PCX, TGA and LBM are not used: they wrote past their buffers.
enum class SheetFormat { Unknown, Bmp, Png };

// The format path's extension names.
SheetFormat sheetFormatOf(const std::string& path);

// True when the file at path may be decoded: a regular file in the format its extension names whose header
// (readBmpLayout for a BMP) gives a size of 1 to MaxSheetSide pixels a side that its bytes can hold. Otherwise
// false with problem, which completes a sentence about the file: "claims 65536 x 65536 pixels, more than
// 16384 x 16384". Only the header is read.
bool checkSheetFile(const std::string& path, std::string& problem);

// Reads the file at path whole into bytes when checkSheetFile passes it, both through one open; false with
// problem (bytes empty) otherwise.
bool readSheetFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& problem);
