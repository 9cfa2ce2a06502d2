// The history: undo and redo order, a new step dropping the redoable ones, the saved mark, the memory bound.
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "history/EditHistory.h"
#include "history/ShapeEdits.h"
#include "history/StepCoding.h"
#include "tests/history/HistoryFixture.h"

namespace {

// One map with its history, driven the way an editing session would drive it. The tiles stay
// untouched by marks and are there because undoing and redoing take the whole map; the unique_ptr
// hands them to destroyTileMap when a test ends, even one stopped early by a failed ASSERT.
struct Editing {
    std::unique_ptr<TileMap, void (*)(TileMap*)> tiles{createTileMap({"Map", 4, 4}), destroyTileMap};
    CollisionMap collision;
    EditHistory history;

    // Adds a marker at (n, 0), a new point each time, and records it.
    void mark(int n)
    {
        EditStep step;
        // The edit changes the collision map and fills the step; recording comes second and only
        // stores what was done.
        ASSERT_TRUE(addMarkerEdit(collision, LG, n, 0, step));
        ASSERT_TRUE(recordStep(history, step));
    }
    // False when nothing is left to undo, which the draining loops below rely on to end. The step
    // moved is thrown away; tests that inspect it call undoStep themselves.
    bool undo()
    {
        EditStep step;
        return undoStep(history, *tiles, collision, step);
    }
    bool redo()
    {
        EditStep step;
        return redoStep(history, *tiles, collision, step);
    }
};

TEST(EditHistory, UndoesNewestFirstAndANewStepDropsWhatCouldBeRedone)
{
    Editing e;
    EXPECT_FALSE(e.undo());
    EXPECT_FALSE(e.redo());
    e.mark(1);
    e.mark(2);
    e.mark(3);
    ASSERT_TRUE(e.undo());
    ASSERT_TRUE(e.undo());
    // An undone marker takes its point with it: three marks less two undos leave one point.
    EXPECT_EQ(1u, e.collision.points.size());
    EXPECT_EQ(2u, redoableSteps(e.history));
    e.mark(9);
    EXPECT_EQ(0u, redoableSteps(e.history));
    EXPECT_FALSE(e.redo());
    EXPECT_EQ(9, e.collision.points.back().x);
    EXPECT_FALSE(recordStep(e.history, EditStep{})) << "a stroke without cells is no step";
    // Marks 1 and 9; the refused empty step added nothing.
    EXPECT_EQ(2u, undoableSteps(e.history));
}

TEST(EditHistory, GivesTheNewestDoneStepsBytesForTheJournal)
{
    Editing e;
    EXPECT_EQ(nullptr, newestDoneStep(e.history));
    e.mark(1);
    e.mark(2);
    const std::vector<unsigned char>* bytes = newestDoneStep(e.history);
    ASSERT_NE(nullptr, bytes);
    EditStep step;
    ASSERT_TRUE(decodeStep(bytes->data(), bytes->size(), step));
    EXPECT_EQ(2, step.addition.x1);
    ASSERT_TRUE(e.undo());
    // Asked for afresh, since the undo has made another step the newest done one.
    ASSERT_TRUE(decodeStep(newestDoneStep(e.history)->data(), newestDoneStep(e.history)->size(), step));
    EXPECT_EQ(1, step.addition.x1);
}

// An undo's and a redo's record holds the step's bytes as the history keeps them: those an encoding of the
// step moved would give.
TEST(EditHistory, GivesTheStepAnUndoOrRedoMovedAsItsBytes)
{
    Editing e;
    EXPECT_EQ(nullptr, newestUndoneStep(e.history));
    e.mark(1);
    e.mark(2);
    EXPECT_EQ(nullptr, newestUndoneStep(e.history));
    EditStep undone, redone;
    ASSERT_TRUE(undoStep(e.history, *e.tiles, e.collision, undone));
    ASSERT_NE(nullptr, newestUndoneStep(e.history));
    EXPECT_EQ(encodeStep(undone), *newestUndoneStep(e.history));
    EXPECT_EQ(2, undone.addition.x1);
    ASSERT_TRUE(redoStep(e.history, *e.tiles, e.collision, redone));
    EXPECT_EQ(encodeStep(redone), *newestDoneStep(e.history));
    EXPECT_EQ(nullptr, newestUndoneStep(e.history));
}

TEST(EditHistory, AStepRecordedAsItsBytesIsUndoneAsAnyOther)
{
    Editing e;
    e.mark(1);
    EditStep step;
    ASSERT_TRUE(addMarkerEdit(e.collision, RG, 4, 4, step));
    // Goes in as bytes, without recordStep, so the undo below has to work from the encoding alone.
    recordEncodedStep(e.history, encodeStep(step));
    EXPECT_EQ(2u, undoableSteps(e.history));
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(1u, e.collision.shapes.size());
    ASSERT_TRUE(e.undo());
    EXPECT_TRUE(e.collision.shapes.empty());
}

TEST(EditHistory, TheSavedMarkFollowsTheStateNotTheLatestStep)
{
    // each action, then whether the map is as saved
    struct Action {
        const char* name;
        bool saved;
    };
    Editing e;
    EXPECT_TRUE(isAtSaved(e.history)) << "as opened";
    // The save at index 1 is made with one mark done. The undo at 8 goes behind it, and the mark
    // at 9 drops the redoable step that led back to it. The undo at 10 therefore reaches the empty
    // map, which is not what was saved, and only the save at 11 sets a new reachable mark.
    const Action actions[] = {
        {"mark", false}, {"save", true}, {"mark", false}, {"undo", true}, {"undo", false}, {"redo", true},
        {"redo", false}, {"undo", true}, {"undo", false}, {"mark", false}, {"undo", false},
        {"save", true}, {"mark", false}, {"undo", true},
    };
    int n = 0;
    for (const Action& a : actions) {
        std::string name = a.name;
        if (name == "mark") e.mark(++n);
        else if (name == "save") markSaved(e.history);
        else ASSERT_TRUE(name == "undo" ? e.undo() : e.redo()) << "action " << n;
        EXPECT_EQ(a.saved, isAtSaved(e.history)) << "after " << name << " (" << &a - actions << ")";
    }
}

TEST(EditHistory, KeepsAtLeastTenThousandStepsUnderTheRealBound)
{
    Editing e;
    for (int i = 0; i < 12000; ++i) e.mark(i);
    EXPECT_EQ(12000u, undoableSteps(e.history));
    EXPECT_LE(e.history.bytes, HistoryByteBudget);
}

TEST(EditHistory, DropsTheOldestPastTheBudgetButKeepsTheNewestSteps)
{
    Editing e;
    // A budget of 1 byte is passed by any step, so the count of 3 kept steps decides: five marks
    // drop the two oldest.
    e.history.bound = HistoryBound{3, 1, HistoryByteLimit};
    for (int i = 0; i < 5; ++i) e.mark(i);
    EXPECT_EQ(3u, undoableSteps(e.history));
    EXPECT_EQ(2u, e.history.dropped);
    while (e.undo()) {}
    EXPECT_EQ(2u, e.collision.points.size()) << "what fell out is no longer undoable, and only that";
    EXPECT_FALSE(isAtSaved(e.history)) << "the state as opened fell out";
    // Undone steps are not dropped, so all three come back: 2 + 3 points.
    while (e.redo()) {}
    EXPECT_EQ(5u, e.collision.points.size());
}

TEST(EditHistory, TheLimitGivesWayOnlyDownToTheNewestStep)
{
    Editing e;
    // Here the limit is 1 byte too, and it overrides the kept count: each mark pushes out the one
    // before, yet the newest stays although it alone exceeds the limit.
    e.history.bound = HistoryBound{HistoryKeptSteps, 1, 1};
    for (int i = 0; i < 4; ++i) e.mark(i);
    EXPECT_EQ(1u, undoableSteps(e.history));
    EXPECT_GT(e.history.bytes, e.history.bound.byteLimit);
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(3u, e.collision.points.size());
}

TEST(EditHistory, CountsTheMemoryOfTheStepsItHolds)
{
    Editing e;
    e.mark(1);
    e.mark(2);
    std::size_t two = e.history.bytes;
    // Both markers encode to the same length, so the first step's size stands for either.
    EXPECT_EQ(2 * (e.history.steps[0].size() + HistoryStepOverhead), two);
    ASSERT_TRUE(e.undo());
    // The undone step is held until this mark replaces it, so the total matches only if its bytes
    // are subtracted.
    e.mark(3);
    EXPECT_EQ(two, e.history.bytes) << "the dropped step's memory is given back";
}

}  // namespace
