// The TMX reader: tinyxml2 parses the document; the map's rules decide what of it can be kept.
#include "tools/maptool/TmxImport.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "tiles/TileCode.h"
#include "tiles/TileSet.h"
#include "tools/maptool/CollisionMerge.h"
#include "tools/maptool/TmxCarry.h"
#include "tools/maptool/TmxReadParts.h"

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
        // Tiled stores a value with line breaks as the element's text instead of a value
        // attribute, so the text is the fallback. A matching property with neither gives null,
        // just like a missing one.
        if (key && std::strcmp(key, name) == 0) return p->Attribute("value") ? p->Attribute("value") : p->GetText();
    }
    return nullptr;
}

// Gives fallback both when the attribute is missing and when its text is not an integer, so
// callers choose a fallback that leads to the outcome they want for bad input.
int intAttribute(const XMLElement* element, const char* name, int fallback)
{
    return element->IntAttribute(name, fallback);
}

// The map's size and shape as the editor needs them: orthogonal, finite, 16x16 tiles, Map.cfg's bounds.
bool checkMapElement(const XMLElement* map, MapConfig& config, std::string& reason)
{
    const char* orientation = map->Attribute("orientation");
    // A map without an orientation attribute passes. The comma in these returns fills reason first
    // and then yields false.
    if (orientation && std::strcmp(orientation, "orthogonal") != 0)
        return reason = std::string("the map is ") + orientation + ", the editor's maps are orthogonal", false;
    if (intAttribute(map, "infinite", 0) != 0) return reason = "the map is infinite; give it a fixed size in Tiled", false;
    // The fallback 0 makes a map without tile sizes fail here too.
    if (intAttribute(map, "tilewidth", 0) != TileSize || intAttribute(map, "tileheight", 0) != TileSize)
        return reason = "the map's tiles are not 16x16 pixels", false;
    // config.name was set by importTmx beforehand, so checkMapConfig sees a complete config.
    config.width = intAttribute(map, "width", 0);
    config.height = intAttribute(map, "height", 0);
    MapConfigProblem problem;
    if (!checkMapConfig(config, problem)) return reason = "as " + mapConfigReason(problem), false;
    return true;
}

// The first gids of the tilesets, in file order: tileset k is tile set k.
bool readTilesets(const XMLElement* map, std::vector<std::int64_t>& firstGids, std::string& reason)
{
    for (const XMLElement* t = map->FirstChildElement("tileset"); t; t = t->NextSiblingElement("tileset")) {
        // Tested before the push, so a full table is accepted and only a further tileset fails.
        if (firstGids.size() == TileSetTableSize) return reason = "more than 64 tilesets", false;
        // Only firstgid is read; an external tileset's own file is not opened here.
        firstGids.push_back(t->Int64Attribute("firstgid", 1));
    }
    return true;
}

// Collects the elements named name among element's children and inside its groups, in document order.
void collectLayers(const XMLElement* element, const char* name, std::vector<const XMLElement*>& found)
{
    for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), name) == 0) found.push_back(child);
        // Descending at the point where the group stands keeps document order: B1, a group holding
        // B2, then F1 gives B1, B2, F1.
        if (std::strcmp(child->Name(), "group") == 0) collectLayers(child, name, found);
    }
}

// The position of name in TileLayerNames, or -1 for a null or unknown name. The match is exact, so
// "b1" is not B1.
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
    // Widened before multiplying, so the product cannot overflow int.
    long long cellCount = static_cast<long long>(map.width) * map.height;
    if (!parseCellsText(carried, cells)) return reason = std::string("layer ") + TileLayerNames[index] +
                                                         ": maptool-cells is not a list of index=code", false;
    for (const CarriedCell& cell : cells) {
        if (cell.index >= cellCount) continue; // the map was made smaller in Tiled
        // Carried indices count row by row: in a map 20 wide, index 45 is x 5, y 2. tileCellIndex
        // turns that into the place in the layer's array.
        std::int16_t& target = map.layers[index][tileCellIndex(map, cell.index % map.width, cell.index / map.width)];
        // Code 0 is an empty cell; a tile placed in Tiled wins over the carried one.
        if (target == 0) target = cell.code;
    }
    return true;
}

// Fills the map's layers by name, whatever their order in the file. An unknown or missing layer
// only adds a warning, while a repeated name or unreadable cells end the import.
bool readTileLayers(const XMLElement* mapElement, TileMap& map, const std::vector<std::int64_t>& firstGids,
                    TmxImport& result, std::string& reason)
{
    std::vector<const XMLElement*> layers;
    collectLayers(mapElement, "layer", layers);
    bool seen[TileLayerCount] = {};
    for (const XMLElement* layer : layers) {
        int index = tileLayerIndex(layer->Attribute("name"));
        if (index < 0) {
            result.warnings.push_back(std::string("tile layer \"") + (layer->Attribute("name") ? layer->Attribute("name") : "") +
                                      "\" is not B1, B2, F1 or F2; left out");
            continue;
        }
        // Both layers would be read into the same array, so neither can be preferred.
        if (seen[index]) return reason = std::string("two tile layers are named ") + TileLayerNames[index], false;
        seen[index] = true;
        if (!readLayerCells(layer, map, index, firstGids, result.warnings, reason)) return false;
        // Must follow readLayerCells, because only cells still 0 after it are filled from the
        // carried list.
        if (!restoreCarriedCells(layer, map, index, reason)) return false;
    }
    for (int i = 0; i < TileLayerCount; ++i) {
        if (!seen[i]) result.warnings.push_back(std::string("no tile layer ") + TileLayerNames[i] + "; it is empty");
    }
    return true;
}

} // namespace

// Runs the steps in order and stops at the first that fails, with its reason in why. Pass a fresh
// result: its map pointer is overwritten and new warnings are appended to those already there.
bool importTmx(const std::string& path, TmxImport& result, std::string& reason)
{
    XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        reason = path + ": " + (document.ErrorStr() ? document.ErrorStr() : "cannot be read");
        return false;
    }
    const XMLElement* mapElement = document.FirstChildElement("map");
    if (!mapElement) return reason = path + ": not a TMX map (no <map> element)", false;
    MapConfig config;
    const char* name = propertyValue(mapElement, CarryNameProperty);
    // Without a carried name the file name serves: "maps/Town.tmx" gives "Town".
    config.name = name ? name : std::filesystem::path(path).stem().string();
    std::vector<std::int64_t> firstGids;
    std::string why;
    // Both must succeed before the map is created: the first supplies its width and height, the
    // second the first gids that turn cells into codes.
    bool read = checkMapElement(mapElement, config, why) && readTilesets(mapElement, firstGids, why);
    if (read) {
        result.map = createTileMap(config);
        if (!result.map) why = "no memory for the map's layers";
        read = result.map && readTileLayers(mapElement, *result.map, firstGids, result, why) &&
               readCollisionLayers(mapElement, result.collision, result.warnings, why);
    }
    if (read) return true;
    // Only the map is undone; warnings and collision keep whatever was read before the failure.
    releaseTmxImport(result);
    reason = path + ": " + why;
    return false;
}

void releaseTmxImport(TmxImport& result)
{
    destroyTileMap(result.map);
    // Cleared so that result does not keep a pointer to the freed map.
    result.map = nullptr;
}
