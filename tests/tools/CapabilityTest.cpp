// maptool's capabilities called without its command line: diff, merge and new decide on small fixtures and say so
// in their reports' status classes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "collision/CollisionFile.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/diff/DiffMaps.h"
#include "tools/maptool/mapmerge/FileMerge.h"
#include "tools/maptool/newmap/NewMap.h"

namespace {

// A copy of the clean 16 x 8 fixture in folder + "map/" whose last tile cell (F2 (15, 7)) holds code; the copy's
// folder, with its separator.
std::string cleanWithLastCell(const std::string& folder, unsigned char code)
{
    std::string map = copiedFixture("clean", folder);
    std::string tiles = map + TileMapFileName;
    std::vector<unsigned char> bytes = fileBytes(tiles);
    // The last cell is the file's last two bytes, so the file must end right after its cells and
    // hold at least two bytes; with fewer, the unsigned subtraction would wrap. The code goes into
    // the first byte and the second is zeroed, so nothing of the old cell is left.
    bytes[bytes.size() - 2] = code;
    bytes[bytes.size() - 1] = 0;
    writeFile(tiles, std::string(bytes.begin(), bytes.end()));
    return map;
}

struct DiffCase {
    const char* name;
    // Both sides are paths below the fixtures, unless they begin with "@".
    const char* oldSide;
    const char* newSide;
    StatusClass status;
    // Changed cells expected in the last layer only; -1 leaves the count unchecked, and rows
    // expected to be Unusable ignore it.
    long long changedCells;
    std::size_t damaged;
    // The text the refusal must begin with. An empty one matches whatever the report says, since
    // find("") gives 0, so such rows rest on the status and the counts.
    const char* refusal;
};

TEST(Capabilities, DiffChoosesItsSidesAndCallsDamageNeverEqual)
{
    std::string scratch = scratchFolder("diff");
    // One copy serves all rows. The code must differ from the fixture's own last cell, or the rows
    // expecting one changed cell would find none.
    std::string changed = cleanWithLastCell(scratch + "changed/", 9);
    // "@" stands for the changed copy of the clean map
    const DiffCase cases[] = {
        {"a map against itself", "clean", "clean", StatusClass::Done, 0, 0, ""},
        {"one cell painted", "clean", "@", StatusClass::Problems, 1, 0, ""},
        {"two tile files", "clean/TileMap.mpt", "@TileMap.mpt", StatusClass::Problems, 1, 0, ""},
        {"a cut tile file is said", "clean", "tiles_short", StatusClass::Problems, -1, 1, ""},
        {"bytes after the cells: the same cells, never equal", "clean", "tiles_long", StatusClass::Problems, 0, 1, ""},
        {"bytes after the shapes: the same shapes, never equal", "collision_trailing_bytes", "clean",
         StatusClass::Problems, 0, 1, ""},
        {"a folder against a file", "clean", "clean/TileMap.mpt", StatusClass::Unusable, 0, 0,
         "OLD and NEW must both be map directories or both files"},
        {"a tile file against a collision file", "clean/TileMap.mpt", "clean/ColMap.mpc", StatusClass::Unusable, 0, 0,
         "OLD and NEW must be two TileMap.mpt or two ColMap.mpc files"},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        // changed already ends with a separator, so "@" gives the folder itself and "@TileMap.mpt"
        // the tile file in it.
        auto side = [&](const std::string& name) { return name[0] == '@' ? changed + name.substr(1) : fixturePath(name); };
        DiffRequest request;
        request.oldPath = side(c.oldSide);
        request.newPath = side(c.newSide);
        DiffReport report = diffMaps(request);
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(report.refusal.find(c.refusal), 0u) << report.refusal;
        EXPECT_EQ(report.damaged.size(), c.damaged);
        if (c.changedCells >= 0 && c.status != StatusClass::Unusable) {
            // The painted cell is the last one in the file and so belongs to the last layer; a
            // change in another layer would not show here.
            EXPECT_EQ(report.diff.tiles.layers[TileLayerCount - 1].changedCells, c.changedCells);
        }
    }
}

TEST(Capabilities, DiffRefusesAPictureOverItsOwnInputBeforeReading)
{
    DiffRequest request;
    request.oldPath = fixturePath("clean");
    request.newPath = fixturePath("clean");
    request.picture = true;
    // The picture's path is the tile file inside both sides, so writing it would replace the
    // input. It ends in .mpt, which is what the refusal names.
    request.pngPath = fixturePath("clean/TileMap.mpt");
    DiffReport report = diffMaps(request);
    EXPECT_EQ(report.status, StatusClass::Unusable);
    EXPECT_EQ(report.refusal, "--png: " + request.pngPath + ": the picture is a PNG; name it .png");
}

struct MergeCase {
    const char* name;
    unsigned char ours;
    // 0 is not painted: it makes theirs the base file itself, a side that changed nothing.
    unsigned char theirs;
    StatusClass status;
    long long conflicts;
};

TEST(Capabilities, MergeOfOneCellByWhatEachSideDid)
{
    const MergeCase cases[] = {
        {"only ours painted", 5, 0, StatusClass::Done, 0},
        {"both painted it alike", 5, 5, StatusClass::Done, 0},
        {"both painted it differently", 5, 6, StatusClass::Problems, 1},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is part of the folder's name, which keeps one row's merged file from being
        // read as another's.
        std::string scratch = scratchFolder(std::string("merge ") + c.name);
        std::string base = fixturePath("clean/") + TileMapFileName;
        std::string ours = cleanWithLastCell(scratch + "ours/", c.ours) + TileMapFileName;
        std::string theirs = c.theirs ? cleanWithLastCell(scratch + "theirs/", c.theirs) + TileMapFileName : base;
        std::string out = scratch + TileMapFileName;
        // The paths go in as base, ours, theirs. The kind is passed as Unknown, yet the report
        // must still show a merge by cells.
        MapMergeReport report = mergeMapFiles({base, ours, theirs, out, out, 10}, MapFileKind::Unknown);
        EXPECT_EQ(report.status, c.status) << report.refusal;
        EXPECT_TRUE(report.cellsMerged);
        EXPECT_EQ(report.tiles.conflictCount, c.conflicts);
        std::vector<unsigned char> merged = fileBytes(out);
        // Stops here on an empty file, where size() - 2 would wrap and read out of range.
        ASSERT_FALSE(merged.empty());
        // Holds for every row: with 5 against 6 the status is Problems, but the output is still
        // written and its last cell is 5.
        EXPECT_EQ(merged[merged.size() - 2], c.ours) << "a conflict keeps ours";
    }
}

TEST(Capabilities, MergeRefusesADamagedSideAndWritesNothing)
{
    std::string scratch = scratchFolder("merge damaged");
    std::string base = fixturePath("clean/") + TileMapFileName;
    std::string out = scratch + TileMapFileName;
    // The base also stands in for ours, so theirs is the only damaged side and the refusal can
    // come from nothing else.
    MapMergeReport report =
        mergeMapFiles({base, base, fixturePath("tiles_long/") + TileMapFileName, out, out, 10}, MapFileKind::Tiles);
    EXPECT_EQ(report.status, StatusClass::Unusable);
    EXPECT_NE(report.refusal.find("so the files are not merged"), std::string::npos) << report.refusal;
    EXPECT_FALSE(std::filesystem::exists(out));
}

struct NewMapCase {
    const char* name;
    // the target under the scratch folder, where "file" is a plain file
    const char* target;
    // nullptr leaves the request unnamed; the stored name is then the target's last folder, as
    // "a/b/town" gives "town".
    const char* mapName;
    StatusClass status;
    // The text the refusal must end with, because it starts with a path that depends on the
    // scratch folder. Here "" demands an empty refusal.
    const char* refusal;
    const char* storedName;
    // the first folder of target that the refusal must leave missing, or "" when none
    const char* gone;
};

// The rows share one scratch folder, so each needs a target that no earlier row has made.
TEST(Capabilities, NewMakesTheFoldersAndTheFilesOrNothing)
{
    std::string scratch = scratchFolder("new");
    copiedFixture("clean", scratch + "taken/");
    // A plain file where the last row needs a folder, which makes that row fail partway.
    writeFile(scratch + "file", "not a folder");
    const NewMapCase cases[] = {
        {"the folders above made as mkdir -p makes them", "a/b/town", nullptr, StatusClass::Done, "", "town", ""},
        {"a name given is the map's", "named", "Old Town", StatusClass::Done, "", "Old Town", ""},
        {"a map already there refuses the whole map", "taken/map", nullptr, StatusClass::Unusable,
         "/taken/map/Map.cfg is already there: maptool new makes a map only where there is none", "", ""},
        {"a folder that cannot be made takes back those made before it", "up/x/../../file/map", nullptr,
         StatusClass::Unusable, "/file: cannot be created (File exists)", "", "up"},
    };
    for (const NewMapCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewMapRequest request;
        request.target = scratch + c.target;
        // The comma joins both assignments under the if, so named and name are set together or not
        // at all.
        if (c.mapName) request.named = true, request.name = c.mapName;
        request.width = 16;
        request.height = 8;
        NewMapReport report = makeNewMap(request);
        EXPECT_EQ(report.status, c.status);
        std::string refusal = c.refusal;
        // The length is compared first: with a shorter report the subtraction would wrap and
        // compare would throw.
        EXPECT_TRUE(refusal.empty() ? report.refusal.empty()
                                    : report.refusal.size() >= refusal.size() &&
                                          report.refusal.compare(report.refusal.size() - refusal.size(),
                                                                 refusal.size(), refusal) == 0)
            << report.refusal;
        if (c.status == StatusClass::Done) {
            EXPECT_EQ(report.storedName, c.storedName);
            EXPECT_EQ(report.directory, request.target + "/");
            for (const char* file : {TileMapFileName, CollisionFileName, MapConfigFileName})
                EXPECT_TRUE(std::filesystem::is_regular_file(report.directory + file)) << file;
        }
        // An empty gone skips the check. In the last row the path goes through up and up/x, climbs
        // back to the scratch folder and stops at file; with up missing, up/x is gone too.
        if (*c.gone) {
            EXPECT_FALSE(std::filesystem::exists(scratch + c.gone));
        }
    }
    // the map that was there is untouched
    EXPECT_EQ(fileBytes(scratch + "taken/map/" + TileMapFileName), fileBytes(fixturePath("clean/") + TileMapFileName));
}

} // namespace
