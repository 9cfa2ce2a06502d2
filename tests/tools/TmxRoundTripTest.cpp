// Export then import gives back both files byte for byte, for every fixture the editor's loaders accept.
#include <allegro.h>
#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/TmxExport.h"
#include "tools/maptool/TmxImport.h"
#include "tools/maptool/ToolSheet.h"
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

} // namespace
