// The save onto map files another program changed while the editor had them open: the session's edits are merged
// onto them when the two changed different things, and kept aside, naming what clashed, when not.
#include "tests/editor/EditorFixture.h"

#include <memory>

#include "collision/CollisionFile.h"
#include "io/WholeFile.h"
#include "tiles/TileMapFile.h"

using EditorDiskMerge = EditorFixture;

namespace {

using TileMapHolder = std::unique_ptr<TileMap, void (*)(TileMap*)>;

// What another program leaves in directory: the files there with cell (x, y) of B1 set to code and, when segment,
// a Pl segment from (0, 0) to (32, 0).
void changeOnDisk(const std::string& directory, int x, int y, int code, bool segment)
{
    TileMapHolder tiles(loadTileMap(directory), destroyTileMap);
    ASSERT_NE(tiles, nullptr);
    tiles->layers[0][tileCellIndex(*tiles, x, y)] = static_cast<std::int16_t>(code);
    ASSERT_TRUE(saveTileMap(directory, *tiles));
    std::unique_ptr<CollisionMap> collision(loadCollisionMap(directory));
    ASSERT_NE(collision, nullptr);
    if (segment) addSegment(*collision, Pl, 0, 0, 32, 0);
    ASSERT_TRUE(saveCollisionMap(directory, *collision));
}

void paint(EditorScreen* editor, int x, int y, int code)
{
    editor->tileMap->layers[0][tileCellIndex(*editor->tileMap, x, y)] = static_cast<std::int16_t>(code);
}

}  // namespace

TEST_F(EditorDiskMerge, EditsOfDifferentThingsAreMergedOntoTheFilesOnDiskAndTheSessionGoesOnFromThem)
{
    EditorScreen* editor = standardEditor();
    paint(editor, 1, 2, 7);
    addMarker(*editor->collisionMap, LG, 48, 48);
    changeOnDisk(mapDirectory, 5, 6, 9, true);

    SaveOutcome outcome = editor->saveMaps();
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.notice, folderName(mapDirectory) + " changed on disk; your edits were merged into it");
    EXPECT_EQ(cell(editor, 0, 1, 2), 7);
    EXPECT_EQ(cell(editor, 0, 5, 6), 9) << "the session holds the merged map";
    ASSERT_EQ(editor->collisionMap->shapes.size(), 2u);
    EXPECT_EQ(fileBytes("TileMap.mpt"), tileMapBytes(*editor->tileMap));
    EXPECT_EQ(fileBytes("ColMap.mpc"), collisionMapBytes(*editor->collisionMap));

    // the merged files are the next save's base: it writes over them without a merge, and a later change on disk
    // merges against them, not against the map as first opened
    paint(editor, 1, 3, 8);
    outcome = editor->saveMaps();
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.notice, "");
    changeOnDisk(mapDirectory, 5, 7, 10, false);
    paint(editor, 1, 4, 11);
    outcome = editor->saveMaps();
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(cell(editor, 0, 5, 6), 9);
    EXPECT_EQ(cell(editor, 0, 5, 7), 10);
    EXPECT_EQ(cell(editor, 0, 1, 4), 11);
    EXPECT_EQ(fileBytes("TileMap.mpt"), tileMapBytes(*editor->tileMap));
    delete editor;
}

TEST_F(EditorDiskMerge, ACellBothChangedKeepsTheDiskNamesTheCellAndKeepsTheSessionAside)
{
    EditorScreen* editor = standardEditor();
    paint(editor, 3, 4, 7);
    std::vector<unsigned char> session = tileMapBytes(*editor->tileMap);
    changeOnDisk(mapDirectory, 3, 4, 9, false);
    std::vector<unsigned char> disk = fileBytes("TileMap.mpt");

    SaveOutcome outcome = editor->saveMaps();
    EXPECT_NE(outcome.failure.find(mapFile("TileMap.mpt") + " changed on disk since it was opened"), std::string::npos)
        << outcome.failure;
    EXPECT_NE(outcome.failure.find("could not be merged with the files on disk: B1 cell (3, 4)."), std::string::npos)
        << outcome.failure;
    EXPECT_EQ(fileBytes("TileMap.mpt"), disk);
    EXPECT_EQ(cell(editor, 0, 3, 4), 7) << "the session is kept as it was";
    std::string folder = outcome.failure.substr(outcome.failure.rfind(' ') + 1);
    std::vector<unsigned char> kept;
    EXPECT_TRUE(readWholeFile(folder + "TileMap.mpt", AnyFileSize, kept) && kept == session) << folder;
    delete editor;
}

TEST_F(EditorDiskMerge, AMapOfAnotherSizeOnDiskIsNotMerged)
{
    EditorScreen* editor = standardEditor();
    paint(editor, 0, 0, 7);
    writeConfig("Name = Test\nWidth = 32\nHeight = 32\n");
    SaveOutcome outcome = editor->saveMaps();
    EXPECT_NE(outcome.failure.find("could not be merged with the files on disk: sizes differ"), std::string::npos)
        << outcome.failure;
    EXPECT_FALSE(fileExists("TileMap.mpt"));
    delete editor;
}
