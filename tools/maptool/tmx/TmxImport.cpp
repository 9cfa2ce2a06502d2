// The TMX reader: tinyxml2 parses the document; the map's rules decide what of it can be kept.
#include "tools/maptool/tmx/TmxImport.h"

#include <tinyxml2.h>


#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "io/ReadableFile.h"
#include "tiles/TileCode.h"
#include "tiles/TileSet.h"
#include "tools/maptool/tmx/TmxObjectMerge.h"
#include "tools/maptool/tmx/TmxAttributes.h"
#include "tools/maptool/tmx/TmxCarry.h"
#include "tools/maptool/tmx/TmxReadParts.h"

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The value of the custom property name among element's properties, or null.
const char* propertyValue(const XMLElement* element, const char* name)
{
    const XMLElement* properties = element->FirstChildElement("properties");
    if (!properties) return nullptr;
    for (const XMLElement* p = properties->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
        const char* key = p->Attribute("name");
        if (key && std::strcmp(key, name) == 0) return p->Attribute("value") ? p->Attribute("value") : p->GetText();
    }
    return nullptr;
}

// The map's size and shape as the editor needs them: orthogonal, finite, 16x16 tiles, Map.cfg's bounds.
bool checkMapElement(const XMLElement* map, MapConfig& config, std::string& reason)
{
    const char* orientation = map->Attribute("orientation");
    if (orientation && std::strcmp(orientation, "orthogonal") != 0)
        return reason = "the map is " + shownText(orientation) + ", the editor's maps are orthogonal", false;
    long long infinite, tileWidth, tileHeight, width, height;
    if (!readWholeAttribute(map, "infinite", 0, 1, 0, infinite, reason) ||
        !readWholeAttribute(map, "tilewidth", INT_MIN, INT_MAX, 0, tileWidth, reason) ||
        !readWholeAttribute(map, "tileheight", INT_MIN, INT_MAX, 0, tileHeight, reason) ||
        !readWholeAttribute(map, "width", INT_MIN, INT_MAX, 0, width, reason) ||
        !readWholeAttribute(map, "height", INT_MIN, INT_MAX, 0, height, reason))
        return false;
    if (infinite != 0) return reason = "the map is infinite; give it a fixed size in Tiled", false;
    if (tileWidth != TileSize || tileHeight != TileSize) return reason = "the map's tiles are not 16x16 pixels", false;
    config.width = static_cast<int>(width);
    config.height = static_cast<int>(height);
    MapConfigProblem problem;
    if (!checkMapConfig(config, problem)) return reason = "as " + mapConfigReason(problem), false;
    return true;
}

// The first gids of the tilesets, in file order: tileset k is tile set k.
bool readTilesets(const XMLElement* map, std::vector<std::int64_t>& firstGids, std::string& reason)
{
    for (const XMLElement* t = map->FirstChildElement("tileset"); t; t = t->NextSiblingElement("tileset")) {
        if (firstGids.size() == TileSetTableSize) return reason = "more than 64 tilesets", false;
        long long firstGid;
        if (!readWholeAttribute(t, "firstgid", 1, 0xFFFFFFFFLL, 1, firstGid, reason)) return false;
        firstGids.push_back(firstGid);
    }
    return true;
}

// Collects the elements named name among element's children and inside its groups, in document order.
void collectLayers(const XMLElement* element, const char* name, std::vector<const XMLElement*>& found)
{
    for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), name) == 0) found.push_back(child);
        if (std::strcmp(child->Name(), "group") == 0) collectLayers(child, name, found);
    }
}

int tileLayerIndex(const char* name)
{
    for (int i = 0; i < TileLayerCount; ++i) {
        if (name && std::strcmp(name, TileLayerNames[i]) == 0) return i;
    }
    return -1;
}

// Puts back the carried cells that the layer still leaves empty.
bool restoreCarriedCells(const XMLElement* layer, TileMap& map, int index, std::string& reason)
{
    const char* carried = propertyValue(layer, CarryCellsProperty);
    if (!carried) return true;
    std::vector<CarriedCell> cells;
    long long cellCount = static_cast<long long>(map.width) * map.height;
    if (!parseCellsText(carried, cells)) return reason = std::string("layer ") + TileLayerNames[index] +
                                                         ": maptool-cells is not a list of index=code", false;
    for (const CarriedCell& cell : cells) {
        if (cell.index >= cellCount) continue; // the map was made smaller in Tiled
        std::int16_t& target = map.layers[index][tileCellIndex(map, cell.index % map.width, cell.index / map.width)];
        if (target == 0) target = cell.code;
    }
    return true;
}

bool readTileLayers(const XMLElement* mapElement, TileMap& map, const std::vector<std::int64_t>& firstGids,
                    TmxImport& result, std::string& reason)
{
    std::vector<const XMLElement*> layers;
    collectLayers(mapElement, "layer", layers);
    bool seen[TileLayerCount] = {};
    for (const XMLElement* layer : layers) {
        int index = tileLayerIndex(layer->Attribute("name"));
        if (index < 0) {
            result.warnings.push_back("tile layer \"" + shownText(layer->Attribute("name") ? layer->Attribute("name") : "") +
                                      "\" is not B1, B2, F1 or F2; left out");
            continue;
        }
        if (seen[index]) return reason = std::string("two tile layers are named ") + TileLayerNames[index], false;
        seen[index] = true;
        if (!readLayerCells(layer, map, index, firstGids, result.warnings, reason)) return false;
        if (!restoreCarriedCells(layer, map, index, reason)) return false;
    }
    for (int i = 0; i < TileLayerCount; ++i) {
        if (!seen[i]) result.warnings.push_back(std::string("no tile layer ") + TileLayerNames[i] + "; it is empty");
    }
    return true;
}

// The file's bytes, read no further than the size it had when opened; false with a reason when it is missing,
// cannot be read, is no regular file (a FIFO would wait for ever, a device never end) or is over MaxTmxFileBytes.
bool readTmxFile(const std::string& path, std::vector<char>& text, std::string& reason)
{
    ReadableFile opened;
    FileOpening opening = openReadableFile(path, MaxTmxFileBytes, opened, reason);
    if (opening == FileOpening::Missing) return reason = std::string("cannot be read: ") + std::strerror(ENOENT), false;
    if (opening == FileOpening::Refused) return false;
    text.resize(static_cast<std::size_t>(opened.size));
    std::size_t used = text.empty() ? 0 : std::fread(text.data(), 1, text.size(), opened.file);
    bool failed = std::ferror(opened.file) != 0;
    int error = errno;
    closeReadableFile(opened);
    // a file that shrank while it was read is taken as it ended
    text.resize(used);
    if (failed) return reason = std::string("cannot be read: ") + std::strerror(error), false;
    return true;
}

// False, with a reason a user can act on, when text cannot be a TMX file: empty, Tiled's JSON form, UTF-16,
// or anything else that does not start as XML does.
bool isXmlText(const char* text, std::size_t size, std::string& reason)
{
    std::size_t i = 0;
    if (size >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
        return reason = "not a TMX map: it is UTF-16 text; save it as UTF-8", false;
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) i = 3;
    while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i == size) return reason = "not a TMX map (the file is empty)", false;
    if (text[i] == '{' || text[i] == '[')
        return reason = "not a TMX map: it looks like a Tiled JSON map; save it as TMX (XML) in Tiled", false;
    if (text[i] != '<') return reason = "not a TMX map (not XML)", false;
    return true;
}

// The map's name: the exact bytes carried beside maptool-name while that still shows them (the name was not
// edited in Tiled), else maptool-name, else the stem of source.
std::string mapName(const XMLElement* map, const std::string& source)
{
    const char* shown = propertyValue(map, CarryNameProperty);
    const char* carried = propertyValue(map, CarryNameBytesProperty);
    std::string exact;
    if (shown && carried && parsePercentEncoded(carried, exact) && xmlAttributeText(exact) == shown) return exact;
    return shown ? shown : std::filesystem::path(source).stem().string();
}

// A warning when the name cannot be written to Map.cfg as it is (mapConfigName).
void noteNameRepairs(const std::string& name, std::vector<std::string>& warnings)
{
    MapNameRepairs repairs;
    std::string stored = mapConfigName(name, &repairs);
    std::string done;
    auto add = [&done](const std::string& what) { done += (done.empty() ? "" : ", ") + what; };
    if (repairs.notUtf8) add("bytes that are not UTF-8 replaced by U+FFFD");
    if (repairs.controls) add("control characters replaced by spaces");
    if (repairs.cut) add("cut from " + std::to_string(name.size()) + " to " + std::to_string(stored.size()) + " bytes");
    if (!done.empty()) warnings.push_back("the map's name does not fit " + std::string(MapConfigFileName) + " as it is: " + done);
}

} // namespace

bool importTmxText(const char* text, std::size_t size, const std::string& source, TmxImport& result,
                   std::string& reason)
{
    std::string why;
    XMLDocument document;
    if (!isXmlText(text, size, why)) return reason = source + ": " + why, false;
    if (document.Parse(text, size) != tinyxml2::XML_SUCCESS)
        return reason = source + ": not a TMX map: its XML is not well-formed (" + document.ErrorName() + " at line " +
                        std::to_string(document.ErrorLineNum()) + ")", false;
    const XMLElement* mapElement = document.FirstChildElement("map");
    if (!mapElement) return reason = source + ": not a TMX map (no <map> element)", false;
    MapConfig config;
    config.name = mapName(mapElement, source);
    noteNameRepairs(config.name, result.warnings);
    std::vector<std::int64_t> firstGids;
    bool read = checkMapElement(mapElement, config, why) && readTilesets(mapElement, firstGids, why);
    if (read) {
        result.map = createTileMap(config);
        if (!result.map) why = "no memory for the map's layers";
        read = result.map && readTileLayers(mapElement, *result.map, firstGids, result, why) &&
               readCollisionLayers(mapElement, result.collision, result.warnings, why);
    }
    if (read) {
        noteDroppedParts(mapElement, result.warnings);
        return true;
    }
    releaseTmxImport(result);
    result.warnings.clear();
    reason = source + ": " + why;
    return false;
}

bool importTmx(const std::string& path, TmxImport& result, std::string& reason)
{
    std::vector<char> text;
    std::string why;
    if (!readTmxFile(path, text, why)) return reason = path + ": " + why, false;
    return importTmxText(text.data(), text.size(), path, result, reason);
}

void releaseTmxImport(TmxImport& result)
{
    destroyTileMap(result.map);
    result.map = nullptr;
}
