// The editor's start state, its key table and its saving on close.
#include "tests/editor/EditorFixture.h"

#include "collision/CollisionFile.h"
#include "io/ByteOrder.h"
#include "io/WholeFile.h"
#include "tiles/TileMapFile.h"

using EditorKeys = EditorFixture;

TEST_F(EditorKeys, StartsOnLayerB1WithEverythingShownAndNoSnapping)
{
    // The fixture does not own the editors it hands out; each test deletes its own, and that is
    // also when the maps are saved.
    EditorScreen* editor = standardEditor();
    EXPECT_TRUE(editor->drawsMouse);
    EXPECT_TRUE(editor->deleteOnPop);
    EXPECT_EQ(editor->tickInterval(), 10);
    // The layer buttons work as one group with a single button down, while the visibility buttons
    // below are independent and all start down.
    for (int i = 0; i < LayerCount; ++i) EXPECT_EQ(editor->layerButtons[i]->pressed, i == 0);
    for (int i = 0; i < VisibilityFlags; ++i) EXPECT_TRUE(editor->visibilityButtons[i]->pressed && editor->layerVisible[i]);
    for (int i = 0; i < SnapModes; ++i) EXPECT_EQ(editor->snapXButtons[i]->pressed && editor->snapYButtons[i]->pressed, i == 0);
    EXPECT_EQ(editor->selectedTile, 0);
    EXPECT_EQ(editor->brushWidth * editor->brushHeight, 1);
    EXPECT_FALSE(editor->dragging);
    EXPECT_EQ(editor->tileMap->name, "Test");
    EXPECT_EQ(editor->layerButtons[9]->label, "Kl");
    EXPECT_EQ(editor->visibilityButtons[4]->label, "eCL");
    EXPECT_EQ(editor->snapYButtons[2]->label, "Centre");
    // x2 is the last column inside the button: the tenth starts at 3 + 9 * 25 = 228 and is 24
    // wide. The third snap button starts at 13 + 2 * 81 = 175 and is 80 wide.
    EXPECT_EQ(editor->layerButtons[9]->x2, 251);
    EXPECT_EQ(editor->snapXButtons[2]->x2, 254);
    delete editor;
}

TEST_F(EditorKeys, TwentyTwoPressEntriesAndNoReleaseEntries)
{
    EditorScreen* editor = standardEditor();
    int filled = 0;
    for (int i = 0; i < 128; ++i) filled += editor->keyHandlers[i] != nullptr;
    // Ten layers, five visibility flags, three snap modes for each of the two axes, and Esc: 10 +
    // 5 + 6 + 1.
    EXPECT_EQ(filled, 22);
    for (int i = 128; i < 256; ++i) EXPECT_EQ(editor->keyHandlers[i], nullptr) << i;
    // A handler returns the screen to go on with. Esc's returns null but does not delete the
    // editor, which the test still does itself.
    EXPECT_EQ(editor->keyHandlers[KEY_ESC](editor, false, KEY_ESC), nullptr);
    delete editor;
}

TEST_F(EditorKeys, EachKeyChangesOnlyItsFieldAndItsButtons)
{
    // Each row gives the full state after one key pressed in a new editor, so a key that also
    // changes another field fails its row.
    const struct {
        int scancode;
        int layer, snapX, snapY, hidden;  // hidden: the visibility flag turned off, or -1
    } cases[] = {
        {KEY_1, 0, 0, 0, -1}, {KEY_5, 4, 0, 0, -1}, {KEY_9, 8, 0, 0, -1}, {KEY_0, 9, 0, 0, -1},
        {KEY_Q, 0, 0, 0, 0},  {KEY_W, 0, 0, 0, 1},  {KEY_E, 0, 0, 0, 2},  {KEY_R, 0, 0, 0, 3},
        {KEY_T, 0, 0, 0, 4},  {KEY_S, 0, 1, 0, -1}, {KEY_D, 0, 2, 0, -1}, {KEY_X, 0, 0, 1, -1},
        {KEY_C, 0, 0, 2, -1},
    };
    for (const auto& c : cases) {
        // A new editor for each key. The last one must be gone by now, since a folder open in one
        // editor is refused to the next.
        EditorScreen* editor = standardEditor();
        // These three differ from the start state so that a key which ended the press or the drag,
        // or reset the brush, would be noticed.
        editor->mouseHeld = true;
        editor->dragging = true;
        editor->brushWidth = 2;
        EXPECT_EQ(editor->keyHandlers[c.scancode](editor, false, c.scancode), editor);
        EXPECT_EQ(editor->currentLayer, c.layer) << c.scancode;
        EXPECT_EQ(editor->snapModeX, c.snapX) << c.scancode;
        EXPECT_EQ(editor->snapModeY, c.snapY) << c.scancode;
        for (int i = 0; i < LayerCount; ++i) EXPECT_EQ(editor->layerButtons[i]->pressed, i == c.layer);
        for (int i = 0; i < SnapModes; ++i) {
            EXPECT_EQ(editor->snapXButtons[i]->pressed, i == c.snapX);
            EXPECT_EQ(editor->snapYButtons[i]->pressed, i == c.snapY);
        }
        for (int i = 0; i < VisibilityFlags; ++i) {
            // With hidden at -1 no index matches, so every flag has to be still on.
            EXPECT_EQ(editor->layerVisible[i], i != c.hidden) << c.scancode;
            EXPECT_EQ(editor->visibilityButtons[i]->pressed, i != c.hidden);
        }
        EXPECT_TRUE(editor->mouseHeld && editor->dragging && editor->brushWidth == 2);
        delete editor;
    }
}

TEST_F(EditorKeys, TheNoneKeysAndTwoTogglesComeBack)
{
    EditorScreen* editor = standardEditor();
    // X goes to Centre and back to None, then Y does the same, and Q hides layer 0 and shows it
    // again.
    for (int scancode : {KEY_D, KEY_A, KEY_C, KEY_Z, KEY_Q, KEY_Q}) editor->keyHandlers[scancode](editor, false, scancode);
    EXPECT_EQ(editor->snapModeX, SnapNone);
    EXPECT_EQ(editor->snapModeY, SnapNone);
    EXPECT_TRUE(editor->snapXButtons[0]->pressed && !editor->snapXButtons[2]->pressed);
    EXPECT_TRUE(editor->snapYButtons[0]->pressed && !editor->snapYButtons[2]->pressed);
    EXPECT_TRUE(editor->layerVisible[0] && editor->visibilityButtons[0]->pressed);
    delete editor;
}

TEST_F(EditorKeys, ClosingRewritesBothMapsAsTheyWereLoaded)
{
    writeSheet(16, 16);
    writeConfig("Width = 2\nHeight = 1\n");
    // Written as raw bytes and compared whole after the save, so that a loader and a saver that
    // share a mistake about the format cannot hide it from the test.
    const std::vector<unsigned char> tiles = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0x11, 0, 0, 0, 1, 2, 3, 0,
                                              4, 0, 5, 0, 6, 0, 7, 0};
    const std::vector<unsigned char> collision = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0};
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the editor opens it. Binary mode keeps them from being translated.
    std::ofstream(mapFile("TileMap.mpt"), std::ios::binary).write(reinterpret_cast<const char*>(tiles.data()), tiles.size());
    std::ofstream(mapFile("ColMap.mpc"), std::ios::binary).write(reinterpret_cast<const char*>(collision.data()), collision.size());
    // The constructor loads both files and the destructor writes them back, so this one line is
    // the whole round trip.
    delete newEditor();
    EXPECT_EQ(fileBytes("TileMap.mpt"), tiles);
    EXPECT_EQ(fileBytes("ColMap.mpc"), collision);
    // saveFailure is static and can still be read once the editor is gone. A save that went well
    // leaves it empty.
    EXPECT_EQ(EditorScreen::saveFailure, "");
}

TEST_F(EditorKeys, ClosingWithoutAnyMapFilesWritesEmptyMaps)
{
    delete newEditor();
    std::vector<unsigned char> tiles = fileBytes("TileMap.mpt");
    // Without a configuration the map is 128 by 128: 12 bytes ahead of the cells, then 128 * 128
    // cells on 4 layers at 2 bytes each, 12 + 131072 = 131084.
    ASSERT_EQ(tiles.size(), 131084u);
    EXPECT_EQ(getInt32(&tiles[4]), 128);
    EXPECT_EQ(fileBytes("ColMap.mpc"), (std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(fileExists("Map.cfg")) << "Map.cfg is only read";
}

TEST_F(EditorKeys, ARefusedConfigurationSavesNothing)
{
    // A cell's index is x + (y << rowShift), which suits only widths that are powers of two. 100
    // is not one, so the map is refused.
    writeConfig("Width = 100\n");
    EditorScreen* editor = newEditor();
    // rfind with position 0 looks only at the start, so this asks that the message begin with the
    // file's path.
    EXPECT_EQ(editor->loadFailure.rfind(mapFile("Map.cfg:"), 0), 0u) << editor->loadFailure;
    EXPECT_NE(editor->loadFailure.find("Width"), std::string::npos);
    // Deleting is what would save, so the files are looked for only after it.
    delete editor;
    EXPECT_FALSE(fileExists("TileMap.mpt"));
    EXPECT_FALSE(fileExists("ColMap.mpc"));
}

// A map file that cannot be read as one refuses the whole map: the other file, read fine, is not saved either.
TEST_F(EditorKeys, AFileThatCannotBeReadRefusesTheMapAndSavesNothing)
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
        // Clears away the folder the previous case put in a file's place; otherwise the second
        // case would meet two bad files. create_directories then makes the map directory again as
        // the parent.
        std::filesystem::remove_all(mapDirectory);
        std::filesystem::create_directories(mapFile(c.folderAt));
        writeConfig("Width = 64\nHeight = 32\n");
        EditorScreen* editor = newEditor();
        EXPECT_EQ(editor->loadFailure, mapFile(c.reason)) << c.name;
        EXPECT_EQ(editor->tileMap, nullptr) << c.name;
        EXPECT_EQ(editor->collisionMap, nullptr) << c.name;
        delete editor;
        // An iterator equal to the end iterator means an empty folder: the save did not put
        // anything inside it either.
        EXPECT_EQ(std::filesystem::directory_iterator(mapFile(c.folderAt)), std::filesystem::directory_iterator())
            << c.name;
        // The two entries are the folder and Map.cfg, so neither the other map file nor any helper
        // file is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mapDirectory), {}), 2) << c.name;
    }
}

TEST_F(EditorKeys, ASecondEditorOnTheFolderIsRefusedUntilTheFirstHasSaved)
{
    EditorScreen* first = standardEditor();
    ASSERT_EQ(first->loadFailure, "");
    // A mark that reaches the disk only through the first editor's save, so the third editor can
    // show that the save was done before the folder was given up.
    first->tileMap->layers[0][0] = 9;
    EditorScreen* second = newEditor();
    EXPECT_EQ(second->loadFailure, root.path() + "/Data/Maps/Map1 is open in another editor");
    EXPECT_EQ(second->tileMap, nullptr);
    // Deleted while the first editor is still open and has saved nothing, so a TileMap.mpt found
    // now could only come from the refused one.
    delete second;
    EXPECT_FALSE(fileExists("TileMap.mpt")) << "the refused editor wrote";
    delete first;
    EditorScreen* third = newEditor();
    EXPECT_EQ(third->loadFailure, "");
    ASSERT_NE(third->tileMap, nullptr);
    EXPECT_EQ(third->tileMap->layers[0][0], 9);
    delete third;
}

TEST_F(EditorKeys, AFailedSaveNamesTheFilesAndKeepsTheMapElsewhere)
{
    EditorScreen* editor = standardEditor();
    // Taken while the editor lives, since its maps are gone after the delete and the recovery
    // copies have to be compared with something.
    std::vector<unsigned char> tiles = tileMapBytes(*editor->tileMap);
    std::vector<unsigned char> collision = collisionMapBytes(*editor->collisionMap);
    // Removes the map directory's parent as well, so neither file can be made in its place and
    // both are named in the message.
    ASSERT_GT(std::filesystem::remove_all(root.path() + "/Data/Maps"), 0u);
    delete editor;
    const std::string message = EditorScreen::saveFailure;
    // Static, so it outlives this test; left set, it would fail a later test that expects it
    // empty.
    EditorScreen::saveFailure.clear();
    const std::string expected = "Couldn't save " + mapFile("TileMap.mpt") + " (No such file or directory); no file "
                                 "was made there. Couldn't save " + mapFile("ColMap.mpc") + " (No such file or "
                                 "directory); no file was made there. The unsaved map is in " +
                                 root.path() + "/home/.local/state/mapeditor/recovery/Map1-";
    ASSERT_EQ(message.substr(0, expected.size()), expected);
    // The folder is the last word of the message. This holds as long as the temporary directory's
    // path has no space in it.
    std::string folder = message.substr(message.rfind(' ') + 1);
    // The last word of expected ends in "Map1-"; six characters that make the name unique and a
    // slash add the 7.
    EXPECT_EQ(folder.size(), expected.size() - expected.rfind(' ') - 1 + 7) << "Map1-XXXXXX/";
    std::vector<unsigned char> kept;
    EXPECT_TRUE(readWholeFile(folder + "TileMap.mpt", AnyFileSize, kept) && kept == tiles);
    EXPECT_TRUE(readWholeFile(folder + "ColMap.mpc", AnyFileSize, kept) && kept == collision);
}

// For an ending that cannot tell whether the map is whole: the map goes to a recovery folder, never over its files.
TEST_F(EditorKeys, KeepingTheMapAsideWritesARecoveryFolderAndNothingOverTheMap)
{
    // Opens and closes an editor just to have both map files on the disk, so there is something to
    // find unchanged later.
    delete standardEditor();
    const std::vector<unsigned char> tilesBefore = fileBytes("TileMap.mpt"), collisionBefore = fileBytes("ColMap.mpc");
    EditorScreen* editor = newEditor();
    // With a changed cell and a new segment, the map in memory differs from the files, so a copy
    // of the old files would not pass for the kept map.
    editor->tileMap->layers[0][0] = 9;
    addSegment(*editor->collisionMap, Pl, 0, 0, 32, 16);
    std::vector<unsigned char> tiles = tileMapBytes(*editor->tileMap);
    std::vector<unsigned char> collision = collisionMapBytes(*editor->collisionMap);
    editor->keepMapsAside();
    const std::string message = EditorScreen::saveFailure;
    EditorScreen::saveFailure.clear();
    // Checked before the editor is deleted, so that these bytes show the work of keepMapsAside
    // alone.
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

TEST_F(EditorKeys, ARefusedMapIsNotKeptAsideEither)
{
    writeConfig("Width = 100\n");
    EditorScreen* editor = newEditor();
    ASSERT_NE(editor->loadFailure, "");
    editor->keepMapsAside();
    EXPECT_EQ(EditorScreen::saveFailure, "");
    // The fixture points HOME at this path without making the directory, so its being there would
    // mean that a recovery folder was made.
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/home")) << "a recovery folder was made";
    delete editor;
}
