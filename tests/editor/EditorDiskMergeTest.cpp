// The save onto map files another program changed while the editor had them open: the session's edits are merged
// onto them when the two changed different things, and kept aside, naming what clashed, when not.
#include "tests/editor/EditorFixture.h"

#include <algorithm>
#include <filesystem>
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
    editor->session.tiles->layers[0][tileCellIndex(*editor->session.tiles, x, y)] = static_cast<std::int16_t>(code);
}

// Whether map holds a live segment of kind from (x1, y1) to (x2, y2).
bool holdsSegment(const CollisionMap& map, int kind, int x1, int y1, int x2, int y2)
{
    for (const CollisionShape& shape : map.shapes) {
        const CollisionPoint &a = map.points[shape.pointA], &b = map.points[shape.pointB];
        if (shape.kind == kind && a.x == x1 && a.y == y1 && b.x == x2 && b.y == y2) return true;
    }
    return false;
}

// The map files of directory as they are now, to be put back later as a git merge --abort puts them back.
struct DiskFiles {
    std::vector<unsigned char> tiles;
    std::vector<unsigned char> collision;
};

DiskFiles readDiskFiles(const std::string& directory)
{
    DiskFiles files;
    EXPECT_TRUE(readWholeFile(directory + "TileMap.mpt", AnyFileSize, files.tiles));
    EXPECT_TRUE(readWholeFile(directory + "ColMap.mpc", AnyFileSize, files.collision));
    return files;
}

void putBack(const std::string& directory, const DiskFiles& files)
{
    ASSERT_TRUE(writeWholeFile(directory + "TileMap.mpt", files.tiles));
    ASSERT_TRUE(writeWholeFile(directory + "ColMap.mpc", files.collision));
}

// The files of a recovery folder's part ("" for the session's map, "base/", "disk/"), or empty when missing.
std::vector<unsigned char> keptFile(const std::string& folder, const std::string& name)
{
    std::vector<unsigned char> bytes;
    readWholeFile(folder + name, AnyFileSize, bytes);
    return bytes;
}

// The folder a failure's last sentence names.
std::string recoveryFolderOf(const std::string& failure)
{
    return failure.substr(failure.rfind(' ') + 1);
}

// The tile file of directory resized to width (wider) with its cells moved right by dx, as a resize by another
// program leaves it; dx 0 keeps the top-left corner. Map.cfg is the caller's to change.
void resizeOnDisk(const std::string& directory, int width, int dx)
{
    TileMapHolder tiles(loadTileMap(directory), destroyTileMap);
    ASSERT_NE(tiles, nullptr);
    TileMapHolder resized(createTileMap({tiles->name, width, tiles->height}), destroyTileMap);
    ASSERT_NE(resized, nullptr);
    for (int layer = 0; layer < TileLayerCount; ++layer)
        for (int y = 0; y < tiles->height; ++y)
            for (int x = 0; x < std::min(width - dx, tiles->width); ++x)
                resized->layers[layer][tileCellIndex(*resized, x + dx, y)] =
                    tiles->layers[layer][tileCellIndex(*tiles, x, y)];
    ASSERT_TRUE(saveTileMap(directory, *resized));
}

}  // namespace

TEST_F(EditorDiskMerge, EditsOfDifferentThingsAreMergedOntoTheFilesOnDiskAndTheSessionGoesOnFromThem)
{
    EditorScreen* editor = standardEditor();
    paint(editor, 1, 2, 7);
    addMarker(*editor->session.collision, LG, 48, 48);
    changeOnDisk(mapDirectory, 5, 6, 9, true);

    SaveOutcome outcome = editor->saveMaps();
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.notice, folderName(mapDirectory) + " changed on disk; your edits were merged into it");
    EXPECT_EQ(cell(editor, 0, 1, 2), 7);
    EXPECT_EQ(cell(editor, 0, 5, 6), 9) << "the session holds the merged map";
    ASSERT_EQ(editor->session.collision->shapes.size(), 2u);
    EXPECT_EQ(fileBytes("TileMap.mpt"), tileMapBytes(*editor->session.tiles));
    EXPECT_EQ(fileBytes("ColMap.mpc"), collisionMapBytes(*editor->session.collision));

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
    EXPECT_EQ(fileBytes("TileMap.mpt"), tileMapBytes(*editor->session.tiles));
    delete editor;
}

TEST_F(EditorDiskMerge, ACellBothChangedKeepsTheDiskNamesTheCellAndKeepsTheSessionAside)
{
    EditorScreen* editor = standardEditor();
    paint(editor, 3, 4, 7);
    std::vector<unsigned char> session = tileMapBytes(*editor->session.tiles);
    changeOnDisk(mapDirectory, 3, 4, 9, false);
    std::vector<unsigned char> disk = fileBytes("TileMap.mpt");

    SaveOutcome outcome = editor->saveMaps();
    EXPECT_NE(outcome.failure.find(mapFile("TileMap.mpt") + " changed on disk since it was opened"), std::string::npos)
        << outcome.failure;
    EXPECT_NE(outcome.failure.find("could not be merged with the files on disk: B1 cell (3, 4); 1 edit of yours was "
                                   "set aside"), std::string::npos)
        << outcome.failure;
    EXPECT_EQ(fileBytes("TileMap.mpt"), disk);
    EXPECT_EQ(cell(editor, 0, 3, 4), 7) << "the session is kept as it was";
    std::string folder = outcome.failure.substr(outcome.failure.rfind(' ') + 1);
    std::vector<unsigned char> kept;
    EXPECT_TRUE(readWholeFile(folder + "TileMap.mpt", AnyFileSize, kept) && kept == session) << folder;
    delete editor;
}

TEST_F(EditorDiskMerge, AResizeOnDiskThatMovedTheCellsIsNotMerged)
{
    EditorScreen* editor = standardEditor();
    paint(editor, 1, 1, 4);
    ASSERT_EQ(editor->saveMaps().failure, "");
    paint(editor, 0, 0, 7);
    resizeOnDisk(mapDirectory, 128, 64);
    writeConfig("Name = Test\nWidth = 128\nHeight = 32\n");
    std::vector<unsigned char> disk = fileBytes("TileMap.mpt");
    SaveOutcome outcome = editor->saveMaps();
    EXPECT_NE(outcome.failure.find("could not be merged with the files on disk: theirs' resize from 64 x 32 to "
                                   "128 x 32 moved the cells by (64, 0)"), std::string::npos)
        << outcome.failure;
    EXPECT_EQ(fileBytes("TileMap.mpt"), disk);
    delete editor;
}

// A blank map fits every anchor of a resize alike: the session's painting has no known place in the map on disk,
// so nothing is guessed, the top-left corner included.
TEST_F(EditorDiskMerge, AResizeOnDiskOfABlankMapIsNotMergedWithPainting)
{
    EditorScreen* editor = standardEditor();
    ASSERT_EQ(editor->saveMaps().failure, "");
    paint(editor, 5, 6, 7);
    resizeOnDisk(mapDirectory, 128, 0);
    writeConfig("Name = Test\nWidth = 128\nHeight = 32\n");
    std::vector<unsigned char> disk = fileBytes("TileMap.mpt");
    SaveOutcome outcome = editor->saveMaps();
    EXPECT_NE(outcome.failure.find("could not be merged with the files on disk: the cells do not tell where theirs' "
                                   "resize from 64 x 32 to 128 x 32 put base's cells"), std::string::npos)
        << outcome.failure;
    EXPECT_EQ(fileBytes("TileMap.mpt"), disk);
    delete editor;
}

// What the session did and saved, which the files on disk then lost: a git merge --abort, a checkout of an older
// commit. The session's own edits win over files that went back behind its save, and the save says so.
struct LostEdit {
    const char* name;
    void (*edit)(EditorScreen* editor);
    void (*check)(EditorScreen* editor);
};

TEST_F(EditorDiskMerge, TheSessionsSavedEditsOutliveFilesThatWentBackBehindTheSave)
{
    const LostEdit cases[] = {
        {"a painted cell", [](EditorScreen* e) { paint(e, 3, 3, 5); },
         [](EditorScreen* e) { EXPECT_EQ(e->session.tiles->layers[0][tileCellIndex(*e->session.tiles, 3, 3)], 5); }},
        {"an added segment", [](EditorScreen* e) { addSegment(*e->session.collision, Kl, 16, 16, 64, 16); },
         [](EditorScreen* e) { EXPECT_TRUE(holdsSegment(*e->session.collision, Kl, 16, 16, 64, 16)); }},
        {"a removed shape", [](EditorScreen* e) { removeShape(*e->session.collision, 0); },
         [](EditorScreen* e) { EXPECT_EQ(e->session.collision->shapes[0].kind, Removed); }},
    };
    for (const LostEdit& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(mapDirectory);
        std::filesystem::create_directories(mapDirectory);
        writeSheet(16, 16);
        writeConfig("Name = Test\nWidth = 64\nHeight = 32\n");
        {
            EditorScreen* first = newEditor();
            addMarker(*first->session.collision, LG, 48, 48);
            delete first;
        }
        DiskFiles committed = readDiskFiles(mapDirectory);
        EditorScreen* editor = newEditor();
        c.edit(editor);
        // another program's change merged in, then both taken back by the files going back
        changeOnDisk(mapDirectory, 10, 10, 44, false);
        ASSERT_EQ(editor->saveMaps().failure, "");
        putBack(mapDirectory, committed);

        SaveOutcome outcome = editor->saveMaps();
        EXPECT_EQ(outcome.failure, "");
        EXPECT_NE(outcome.notice.find("; 1 edit of yours that the files on disk had lost since your last save was "
                                      "kept"), std::string::npos) << outcome.notice;
        c.check(editor);
        EXPECT_EQ(cell(editor, 0, 10, 10), 0) << "what only the other program brought goes with its files";
        EXPECT_EQ(fileBytes("TileMap.mpt"), tileMapBytes(*editor->session.tiles));
        EXPECT_EQ(fileBytes("ColMap.mpc"), collisionMapBytes(*editor->session.collision));
        delete editor;
    }
}

TEST_F(EditorDiskMerge, ASavedEditTheDiskChangedAgainIsSetAsideWithBothVersionsAndTheBase)
{
    EditorScreen* editor = standardEditor();
    paint(editor, 3, 3, 5);
    ASSERT_EQ(editor->saveMaps().failure, "");
    std::vector<unsigned char> saved = fileBytes("TileMap.mpt");
    changeOnDisk(mapDirectory, 3, 3, 9, false);
    std::vector<unsigned char> disk = fileBytes("TileMap.mpt");

    SaveOutcome outcome = editor->saveMaps();
    EXPECT_NE(outcome.failure.find("could not be merged with the files on disk: B1 cell (3, 3); 1 edit of yours "
                                   "was set aside"), std::string::npos) << outcome.failure;
    EXPECT_EQ(fileBytes("TileMap.mpt"), disk);
    EXPECT_EQ(cell(editor, 0, 3, 3), 5);
    std::string folder = recoveryFolderOf(outcome.failure);
    EXPECT_EQ(keptFile(folder, "TileMap.mpt"), saved) << "the session's map";
    EXPECT_EQ(keptFile(folder, "base/TileMap.mpt"), saved) << "the map as last saved";
    EXPECT_EQ(keptFile(folder, "disk/TileMap.mpt"), disk) << "the files on disk merged with";
    EXPECT_FALSE(keptFile(folder, "base/ColMap.mpc").empty());
    delete editor;
}

TEST_F(EditorDiskMerge, ACellPaintedBackIsNoLongerTheSessionsToKeep)
{
    EditorScreen* editor = standardEditor();
    paint(editor, 3, 3, 5);
    ASSERT_EQ(editor->saveMaps().failure, "");
    paint(editor, 3, 3, 0);
    ASSERT_EQ(editor->saveMaps().failure, "");
    changeOnDisk(mapDirectory, 3, 3, 9, false);
    SaveOutcome outcome = editor->saveMaps();
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.notice, folderName(mapDirectory) + " changed on disk; your edits were merged into it");
    EXPECT_EQ(cell(editor, 0, 3, 3), 9);
    delete editor;
}

TEST_F(EditorDiskMerge, AFailedSaveKeepsTheBaseBesideTheSessionsMap)
{
    EditorScreen* editor = standardEditor();
    ASSERT_EQ(editor->saveMaps().failure, "");
    std::vector<unsigned char> base = fileBytes("TileMap.mpt");
    paint(editor, 1, 1, 3);
    SaveOutcome outcome = editor->keepMapsAside();
    std::string folder = recoveryFolderOf(outcome.failure);
    EXPECT_EQ(keptFile(folder, "TileMap.mpt"), tileMapBytes(*editor->session.tiles));
    EXPECT_EQ(keptFile(folder, "base/TileMap.mpt"), base);
    EXPECT_EQ(keptFile(folder, "base/ColMap.mpc"), fileBytes("ColMap.mpc"));
    EXPECT_TRUE(keptFile(folder, "disk/TileMap.mpt").empty()) << "no merge conflicted";
    delete editor;
}

TEST_F(EditorDiskMerge, ShapesFromDiskKeepTheirNumbersAndTheSessionsNewShapesFollow)
{
    EditorScreen* editor = standardEditor();
    addSegment(*editor->session.collision, Dr, 0, 64, 64, 64);
    // committed meanwhile: a Kl as shape 0
    {
        std::unique_ptr<CollisionMap> collision(loadCollisionMap(mapDirectory));
        ASSERT_NE(collision, nullptr);
        addSegment(*collision, Kl, 0, 128, 64, 128);
        ASSERT_TRUE(saveCollisionMap(mapDirectory, *collision));
    }
    ASSERT_EQ(editor->saveMaps().failure, "");
    const CollisionMap& map = *editor->session.collision;
    ASSERT_EQ(map.shapes.size(), 2u);
    EXPECT_EQ(map.shapes[0].kind, Kl);
    EXPECT_EQ(map.points[map.shapes[0].pointA].y, 128);
    EXPECT_EQ(map.shapes[1].kind, Dr);
    EXPECT_EQ(fileBytes("ColMap.mpc"), collisionMapBytes(map));
    delete editor;
}

TEST_F(EditorDiskMerge, AResizeOnDiskKeepingTheTopLeftCornerIsMergedLikeMaptoolMerge)
{
    EditorScreen* editor = standardEditor();
    // two cells kept in place tell the resize's anchor against the one the disk changed besides
    paint(editor, 0, 0, 3);
    paint(editor, 1, 0, 3);
    ASSERT_EQ(editor->saveMaps().failure, "");
    paint(editor, 5, 6, 7);
    changeOnDisk(mapDirectory, 2, 2, 9, false);
    resizeOnDisk(mapDirectory, 128, 0);
    writeConfig("Name = Test\nWidth = 128\nHeight = 32\n");

    SaveOutcome outcome = editor->saveMaps();
    EXPECT_EQ(outcome.failure, "");
    ASSERT_EQ(editor->session.tiles->width, 128);
    EXPECT_EQ(cell(editor, 0, 0, 0), 3);
    EXPECT_EQ(cell(editor, 0, 5, 6), 7);
    EXPECT_EQ(cell(editor, 0, 2, 2), 9);
    EXPECT_EQ(fileBytes("TileMap.mpt"), tileMapBytes(*editor->session.tiles));
    delete editor;
}
