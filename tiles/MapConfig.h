// The name and size of a map as "Map.cfg" gives them, read from the library's current configuration.
#pragma once
#include <cstddef>
#include <string>

// The most cells one layer of a map may have (4096 x 4096).
constexpr long long MaxTileMapCells = 16777216;

// Invariant after a successful readMapConfig: width is a power of two >= 1, height >= 1 and
// width * height <= MaxTileMapCells. Sizes are in tiles.
struct MapConfig {
    std::string name;
    int width;
    int height;
};

// Reads Name, Width and Height (defaults "Map", 128, 128) from the global section of the current
// configuration. False when a value is refused: then reason is one line that starts with "Map.cfg:" and names the key.
bool readMapConfig(MapConfig& config, std::string& reason);

// The longest line the library's configuration reader holds safely: it writes past its line buffer when a
// character of several bytes reaches the line's 256th byte.
constexpr std::size_t MaxConfigLineBytes = 255;

// True when text is UTF-8, which the library assumes of configuration text (it can loop forever on malformed
// sequences), in lines of at most MaxConfigLineBytes bytes; otherwise false with a reason that starts with
// "Map.cfg:" and names the line.
bool checkConfigText(const unsigned char* text, std::size_t size, std::string& reason);

// True when width and height obey MapConfig's invariant; otherwise false with a reason as readMapConfig gives.
bool checkMapConfig(const MapConfig& config, std::string& reason);
