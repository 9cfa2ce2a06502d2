// A save of the map session running on a thread of its own, from a copy of the maps taken when it started, so that
// the editor goes on taking input while the files are written and made durable.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "collision/CollisionMap.h"
#include "editor/EditorSave.h"
#include "editor/MapBase.h"
#include "editor/OpenedMap.h"
#include "editor/OwnedTileMap.h"
#include "editor/SessionEdits.h"
#include "history/SessionRecord.h"
#include "io/Fingerprint.h"

// One journal record written while the save ran, kept for the journal started afresh once the save is done.
struct LaterRecord {
    SessionRecordKind kind;
    std::vector<unsigned char> bytes;
};

// Invariant: the worker reads only what the job holds and base (which the session leaves alone while a job runs),
// and touches nothing of the session; everything of the journal is done by the thread that holds the session
// (the worker asks for the mark through markWanted and waits for markDone). Under lock: markWanted, markDone,
// markFingerprint, finished. savedState is the history's state number of the copy, -1 once a new step dropped it.
struct SessionSaveJob {
    std::string directory;
    OwnedTileMap tiles;
    CollisionMap collision;
    OpenedMap opened;
    const MapBase* base = nullptr;
    SessionEdits ownEdits;
    std::int64_t savedState = -1;
    // how many records the journal held at the copy: the saved files hold those, and the mark says so
    std::uint64_t heldRecords = 0;
    // the session's records journaled since the copy, in order: the journal started afresh after the save holds them
    std::vector<LaterRecord> laterRecords;

    std::mutex lock;
    std::condition_variable changed;
    bool markWanted = false;
    bool markDone = false;
    MapFingerprint markFingerprint;
    bool finished = false;

    // what the worker came to: the report, and the snapshots of the files it put in place (when all were saved)
    MapSaveReport report;
    OpenedMap savedOpened;
    SaveOutcome outcome;

    // the session's watcher of the save's steps (MapSession::saveSteps)
    std::function<void(SaveStep)> passed;

    std::thread worker;
};

// The worker: the session's edits since base noted, both files written from the copy and put in place (the
// mark asked for before the renames), the files saved snapshotted; then finished is set.
void runSessionSave(SessionSaveJob& job);

// Waits until the worker asks for its mark or finishes, for at most waitMilliseconds (-1: as long as it takes).
// True when it asked for the mark and has not had it.
bool awaitSaveJobStep(SessionSaveJob& job, int waitMilliseconds);

// Whether the worker is done; it may then be joined.
bool saveJobFinished(SessionSaveJob& job);
