// Reading and checking the keys of "Map.cfg".
#include "tiles/MapConfig.h"

#include <allegro.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The value's text for a reason: at most 32 characters, control characters shown as '?', so it stays one line.
std::string shownValue(const char* text)
{
    std::string shown;
    const char* p = text;
    for (; *p && shown.size() < 32; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        shown += c < 0x20 || c == 0x7F ? '?' : *p;
    }
    if (*p) shown += "...";
    return shown;
}

// Reads key as a whole number the way get_config_int does (decimal, 0x hex, leading-0 octal), but refuses
// trailing text and values beyond int instead of silently cutting them. A missing or empty key gives fallback.
bool readConfigInt(const char* key, int fallback, int& value, std::string& reason)
{
    const char* text = get_config_string("", key, nullptr);
    if (!text) {
        value = fallback;
        return true;
    }
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 0);
    while (*end == ' ' || *end == '\t') ++end;
    if (end == text || *end != '\0') {
        reason = std::string("Map.cfg: ") + key + " \"" + shownValue(text) + "\" is not a whole number";
        return false;
    }
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
        reason = std::string("Map.cfg: ") + key + " " + shownValue(text) + " is out of range";
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

bool checkMapConfig(const MapConfig& config, std::string& reason)
{
    std::string width = std::to_string(config.width);
    std::string height = std::to_string(config.height);
    if (config.width < 1) {
        reason = "Map.cfg: Width " + width + " is less than 1";
        return false;
    }
    if ((config.width & (config.width - 1)) != 0) {
        reason = "Map.cfg: Width " + width + " is not a power of two";
        return false;
    }
    if (config.height < 1) {
        reason = "Map.cfg: Height " + height + " is less than 1";
        return false;
    }
    // Both factors fit in int, so their product fits in long long.
    if (static_cast<long long>(config.width) * config.height > MaxTileMapCells) {
        reason = "Map.cfg: Width " + width + " x Height " + height + " is more than " +
                 std::to_string(MaxTileMapCells) + " cells";
        return false;
    }
    return true;
}

bool readMapConfig(MapConfig& config, std::string& reason)
{
    config.name = get_config_string("", "Name", "Map");
    if (!readConfigInt("Width", 128, config.width, reason)) return false;
    if (!readConfigInt("Height", 128, config.height, reason)) return false;
    return checkMapConfig(config, reason);
}
