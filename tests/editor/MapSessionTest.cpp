// The map session alone, without the library or a display: its edits, undo and redo with the shape index in
// step, its save, the merge onto files changed on disk, and the save that has nothing to write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "collision/CollisionFile.h"
#include "editor/MapSession.h"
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
