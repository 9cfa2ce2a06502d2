// The editor's open and its saving on close: what it refuses, what it writes, and what it says about both.
#include "tests/editor/EditorFixture.h"

#include <memory>

#include "collision/CollisionFile.h"
#include "io/ByteOrder.h"
#include "io/WholeFile.h"
#include "tests/support/LockHolder.h"
#include "tiles/TileMapFile.h"

using EditorOpenClose = EditorFixture;

namespace {

// Closes the editor as the program does, and gives what its save on close says.
SaveOutcome close(EditorScreen* editor)
{
    // The save runs inside the destructor, which can return nothing, so the outcome comes back
    // through closingSave. The pointer has to be set before the delete, and the local has to
    // outlive it; the editor is gone when this returns.
    SaveOutcome outcome;
    editor->closingSave = &outcome;
    delete editor;
    return outcome;
}

}  // namespace

TEST_F(EditorOpenClose, ClosingRewritesBothMapsAsTheyWereLoaded)
{
    writeSheet(16, 16);
    writeConfig("Width = 2\nHeight = 1\n");
    // A header of 12 bytes, then 8 bytes for each cell: a map of 2 x 1 gives 12 + 2 * 8 = 28
    // bytes. The width, 2, is at byte 4 and the height, 1, at byte 8, and both match the
    // configuration above.
    const std::vector<unsigned char> tiles = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0x11, 0, 0, 0, 1, 2, 3, 0,
                                              4, 0, 5, 0, 6, 0, 7, 0};
    const std::vector<unsigned char> collision = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0};
    // Each stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before the editor opens it.
    std::ofstream(mapFile("TileMap.mpt"), std::ios::binary).write(reinterpret_cast<const char*>(tiles.data()), tiles.size());
    std::ofstream(mapFile("ColMap.mpc"), std::ios::binary).write(reinterpret_cast<const char*>(collision.data()), collision.size());
    const SaveOutcome outcome = close(newEditor());
    EXPECT_EQ(fileBytes("TileMap.mpt"), tiles);
    EXPECT_EQ(fileBytes("ColMap.mpc"), collision);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.notice, "");
}

TEST_F(EditorOpenClose, ClosingWithoutAnyMapFilesWritesEmptyMaps)
{
    // No configuration is written, so the map takes the default 128 x 128. A plain delete saves as
    // well; closingSave just lets a caller hear the outcome.
    delete newEditor();
    std::vector<unsigned char> tiles = fileBytes("TileMap.mpt");
    // 12 + 128 * 128 * 8 = 131084. The size is asserted, not just expected, as the next line
    // indexes the bytes and an empty file would leave nothing to index.
    ASSERT_EQ(tiles.size(), 131084u);
    EXPECT_EQ(getInt32(&tiles[4]), 128);
    EXPECT_EQ(fileBytes("ColMap.mpc"), (std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(fileExists("Map.cfg")) << "Map.cfg is only read";
}

TEST_F(EditorOpenClose, ARefusedConfigurationSavesNothing)
{
    writeConfig("Width = 100\n");
    EditorScreen* editor = newEditor();
    EXPECT_EQ(editor->session.loadFailure.rfind(mapFile("Map.cfg:"), 0), 0u) << editor->session.loadFailure;
    EXPECT_NE(editor->session.loadFailure.find("Width"), std::string::npos);
    delete editor;
    EXPECT_FALSE(fileExists("TileMap.mpt"));
    EXPECT_FALSE(fileExists("ColMap.mpc"));
}

// A map file that cannot be read as one refuses the whole map: the other file, read fine, is not saved either.
TEST_F(EditorOpenClose, AFileThatCannotBeReadRefusesTheMapAndSavesNothing)
{
    const struct {
        const char* name;
        const char* folderAt;  // a folder where this file should be
        const char* reason;
    } cases[] = {
        {"collision file a folder", "ColMap.mpc", "ColMap.mpc is a folder, not a file"},
        {"tile file a folder", "TileMap.mpt", "TileMap.mpt is a folder, not a file"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(mapDirectory);
        // This also makes the map folder again, which the line before removed, so it has to come
        // before the configuration is written.
        std::filesystem::create_directories(mapFile(c.folderAt));
        writeConfig("Width = 64\nHeight = 32\n");
        EditorScreen* editor = newEditor();
        EXPECT_EQ(editor->session.loadFailure, mapFile(c.reason)) << c.name;
        EXPECT_EQ(editor->session.tiles, nullptr) << c.name;
        EXPECT_EQ(editor->session.collision, nullptr) << c.name;
        delete editor;
        EXPECT_EQ(std::filesystem::directory_iterator(mapFile(c.folderAt)), std::filesystem::directory_iterator())
            << c.name;
        // The two entries are Map.cfg and the folder made above. The other map's file, a temporary
        // or a lock file left behind would raise the count.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mapDirectory), {}), 2) << c.name;
    }
}

TEST_F(EditorOpenClose, ASecondEditorOnTheFolderIsRefusedUntilTheFirstHasSaved)
{
    EditorScreen* first = standardEditor();
    ASSERT_EQ(first->session.loadFailure, "");
    // Until the first editor is deleted the 9 is in its memory alone, so the third editor can get
    // it only from a file that the first one saved.
    first->session.tiles->layers[0][0] = 9;
    EditorScreen* second = newEditor();
    EXPECT_EQ(second->session.loadFailure, root.path() + "/Data/Maps/Map1 is open in another editor" + heldByThisProcess());
    EXPECT_EQ(second->session.tiles, nullptr);
    delete second;
    EXPECT_FALSE(fileExists("TileMap.mpt")) << "the refused editor wrote";
    delete first;
    EditorScreen* third = newEditor();
    EXPECT_EQ(third->session.loadFailure, "");
    ASSERT_NE(third->session.tiles, nullptr);
    EXPECT_EQ(third->session.tiles->layers[0][0], 9);
    delete third;
}

TEST_F(EditorOpenClose, AFailedSaveNamesTheFilesAndKeepsTheMapElsewhere)
{
    EditorScreen* editor = standardEditor();
    std::vector<unsigned char> tiles = tileMapBytes(*editor->session.tiles);
    std::vector<unsigned char> collision = collisionMapBytes(*editor->session.collision);
    // With the folders gone, neither file can be created and both writes fail with ENOENT. The
    // count must be above zero, or there was no folder to remove and the test would prove nothing.
    ASSERT_GT(std::filesystem::remove_all(root.path() + "/Data/Maps"), 0u);
    const std::string message = close(editor).failure;
    const std::string expected = "Couldn't save " + mapFile("TileMap.mpt") + " (No such file or directory); no file "
                                 "was made there. Couldn't save " + mapFile("ColMap.mpc") + " (No such file or "
                                 "directory); no file was made there. The unsaved map is in " +
                                 root.path() + "/home/.local/state/mapeditor/recovery/Map1-";
    ASSERT_EQ(message.substr(0, expected.size()), expected);
    std::string folder = message.substr(message.rfind(' ') + 1);
    // The expected text ends in "Map1-", so what follows its last space is the folder's path up to
    // there; the 7 more characters are the six of the unique ending and the slash. Cutting at the
    // last space needs a root path without spaces.
    EXPECT_EQ(folder.size(), expected.size() - expected.rfind(' ') - 1 + 7) << "Map1-XXXXXX/";
    std::vector<unsigned char> kept;
    EXPECT_TRUE(readWholeFile(folder + "TileMap.mpt", AnyFileSize, kept) && kept == tiles);
    EXPECT_TRUE(readWholeFile(folder + "ColMap.mpc", AnyFileSize, kept) && kept == collision);
}

// For an ending that cannot tell whether the map is whole: the map goes to a recovery folder, never over its files.
TEST_F(EditorOpenClose, KeepingTheMapAsideWritesARecoveryFolderAndNothingOverTheMap)
{
    // This first open and close puts both files on disk, so there is something that a wrong write
    // would change.
    delete standardEditor();
    const std::vector<unsigned char> tilesBefore = fileBytes("TileMap.mpt"), collisionBefore = fileBytes("ColMap.mpc");
    EditorScreen* editor = newEditor();
    editor->session.tiles->layers[0][0] = 9;
    addSegment(*editor->session.collision, Pl, 0, 0, 32, 16);
    std::vector<unsigned char> tiles = tileMapBytes(*editor->session.tiles);
    std::vector<unsigned char> collision = collisionMapBytes(*editor->session.collision);
    const std::string message = editor->keepMapsAside().failure;
    EXPECT_EQ(fileBytes("TileMap.mpt"), tilesBefore);
    EXPECT_EQ(fileBytes("ColMap.mpc"), collisionBefore);
    const std::string expected = "Didn't save " + mapFile("TileMap.mpt") + " or " + mapFile("ColMap.mpc") +
                                 ", since the map may be half-way through a change. The unsaved map is in " +
                                 root.path() + "/home/.local/state/mapeditor/recovery/Map1-";
    ASSERT_EQ(message.substr(0, expected.size()), expected);
    std::string folder = message.substr(message.rfind(' ') + 1);
    std::vector<unsigned char> kept;
    EXPECT_TRUE(readWholeFile(folder + "TileMap.mpt", AnyFileSize, kept) && kept == tiles);
    EXPECT_TRUE(readWholeFile(folder + "ColMap.mpc", AnyFileSize, kept) && kept == collision);
    delete editor;
}

TEST_F(EditorOpenClose, ARefusedMapIsNotKeptAsideEither)
{
    writeConfig("Width = 100\n");
    EditorScreen* editor = newEditor();
    ASSERT_NE(editor->session.loadFailure, "");
    EXPECT_EQ(editor->keepMapsAside().failure, "");
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/home")) << "a recovery folder was made";
    delete editor;
}

// Ctrl+S's save while the editor goes on: a failure keeps the session, and the next save writes it.
TEST_F(EditorOpenClose, ASaveThatFailedWhileEditingIsTriedAgainByTheNext)
{
    EditorScreen* editor = standardEditor();
    editor->session.tiles->layers[0][0] = 7;
    ASSERT_GT(std::filesystem::remove_all(root.path() + "/Data/Maps"), 0u);
    EXPECT_NE(editor->saveMaps().failure, "");
    EXPECT_EQ(editor->session.tiles->layers[0][0], 7);
    // The folder comes back with nothing but its configuration, so the second save has to write
    // both map files from memory.
    std::filesystem::create_directories(mapDirectory);
    writeConfig("Name = Test\nWidth = 64\nHeight = 32\n");
    EXPECT_EQ(editor->saveMaps().failure, "");
    EXPECT_EQ(fileBytes("TileMap.mpt"), tileMapBytes(*editor->session.tiles));
    // A second edit after the good save gives the close something of its own to write: the 8 can
    // be on disk only if the close saved too.
    editor->session.tiles->layers[0][1] = 8;
    EXPECT_EQ(close(editor).failure, "");
    // The map is read back from disk and owned with its own deleter, so a failed assertion below,
    // which returns at once, still frees it.
    std::unique_ptr<TileMap, void (*)(TileMap*)> saved(loadTileMap(mapDirectory), destroyTileMap);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->layers[0][1], 8);
}
