// The steps that can be undone and redone, held encoded within a memory bound, and where the last save stands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "history/EditStep.h"

// The bound: the history keeps every step while their memory stays within HistoryByteBudget; past it the oldest
// steps go, but never below the newest HistoryKeptSteps, unless those pass HistoryByteLimit (only a run of steps
// of about 50 KB each, some 13,000 cells painted a stroke, gets there); the newest step always stays. A step's
// memory is its encoded bytes and HistoryStepOverhead for its slot.
constexpr std::size_t HistoryKeptSteps = 10000;
constexpr std::size_t HistoryByteBudget = std::size_t{64} << 20;
constexpr std::size_t HistoryByteLimit = std::size_t{512} << 20;
constexpr std::size_t HistoryStepOverhead = sizeof(std::vector<unsigned char>) + 16;

// The bound one history keeps; tests give smaller ones.
struct HistoryBound {
    std::size_t keptSteps = HistoryKeptSteps;
    std::size_t byteBudget = HistoryByteBudget;
    std::size_t byteLimit = HistoryByteLimit;
};

// Invariant: steps holds the encoded steps still known, oldest first; the first done of them are done, the rest
// can be redone. dropped counts the steps that fell out at the front, so dropped + done numbers the map's state
// since the start; savedAt is that number for the state last saved, or -1 when it can no longer be reached.
// bytes is the memory of steps as the bound counts it; it passes bound.byteLimit only while steps holds one step.
struct EditHistory {
    std::deque<std::vector<unsigned char>> steps;
    std::size_t done = 0;
    std::uint64_t dropped = 0;
    std::int64_t savedAt = 0;
    std::size_t bytes = 0;
    HistoryBound bound;
};

// Adds step, just done on the map, as the newest: the steps that could have been redone go, and the oldest go
// when the bound asks it. A step that changes nothing (see changesMap) is not added: false.
bool recordStep(EditHistory& history, const EditStep& step);

// recordStep for a step already encoded, bytes that decodeStep accepted: a replay of the session journal keeps its
// records as they are rather than encoding each step again.
void recordEncodedStep(EditHistory& history, std::vector<unsigned char> bytes);

// Takes the newest done step back on the map and gives it in undone: false when there is none, or, changing
// nothing, when it does not fit the map (edited behind the history's back). With shapeIndex, the map's shape
// index is kept in step (undoEdit).
bool undoStep(EditHistory& history, TileMap& tiles, CollisionMap& collision, EditStep& undone,
              ShapeIndex* shapeIndex = nullptr);

// Does the oldest step that can be redone again and gives it in redone: false when there is none or it does not fit.
bool redoStep(EditHistory& history, TileMap& tiles, CollisionMap& collision, EditStep& redone,
              ShapeIndex* shapeIndex = nullptr);

// Notes that the map as it is now was saved.
void markSaved(EditHistory& history);

// Whether the map is as it was last saved (or opened, before any save).
bool isAtSaved(const EditHistory& history);

// The encoded bytes of the newest done step (the one recordStep just added, or the one an undo would take back),
// as the session journal appends them; null when no step is done.
const std::vector<unsigned char>* newestDoneStep(const EditHistory& history);

// The encoded bytes of the newest undone step (the one an undo just took back, or the one a redo would do again),
// as the session journal appends them; null when no step can be redone.
const std::vector<unsigned char>* newestUndoneStep(const EditHistory& history);

// How many steps can be undone, and redone.
std::size_t undoableSteps(const EditHistory& history);
std::size_t redoableSteps(const EditHistory& history);
