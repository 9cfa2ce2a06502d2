// The TMX writer: tinyxml2's printer streams the document through the one file writer.
#include "tools/maptool/tmx/TmxExport.h"

#include <allegro.h>
#include <tinyxml2.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "io/ByteOrder.h"
#include "io/FileKeeping.h"
#include "io/FileWriter.h"
#include "tiles/TileCode.h"
#include "tiles/TileSet.h"
#include "tools/maptool/tmx/Base64.h"
#include "tools/maptool/tmx/TmxObjectMerge.h"
#include "tools/maptool/tmx/TmxCarry.h"
#include "tools/maptool/files/ToolSheet.h"

namespace {

using tinyxml2::XMLPrinter;

// The editor's colour of each kind, so that Tiled shows the layers as the editor does.
const char* const KindColours[ShapeKindCount] = {"#ff4000", "#ffff00", "#ffff00", "#00c000", "#ff00ff", "#00c0c0"};

// The gid of code in a TMX whose one tileset (firstgid 1) is set 0; 0 for codes that name no tile.
std::uint32_t gidOf(TileSet* const* sets, int code)
{
    // Code 5 becomes gid 6. The importer undoes this with first gid 1 and tile set 0: 0 * 256 + (6
    // - 1) = 5.
    return tileBitmap(sets, code) ? static_cast<std::uint32_t>(code) + 1 : 0;
}

// Without a type the attribute is left out, and Tiled then takes the property for a string.
void pushProperty(XMLPrinter& out, const char* name, const std::string& value, const char* type = nullptr)
{
    out.OpenElement("property");
    out.PushAttribute("name", name);
    if (type) out.PushAttribute("type", type);
    out.PushAttribute("value", value.c_str());
    out.CloseElement();
}

void pushMapProperties(XMLPrinter& out, const TileMap& map, const CollisionMap& collision)
{
    out.OpenElement("properties");
    // the name as XML can hold it, and its exact bytes beside it when that is not the name itself
    std::string shownName = xmlAttributeText(map.name);
    pushProperty(out, CarryNameProperty, shownName);
    // The importer's mapName uses these bytes only while xmlAttributeText of them still equals the
    // shown name. Both sides therefore have to use that same function, and a name edited in Tiled
    // wins over the carried bytes.
    if (shownName != map.name) pushProperty(out, CarryNameBytesProperty, percentEncoded(map.name));
    pushProperty(out, CarryPointsProperty, pointsText(collision.points));
    pushProperty(out, CarryShapesProperty, shapesText(collision.shapes));
    out.CloseElement();
}

void pushTileset(XMLPrinter& out, const ToolSheet& sheet, const std::string& imageSource)
{
    // The tileset describes set 0 alone, which is what lets gidOf turn a code into a gid by adding
    // 1.
    const TileSet* set = sheet.sets[0];
    std::string name = xmlAttributeText(std::filesystem::path(sheet.path).stem().string());
    out.OpenElement("tileset");
    out.PushAttribute("firstgid", 1);
    out.PushAttribute("name", name.c_str());
    out.PushAttribute("tilewidth", TileSize);
    out.PushAttribute("tileheight", TileSize);
    out.PushAttribute("tilecount", set->tileCount);
    out.PushAttribute("columns", set->columns);
    out.OpenElement("image");
    out.PushAttribute("source", imageSource.c_str());
    // Room for six hex digits and the terminator. The colour is split with the 32-bit getters, so
    // the sheet's bitmap has to be 32 bits deep; Allegro's mask colour at that depth, magenta,
    // gives "ff00ff".
    char trans[8];
    int mask = bitmap_mask_color(sheet.bitmap);
    std::snprintf(trans, sizeof trans, "%02x%02x%02x", getr32(mask), getg32(mask), getb32(mask));
    out.PushAttribute("trans", trans);
    out.PushAttribute("width", sheet.bitmap->w);
    out.PushAttribute("height", sheet.bitmap->h);
    out.CloseElement();
    out.CloseElement();
}

// The layer's gids as Tiled writes CSV: one map row a line, rows joined by ",\n".
std::string csvData(const TileMap& map, const std::int16_t* cells, TileSet* const* sets)
{
    std::string text = "\n";
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            text += std::to_string(gidOf(sets, cells[tileCellIndex(map, x, y)]));
            // A comma follows every cell but the very last of the map, so row ends keep theirs. A
            // 2 x 2 map with gids 1 to 4 gives "1,2,", then "3,4" on the next line.
            if (x + 1 < map.width || y + 1 < map.height) text += ',';
        }
        text += '\n';
    }
    return text;
}

// The layer's gids as base64 of the zlib stream of their little-endian 32-bit values; empty when out of memory.
std::string base64ZlibData(const TileMap& map, const std::int16_t* cells, TileSet* const* sets)
{
    std::vector<unsigned char> raw;
    // The cast comes before the multiplication by the height, so the product is worked out in
    // size_t and not in int.
    raw.reserve(4 * static_cast<std::size_t>(map.width) * map.height);
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x)
            putInt32(raw, static_cast<std::int32_t>(gidOf(sets, cells[tileCellIndex(map, x, y)])));
    }
    // packedSize goes into compress2 as the room available, the worst case from compressBound, and
    // comes out as the bytes used. The resize below cuts off the unused tail, which would
    // otherwise be encoded as well.
    uLongf packedSize = compressBound(raw.size());
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), raw.size(), Z_BEST_SPEED) != Z_OK) return "";
    packed.resize(packedSize);
    return base64Encode(packed);
}

// The cells of a layer that name no tile of the sheet, to be carried beside the layer.
std::vector<CarriedCell> foreignCells(const TileMap& map, const std::int16_t* cells, TileSet* const* sets)
{
    std::vector<CarriedCell> foreign;
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            std::int16_t code = cells[tileCellIndex(map, x, y)];
            // Code 0 is the empty cell and needs no carrying. Other codes without a tile would be
            // lost, since gidOf writes them as 0 too. The index runs along the rows: in a map 20
            // wide, column 3 of row 2 is 2 * 20 + 3 = 43, which restoreCarriedCells splits again
            // with % and /.
            if (code != 0 && !tileBitmap(sets, code))
                foreign.push_back({static_cast<std::int64_t>(y) * map.width + x, code});
        }
    }
    return foreign;
}

void pushTileLayer(XMLPrinter& out, const TileMap& map, int layer, const ToolSheet& sheet, TmxData data)
{
    const std::int16_t* cells = map.layers[layer];
    out.OpenElement("layer");
    // The printer writes as it goes, so an element's attributes all have to be pushed before its
    // first child or text closes the start tag.
    out.PushAttribute("id", layer + 1);
    out.PushAttribute("name", TileLayerNames[layer]);
    out.PushAttribute("width", map.width);
    out.PushAttribute("height", map.height);
    std::vector<CarriedCell> foreign = foreignCells(map, cells, sheet.sets);
    // Most simply, a layer whose nonzero cells all name tiles gets no properties element; the
    // importer takes a missing list as nothing to restore.
    if (!foreign.empty()) {
        out.OpenElement("properties");
        pushProperty(out, CarryCellsProperty, cellsText(foreign));
        out.CloseElement();
    }
    out.OpenElement("data");
    out.PushAttribute("encoding", data == TmxData::Csv ? "csv" : "base64");
    if (data == TmxData::Base64Zlib) out.PushAttribute("compression", "zlib");
    // The temporary string lives until PushText returns, which is long enough because the printer
    // has written it to the stream by then.
    out.PushText((data == TmxData::Csv ? csvData(map, cells, sheet.sets) : base64ZlibData(map, cells, sheet.sets)).c_str());
    out.CloseElement();
    out.CloseElement();
}

// Called only for shapes that isExportedShape accepts. The object sits at point A, and the rest of
// its geometry is given relative to that.
void pushObject(XMLPrinter& out, const CollisionMap& collision, std::size_t index, int objectId)
{
    const CollisionShape& shape = collision.shapes[index];
    const CollisionPoint& a = collision.points[shape.pointA];
    out.OpenElement("object");
    out.PushAttribute("id", objectId);
    out.PushAttribute("x", a.x);
    out.PushAttribute("y", a.y);
    out.OpenElement("properties");
    // This is the shape's position in the whole list that pushMapProperties writes as
    // maptool-shapes, not a count of exported objects. Shapes that are not exported leave gaps in
    // it, which must not be closed up.
    pushProperty(out, CarryShapeProperty, std::to_string(index), "int");
    out.CloseElement();
    if (isMarkerKind(shape.kind)) {
        out.OpenElement("point");
        out.CloseElement();
    } else {
        const CollisionPoint& b = collision.points[shape.pointB];
        // Polyline points are offsets from the object's position: A at (10, 20) and B at (42, 4)
        // give "0,0 32,-16". The subtraction is done in long long so that far-apart coordinates do
        // not overflow an int.
        std::string points = "0,0 " + std::to_string(static_cast<long long>(b.x) - a.x) + "," +
                             std::to_string(static_cast<long long>(b.y) - a.y);
        out.OpenElement("polyline");
        out.PushAttribute("points", points.c_str());
        out.CloseElement();
    }
    out.CloseElement();
}

// One object layer per kind, each with its drawable shapes in list order; returns the next free object id.
int pushObjectLayers(XMLPrinter& out, const CollisionMap& collision, int objectId)
{
    for (int kind = Cl; kind <= Kl; ++kind) {
        out.OpenElement("objectgroup");
        // Carries on from the tile layers, which have ids 1 to TileLayerCount, so no two layers
        // share an id.
        out.PushAttribute("id", TileLayerCount + 1 + kind);
        out.PushAttribute("name", shapeKindName(kind));
        out.PushAttribute("color", KindColours[kind]);
        for (std::size_t i = 0; i < collision.shapes.size(); ++i) {
            const CollisionShape& shape = collision.shapes[i];
            // The id rises only for a shape that is written and is not reset between layers, since
            // object ids are unique across a whole TMX map.
            if (shape.kind == kind && isExportedShape(collision, shape)) pushObject(out, collision, i, objectId++);
        }
        out.CloseElement();
    }
    return objectId;
}

// The map element needs nextobjectid before any object has been written, so the objects are
// counted ahead. The test has to stay the same as the one in pushObjectLayers.
int exportedObjectCount(const CollisionMap& collision)
{
    int count = 0;
    for (const CollisionShape& shape : collision.shapes) count += isExportedShape(collision, shape) ? 1 : 0;
    return count;
}

void pushMap(XMLPrinter& out, const TileMap& map, const CollisionMap& collision, const ToolSheet& sheet,
             const std::string& imageSource, TmxData data)
{
    out.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
    out.OpenElement("map");
    out.PushAttribute("version", "1.8");
    out.PushAttribute("orientation", "orthogonal");
    out.PushAttribute("renderorder", "right-down");
    out.PushAttribute("width", map.width);
    out.PushAttribute("height", map.height);
    out.PushAttribute("tilewidth", TileSize);
    out.PushAttribute("tileheight", TileSize);
    out.PushAttribute("infinite", 0);
    // One past the last object layer's id: TileLayerCount + 1 + 5 for the sixth kind, plus 1.
    // Another kind or another sort of layer means changing this number.
    out.PushAttribute("nextlayerid", TileLayerCount + 7);
    out.PushAttribute("nextobjectid", exportedObjectCount(collision) + 1);
    pushMapProperties(out, map, collision);
    pushTileset(out, sheet, imageSource);
    for (int layer = 0; layer < TileLayerCount; ++layer) pushTileLayer(out, map, layer, sheet, data);
    // Numbering starts at 1, which makes the count plus 1 above the first free id.
    pushObjectLayers(out, collision, 1);
    out.CloseElement();
}

// The sheet's path as the TMX file refers to it: relative to the folder of the TMX file.
std::string imageSourceFor(const std::string& tmxPath, const std::string& sheetPath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Both paths are made absolute first, so that relative ones given from the working directory
    // can be compared. For /maps/a.tmx and /art/sheet.png the result is ../art/sheet.png.
    fs::path folder = fs::absolute(fs::path(tmxPath), error).parent_path();
    fs::path relative = fs::absolute(fs::path(sheetPath), error).lexically_relative(folder);
    // The relative path is empty when there is none, as between two Windows drives; the absolute
    // path is written then. The generic form uses forward slashes on every platform.
    return relative.empty() ? fs::absolute(fs::path(sheetPath), error).generic_string() : relative.generic_string();
}

} // namespace

bool exportTmx(const std::string& path, const TileMap& map, const CollisionMap& collision, const ToolSheet& sheet,
               TmxData data, std::string& reason)
{
    // Worked out and checked before the writer is opened, so a refused path leaves the target file
    // alone.
    std::string imageSource = imageSourceFor(path, sheet.path);
    // a path that XML cannot hold as it is would refer to another file once read back
    if (xmlAttributeText(imageSource) != imageSource)
        return reason = path + ": the sheet's path " + xmlAttributeText(imageSource) +
                        " holds control characters or bytes that are not UTF-8, which XML cannot hold; rename it",
               false;
    FileWriter writer;
    std::FILE* file = openFileWriterStream(writer, path);
    if (!file) {
        reason = writeFailureText(path, "cannot be created", writer.outcome);
        return false;
    }
    {
        // The inner block ends the printer's life before the stream it prints to is closed.
        XMLPrinter out(file);
        pushMap(out, map, collision, sheet, imageSource, data);
    }
    // Closing flushes what is still buffered, so a full disk may show only here. The failure has
    // to be handed to the writer before closeFileWriter, whose answer decides whether the export
    // succeeded.
    if (std::fclose(file) != 0) failFileWriter(writer, errno);
    if (closeFileWriter(writer)) return true;
    reason = writeFailureText(path, "could not be written whole", writer.outcome);
    return false;
}
