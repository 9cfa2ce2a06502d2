// Export then import gives back both files byte for byte, for every fixture the editor's loaders accept.
#include <allegro.h>
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "io/Utf8.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/tmx/TmxExport.h"
#include "tools/maptool/tmx/TmxImport.h"
#include "tools/maptool/files/ToolSheet.h"
#include "ToolTestSupport.h"

namespace {

struct RoundTripCase {
    const char* fixture;
    TmxData data;
};

class TmxRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(TmxRoundTrip, GivesBackBothFilesByteForByte)
{
    const RoundTripCase& c = GetParam();
    std::string directory = fixturePath(c.fixture) + "/";
    ToolSheet sheet;
    std::string reason;
    ASSERT_TRUE(loadToolSheet(sheet, fixturePath("sheet_8_tiles.bmp"), reason)) << reason;
    std::unique_ptr<TileMap, void (*)(TileMap*)> map(loadTileMap(directory, &reason), destroyTileMap);
    ASSERT_TRUE(map) << reason;
    std::unique_ptr<CollisionMap> collision(loadCollisionMap(directory));
    std::string tmx = scratchFolder(std::string(c.fixture) + (c.data == TmxData::Csv ? "_csv" : "_base64")) + "map.tmx";
    ASSERT_TRUE(exportTmx(tmx, *map, *collision, sheet, c.data, reason)) << reason;
    releaseToolSheet(sheet);

    TmxImport imported;
    ASSERT_TRUE(importTmx(tmx, imported, reason)) << reason;
    EXPECT_EQ(imported.map->name, map->name);
    EXPECT_EQ(tileMapBytes(*imported.map), tileMapBytes(*map));
    EXPECT_EQ(collisionMapBytes(imported.collision), collisionMapBytes(*collision));
    EXPECT_EQ(imported.warnings, std::vector<std::string>{});
    releaseTmxImport(imported);
}

// Removed shapes, reserved fields, duplicate, unused and dangling points, unknown kinds, zero-length segments,
// cells past the sheet, in other tile sets and negative: everything the editor keeps and TMX cannot say.
const RoundTripCase RoundTripCases[] = {
    {"clean", TmxData::Csv},
    {"clean", TmxData::Base64Zlib},
    {"round_trip_everything", TmxData::Csv},
    {"round_trip_everything", TmxData::Base64Zlib},
    {"collision_duplicates_and_unused", TmxData::Csv},
    {"collision_bad_index", TmxData::Csv},
    {"collision_zero_length", TmxData::Csv},
    {"collision_unknown_kind", TmxData::Csv},
    {"tiles_cells_naming_no_tile", TmxData::Base64Zlib},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, TmxRoundTrip, testing::ValuesIn(RoundTripCases),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             return std::string(info.param.fixture) + (info.param.data == TmxData::Csv ? "_csv" : "_base64");
                         });

// True when bytes are what XML 1.0 allows in a document: UTF-8 of its Char production (tab, newline and return the
// only control characters, no U+FFFE or U+FFFF).
bool isXmlDocumentText(const std::vector<unsigned char>& bytes)
{
    const char* text = reinterpret_cast<const char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t code = 0;
        std::size_t length = decodeUtf8(text, bytes.size(), i, code);
        if (length == 0) return false;
        if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE || code == 0xFFFF) return false;
        i += length;
    }
    return true;
}

struct NameCase {
    const char* name;
    std::string mapName;
};

// Names a Map.cfg may give (tabs and other control characters are UTF-8) and names a caller may set.
const NameCase NameCases[] = {
    {"Plain", "Castle"},
    {"XmlSpecials", "a & b < c > \"d\" 'e'"},
    {"ControlCharacters", "a\x01" "b\tc\x1f\x7f"},
    {"LineBreaks", "one\ntwo\r\nthree"},
    {"NotUtf8", "Caf\xe9 \xff\xfe"},
    {"Nul", std::string("a\0b", 3)},
    {"Noncharacters", "\xef\xbf\xbe\xef\xbf\xbf"},
    {"PercentSigns", "100% %41 %"},
};

class TmxNames : public testing::TestWithParam<NameCase> {};

// Whatever the name holds, the file is XML a strict reader takes, and the import gives the name back exactly.
TEST_P(TmxNames, ExportAsXmlAndImportExactly)
{
    const NameCase& c = GetParam();
    ToolSheet sheet;
    std::string reason;
    ASSERT_TRUE(loadToolSheet(sheet, fixturePath("sheet_8_tiles.bmp"), reason)) << reason;
    std::unique_ptr<TileMap, void (*)(TileMap*)> map(createTileMap({c.mapName, 4, 2}), destroyTileMap);
    CollisionMap collision;
    std::string tmx = scratchFolder(std::string("name_") + c.name) + "map.tmx";
    ASSERT_TRUE(exportTmx(tmx, *map, collision, sheet, TmxData::Csv, reason)) << reason;
    releaseToolSheet(sheet);
    EXPECT_TRUE(isXmlDocumentText(fileBytes(tmx)));

    TmxImport imported;
    ASSERT_TRUE(importTmx(tmx, imported, reason)) << reason;
    EXPECT_EQ(imported.map->name, c.mapName);
    releaseTmxImport(imported);
}

INSTANTIATE_TEST_SUITE_P(Names, TmxNames, testing::ValuesIn(NameCases),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A name edited in Tiled wins over the exact bytes carried beside the old one.
TEST(TmxNames, ANameEditedInTiledIsTaken)
{
    std::string tmx = scratchFolder("edited_name") + "map.tmx";
    std::ofstream(tmx) << "<?xml version=\"1.0\"?><map orientation=\"orthogonal\" width=\"4\" height=\"2\" "
                          "tilewidth=\"16\" tileheight=\"16\"><properties><property name=\"maptool-name\" value=\"New\"/>"
                          "<property name=\"maptool-name-bytes\" value=\"a%01b\"/></properties></map>";
    TmxImport imported;
    std::string reason;
    ASSERT_TRUE(importTmx(tmx, imported, reason)) << reason;
    EXPECT_EQ(imported.map->name, "New");
    releaseTmxImport(imported);
}

// A sheet whose path XML cannot hold is refused rather than written as a path to another file.
TEST(TmxNames, ASheetPathXmlCannotHoldIsRefused)
{
    std::string folder = scratchFolder("sheet_path");
    std::string sheetPath = folder + "sheet\x01\xff" ".bmp";
    std::filesystem::copy_file(fixturePath("sheet_8_tiles.bmp"), sheetPath);
    ToolSheet sheet;
    std::string reason;
    ASSERT_TRUE(loadToolSheet(sheet, sheetPath, reason)) << reason;
    std::unique_ptr<TileMap, void (*)(TileMap*)> map(createTileMap({"Map", 4, 2}), destroyTileMap);
    CollisionMap collision;
    EXPECT_FALSE(exportTmx(folder + "map.tmx", *map, collision, sheet, TmxData::Csv, reason));
    EXPECT_NE(reason.find("XML cannot hold"), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\x01'), std::string::npos) << "the reason stays one readable line";
    EXPECT_FALSE(std::filesystem::exists(folder + "map.tmx"));
    releaseToolSheet(sheet);
}

} // namespace
