// Maps edited in Tiled import with the editor's rules: kept, removed and added shapes; every layer encoding.
#include <allegro.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "collision/CollisionFile.h"
#include "io/ByteOrder.h"
#include "tools/maptool/tmx/Base64.h"
#include "tools/maptool/tmx/TmxCarry.h"
#include "tools/maptool/tmx/TmxImport.h"
#include "ToolTestSupport.h"

namespace {

// A 4x2 TMX map with two tilesets (gids 1-8 and 9-24) around the given layers and map properties.
std::string tmxMap(const std::string& body, const std::string& properties = "", const std::string& mapAttributes =
                   "orientation=\"orthogonal\" width=\"4\" height=\"2\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\"")
{
    // The properties element is left out when there is nothing to carry. The second tileset names
    // b.tsx, which these tests do not write, so its gids must be placed from firstgid alone.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" " +
           mapAttributes + ">\n" + (properties.empty() ? "" : "<properties>" + properties + "</properties>\n") +
           "<tileset firstgid=\"1\" name=\"a\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"8\" columns=\"4\"/>\n"
           "<tileset firstgid=\"9\" source=\"b.tsx\"/>\n" + body + "</map>\n";
}

// The carried lists of a small collision map: Pl (0,0)-(32,0) is shape 0, Cl (32,0)-(32,32) shape 1, LG (64,64) 2.
const std::string CarriedLists = "<property name=\"maptool-points\" value=\"0,0 32,0 32,32 64,64\"/>"
                                 "<property name=\"maptool-shapes\" value=\"3,0,1,0,0 0,1,2,0,0 1,3,0,0,0\"/>";

// The tag that ties an object to an entry of the carried shape list, by its index there. An object
// without it is taken as newly drawn.
std::string shapeProperty(int shape)
{
    return "<properties><property name=\"maptool-shape\" type=\"int\" value=\"" + std::to_string(shape) +
           "\"/></properties>";
}

// An object whose points are relative to its own x and y: at (32,0), the points "0,0 0,32" give
// the segment (32,0)-(32,32). A negative shape leaves the tag out, and "polygon" as the tag reuses
// the same points attribute for a closed outline.
std::string polyline(int id, const std::string& at, const std::string& points, int shape = -1, const char* tag = "polyline")
{
    // The text in at goes in as raw attributes, so a row can add others, such as rotation, beside
    // the place.
    return "<object id=\"" + std::to_string(id) + "\" " + at + ">" + (shape >= 0 ? shapeProperty(shape) : "") + "<" +
           tag + " points=\"" + points + "\"/></object>";
}

// A marker has no points attribute; its place is the object's x and y alone.
std::string point(int id, const std::string& at, int shape = -1)
{
    return "<object id=\"" + std::to_string(id) + "\" " + at + ">" + (shape >= 0 ? shapeProperty(shape) : "") +
           "<point/></object>";
}

// The name decides the first number of each shape made from the objects: the rows below expect 0
// for Cl, 1 for LG, 2 for RG, 3 for Pl, 4 for Dr and 5 for Kl.
std::string group(const char* name, const std::string& objects)
{
    return std::string("<objectgroup name=\"") + name + "\">" + objects + "</objectgroup>\n";
}

// These three draw the shapes of CarriedLists again, each at its carried place and with its own
// index, so that a row changes one thing and leaves the rest as carried.
const std::string UnchangedPl = polyline(1, "x=\"0\" y=\"0\"", "0,0 32,0", 0);
const std::string UnchangedCl = polyline(2, "x=\"32\" y=\"0\"", "0,0 0,32", 1);
const std::string UnchangedLG = point(3, "x=\"64\" y=\"64\"", 2);

// One edited map and the collision lists its import must give. The texts are compared whole, so
// the order and the indices count as well as the contents.
struct EditCase {
    const char* name;
    std::string layers;
    // The four carried points come first in every row, even when a shape that used them is gone,
    // so the indices of the other shapes stay right. New points follow from index 4.
    const char* points;
    // Each entry starts with the kind and the indices of its points. A removed shape keeps its
    // slot with kind -1, so later shapes do not change their numbers, and added shapes go at the
    // end.
    const char* shapes;
    // Counts only what the shapes cause; the test adds the warnings for the absent tile layers.
    std::size_t warnings;
};

// Worked through: moving shape 0 to x 16 gives the ends (16,0) and (48,0). Neither is a carried
// point, so they become 4 and 5, slot 0 turns to -1 and "3,4,5,0,0" is added. Turning it by 90
// degrees about (0,0) takes (32,0) to (0,32), so point 0 is shared and only one point is new.
// Places of 0.4 and -0.3 round to 0 and count as no move.
const EditCase EditCases[] = {
    {"Unchanged", group("Pl", UnchangedPl) + group("Cl", UnchangedCl) + group("LG", UnchangedLG),
     "0,0 32,0 32,32 64,64", "3,0,1,0,0 0,1,2,0,0 1,3,0,0,0", 0},
    {"UnchangedAtFractionalPlaces", group("Pl", polyline(1, "x=\"0.4\" y=\"-0.3\"", "0,0 32,0", 0)) +
                                        group("Cl", UnchangedCl) + group("LG", UnchangedLG),
     "0,0 32,0 32,32 64,64", "3,0,1,0,0 0,1,2,0,0 1,3,0,0,0", 0},
    {"DeletedIsRemovedWithItsFields", group("Cl", UnchangedCl) + group("LG", UnchangedLG),
     "0,0 32,0 32,32 64,64", "-1,0,1,0,0 0,1,2,0,0 1,3,0,0,0", 0},
    {"MovedIsRemovedAndAddedAgain",
     group("Pl", polyline(1, "x=\"16\" y=\"0\"", "0,0 32,0", 0)) + group("Cl", UnchangedCl) + group("LG", UnchangedLG),
     "0,0 32,0 32,32 64,64 16,0 48,0", "-1,0,1,0,0 0,1,2,0,0 1,3,0,0,0 3,4,5,0,0", 0},
    {"RotatedIsMoved", group("Pl", polyline(1, "x=\"0\" y=\"0\" rotation=\"90\"", "0,0 32,0", 0)) +
                           group("Cl", UnchangedCl) + group("LG", UnchangedLG),
     "0,0 32,0 32,32 64,64 0,32", "-1,0,1,0,0 0,1,2,0,0 1,3,0,0,0 3,0,4,0,0", 0},
    {"MovedToAnotherKind", group("Dr", UnchangedPl) + group("Cl", UnchangedCl) + group("LG", UnchangedLG),
     "0,0 32,0 32,32 64,64", "-1,0,1,0,0 0,1,2,0,0 1,3,0,0,0 4,0,1,0,0", 0},
    {"NewSegmentSharesPoints", group("Pl", UnchangedPl + polyline(9, "x=\"32\" y=\"0\"", "0,0 0,32")) +
                                   group("Cl", UnchangedCl) + group("LG", UnchangedLG),
     "0,0 32,0 32,32 64,64", "3,0,1,0,0 0,1,2,0,0 1,3,0,0,0 3,1,2,0,0", 0},
    {"ZeroLengthIsRefusedButItsPointStays",
     group("Pl", UnchangedPl + polyline(9, "x=\"10\" y=\"10\"", "0,0 0,0")) + group("Cl", UnchangedCl) +
         group("LG", UnchangedLG),
     "0,0 32,0 32,32 64,64 10,10", "3,0,1,0,0 0,1,2,0,0 1,3,0,0,0", 1},
    {"ReversedTwoSidedIsADuplicate",
     group("Pl", UnchangedPl + polyline(9, "x=\"32\" y=\"0\"", "0,0 -32,0")) + group("Cl", UnchangedCl) +
         group("LG", UnchangedLG),
     "0,0 32,0 32,32 64,64", "3,0,1,0,0 0,1,2,0,0 1,3,0,0,0", 1},
    {"ReversedClFacesTheOtherWay",
     group("Pl", UnchangedPl) + group("Cl", UnchangedCl + polyline(9, "x=\"32\" y=\"32\"", "0,0 0,-32")) +
         group("LG", UnchangedLG),
     "0,0 32,0 32,32 64,64", "3,0,1,0,0 0,1,2,0,0 1,3,0,0,0 0,2,1,0,0", 0},
    {"CopyPastedObjectIsADuplicate",
     group("Pl", UnchangedPl + polyline(9, "x=\"0\" y=\"0\"", "0,0 32,0", 0)) + group("Cl", UnchangedCl) +
         group("LG", UnchangedLG),
     "0,0 32,0 32,32 64,64", "3,0,1,0,0 0,1,2,0,0 1,3,0,0,0", 1},
    {"PolylineGivesOneSegmentPerEdge",
     group("Pl", UnchangedPl) + group("Cl", UnchangedCl) + group("LG", UnchangedLG) +
         group("Kl", polyline(9, "x=\"0\" y=\"0\"", "0,0 16,16 32,0")),
     "0,0 32,0 32,32 64,64 16,16", "3,0,1,0,0 0,1,2,0,0 1,3,0,0,0 5,0,4,0,0 5,4,1,0,0", 0},
    {"PolygonIsClosed",
     group("Pl", UnchangedPl) + group("Cl", UnchangedCl) + group("LG", UnchangedLG) +
         group("Dr", polyline(9, "x=\"0\" y=\"0\"", "0,0 32,0 32,32", -1, "polygon")),
     "0,0 32,0 32,32 64,64", "3,0,1,0,0 0,1,2,0,0 1,3,0,0,0 4,0,1,0,0 4,1,2,0,0 4,2,0,0,0", 0},
    {"MarkersOfOneKindDoNotShareAPoint",
     group("Pl", UnchangedPl) + group("Cl", UnchangedCl) + group("LG", UnchangedLG + point(9, "x=\"64\" y=\"64\"")) +
         group("RG", point(10, "x=\"64\" y=\"64\"")),
     "0,0 32,0 32,32 64,64", "3,0,1,0,0 0,1,2,0,0 1,3,0,0,0 2,3,0,0,0", 1},
    {"ObjectsTheEditorCannotHoldAreLeftOut",
     group("Pl", UnchangedPl + "<object id=\"9\" x=\"1\" y=\"1\" width=\"5\" height=\"5\"/>") +
         group("Cl", UnchangedCl + "<object id=\"10\" gid=\"2\" x=\"0\" y=\"0\"/>") +
         group("LG", UnchangedLG + polyline(11, "x=\"0\" y=\"0\"", "0,0 5,5")) + group("Notes", point(12, "x=\"1\" y=\"1\"")),
     "0,0 32,0 32,32 64,64", "3,0,1,0,0 0,1,2,0,0 1,3,0,0,0", 4},
};

// The plain TEST further down uses the same suite name without a clash, because gtest lists the
// parameterized tests under the prefix given at the instantiation, as Edits/TmxEdits.
class TmxEdits : public testing::TestWithParam<EditCase> {};

TEST_P(TmxEdits, MergeWithTheEditorsRules)
{
    const EditCase& c = GetParam();
    std::string path = scratchFolder(c.name) + "edited.tmx";
    // The carried lists go in as map properties; without them the shape tags in the layers would
    // have nothing to refer to.
    writeFile(path, tmxMap(c.layers, CarriedLists));
    TmxImport imported;
    std::string reason;
    // Stops the test on a refusal, since the checks after it read lists that only a finished
    // import fills.
    ASSERT_TRUE(importTmx(path, imported, reason)) << reason;
    EXPECT_EQ(pointsText(imported.collision.points), c.points);
    EXPECT_EQ(shapesText(imported.collision.shapes), c.shapes);
    std::size_t tileLayerWarnings = 4; // no B1, B2, F1 or F2 in these maps
    // The sum keeps a row's own count apart from the four fixed warnings: a row with 1 expects 5
    // in all.
    EXPECT_EQ(imported.warnings.size(), c.warnings + tileLayerWarnings);
    // The test owns what a finished import holds and has to hand it back once the last check has
    // read it.
    releaseTmxImport(imported);
}

INSTANTIATE_TEST_SUITE_P(Edits, TmxEdits, testing::ValuesIn(EditCases),
                         [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// A map drawn in Tiled from scratch carries nothing: every object is added in file order.
TEST(TmxEdits, AMapWithoutCarriedListsAddsEveryObject)
{
    std::string path = scratchFolder("fresh") + "fresh.tmx";
    // Neither map properties nor shape tags are given. The marker at (16,0) falls on the end of
    // the segment before it, so both use point 1 and the list holds two points, not three.
    writeFile(path, tmxMap(group("Cl", polyline(1, "x=\"0\" y=\"0\"", "0,0 16,0")) + group("RG", point(2, "x=\"16\" y=\"0\""))));
    TmxImport imported;
    std::string reason;
    ASSERT_TRUE(importTmx(path, imported, reason)) << reason;
    EXPECT_EQ(pointsText(imported.collision.points), "0,0 16,0");
    EXPECT_EQ(shapesText(imported.collision.shapes), "0,0,1,0,0 2,1,0,0,0");
    // The map's name comes from the file's name without its extension, as the XML gives none.
    EXPECT_EQ(imported.map->name, "fresh");
    releaseTmxImport(imported);
}

// Packs each gid into four bytes, so the eight cells of a 4x2 layer give 32 bytes, and encodes
// them plain or as a gzip stream. The cast to a signed number keeps the bits of gids above 2^31.
std::string gidBytesBase64(const std::vector<std::uint32_t>& gids, bool gzip)
{
    std::vector<unsigned char> raw;
    for (std::uint32_t gid : gids) putInt32(raw, static_cast<std::int32_t>(gid));
    if (!gzip) return base64Encode(raw);
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own,
    // which compress2 cannot do.
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound has to come after deflateInit2, because the bound depends on the stream's
    // settings. With that much room, the single deflate call with Z_FINISH can complete the
    // stream.
    std::vector<unsigned char> packed(deflateBound(&stream, raw.size()) + 32);
    stream.next_in = raw.data();
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    // The room left over in avail_out tells how much was written. Without this cut the unused zero
    // bytes would be encoded after the stream's end.
    packed.resize(packed.size() - stream.avail_out);
    deflateEnd(&stream);
    return base64Encode(packed);
}

// The gids as base64 of their zlib stream, with tail after the stream's end.
std::string zlibBase64(const std::vector<std::uint32_t>& gids, const std::string& tail = "")
{
    std::vector<unsigned char> raw;
    for (std::uint32_t gid : gids) putInt32(raw, static_cast<std::int32_t>(gid));
    // Goes into compress2 as the room available and comes out as the length written, so packed is
    // cut to it afterwards.
    uLongf size = compressBound(raw.size());
    std::vector<unsigned char> packed(size);
    compress2(packed.data(), &size, raw.data(), raw.size(), 6);
    packed.resize(size);
    // Added after the cut, so that the tail sits directly behind the stream's checksum: "xy" makes
    // exactly two bytes too many.
    packed.insert(packed.end(), tail.begin(), tail.end());
    return base64Encode(packed);
}

// The size is fixed at 4x2 to agree with the default map. The data argument is the whole data
// element with its encoding, so a row can choose any form or a damaged one.
std::string tileLayer(const char* name, const std::string& data, const std::string& properties = "")
{
    return std::string("<layer name=\"") + name + "\" width=\"4\" height=\"2\">" + properties + data + "</layer>\n";
}

// One layer B1 in some encoding and the codes its eight cells must have. A tile of the first
// tileset becomes its gid minus 1, and one of the second becomes 256 plus its place there: gid 9
// gives 256 and gid 24 gives 271.
struct CellCase {
    const char* name;
    std::string layer;
    std::vector<int> cells; // B1, row by row
    std::size_t warnings;
};

// The flip row holds 2^31 + 2 and 2^30 + 2; without their high bits both are gid 2, code 1, and
// one warning covers the two cells. Gid 1 would be code 0, which means empty, so it is warned
// about. In the last row the carried 1=-7 is ignored, because cell 1 already has gid 3.
const CellCase CellCases[] = {
    {"Csv", tileLayer("B1", "<data encoding=\"csv\">\n2,3,0,0,\n0,0,0,9\n</data>"), {1, 2, 0, 0, 0, 0, 0, 256}, 0},
    {"Base64", tileLayer("B1", "<data encoding=\"base64\">" + gidBytesBase64({2, 3, 0, 0, 0, 0, 0, 9}, false) + "</data>"),
     {1, 2, 0, 0, 0, 0, 0, 256}, 0},
    {"Base64Gzip",
     tileLayer("B1", "<data encoding=\"base64\" compression=\"gzip\">" + gidBytesBase64({2, 3, 0, 0, 0, 0, 0, 24}, true) +
                         "</data>"),
     {1, 2, 0, 0, 0, 0, 0, 256 + 15}, 0},
    {"XmlTiles", tileLayer("B1", "<data><tile gid=\"4\"/><tile/><tile/><tile/><tile/><tile/><tile/><tile gid=\"8\"/></data>"),
     {3, 0, 0, 0, 0, 0, 0, 7}, 0},
    {"FlipBitsAreDropped", tileLayer("B1", "<data encoding=\"csv\">2147483650,3,0,0,0,0,0,1073741826</data>"),
     {1, 2, 0, 0, 0, 0, 0, 1}, 1},
    {"TileZeroOfTheFirstSetIsEmpty", tileLayer("B1", "<data encoding=\"csv\">1,3,0,0,0,0,0,0</data>"),
     {0, 2, 0, 0, 0, 0, 0, 0}, 1},
    {"CarriedCellsFillOnlyEmptyCells",
     tileLayer("B1", "<data encoding=\"csv\">0,3,0,0,0,0,0,0</data>",
               "<properties><property name=\"maptool-cells\" value=\"0=200 1=-7 7=261\"/></properties>"),
     {200, 2, 0, 0, 0, 0, 0, 261}, 0},
};

class TmxCells : public testing::TestWithParam<CellCase> {};

TEST_P(TmxCells, ReadAsTheEditorsCodes)
{
    const CellCase& c = GetParam();
    std::string path = scratchFolder(c.name) + "cells.tmx";
    // No shapes are carried here, so the warnings can come only from the tile layers.
    writeFile(path, tmxMap(c.layer));
    TmxImport imported;
    std::string reason;
    ASSERT_TRUE(importTmx(path, imported, reason)) << reason;
    std::vector<int> cells;
    // Walks the cells in the order of the table, four to a row, so i = 7 is column 3 of row 1.
    // tileCellIndex turns that into the map's own index, which keeps the rows free of how the
    // cells are stored.
    for (int i = 0; i < 8; ++i) cells.push_back(imported.map->layers[0][tileCellIndex(*imported.map, i % 4, i / 4)]);
    EXPECT_EQ(cells, c.cells);
    std::size_t missingLayers = 3; // B2, F1, F2
    // A layer with two flipped tiles expects 1 + 3 = 4 warnings.
    EXPECT_EQ(imported.warnings.size(), c.warnings + missingLayers);
    releaseTmxImport(imported);
}

INSTANTIATE_TEST_SUITE_P(Cells, TmxCells, testing::ValuesIn(CellCases),
                         [](const testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

// A whole document that must be turned down and a part of the reason for it.
struct RefusalCase {
    const char* name;
    // A string and not a plain pointer, because the UTF-16 row contains zero bytes. Its length of
    // 6 is given explicitly; otherwise the text would end after the third byte.
    std::string document;
    const char* reasonPart;
};

// Several numbers sit just where a loose reader would slip. The height 4294967298 is 2^32 + 2 and
// would pass as 2 if cut to 32 bits. Gid 300 is tile 300 - 9 = 291, past the 256 codes of a
// tileset. Nine gids make 36 bytes and seven make 28, one cell to either side of the 32 a layer
// needs.
const RefusalCase RefusalCases[] = {
    {"NotXml", "<map", "edited.tmx: "},
    {"NoMap", "<?xml version=\"1.0\"?><tileset/>", "not a TMX map"},
    {"Infinite", tmxMap("", "", "width=\"4\" height=\"2\" tilewidth=\"16\" tileheight=\"16\" infinite=\"1\""), "infinite"},
    {"Isometric", tmxMap("", "", "orientation=\"isometric\" width=\"4\" height=\"2\" tilewidth=\"16\" tileheight=\"16\""),
     "isometric"},
    {"TilesOf32Pixels", tmxMap("", "", "width=\"4\" height=\"2\" tilewidth=\"32\" tileheight=\"32\""), "16x16"},
    {"WidthNotAPowerOfTwo", tmxMap("", "", "width=\"5\" height=\"2\" tilewidth=\"16\" tileheight=\"16\""),
     "as Map.cfg: Width 5 is not a power of two"},
    {"TwoLayersOfOneName", tmxMap(tileLayer("B1", "<data encoding=\"csv\">0,0,0,0,0,0,0,0</data>") +
                                  tileLayer("B1", "<data encoding=\"csv\">0,0,0,0,0,0,0,0</data>")),
     "two tile layers are named B1"},
    {"TooFewCells", tmxMap(tileLayer("B2", "<data encoding=\"csv\">1,2,3</data>")), "layer B2: data holds 3 cells, not 8"},
    {"GidPastATileSetsRoom", tmxMap(tileLayer("F1", "<data encoding=\"csv\">0,0,0,0,0,0,0,300</data>")),
     "gid 300 is tile 291 of tileset 1"},
    {"DamagedZlib", tmxMap(tileLayer("F2", "<data encoding=\"base64\" compression=\"zlib\">AAAA</data>")),
     "layer F2: zlib data is damaged"},
    {"ZstdCompression", tmxMap(tileLayer("F2", "<data encoding=\"base64\" compression=\"zstd\">AAAA</data>")),
     "zstd compression is not read here"},
    {"CarriedPointsDamaged", tmxMap("", "<property name=\"maptool-points\" value=\"1,2 3\"/>"), "maptool-points"},
    {"InfiniteNotANumber", tmxMap("", "", "width=\"4\" height=\"2\" tilewidth=\"16\" tileheight=\"16\" infinite=\"no\""),
     "<map> infinite=\"no\" is not a whole number"},
    {"TileWidthWithTrailingText", tmxMap("", "", "width=\"4\" height=\"2\" tilewidth=\"16px\" tileheight=\"16\""),
     "<map> tilewidth=\"16px\" is not a whole number"},
    {"HeightPastInt", tmxMap("", "", "width=\"4\" height=\"4294967298\" tilewidth=\"16\" tileheight=\"16\""),
     "<map> height=\"4294967298\" is out of range"},
    {"FirstGidFraction", tmxMap("<tileset firstgid=\"25.5\" source=\"c.tsx\"/>\n"), "<tileset> firstgid=\"25.5\" is not a whole number"},
    {"LayerWidthFraction",
     tmxMap("<layer name=\"B1\" width=\"4.0\" height=\"2\"><data encoding=\"csv\">0,0,0,0,0,0,0,0</data></layer>\n"),
     "layer B1: <layer> width=\"4.0\" is not a whole number"},
    {"XmlTileGidWithText", tmxMap(tileLayer("B1", "<data><tile gid=\"2x\"/></data>")), "<tile> gid=\"2x\" is not a whole number"},
    {"XmlTileGidNegative", tmxMap(tileLayer("B1", "<data><tile gid=\"-1\"/></data>")), "<tile> gid=\"-1\" is out of range"},
    {"ObjectPlaceNotANumber", tmxMap(group("Cl", polyline(4, "x=\"1,5\" y=\"0\"", "0,0 16,0"))),
     "object 4: <object> x=\"1,5\" is not a number"},
    {"ObjectRotationInfinite", tmxMap(group("Cl", polyline(4, "x=\"0\" y=\"0\" rotation=\"1e999\"", "0,0 16,0"))),
     "object 4: <object> rotation=\"1e999\" is out of range"},
    {"ObjectIdFraction", tmxMap(group("LG", "<object id=\"0.5\" x=\"0\" y=\"0\"><point/></object>")),
     "<object> id=\"0.5\" is not a whole number"},
    {"CarriedShapeNotAnIndex",
     tmxMap(group("LG", "<object id=\"3\" x=\"1\" y=\"1\"><properties><property name=\"maptool-shape\" value=\"2x\"/>"
                        "</properties><point/></object>")),
     "object 3: maptool-shape \"2x\" is not a shape index"},
    {"Base64AfterPadding",
     tmxMap(tileLayer("B1", "<data encoding=\"base64\">" + gidBytesBase64({2, 3, 0, 0, 0, 0, 0}, false) + "AAAA</data>")),
     "layer B1: base64 data is damaged"},
    {"Base64ShortOfCells", tmxMap(tileLayer("B1", "<data encoding=\"base64\">" + gidBytesBase64({2, 3}, false) + "</data>")),
     "layer B1: base64 data holds 8 bytes where the layer's cells need 32"},
    {"ZlibTrailingBytes",
     tmxMap(tileLayer("B1", "<data encoding=\"base64\" compression=\"zlib\">" + zlibBase64({2, 3, 0, 0, 0, 0, 0, 9}, "xy") + "</data>")),
     "layer B1: zlib data has 2 bytes after its end"},
    {"ZlibLongerThanTheLayer",
     tmxMap(tileLayer("B1", "<data encoding=\"base64\" compression=\"zlib\">" + zlibBase64(std::vector<std::uint32_t>(9, 1)) + "</data>")),
     "layer B1: zlib data holds more than the 32 bytes of the layer's cells"},
    {"ZlibShorterThanTheLayer",
     tmxMap(tileLayer("B1", "<data encoding=\"base64\" compression=\"zlib\">" + zlibBase64(std::vector<std::uint32_t>(7, 1)) + "</data>")),
     "layer B1: zlib data holds 28 bytes where the layer's cells need 32"},
    {"ZlibCutShort",
     tmxMap(tileLayer("B1", "<data encoding=\"base64\" compression=\"zlib\">" +
                                zlibBase64(std::vector<std::uint32_t>(8, 1)).substr(0, 8) + "</data>")),
     "layer B1: zlib data is damaged or cut short"},
    {"GzipLongerThanTheLayer",
     tmxMap(tileLayer("B1", "<data encoding=\"base64\" compression=\"gzip\">" +
                                gidBytesBase64({2, 3, 0, 0, 0, 0, 0, 9, 0x6B636172}, true) + "</data>")),
     "layer B1: gzip data holds more than the 32 bytes"},
    {"GzipDataCalledZlib",
     tmxMap(tileLayer("B1", "<data encoding=\"base64\" compression=\"zlib\">" +
                                gidBytesBase64({2, 3, 0, 0, 0, 0, 0, 9}, true) + "</data>")),
     "layer B1: zlib data is damaged"},
    {"Empty", "", "edited.tmx: not a TMX map (the file is empty)"},
    {"Utf16", std::string("\xFF\xFE<\0m\0", 6), "not a TMX map: it is UTF-16 text; save it as UTF-8"},
    {"JsonArray", " [1, 2]", "it looks like a Tiled JSON map"},

    {"EncodingWithControlCharacters", tmxMap(tileLayer("B1", "<data encoding=\"csv\x01\">0</data>")),
     "encoding csv\xef\xbf\xbd is unknown"},
};

// Names from the file that go into a warning or a reason are shown as one readable line.
TEST(TmxWarnings, ShowNamesFromTheFileAsOneLine)
{
    std::string path = scratchFolder("layer_name_control") + "names.tmx";
    // The literal is split after \x02 because a hex escape takes every hex digit that follows, and
    // B and 1 are both hex digits.
    writeFile(path, tmxMap(tileLayer("\x02" "B1\x7f", "<data encoding=\"csv\">0,0,0,0,0,0,0,0</data>") +
                           group("Notes\x1b[31m", "")));
    TmxImport imported;
    std::string reason;
    ASSERT_TRUE(importTmx(path, imported, reason)) << reason;
    std::vector<std::string> named;
    for (const std::string& warning : imported.warnings) {
        // The parameter is an unsigned char so that the bytes of UTF-8 characters, negative in a
        // signed char, are not counted as being below 0x20.
        EXPECT_EQ(std::count_if(warning.begin(), warning.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }), 0)
            << warning;
        // Keeps the warnings that quote a layer's name and passes over others, such as those for
        // absent layers.
        if (warning.find("layer \"") != std::string::npos) named.push_back(warning);
    }
    // The control byte 0x02 and the escape byte each come out as the replacement character, the
    // bytes EF BF BD, while 0x7F comes out as a question mark. The order is that of the layers in
    // the file.
    EXPECT_EQ(named, (std::vector<std::string>{"tile layer \"\xef\xbf\xbd" "B1?\" is not B1, B2, F1 or F2; left out",
                                               "object layer \"Notes\xef\xbf\xbd[31m\" is not a collision kind; left out"}));
    releaseTmxImport(imported);
}

class TmxRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(TmxRefusals, NameTheFileAndTheReason)
{
    const RefusalCase& c = GetParam();
    // The name is fixed because some rows look for "edited.tmx: " in the reason.
    std::string path = scratchFolder(c.name) + "edited.tmx";
    writeFile(path, c.document);
    TmxImport imported;
    std::string reason;
    // Only expected, not asserted, so that a wrongly accepted document still shows its reason in
    // the checks below.
    EXPECT_FALSE(importTmx(path, imported, reason));
    // Position 0 means that the reason opens with the path exactly as it was passed in, so a user
    // with several maps sees which one failed.
    EXPECT_EQ(reason.find(path), 0u) << reason;
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    // A refused import must leave no half-built map behind, and that is why this test has no call
    // to releaseTmxImport.
    EXPECT_EQ(imported.map, nullptr);
}

// The row's name serves twice, as the test's name and as its scratch folder, so a repeated name
// would also mix up files.
INSTANTIATE_TEST_SUITE_P(Refusals, TmxRefusals, testing::ValuesIn(RefusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

} // namespace
