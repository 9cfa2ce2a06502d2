// Random sessions of strokes, segments, markers, removals, undos and redos, checked after every step against copies
// of the model, and the saved files byte for byte after undoing and redoing everything.
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "collision/CollisionFile.h"
#include "history/EditHistory.h"
#include "io/ByteOrder.h"
#include "history/ShapeEdits.h"
#include "history/TileStroke.h"
#include "tests/history/HistoryFixture.h"
#include "tests/support/TempDir.h"
#include "tiles/TileMapFile.h"

namespace {

// Both sizes go into Map.cfg and into the tile file's header, and makeStroke derives its stamp
// positions from them.
constexpr int MapWidth = 32, MapHeight = 16;
constexpr int SessionSeeds = 24;
constexpr int EditsPerSession = 400;

// A file that cannot be opened gives an empty vector, not a failure.
std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A map folder with painted layers and collision shapes as a file gives them: shared points, a Removed shape and
// one of a kind the editor does not know.
void writeStartingMap(const std::string& folder, std::mt19937& random)
{
    // The unnamed stream closes at the end of the statement, so the text is on disk before the map
    // is loaded.
    std::ofstream(folder + "Map.cfg") << "Width = " << MapWidth << "\nHeight = " << MapHeight << "\n";
    std::vector<unsigned char> tiles;
    for (std::int32_t v : {1, MapWidth, MapHeight}) putInt32(tiles, v);
    // About two thirds of the cells are 0 outright, and the rest draw 0 to 39.
    for (int i = 0; i < TileLayerCount * MapWidth * MapHeight; ++i)
        putInt16(tiles, static_cast<std::int16_t>(random() % 3 == 0 ? random() % 40 : 0));
    writeFile(folder + TileMapFileName, tiles);
    std::vector<unsigned char> shapes;
    // After the leading 1 come the counts, four points and four shapes, and then the points (0,
    // 0), (64, 0), (64, 64) and (0, 64).
    for (std::int32_t v : {1, 4, 4, 0, 0, 64, 0, 64, 64, 0, 64}) putInt32(shapes, v);
    // Five numbers a shape, the kind first. Point 0 serves both the Cl and the LG shape, and kind
    // 9 is the unknown one, which has to come through every save unchanged.
    for (std::int32_t v : std::initializer_list<std::int32_t>{Cl, 0, 1, 0, 0, Removed, 1, 2, 0, 0, LG, 3, 0, 0, 0,
                                                              9, 2, 3, 0, 0})
        putInt32(shapes, v);
    writeFile(folder + CollisionFileName, shapes);
}

// The two map pointers do not own: the test frees them through its unique_ptrs. runSession keeps
// states one entry longer than the history's steps.
struct Session {
    TileMap* tiles;
    CollisionMap* collision;
    EditHistory history;
    TileStroke stroke;
    std::vector<ModelCopy> states; // states[k]: the model with k steps done
    // Starts at 0 because a history with no steps is expected to count the loaded model as saved.
    long long savedState = 0;      // the index in states saved last, -1 when none is
};

ModelCopy now(const Session& s) { return copyModel(*s.tiles, *s.collision); }

// A point on a coarse grid that reaches past the map's edges, so that segments share points and repeat.
int gridCoordinate(std::mt19937& random) { return static_cast<int>(random() % 12) * 8 - 16; }

// Gathers one to six stamps into a single step. Positions reach three cells past each side, x from
// -3 to 34 on a map of columns 0 to 31, so stamps partly or wholly off the map occur too.
bool makeStroke(Session& s, const SheetTable& sheet, std::mt19937& random, EditStep& step)
{
    for (int stamp = 1 + random() % 6; stamp > 0; --stamp)
        stampIntoStroke(s.stroke, *s.tiles, sheet.sets(), tileCode(0, random() % 48), 1 + random() % 4,
                        1 + random() % 4, static_cast<int>(random() % (MapWidth + 6)) - 3,
                        static_cast<int>(random() % (MapHeight + 6)) - 3, random() % TileLayerCount);
    step = finishStroke(s.stroke);
    // Stamps that miss the map or repeat what is there leave nothing to undo, and such a stroke
    // must not be recorded.
    return changesMap(step);
}

// One edit the editor could make, chosen at random; true when it made a step.
bool makeEdit(Session& s, const SheetTable& sheet, std::mt19937& random, EditStep& step)
{
    static const int segmentKinds[] = {Cl, Pl, Dr, Kl};
    switch (random() % 4) {
    case 0: return makeStroke(s, sheet, random, step);
    case 1:
        return addSegmentEdit(*s.collision, segmentKinds[random() % 4], gridCoordinate(random), gridCoordinate(random),
                              gridCoordinate(random), gridCoordinate(random), step);
    case 2:
        return addMarkerEdit(*s.collision, random() % 2 ? LG : RG, gridCoordinate(random), gridCoordinate(random),
                             step);
    default:
        // Guards the remainder below against a division by zero.
        if (s.collision->shapes.empty()) return false;
        // The pick runs over all shapes, Removed ones included.
        return removeShapeEdit(*s.collision, random() % s.collision->shapes.size(), step);
    }
}

// Of ten equally likely choices, five edit, three undo, one redoes and one marks the model as
// saved. A failed assertion only leaves this function, so the caller has to ask HasFatalFailure.
void runSession(Session& s, const SheetTable& sheet, std::mt19937& random)
{
    s.states.assign(1, now(s));
    for (int edit = 0; edit < EditsPerSession; ++edit) {
        int choice = random() % 10;
        EditStep step;
        if (choice < 5) {
            // Copied first, since makeEdit works on the live model.
            ModelCopy before = now(s);
            if (!makeEdit(s, sheet, random, step)) {
                ASSERT_TRUE(sameModel(before, now(s))) << "an edit without a step changed the model";
                continue;
            }
            ASSERT_TRUE(recordStep(s.history, step));
            // Recording after an undo drops the undone steps, and their copies go with them. With
            // five steps of which two are undone, done goes from 3 to 4, states 0 to 3 stay, and
            // the new model becomes states[4].
            s.states.resize(s.history.done);
            // Must come before the push_back: index 4 is about to hold a different model, so a
            // save made at the old state 4 can no longer be reached.
            if (s.savedState >= static_cast<long long>(s.states.size())) s.savedState = -1;
            s.states.push_back(now(s));
        } else if (choice < 8) {
            // Read before the call, which changes the count. With nothing to undo, undoStep must
            // return false, and the check below then shows that the model stayed as it was.
            bool undoable = undoableSteps(s.history) > 0;
            ASSERT_EQ(undoable, undoStep(s.history, *s.tiles, *s.collision, step));
        } else if (choice < 9) {
            bool redoable = redoableSteps(s.history) > 0;
            ASSERT_EQ(redoable, redoStep(s.history, *s.tiles, *s.collision, step));
        } else {
            markSaved(s.history);
            s.savedState = static_cast<long long>(s.history.done);
        }
        ASSERT_EQ(s.states.size(), s.history.steps.size() + 1);
        ASSERT_TRUE(sameModel(s.states[s.history.done], now(s))) << "after edit " << edit << ", choice " << choice;
        // Tested in both directions. A savedState of -1 equals no value of done, so isAtSaved must
        // then be false.
        ASSERT_EQ(s.savedState == static_cast<long long>(s.history.done), isAtSaved(s.history));
    }
}

void saveInto(const TempDir& folder, const Session& s)
{
    ASSERT_TRUE(saveTileMap(folder.folder(), *s.tiles));
    ASSERT_TRUE(saveCollisionMap(folder.folder(), *s.collision));
}

void expectSameFiles(const TempDir& a, const TempDir& b, const char* when)
{
    for (const char* name : {TileMapFileName, CollisionFileName})
        EXPECT_EQ(fileBytes(a.folder() + name), fileBytes(b.folder() + name)) << name << " " << when;
}

TEST(HistoryProperty, EveryStateMatchesItsCopyAndTheFilesComeBackByteForByte)
{
    SheetTable sheet;
    for (int seed = 1; seed <= SessionSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        TempDir loaded("history-loaded-"), edited("history-edited-"), allUndone("history-undone-"),
            redone("history-redone-");
        writeStartingMap(loaded.folder(), random);
        Session s;
        s.tiles = loadTileMap(loaded.folder());
        s.collision = loadCollisionMap(loaded.folder());
        // Ownership is taken before the check for null, so if only one load succeeds its map is
        // still freed.
        std::unique_ptr<TileMap, void (*)(TileMap*)> ownTiles(s.tiles, destroyTileMap);
        std::unique_ptr<CollisionMap> ownCollision(s.collision);
        ASSERT_TRUE(s.tiles && s.collision);
        runSession(s, sheet, random);
        if (HasFatalFailure()) return;

        // The session may end with steps still undone, so this is the state at done, not
        // necessarily the newest one.
        saveInto(edited, s);
        EditStep step;
        std::size_t undone = 0;
        for (; undoStep(s.history, *s.tiles, *s.collision, step); ++undone) {}
        EXPECT_EQ(0u, undoableSteps(s.history));
        saveInto(allUndone, s);
        // Equal bytes mean that added points and shapes are gone again and that the unknown kind
        // survived.
        expectSameFiles(loaded, allUndone, "after undoing every step");
        // Redoes exactly as many steps as were undone here, not until redoStep fails. A session
        // that ended at 7 of 10 steps must return to 7, since going on to 10 would pass the state
        // saved in edited.
        for (std::size_t i = 0; i < undone; ++i) ASSERT_TRUE(redoStep(s.history, *s.tiles, *s.collision, step));
        saveInto(redone, s);
        expectSameFiles(edited, redone, "after redoing every step");
    }
}

}  // namespace
