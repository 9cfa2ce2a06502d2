// Fuzzes the text of "Map.cfg": a refusal is one line that names its key or line, an accepted size obeys the map's
// invariant, and an accepted configuration written back as text reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tiles/MapConfig.h"
#include "tiles/TileMap.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Reads text as loading a map reads its "Map.cfg".
bool readConfigText(const std::string& text, MapConfig& config, std::string& reason)
{
    MapConfigProblem problem;
    bool read = parseMapConfig(reinterpret_cast<const unsigned char*>(text.data()), text.size(), config, problem);
    if (!read) reason = mapConfigReason(problem);
    return read;
}

void checkRefusal(const std::string& reason)
{
    fuzzRequire(reason.compare(0, 8, "Map.cfg:") == 0, "a refusal starts with \"Map.cfg:\"");
    fuzzRequire(reason.find('\n') == std::string::npos && reason.find('\r') == std::string::npos,
                "a refusal is one line");
    // a key given twice may be any of the three
    fuzzRequire(reason.find("Width") != std::string::npos || reason.find("Height") != std::string::npos ||
                    reason.compare(0, 14, "Map.cfg: Name ") == 0 || reason.compare(0, 14, "Map.cfg: line ") == 0,
                "a refusal names its key or its line");
    fuzzRequire(reason.size() < 200, "a refusal stays short");
}

void checkAccepted(const MapConfig& config)
{
    fuzzRequire(config.width >= 1 && (config.width & (config.width - 1)) == 0, "an accepted Width is a power of 2");
    fuzzRequire(config.height >= 1, "an accepted Height is at least 1");
    fuzzRequire(static_cast<long long>(config.width) * config.height <= MaxTileMapCells,
                "an accepted map has at most MaxTileMapCells cells");
    MapConfigProblem problem;
    fuzzRequire(checkMapConfig(config, problem), "an accepted configuration passes checkMapConfig");
    // Small enough to allocate under the fuzzer's memory limit: the map must come out as configured.
    if (static_cast<long long>(config.width) * config.height > 65536) return;
    TileMap* map = createTileMap(config);
    fuzzRequire(map != nullptr, "an accepted small map is created");
    fuzzRequire(1 << map->rowShift == config.width, "the row shift addresses the configured width");
    destroyTileMap(map);
}

}  // namespace

// One input: the text of a "Map.cfg".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    MapConfig config;
    std::string reason;
    if (!readConfigText(text, config, reason)) {
        checkRefusal(reason);
        return 0;
    }
    checkAccepted(config);

    // The library also takes a value straight after its key ("Name#x" names the map "#x"), so a name can fill
    // its line whole and not fit one with "Name=" before it: such a name has no written-back form to test.
    if (config.name.size() + 5 > MaxConfigLineBytes) return 0;
    std::string written = "Name=" + config.name + "\nWidth = " + std::to_string(config.width) + "\nHeight = " +
                          std::to_string(config.height) + "\n";
    MapConfig again;
    std::string againReason;
    fuzzRequire(readConfigText(written, again, againReason), "an accepted size written back is accepted");
    fuzzRequire(again.width == config.width && again.height == config.height, "the size reads back the same");
    fuzzRequire(again.name == config.name, "the name reads back the same");
    return 0;
}
