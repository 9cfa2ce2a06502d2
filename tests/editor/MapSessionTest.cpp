// The map session alone, without the library or a display: its edits, undo and redo with the shape index in
// step, its save, the merge onto files changed on disk, and the save that has nothing to write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collision/CollisionFile.h"
#include "editor/MapSession.h"
#include "editor/OpenedMap.h"
#include "io/FileWriter.h"
#include "tests/support/TempDir.h"
#include "tiles/TileMapFile.h"

namespace {

// What stat says of a file or folder: enough to tell that nothing wrote it, made it or replaced it.
struct FileState {
    bool present = false;
    ino_t inode = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;
    bool operator==(const FileState& other) const
    {
        return present == other.present && inode == other.inode && modifiedNs == other.modifiedNs &&
               changedNs == other.changedNs;
    }
};

FileState stateOf(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
            info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

std::vector<unsigned char> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The numbers of the live shapes an index lists over the whole map, each once: what its searches and drawing see.
std::set<int> listedLiveShapes(ShapeIndex& index, const CollisionMap& map)
{
    std::vector<ShapeEntry> entries;
    entriesNear(index, map, MapRect{-(1LL << 40), -(1LL << 40), 1LL << 40, 1LL << 40}, entries);
    std::set<int> live;
    for (const ShapeEntry& entry : entries) {
        if (map.shapes[entry.number].kind == entry.kind) live.insert(entry.number);
    }
    return live;
}

// Every field of two snapshots: the identity, the size, the hash and the leading bytes.
void expectSameSnapshot(const FileSnapshot& kept, const FileSnapshot& read, const std::string& name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(kept.present, read.present);
    EXPECT_EQ(kept.regular, read.regular);
    EXPECT_EQ(kept.device, read.device);
    EXPECT_EQ(kept.inode, read.inode);
    EXPECT_EQ(kept.size, read.size);
    EXPECT_EQ(kept.modifiedNanoseconds, read.modifiedNanoseconds);
    EXPECT_EQ(kept.changedNanoseconds, read.changedNanoseconds);
    EXPECT_EQ(kept.hash, read.hash);
    EXPECT_EQ(kept.leading, read.leading);
}

// The index the session keeps against one built anew from its map.
void expectIndexInStep(MapSession& session, const std::string& after)
{
    ShapeIndex fresh;
    EXPECT_EQ(listedLiveShapes(session.shapeIndex, *session.collision), listedLiveShapes(fresh, *session.collision))
        << "after " << after;
}

class MapSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.path().empty()) << "no temporary directory";
        std::filesystem::create_directories(directory);
        // the journal goes under $HOME: the test's own, not the user's
        const char* home = std::getenv("HOME");
        previousHome = home ? home : "";
        setenv("HOME", (root.path() + "/home").c_str(), 1);
        std::ofstream(directory + "Map.cfg") << "Name = Test\nWidth = 64\nHeight = 32\n";
    }

    void TearDown() override
    {
        closeMapSession(session);
        setenv("HOME", previousHome.c_str(), 1);
    }

    // Opens the session on the fixture's folder, closing the one open before.
    void open()
    {
        closeMapSession(session);
        session = MapSession{};
        ASSERT_TRUE(openMapSession(session, directory)) << session.loadFailure;
    }

    // Both map files written once, and the session opened on them.
    void openSaved()
    {
        open();
        ASSERT_EQ(saveMapSession(session, false).failure, "");
        open();
    }

    std::string file(const std::string& name) const { return directory + name; }

    // The folder and its three files as stat sees them.
    std::vector<FileState> folderState() const
    {
        return {stateOf(directory), stateOf(file("Map.cfg")), stateOf(file("TileMap.mpt")),
                stateOf(file("ColMap.mpc"))};
    }

    void expectFilesHoldTheSession()
    {
        EXPECT_EQ(bytesOf(file("TileMap.mpt")), tileMapBytes(*session.tiles));
        EXPECT_EQ(bytesOf(file("ColMap.mpc")), collisionMapBytes(*session.collision));
    }

    TempDir root{"map-session-test-"};
    const std::string directory = root.path() + "/Map/";
    std::string previousHome;
    MapSession session;
};

// Cell (x, y) of layer 0 set from its value now to code, as a fill or a paste sets it.
bool paintCell(MapSession& session, int x, int y, int code)
{
    int cell = tileCellIndex(*session.tiles, x, y);
    std::int16_t before = session.tiles->layers[0][cell];
    return paintCells(session, {{0, cell, before, static_cast<std::int16_t>(code)}});
}

// Cell (x, y) of layer 0 set to another value than it holds.
bool bumpCell(MapSession& session, int x, int y)
{
    return paintCell(session, x, y, session.tiles->layers[0][tileCellIndex(*session.tiles, x, y)] + 1);
}

TEST_F(MapSessionTest, EachEditIsSavedAsTheMapHoldsItAndTakenBackByUndo)
{
    struct Case {
        const char* name;
        std::function<bool(MapSession&)> edit;
    };
    const Case cases[] = {
        {"painted cells", [](MapSession& s) { return paintCell(s, 3, 4, 7) && paintCell(s, 63, 31, 9); }},
        {"a segment", [](MapSession& s) { EditStep step; return addSessionSegment(s, Kl, 16, 16, 64, 16, step); }},
        {"a marker", [](MapSession& s) { EditStep step; return addSessionMarker(s, LG, 40, 8, step); }},
        {"a removed shape",
         [](MapSession& s) {
             EditStep step;
             return addSessionSegment(s, Pl, 0, 0, 32, 32, step) && removeSessionShape(s, 0, step);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openSaved();
        std::vector<unsigned char> tilesBefore = tileMapBytes(*session.tiles);
        std::vector<unsigned char> shapesBefore = collisionMapBytes(*session.collision);
        ASSERT_TRUE(c.edit(session));
        EXPECT_TRUE(hasUnsavedEdits(session));
        ASSERT_EQ(saveMapSession(session, true).failure, "");
        expectFilesHoldTheSession();
        EXPECT_FALSE(hasUnsavedEdits(session));
        EditStep step;
        while (undoSessionStep(session, step)) expectIndexInStep(session, "an undo");
        EXPECT_EQ(tileMapBytes(*session.tiles), tilesBefore);
        EXPECT_EQ(collisionMapBytes(*session.collision), shapesBefore);
        ASSERT_EQ(saveMapSession(session, false).failure, "");
        expectFilesHoldTheSession();
    }
}

TEST_F(MapSessionTest, TheShapeIndexFollowsEveryEditUndoAndRedo)
{
    open();
    EditStep step;
    // enough points for the index's grid, as a big map has
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(addSessionSegment(session, i % 2 ? Pl : Kl, i * 3, 16, i * 3, 40, step));
    ASSERT_TRUE(addSessionMarker(session, RG, 500, 300, step));
    for (int shape : {0, 150, 299, 300}) ASSERT_TRUE(removeSessionShape(session, shape, step));
    expectIndexInStep(session, "the edits");
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(undoSessionStep(session, step));
        expectIndexInStep(session, "undo " + std::to_string(i));
    }
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(redoSessionStep(session, step));
        expectIndexInStep(session, "redo " + std::to_string(i));
    }
    // an undone removal is found again by the right-click search: 300, 299, then 150 come back
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(undoSessionStep(session, step));
    EXPECT_EQ(indexedFindSegment(session.shapeIndex, *session.collision, Kl, 450, 28, 5), 150);
}

TEST_F(MapSessionTest, ASaveMergesTheSessionOntoFilesChangedOnDisk)
{
    openSaved();
    ASSERT_TRUE(paintCell(session, 1, 1, 5));
    // another program paints another cell into the files
    TileMap* other = copyTileMap(*session.base.tiles);
    other->layers[0][tileCellIndex(*other, 10, 10)] = 6;
    ASSERT_TRUE(saveTileMap(directory, *other));
    destroyTileMap(other);
    SaveOutcome outcome = saveMapSession(session, true);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_NE(outcome.notice.find("your edits were merged into it"), std::string::npos) << outcome.notice;
    EXPECT_EQ(session.tiles->layers[0][tileCellIndex(*session.tiles, 1, 1)], 5);
    EXPECT_EQ(session.tiles->layers[0][tileCellIndex(*session.tiles, 10, 10)], 6);
    expectFilesHoldTheSession();
}

// The next save's guard, made from what the save wrote, is what reading the files back would give.
TEST_F(MapSessionTest, TheSnapshotsAfterASaveAreThoseOfTheFilesOnDisk)
{
    struct Case {
        const char* name;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"Ctrl+S at the key", [this] { ASSERT_EQ(saveMapSession(session, true).failure, ""); }},
        {"Ctrl+S on a thread",
         [this] {
             SaveOutcome outcome;
             ASSERT_TRUE(startMapSessionSave(session, outcome));
             ASSERT_EQ(awaitMapSessionSave(session).failure, "");
         }},
        {"Ctrl+S onto files changed on disk",
         [this] {
             TileMap* other = copyTileMap(*session.base.tiles);
             other->layers[0][tileCellIndex(*other, 10, 10)] = 6;
             ASSERT_TRUE(saveTileMap(directory, *other));
             destroyTileMap(other);
             ASSERT_EQ(saveMapSession(session, true).failure, "");
         }},
    };
    int row = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openSaved();
        EditStep step;
        ASSERT_TRUE(bumpCell(session, 1, 1));
        // a shape of its own for each case: the files keep the earlier ones
        ASSERT_TRUE(addSessionSegment(session, Kl, 16, row, 64, row, step));
        row += 16;
        c.save();
        OpenedMap read;
        ASSERT_TRUE(snapshotMapFiles(directory, read));
        expectSameSnapshot(session.opened.config, read.config, "Map.cfg");
        for (int i = 0; i < SavedMapFiles; ++i)
            expectSameSnapshot(session.opened.files[i], read.files[i], savedMapFileName(i));
    }
}

TEST_F(MapSessionTest, ASaveWithNothingToWriteWritesNoByte)
{
    struct Case {
        const char* name;
        bool goingOn;                        // Ctrl+S goes on; Esc ends
        std::function<void(MapSession&)> before;
    };
    const Case cases[] = {
        {"Ctrl+S after open", true, [](MapSession&) {}},
        {"Esc after open", false, [](MapSession&) {}},
        {"Ctrl+S after a save", true, [](MapSession& s) { paintCell(s, 2, 2, 3), saveMapSession(s, true); }},
        {"Esc after a save", false, [](MapSession& s) { paintCell(s, 2, 2, 3), saveMapSession(s, true); }},
        {"Esc after an edit taken back", false,
         [](MapSession& s) {
             EditStep step;
             ASSERT_TRUE(paintCell(s, 5, 5, 8));
             ASSERT_TRUE(undoSessionStep(s, step));
         }},
        {"Esc after a cell set to what it holds", false, [](MapSession& s) { EXPECT_FALSE(paintCell(s, 6, 6, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openSaved();
        c.before(session);
        std::vector<FileState> before = folderState();
        SaveOutcome outcome = saveMapSession(session, c.goingOn);
        EXPECT_EQ(outcome.failure, "");
        EXPECT_EQ(outcome.notice, "");
        // no file replaced or touched, and no temporary file made and removed in the folder
        EXPECT_TRUE(folderState() == before);
    }
}

TEST_F(MapSessionTest, AMissingFileIsStillWrittenOnEsc)
{
    for (const char* missing : {"TileMap.mpt", "ColMap.mpc"}) {
        SCOPED_TRACE(missing);
        openSaved();
        ASSERT_EQ(std::remove(file(missing).c_str()), 0);
        ASSERT_EQ(saveMapSession(session, false).failure, "");
        EXPECT_TRUE(std::filesystem::exists(file(missing)));
        expectFilesHoldTheSession();
    }
}

} // namespace

// Ctrl+S's save runs from a copy while the editing goes on: the files hold the map as it was at Ctrl+S, the edits
// made meanwhile are journaled after the save (a crash then loses none of them) and go into the next save.
TEST_F(MapSessionTest, EditsMadeWhileASaveRunsAreJournaledAndSavedNext)
{
    openSaved();
    EditStep step;
    ASSERT_TRUE(paintCell(session, 1, 1, 5));
    ASSERT_TRUE(addSessionSegment(session, Kl, 16, 16, 64, 16, step));
    const std::vector<unsigned char> tilesAtSave = tileMapBytes(*session.tiles);
    const std::vector<unsigned char> shapesAtSave = collisionMapBytes(*session.collision);
    SaveOutcome outcome;
    ASSERT_TRUE(startMapSessionSave(session, outcome));
    ASSERT_TRUE(paintCell(session, 2, 2, 6));
    ASSERT_TRUE(addSessionMarker(session, LG, 40, 8, step));
    // edits go on while the save is served, some after its mark
    for (int x = 3; !collectMapSessionSave(session, outcome); x = x % 60 + 1) {
        ASSERT_TRUE(bumpCell(session, x, 3));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(bytesOf(file("TileMap.mpt")), tilesAtSave);
    EXPECT_EQ(bytesOf(file("ColMap.mpc")), shapesAtSave);
    EXPECT_TRUE(hasUnsavedEdits(session));
    // the editor ends without a save, as a kill would leave it: the next start has the edits made meanwhile
    const std::vector<unsigned char> tilesNow = tileMapBytes(*session.tiles);
    const std::vector<unsigned char> shapesNow = collisionMapBytes(*session.collision);
    open();
    EXPECT_NE(session.openNotice.find("Recovered"), std::string::npos) << session.openNotice;
    EXPECT_EQ(tileMapBytes(*session.tiles), tilesNow);
    EXPECT_EQ(collisionMapBytes(*session.collision), shapesNow);
    ASSERT_EQ(saveMapSession(session, true).failure, "");
    expectFilesHoldTheSession();
    EXPECT_FALSE(hasUnsavedEdits(session));
}

// The title's "*" after a save that ran while the history moved: clear only at the state the files hold.
TEST_F(MapSessionTest, TheSavedStateOfASaveThatRanIsTheCopys)
{
    struct Case {
        const char* name;
        std::function<void(MapSession&)> meanwhile;
        bool unsavedAfter;
    };
    const Case cases[] = {
        {"nothing", [](MapSession&) {}, false},
        {"an edit", [](MapSession& s) { bumpCell(s, 9, 9); }, true},
        {"an edit taken back", [](MapSession& s) { EditStep step; bumpCell(s, 9, 9), undoSessionStep(s, step); },
         false},
        // back past the copy and on along another way: the state number of the copy, but not its map
        {"an undo and another edit",
         [](MapSession& s) { EditStep step; undoSessionStep(s, step), bumpCell(s, 8, 8); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openSaved();
        ASSERT_TRUE(bumpCell(session, 1, 1));
        SaveOutcome outcome;
        ASSERT_TRUE(startMapSessionSave(session, outcome));
        c.meanwhile(session);
        outcome = awaitMapSessionSave(session);
        EXPECT_EQ(outcome.failure, "");
        EXPECT_EQ(hasUnsavedEdits(session), c.unsavedAfter);
    }
}

namespace {

// The regular files of a folder by name, and the journal's bytes: the disk as a kill leaves it.
struct KilledDisk {
    std::map<std::string, std::vector<unsigned char>> files;
    std::vector<unsigned char> journal;
};

KilledDisk diskNow(const std::string& directory, const std::string& journalPath)
{
    KilledDisk disk;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename();
        if (entry.is_regular_file() && name != FolderLockName) disk.files[name] = bytesOf(entry.path());
    }
    disk.journal = bytesOf(journalPath);
    return disk;
}

// Between the renames: the disk after the manifest with the tile map's temporary file renamed over its target.
KilledDisk firstFileRenamed(KilledDisk disk)
{
    const std::string prefix = std::string("TileMap.mpt") + TemporaryInfix;
    for (auto it = disk.files.begin(); it != disk.files.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) continue;
        disk.files["TileMap.mpt"] = it->second;
        disk.files.erase(it);
        return disk;
    }
    ADD_FAILURE() << "no temporary tile map after the manifest";
    return disk;
}

// Puts the folder and the journal back as disk has them.
void putBack(const std::string& directory, const std::string& journalPath, const KilledDisk& disk)
{
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.is_regular_file() && entry.path().filename() != FolderLockName) std::filesystem::remove(entry.path());
    }
    for (const auto& [name, bytes] : disk.files) {
        std::ofstream(directory + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
    }
    std::ofstream(journalPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(disk.journal.data()), static_cast<std::streamsize>(disk.journal.size()));
}

} // namespace

// A kill at any step of a save loses no edit made before it: edits before the save's copy and edits made while it
// runs (a shape among them, which a step replayed twice would double) all come back at the next start, whether the
// files were the old ones or the new.
TEST_F(MapSessionTest, AKillAtAnyStepOfASaveLosesNoEdit)
{
    const struct Kill {
        const char* name;
        SaveStep step;
        bool betweenRenames;
    } kills[] = {
        {"as the files are written", SaveStep::Written, false},
        {"after the mark, before the manifest", SaveStep::Marked, false},
        {"after the manifest", SaveStep::Committed, false},
        {"between the renames", SaveStep::Committed, true},
        {"after the renames", SaveStep::Renamed, false},
    };
    int round = 0;
    for (bool onItsThread : {true, false}) {
        for (const Kill& kill : kills) {
            SCOPED_TRACE(std::string(kill.name) + (onItsThread ? ", on the save's thread" : ", at the key"));
            // each round on the map the last one left, with shapes of its own
            const int at = 8 * ++round;
            openSaved();
            EditStep step;
            ASSERT_TRUE(bumpCell(session, 1, 1));
            ASSERT_TRUE(addSessionSegment(session, Kl, at, 16, at + 48, 24, step));
            KilledDisk killed;
            bool taken = false;
            const std::string journalPath = session.journal.path;
            session.saveSteps = [&](SaveStep reached) {
                if (reached != kill.step) return;
                killed = diskNow(directory, journalPath);
                taken = true;
            };
            SaveOutcome outcome;
            if (onItsThread) {
                ASSERT_TRUE(startMapSessionSave(session, outcome));
                // made while the save runs, after its copy
                ASSERT_TRUE(bumpCell(session, 2, 2));
                ASSERT_TRUE(addSessionMarker(session, LG, at, 200, step));
                while (!collectMapSessionSave(session, outcome)) std::this_thread::sleep_for(std::chrono::microseconds(100));
            } else {
                outcome = saveMapSession(session, true);
            }
            ASSERT_EQ(outcome.failure, "");
            ASSERT_TRUE(taken);
            const std::vector<unsigned char> tilesNow = tileMapBytes(*session.tiles);
            const std::vector<unsigned char> shapesNow = collisionMapBytes(*session.collision);
            session.saveSteps = nullptr;
            closeMapSession(session);
            putBack(directory, journalPath, kill.betweenRenames ? firstFileRenamed(killed) : killed);
            open();
            EXPECT_EQ(tileMapBytes(*session.tiles), tilesNow) << session.openNotice;
            EXPECT_EQ(collisionMapBytes(*session.collision), shapesNow) << session.openNotice;
        }
    }
}
