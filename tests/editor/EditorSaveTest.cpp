// The save on close: what the message says for each outcome, and where the unsaved map goes when a file fails.
#include "editor/EditorSave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "collision/CollisionFile.h"
#include "io/SaveBatch.h"
#include "io/WholeFile.h"
#include "tests/editor/EditorFixture.h"
#include "tiles/MapConfig.h"
#include "tiles/TileMapFile.h"

namespace {

const char* const TilePath = "Data/Maps/Map1/TileMap.mpt";
const char* const CollisionPath = "Data/Maps/Map1/ColMap.mpc";
const char* const Recovery = "/home/u/.local/state/mapeditor/recovery/Map1-a1B2c3/";

// The fields stand by position: the path, whether a file was there before, whether the new one was
// saved, then the outcome as an error number, whether the new file took the name, and a problem in
// words. Two more may follow: whether the next open finishes the save, and the path of a file this
// one was held back to match.
MapFileSave savedFile(const char* path)
{
    return {path, true, true, {0, true, ""}};
}

// A system error with no words of its own, so the message puts the text of the error number in
// brackets. The existed flag picks the ending: "it was kept as it was" for true, "no file was made
// there" for false.
MapFileSave failedFile(const char* path, int error, bool existed = true)
{
    return {path, existed, false, {error, false, ""}};
}

// A file the writer would not replace, for the reason problem gives.
MapFileSave refusedFile(const char* path, int error, const char* problem, bool existed = true)
{
    // The problem's words stand in for the error's: EACCES with "is read-only" gives "is
    // read-only" after the path, with no "Permission denied" in the message.
    return {path, existed, false, {error, false, problem}};
}

struct MessageCase {
    const char* name;
    // The report starts with the two file results, then the recovery folder, which is empty when
    // none was made, and the error that kept the recovery from being written, such as EROFS.
    MapSaveReport report;
    std::string expected;
};

TEST(SaveFailureMessage, SaysWhatBecameOfEachFileAndWhereTheMapIs)
{
    // Some rules show in these pairs. A file held back to match another says so and leaves out its
    // own error number, as with ENOSPC on the tile map. A file already replaced reads "Saved ...,
    // but" though its saved field is false. The one case with both files saved gives an empty
    // message.
    const MessageCase cases[] = {
        {"both saved", {{savedFile(TilePath), savedFile(CollisionPath)}, "", 0, ""}, ""},
        {"collision map on a full disk",
         {{savedFile(TilePath), failedFile(CollisionPath, ENOSPC)}, Recovery, 0, ""},
         "Saved Data/Maps/Map1/TileMap.mpt. Couldn't save Data/Maps/Map1/ColMap.mpc (No space left on device); it "
         "was kept as it was. The unsaved map is in /home/u/.local/state/mapeditor/recovery/Map1-a1B2c3/"},
        {"tile map too large, collision map saved",
         {{failedFile(TilePath, EFBIG), savedFile(CollisionPath)}, Recovery, 0, ""},
         "Couldn't save Data/Maps/Map1/TileMap.mpt (File too large); it was kept as it was. Saved "
         "Data/Maps/Map1/ColMap.mpc. The unsaved map is in /home/u/.local/state/mapeditor/recovery/Map1-a1B2c3/"},
        {"neither in a folder that is gone",
         {{failedFile(TilePath, ENOENT, false), failedFile(CollisionPath, ENOENT, false)}, Recovery, 0, ""},
         "Couldn't save Data/Maps/Map1/TileMap.mpt (No such file or directory); no file was made there. Couldn't "
         "save Data/Maps/Map1/ColMap.mpc (No such file or directory); no file was made there. The unsaved map is in "
         "/home/u/.local/state/mapeditor/recovery/Map1-a1B2c3/"},
        {"replaced but the folder's sync failed",
         {{{TilePath, true, false, {EIO, true, ""}}, savedFile(CollisionPath)}, Recovery, 0, ""},
         "Saved Data/Maps/Map1/TileMap.mpt, but couldn't make sure it reached the disk (Input/output error). Saved "
         "Data/Maps/Map1/ColMap.mpc. The unsaved map is in /home/u/.local/state/mapeditor/recovery/Map1-a1B2c3/"},
        {"a read-only tile map and a planted link",
         {{refusedFile(TilePath, EACCES, "is read-only"),
           refusedFile(CollisionPath, EACCES, "is a link planted by another user (uid 1002) in a folder of uid 1000")},
          Recovery, 0, ""},
         "Data/Maps/Map1/TileMap.mpt is read-only; it was kept as it was. Data/Maps/Map1/ColMap.mpc is a link planted "
         "by another user (uid 1002) in a folder of uid 1000; it was kept as it was. The unsaved map is in "
         "/home/u/.local/state/mapeditor/recovery/Map1-a1B2c3/"},
        {"a planted link to no file yet",
         {{{TilePath, true, false, {0, false, ""}, false, CollisionPath},
           refusedFile(CollisionPath, EACCES, "is a link planted by another user (uid 1002) in a folder of uid 1000",
                       false)},
          Recovery, 0, ""},
         "Kept Data/Maps/Map1/TileMap.mpt as it was, to match Data/Maps/Map1/ColMap.mpc. Data/Maps/Map1/ColMap.mpc "
         "is a link planted by another user (uid 1002) "
         "in a folder of uid 1000; no file was made there. The unsaved map is in "
         "/home/u/.local/state/mapeditor/recovery/Map1-a1B2c3/"},
        {"tile map kept to match a collision map that failed",
         {{{TilePath, true, false, {ENOSPC, false, ""}, false, CollisionPath}, failedFile(CollisionPath, ENOSPC)},
          Recovery, 0, ""},
         "Kept Data/Maps/Map1/TileMap.mpt as it was, to match Data/Maps/Map1/ColMap.mpc. Couldn't save "
         "Data/Maps/Map1/ColMap.mpc (No space left on device); it was kept as it was. The unsaved map is in "
         "/home/u/.local/state/mapeditor/recovery/Map1-a1B2c3/"},
        {"no collision map made to match a new tile map that failed",
         {{failedFile(TilePath, EFBIG, false), {CollisionPath, false, false, {EFBIG, false, ""}, false, TilePath}},
          Recovery, 0, ""},
         "Couldn't save Data/Maps/Map1/TileMap.mpt (File too large); no file was made there. Made no "
         "Data/Maps/Map1/ColMap.mpc, to match Data/Maps/Map1/TileMap.mpt. The unsaved map is in "
         "/home/u/.local/state/mapeditor/recovery/Map1-a1B2c3/"},
        {"collision map waiting for the next open",
         {{savedFile(TilePath), {CollisionPath, true, false, {EPERM, false, ""}, true, ""}}, Recovery, 0, ""},
         "Saved Data/Maps/Map1/TileMap.mpt. Couldn't save Data/Maps/Map1/ColMap.mpc yet (Operation not permitted); "
         "the next open of the map puts the new file in place. The unsaved map is in "
         "/home/u/.local/state/mapeditor/recovery/Map1-a1B2c3/"},
        {"no recovery place either",
         {{failedFile(TilePath, EACCES), failedFile(CollisionPath, EACCES)}, "", EROFS, ""},
         "Couldn't save Data/Maps/Map1/TileMap.mpt (Permission denied); it was kept as it was. Couldn't save "
         "Data/Maps/Map1/ColMap.mpc (Permission denied); it was kept as it was. The unsaved map could not be kept "
         "anywhere else either (Read-only file system)."},
        {"changed on disk by another program",
         {{{TilePath, true, false, {ECANCELED, false, "changed on disk since it was opened"}}, savedFile(CollisionPath)},
          Recovery, 0, ""},
         "Data/Maps/Map1/TileMap.mpt changed on disk since it was opened; it was kept as it was. Saved "
         "Data/Maps/Map1/ColMap.mpc. The unsaved map is in /home/u/.local/state/mapeditor/recovery/Map1-a1B2c3/"},
    };
    for (const MessageCase& c : cases) EXPECT_EQ(saveFailureMessage(c.report), c.expected) << c.name;
}

// The editor's map folder with a 4 x 2 map in it; the maps to save differ from what is on disk.
class EditorSave : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        tiles = createTileMap(MapConfig{"Map", 4, 2});
        // Index 5 in a map 4 cells wide is column 1 of row 1 (1 * 4 + 1), the cell that a later
        // test reads back as 77.
        tiles->layers[2][5] = 77;
        addSegment(collision, Pl, 0, 0, 32, 16);
        // The files on disk are filler, 44 ones and 12 twos, and not what the maps in memory would
        // write. A file that still holds its filler was not replaced.
        writeWholeFile(tilePath(), Bytes(44, 1));
        writeWholeFile(collisionPath(), Bytes(12, 2));
    }
    void TearDown() override
    {
        // The fixture owns tiles through a raw pointer. A failed assertion in a test ends that
        // test's body, and this still runs.
        destroyTileMap(tiles);
        EditorFixture::TearDown();
    }
    using Bytes = std::vector<unsigned char>;
    std::string tilePath() const { return mapFile(TileMapFileName); }
    std::string collisionPath() const { return mapFile(CollisionFileName); }
    MapSaveReport save() { return saveEditorMaps(mapDirectory, *tiles, collision); }
    Bytes bytesOf(const std::string& path)
    {
        Bytes bytes;
        readWholeFile(path, AnyFileSize, bytes);
        return bytes;
    }
    // A 4 x 2 map with its sheet, and a save of tiles and collision whose manifest is in place but nothing renamed.
    bool saveCutShortAfterItsManifest(SaveBatch& batch)
    {
        writeSheet(16, 16);
        writeConfig("Name = Map\nWidth = 4\nHeight = 2\n");
        openSaveBatch(batch, mapDirectory);
        // The order of the two adds fixes their places in batch.files, 0 for the tile map and 1
        // for the collision map, and the tests use those indices. Each map is written to what the
        // add returns, not over its own file.
        writeTileMapFile(addSaveBatchFile(batch, TileMapFileName), *tiles);
        writeCollisionFile(addSaveBatchFile(batch, CollisionFileName), collision);
        // A true result means that the manifest is in place while both maps still have their old
        // files. The batch belongs to the caller, who needs its temporary names.
        return commitSaveBatch(batch);
    }
    TileMap* tiles = nullptr;
    CollisionMap collision;
};

TEST_F(EditorSave, BothSavedLeavesNoRecoveryFolder)
{
    MapSaveReport report = save();
    EXPECT_TRUE(report.files[0].saved && report.files[1].saved);
    EXPECT_EQ(report.recoveryFolder, "");
    EXPECT_EQ(bytesOf(tilePath()), tileMapBytes(*tiles));
    EXPECT_EQ(bytesOf(collisionPath()), collisionMapBytes(collision));
    struct stat info;
    EXPECT_NE(stat((root.path() + "/home").c_str(), &info), 0) << "nothing to keep, so no recovery folder either";
}

// A folder where ColMap.mpc should be: the save fails before anything is replaced, so the tile map stays as it
// was too, to match, and both go to the recovery folder.
TEST_F(EditorSave, AFileThatCannotBeReplacedKeepsBothAsTheyWere)
{
    std::filesystem::remove(collisionPath());
    // The folder gets an entry of its own so that it is not empty: a rename cannot replace a
    // folder that has something in it, and it cannot be removed as an empty one could.
    ASSERT_TRUE(std::filesystem::create_directories(collisionPath() + "/inside"));
    MapSaveReport report = save();
    EXPECT_FALSE(report.files[0].saved);
    EXPECT_FALSE(report.files[1].saved);
    EXPECT_EQ(report.files[1].outcome.error, EISDIR);
    EXPECT_EQ(bytesOf(tilePath()), Bytes(44, 1));
    std::string parent = root.path() + "/home/.local/state/mapeditor/recovery/Map1-";
    ASSERT_EQ(report.recoveryFolder.substr(0, parent.size()), parent);
    EXPECT_EQ(bytesOf(report.recoveryFolder + "TileMap.mpt"), tileMapBytes(*tiles));
    EXPECT_EQ(bytesOf(report.recoveryFolder + "ColMap.mpc"), collisionMapBytes(collision));
    EXPECT_EQ(saveFailureMessage(report), "Kept " + tilePath() + " as it was, to match " + collisionPath() +
                                              ". Couldn't save " + collisionPath() +
                                              " (Is a directory); it was kept as it was. The unsaved map is in " +
                                              report.recoveryFolder);
}

// The editor's open finishes a save that was cut short after its manifest, before it reads the files: it
// shows the new map, and the folder holds the map files alone.
TEST_F(EditorSave, TheOpenFinishesASaveCutShort)
{
    SaveBatch batch;
    ASSERT_TRUE(saveCutShortAfterItsManifest(batch)) << strerror(batch.error);
    // Now the tile map is new and the collision map is still its filler, with the temporary
    // waiting beside it. The open has to do the second rename before it reads, or it would load
    // two maps that do not belong together.
    ASSERT_TRUE(renameTemporary(batch.files[0])) << "killed between the two renames";
    std::unique_ptr<EditorScreen> editor(newEditor());
    EXPECT_EQ(editor->session.loadFailure, "");
    ASSERT_NE(editor->session.tiles, nullptr);
    EXPECT_EQ(cell(editor.get(), 2, 1, 1), 77);
    ASSERT_NE(editor->session.collision, nullptr);
    EXPECT_EQ(collisionMapBytes(*editor->session.collision), collisionMapBytes(collision));
    EXPECT_EQ(bytesOf(collisionPath()), collisionMapBytes(collision));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mapDirectory)) names.push_back(entry.path().filename());
    // A directory lists its entries in no fixed order, so the names are sorted before they are
    // compared. The editor has to be still open here, since its lock file is expected; the
    // manifest and the temporaries are not.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{FolderLockName, "ColMap.mpc", "Map.cfg", "TileMap.mpt"}))
        << "the open editor's lock file and the map files";
}

// A cut-short save that cannot be finished is not guessed at: the editor refuses the map and says why.
TEST_F(EditorSave, TheOpenRefusesASaveThatCannotBeFinished)
{
    SaveBatch batch;
    ASSERT_TRUE(saveCutShortAfterItsManifest(batch)) << strerror(batch.error);
    // The collision map's new bytes are now nowhere: the temporary is gone and the map's own file
    // has its filler. The tile map's temporary is intact and could be renamed, but that would
    // leave a mixed pair, so it must stay too.
    ASSERT_EQ(unlink(batch.files[1].temporary.c_str()), 0);
    std::unique_ptr<EditorScreen> editor(newEditor());
    EXPECT_EQ(editor->session.tiles, nullptr);
    std::string expected = mapDirectory + "PendingSave.manifest names a save that was cut short and cannot be "
                           "finished: " + batch.files[1].temporary + " is missing, and the save's bytes are not in " +
                           collisionPath() + ". Nothing was renamed or removed; a copy of PendingSave.manifest, ";
    EXPECT_EQ(editor->session.loadFailure.substr(0, expected.size()), expected);
    EXPECT_EQ(bytesOf(tilePath()), Bytes(44, 1)) << "nothing renamed";
}

// HOME under a plain file, where no folder can be made: the map goes to TMPDIR instead.
TEST_F(EditorSave, AHomeThatCannotHoldItGivesWayToTmpdir)
{
    ASSERT_GT(std::filesystem::remove_all(root.path() + "/Data/Maps"), 0u);
    writeWholeFile(root.path() + "/plain", Bytes());
    ASSERT_TRUE(std::filesystem::create_directory(root.path() + "/tmp"));
    // A path through a plain file cannot hold a folder, so making one under this HOME fails
    // whoever runs the test; a read-only folder would not stop root.
    setenv("HOME", (root.path() + "/plain").c_str(), 1);
    setenv("TMPDIR", (root.path() + "/tmp").c_str(), 1);
    MapSaveReport report = save();
    // TMPDIR is cleared before the assertions on the report, because a failed ASSERT returns at
    // once and would leave it set for the tests that follow in this process.
    unsetenv("TMPDIR");
    std::string parent = root.path() + "/tmp/mapeditor-recovery-Map1-";
    ASSERT_EQ(report.recoveryFolder.substr(0, parent.size()), parent) << saveFailureMessage(report);
    EXPECT_EQ(bytesOf(report.recoveryFolder + "TileMap.mpt"), tileMapBytes(*tiles));
    EXPECT_EQ(bytesOf(report.recoveryFolder + "ColMap.mpc"), collisionMapBytes(collision));
    struct stat info;
    ASSERT_EQ(stat(report.recoveryFolder.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode; 0700 leaves all rights to the owner and none
    // to the group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the map is the user's alone";
}

// Two saves that fail leave two recovery folders: a recovery never replaces another.
TEST_F(EditorSave, EveryFailedSaveGetsAFolderOfItsOwn)
{
    ASSERT_GT(std::filesystem::remove_all(root.path() + "/Data/Maps"), 0u);
    MapSaveReport first = save();
    // The edit makes the two saved maps differ, so the last check shows that the first folder
    // still holds its own bytes and the second the later ones.
    tiles->layers[0][0] = 9;
    MapSaveReport second = save();
    // Without this, an empty first path and a filled second one would pass the next check too.
    ASSERT_NE(first.recoveryFolder, "");
    EXPECT_NE(first.recoveryFolder, second.recoveryFolder);
    EXPECT_NE(bytesOf(first.recoveryFolder + "TileMap.mpt"), bytesOf(second.recoveryFolder + "TileMap.mpt"));
}

} // namespace
