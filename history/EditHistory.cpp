// The history: encoded steps in a deque, a cursor between done and redoable, the saved state's number.
#include "history/EditHistory.h"

#include "history/StepCoding.h"

namespace {

// Keeps a linear undo and redo history around one cursor, done. Recording cuts off the steps after
// the cursor, appends the new one and then trims the front to the memory bound. Undo decodes the
// step just before the cursor, redo the one at it, and the cursor moves only once the step has
// been applied to the maps. The saved state is compared by number, not by content.
std::size_t memoryOf(const std::vector<unsigned char>& bytes) { return bytes.capacity() + HistoryStepOverhead; }

std::int64_t stateNumber(const EditHistory& history)
{
    return static_cast<std::int64_t>(history.dropped + history.done);
}

void dropRedoable(EditHistory& history)
{
    // the saved state lay among the steps that go: no undo or redo reaches it again
    if (history.savedAt > stateNumber(history)) history.savedAt = -1;
    while (history.steps.size() > history.done) {
        history.bytes -= memoryOf(history.steps.back());
        history.steps.pop_back();
    }
}

bool overBound(const EditHistory& history)
{
    if (history.steps.size() <= 1) return false; // the newest step always stays
    if (history.bytes > history.bound.byteLimit) return true;
    // With the default bound, 100 MiB in 9,000 steps stays whole, while in 10,001 steps it loses
    // the oldest one.
    return history.bytes > history.bound.byteBudget && history.steps.size() > history.bound.keptSteps;
}

void dropOldest(EditHistory& history)
{
    while (overBound(history)) {
        history.bytes -= memoryOf(history.steps.front());
        history.steps.pop_front();
        // The sum dropped + done stays the same, so savedAt remains comparable. Recording has just
        // made done equal to steps.size(), at least 2 here, so it cannot wrap.
        --history.done;
        ++history.dropped;
    }
}

bool decodeAt(const EditHistory& history, std::size_t index, EditStep& step)
{
    const std::vector<unsigned char>& bytes = history.steps[index];
    return decodeStep(bytes.data(), bytes.size(), step);
}

}  // namespace

bool recordStep(EditHistory& history, const EditStep& step)
{
    if (!changesMap(step)) return false;
    recordEncodedStep(history, encodeStep(step));
    return true;
}

void recordEncodedStep(EditHistory& history, std::vector<unsigned char> bytes)
{
    dropRedoable(history);
    // memoryOf counts capacity, so spare room goes before the step is charged; the same figure is
    // subtracted when it leaves.
    bytes.shrink_to_fit();
    history.bytes += memoryOf(bytes);
    history.steps.push_back(std::move(bytes));
    ++history.done;
    dropOldest(history);
}

bool undoStep(EditHistory& history, TileMap& tiles, CollisionMap& collision, EditStep& undone, ShapeIndex* shapeIndex)
{
    if (history.done == 0) return false;
    if (!decodeAt(history, history.done - 1, undone) || !undoEdit(tiles, collision, undone, shapeIndex)) return false;
    --history.done;
    return true;
}

bool redoStep(EditHistory& history, TileMap& tiles, CollisionMap& collision, EditStep& redone, ShapeIndex* shapeIndex)
{
    if (history.done == history.steps.size()) return false;
    if (!decodeAt(history, history.done, redone) || !redoEdit(tiles, collision, redone, shapeIndex)) return false;
    ++history.done;
    return true;
}

void markSaved(EditHistory& history) { history.savedAt = stateNumber(history); }

// A saved state that fell out at the front needs no reset: with dropped at 1, the number can never
// return to 0.
bool isAtSaved(const EditHistory& history) { return history.savedAt == stateNumber(history); }

// The pointer leads into the history's own deque and dangles once that step is dropped.
const std::vector<unsigned char>* newestDoneStep(const EditHistory& history)
{
    return history.done > 0 ? &history.steps[history.done - 1] : nullptr;
}

const std::vector<unsigned char>* newestUndoneStep(const EditHistory& history)
{
    return history.done < history.steps.size() ? &history.steps[history.done] : nullptr;
}

std::size_t undoableSteps(const EditHistory& history) { return history.done; }

std::size_t redoableSteps(const EditHistory& history) { return history.steps.size() - history.done; }
