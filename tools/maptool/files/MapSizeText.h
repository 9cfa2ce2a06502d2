// A map size as the tools' command lines write it, "WxH", read and held to the size rule of MapConfig.
#pragma once
#include <string>

// The size "WxH" (decimal digits, an 'x', decimal digits) as a map may have it: false with a reason naming option
// when text is no such size or breaks MapConfig's invariant (Width a power of two, at most MaxTileMapCells cells).
bool parseMapSize(const std::string& option, const std::string& text, int& width, int& height, std::string& reason);
