// Fuzzes import-tmx's reader on a whole TMX text (XML, CSV, base64, zlib and gzip data, objects, carried
// properties): a refusal is one line that names the file, and an accepted map is one the editor's files can hold.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "collision/CollisionFile.h"
#include "tiles/MapConfig.h"
#include "tools/maptool/tmx/TmxAttributes.h"
#include "tools/maptool/tmx/TmxImport.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

const char* const Source = "fuzz.tmx";

// Maps this large are skipped: their layers alone would pass the fuzzer's memory limit.
constexpr long long MaxFuzzedCells = 65536;

// True when the text's <map> gives a size of more than MaxFuzzedCells, read as the import reads it.
bool isTooLarge(const std::string& text)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* map = document.FirstChildElement("map");
    long long width = 0, height = 0;
    if (!map || !map->Attribute("width") || !map->Attribute("height")) return false;
    if (!parseWholeNumber(map->Attribute("width"), 1, 1LL << 31, width)) return false;
    if (!parseWholeNumber(map->Attribute("height"), 1, 1LL << 31, height)) return false;
    return width * height > MaxFuzzedCells;
}

// One line a user reads: no line breaks or other control characters.
bool isOneLine(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return !text.empty();
}

void checkRefusal(const std::string& reason, const TmxImport& result)
{
    fuzzRequire(reason.compare(0, std::strlen(Source) + 2, std::string(Source) + ": ") == 0,
                "a refusal starts with the file's name");
    fuzzRequire(isOneLine(reason), "a refusal is one line without control characters");
    fuzzRequire(result.map == nullptr && result.warnings.empty(), "a refusal leaves no map and no warnings");
}

// The written Map.cfg of an accepted map is one the editor reads back with the map's size.
void checkConfig(const TileMap& map)
{
    MapConfig config{map.name, map.width, map.height};
    MapConfigProblem problem;
    fuzzRequire(checkMapConfig(config, problem), "an accepted map's size obeys Map.cfg's rules");
    std::string text = mapConfigText(config);
    MapConfig back{"", 0, 0};
    fuzzRequire(parseMapConfig(reinterpret_cast<const unsigned char*>(text.data()), text.size(), back, problem),
                "the Map.cfg written for an accepted map is accepted by the editor");
    fuzzRequire(back.width == map.width && back.height == map.height, "the written size reads back the same");
}

// The collision map saves to a file the editor reads without a problem and with the same lists.
void checkCollision(const CollisionMap& collision)
{
    std::vector<unsigned char> saved = collisionMapBytes(collision);
    CollisionMap back;
    fuzzRequire(readCollisionMap(saved.data(), saved.size(), back) == CollisionFileProblem::None,
                "the imported collision map saves to a sound file");
    fuzzRequire(back.points.size() == collision.points.size() && back.shapes.size() == collision.shapes.size(),
                "the imported lists read back whole");
    for (const CollisionShape& shape : collision.shapes) {
        if (!isUsableShape(collision, shape)) continue;
        fuzzRequire(shape.pointA >= 0 && static_cast<std::size_t>(shape.pointA) < collision.points.size(),
                    "a usable imported shape's pointA lies inside the points");
    }
}

} // namespace

// One input: the text of a TMX file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (isTooLarge(text)) return 0;
    TmxImport result;
    std::string reason;
    if (!importTmxText(text.data(), text.size(), Source, result, reason)) {
        checkRefusal(reason, result);
        return 0;
    }
    fuzzRequire(result.map != nullptr, "an accepted import has a map");
    for (const std::string& warning : result.warnings)
        fuzzRequire(isOneLine(warning), "a warning is one line without control characters");
    checkConfig(*result.map);
    checkCollision(result.collision);
    releaseTmxImport(result);
    return 0;
}
