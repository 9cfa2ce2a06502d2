// Fuzzes the text of "Map.cfg": a refusal is one line that names its key, an accepted size obeys the map's
// invariant, and an accepted configuration written back as text reads back the same.
#include <allegro.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tiles/MapConfig.h"
#include "tiles/TileMap.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// True when text is well-formed UTF-8: no stray continuation, overlong form, surrogate or code point past U+10FFFF.
bool isUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int more = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                 : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
        if (more < 0 || text.size() - i <= static_cast<std::size_t>(more)) return false;
        unsigned long code = more == 0 ? lead : lead & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        const unsigned long smallest[4] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

bool isAscii(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Reads text as the current configuration, as loading a map does with its "Map.cfg".
bool readConfigText(const std::string& text, MapConfig& config, std::string& reason)
{
    set_config_data(text.data(), static_cast<int>(text.size()));
    return readMapConfig(config, reason);
}

void checkRefusal(const std::string& reason)
{
    fuzzRequire(reason.compare(0, 8, "Map.cfg:") == 0, "a refusal starts with \"Map.cfg:\"");
    fuzzRequire(reason.find('\n') == std::string::npos && reason.find('\r') == std::string::npos,
                "a refusal is one line");
    fuzzRequire(reason.find("Width") != std::string::npos || reason.find("Height") != std::string::npos,
                "a refusal names its key");
    fuzzRequire(reason.size() < 200, "a refusal stays short");
}

void checkAccepted(const MapConfig& config)
{
    fuzzRequire(config.width >= 1 && (config.width & (config.width - 1)) == 0, "an accepted Width is a power of 2");
    fuzzRequire(config.height >= 1, "an accepted Height is at least 1");
    fuzzRequire(static_cast<long long>(config.width) * config.height <= MaxTileMapCells,
                "an accepted map has at most MaxTileMapCells cells");
    std::string reason;
    fuzzRequire(checkMapConfig(config, reason), "an accepted configuration passes checkMapConfig");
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
    // Two known faults of the library's configuration reader, not ours to mend here, make it skip some text.
    // It loops forever on some malformed UTF-8 (0xFF followed by seven 0xAD bytes), so loading such a "Map.cfg"
    // hangs the editor (see the disabled test in tests/faults). And it writes one byte past its 256-byte line
    // buffer when a multi-byte character ends at the line's 256th byte (254 'a' then "\xc3\xa9"); pure ASCII
    // lines of any length are safe. Until the loader refuses such text itself, only well-formed UTF-8 is fuzzed,
    // and text beyond ASCII only in inputs too short to hold a 256-byte line.
    if (!isUtf8(text)) return 0;
    if (size >= 256 && !isAscii(text)) return 0;
    MapConfig config;
    std::string reason;
    if (!readConfigText(text, config, reason)) {
        checkRefusal(reason);
        return 0;
    }
    checkAccepted(config);

    // Written back, the name's line must stay clear of the line-buffer fault above too.
    if (!isAscii(config.name) && config.name.size() + 7 >= 255) return 0;
    std::string written = "Name = " + config.name + "\nWidth = " + std::to_string(config.width) + "\nHeight = " +
                          std::to_string(config.height) + "\n";
    MapConfig again;
    std::string againReason;
    fuzzRequire(readConfigText(written, again, againReason), "an accepted size written back is accepted");
    fuzzRequire(again.width == config.width && again.height == config.height, "the size reads back the same");
    fuzzRequire(again.name == config.name, "the name reads back the same");
    return 0;
}
