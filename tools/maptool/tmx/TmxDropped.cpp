// Counting what a TMX file holds that the editor's files have no room for, to say so once for each kind of thing.
#include "tools/maptool/tmx/TmxReadParts.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

#include "collision/CollisionMap.h"
#include "tiles/TileMap.h"
#include "tools/maptool/tmx/TmxCarry.h"

using tinyxml2::XMLElement;

namespace {

// The kinds of thing an import drops, in the order their warnings are given.
enum Dropped {
    CustomProperties,
    ObjectNames,
    ObjectTypes,
    HiddenObjects,
    LayerOpacity,
    HiddenLayers,
    LayerOffsets,
    LayerTints,
    LayerParallax,
    LayerClasses,
    ImageLayers,
    BackgroundColour,
    // Stays last: its value, 12, sizes the counts and DroppedText and ends the loop in
    // noteDroppedParts. A kind added above it needs its pair of texts at the same position in
    // DroppedText, or counts would be reported with another kind's words or a null pointer.
    DroppedKinds
};

// What each warning says after its count; {singular, plural}.
const char* const DroppedText[DroppedKinds][2] = {
    {"custom property dropped (only maptool-* properties are read)",
     "custom properties dropped (only maptool-* properties are read)"},
    {"object name dropped: the editor's shapes have no names", "object names dropped: the editor's shapes have no names"},
    {"object type or class dropped: the editor's shapes have none", "object types or classes dropped: the editor's shapes have none"},
    {"hidden object read as shown: the editor shows every shape", "hidden objects read as shown: the editor shows every shape"},
    {"layer's opacity dropped: the editor draws layers opaque", "layers' opacity dropped: the editor draws layers opaque"},
    {"hidden layer read as shown", "hidden layers read as shown"},
    {"layer's offset dropped: its tiles and objects are read where the file puts them, not where Tiled shows them",
     "layers' offsets dropped: their tiles and objects are read where the file puts them, not where Tiled shows them"},
    {"layer's tint colour dropped", "layers' tint colours dropped"},
    {"layer's parallax factor dropped", "layers' parallax factors dropped"},
    {"layer's class dropped", "layers' classes dropped"},
    {"image layer left out: the editor has no image layers", "image layers left out: the editor has no image layers"},
    {"map background colour dropped: the editor draws its own", "map background colours dropped: the editor draws its own"},
};

using DroppedCounts = int[DroppedKinds];

// True when element has the attribute name and its text is other than the number fallback means.
bool differsFrom(const XMLElement* element, const char* name, double fallback)
{
    const char* text = element->Attribute(name);
    // An absent attribute means the default, so nothing is lost.
    if (!text) return false;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // Numbers are compared, not text: with fallback 1, both "1" and "1.00" are no difference,
    // while "0.5" is one. Text that is empty or not wholly a number, such as "1x", counts as
    // different too, because end then stays at the start or stops before the terminator.
    return end == text || *end != '\0' || value != fallback;
}

// An absent attribute and an empty one are the same here: neither holds anything to lose.
bool hasText(const XMLElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return text && *text;
}

// Counts the properties of element whose names are not among kept (a null-ended list).
void countProperties(const XMLElement* element, const char* const* kept, DroppedCounts& counts)
{
    const XMLElement* properties = element->FirstChildElement("properties");
    for (const XMLElement* p = properties ? properties->FirstChildElement("property") : nullptr; p;
         p = p->NextSiblingElement("property")) {
        const char* name = p->Attribute("name");
        bool isKept = false;
        // A property without a name skips the comparisons, stays unkept and is counted. The null
        // that ends kept is what stops this loop.
        for (const char* const* k = kept; *k && name; ++k) isKept |= std::strcmp(name, *k) == 0;
        counts[CustomProperties] += isKept ? 0 : 1;
    }
}

// What every layer kind, groups included, can say about how it is shown.
void countLayerLook(const XMLElement* layer, DroppedCounts& counts)
{
    counts[LayerOpacity] += differsFrom(layer, "opacity", 1.0) ? 1 : 0;
    counts[HiddenLayers] += differsFrom(layer, "visible", 1.0) ? 1 : 0;
    // Either axis is enough, and a layer moved along both still adds one, since the warning counts
    // layers and not attributes. Parallax is counted the same way.
    counts[LayerOffsets] += differsFrom(layer, "offsetx", 0.0) || differsFrom(layer, "offsety", 0.0) ? 1 : 0;
    counts[LayerTints] += hasText(layer, "tintcolor") ? 1 : 0;
    counts[LayerParallax] += differsFrom(layer, "parallaxx", 1.0) || differsFrom(layer, "parallaxy", 1.0) ? 1 : 0;
    counts[LayerClasses] += hasText(layer, "class") ? 1 : 0;
}

// Matches against the same TileLayerNames as the importer's tileLayerIndex, so a tile layer that
// the reader leaves out with its own warning adds nothing to the counts. A missing name matches
// none.
bool isKeptTileLayer(const char* name)
{
    for (const char* kept : TileLayerNames) {
        if (name && std::strcmp(name, kept) == 0) return true;
    }
    return false;
}

// The match is exact and case-sensitive, against the names that exportTmx gives its object layers.
bool isKeptObjectLayer(const char* name)
{
    for (int kind = Cl; kind <= Kl; ++kind) {
        if (name && std::strcmp(name, shapeKindName(kind)) == 0) return true;
    }
    return false;
}

void countObjects(const XMLElement* group, DroppedCounts& counts)
{
    // The exporter puts this property on each object it writes; without this entry, reading such a
    // file back would report one dropped property per object.
    const char* const kept[] = {CarryShapeProperty, nullptr};
    for (const XMLElement* o = group->FirstChildElement("object"); o; o = o->NextSiblingElement("object")) {
        counts[ObjectNames] += hasText(o, "name") ? 1 : 0;
        // Tiled has used both attributes for the same thing, so an object that has both counts
        // once.
        counts[ObjectTypes] += hasText(o, "type") || hasText(o, "class") ? 1 : 0;
        counts[HiddenObjects] += differsFrom(o, "visible", 1.0) ? 1 : 0;
        countProperties(o, kept, counts);
    }
}

// The layers among element's children, groups walked into. Layers left out whole are warned of by the readers.
void countLayers(const XMLElement* element, DroppedCounts& counts)
{
    const char* const none[] = {nullptr};
    const char* const cellsKept[] = {CarryCellsProperty, nullptr};
    for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* tag = child->Name();
        const char* name = child->Attribute("name");
        if (std::strcmp(tag, "imagelayer") == 0) {
            // Only the layer itself is counted. Its opacity, offset and properties go unmentioned
            // because the layer is gone as a whole.
            ++counts[ImageLayers];
        } else if (std::strcmp(tag, "group") == 0) {
            // A group counts in its own right before its children do: a hidden group around a
            // hidden layer B1 makes two hidden layers.
            countLayerLook(child, counts);
            countProperties(child, none, counts);
            countLayers(child, counts);
        } else if (std::strcmp(tag, "layer") == 0 && isKeptTileLayer(name)) {
            countLayerLook(child, counts);
            countProperties(child, cellsKept, counts);
        } else if (std::strcmp(tag, "objectgroup") == 0 && isKeptObjectLayer(name)) {
            countLayerLook(child, counts);
            countProperties(child, none, counts);
            countObjects(child, counts);
        }
    }
}

} // namespace

// importTmxText calls this only after the tile and collision layers were read, so these lines
// follow the readers' own warnings.
void noteDroppedParts(const XMLElement* map, std::vector<std::string>& warnings)
{
    DroppedCounts counts = {};
    const char* const mapKept[] = {CarryNameProperty, CarryPointsProperty, CarryShapesProperty, nullptr};
    countProperties(map, mapKept, counts);
    counts[BackgroundColour] += hasText(map, "backgroundcolor") ? 1 : 0;
    countLayers(map, counts);
    for (int kind = 0; kind < DroppedKinds; ++kind) {
        // Kinds that were not met give no line, so a call adds at most 12, in the order of the
        // enum.
        if (counts[kind] == 0) continue;
        warnings.push_back(std::to_string(counts[kind]) + " " + DroppedText[kind][counts[kind] == 1 ? 0 : 1]);
    }
}
