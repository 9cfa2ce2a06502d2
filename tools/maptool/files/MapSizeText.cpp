// The "WxH" size of the command lines read and checked against MapConfig's rule.
#include "tools/maptool/files/MapSizeText.h"

#include "tiles/MapConfig.h"

// Splits the text at its first 'x', holds both halves to plain digits and lets checkMapConfig
// judge the numbers. Width and height are written only on success, so a refused size leaves the
// caller's values as they were.
bool parseMapSize(const std::string& option, const std::string& text, int& width, int& height, std::string& reason)
{
    std::size_t cross = text.find('x');
    auto digits = [](const std::string& part) {
        // The limit of nine digits keeps std::stoi within a 32-bit int, so it cannot throw; signs
        // and spaces are refused too.
        return !part.empty() && part.size() <= 9 &&
               part.find_first_not_of("0123456789") == std::string::npos;
    };
    // Without an 'x' both halves are empty, which digits refuses; "2x3x4" fails on its second
    // half, "3x4".
    std::string across = cross == std::string::npos ? "" : text.substr(0, cross);
    std::string down = cross == std::string::npos ? "" : text.substr(cross + 1);
    if (!digits(across) || !digits(down)) {
        reason = option + ": \"" + text + "\" is not a size WxH in cells, such as 256x128";
        return false;
    }
    MapConfig config{"", std::stoi(across), std::stoi(down)};
    MapConfigProblem problem;
    if (!checkMapConfig(config, problem)) {
        reason = option + ": " + problem.record + " " + problem.message + " (the editor takes a Width that is a power "
                 "of two and at most " + std::to_string(MaxTileMapCells) + " cells)";
        return false;
    }
    width = config.width, height = config.height;
    return true;
}
