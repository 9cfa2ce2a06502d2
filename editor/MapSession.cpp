// The map session: its open, every edit with the journal and the shape index kept in step, and its save.
#include "editor/MapSession.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "collision/CollisionFile.h"
#include "editor/DiskMerge.h"
#include "editor/EditorJournal.h"
#include "history/ShapeEdits.h"
#include "tiles/TileMapFile.h"

namespace {

// The save itself, on this thread, with no other save running. changedOnDisk is what mapFilesChangedOnDisk
// said, when the caller asked it already for this save: the disk is looked at once per save.
SaveOutcome saveSessionNow(MapSession& session, bool goingOn, bool writeUnchanged, std::optional<bool> changedOnDisk);

// saveMapSession, with the disk's change known or not as saveSessionNow takes it.
SaveOutcome saveAfterRunningSave(MapSession& session, bool goingOn, bool writeUnchanged,
                                 std::optional<bool> changedOnDisk);

// A read that overlapped another program's write is done again, so that the snapshots are of the bytes read.
constexpr int OpenAttempts = 3;

// Both maps read from the session's folder; false, with loadFailure, when one cannot be: half a map is not
// opened either, since saving it would replace the collision file that could not be read.
bool readMaps(MapSession& session)
{
    session.tiles.reset(loadTileMap(session.directory, &session.loadFailure));
    if (!session.tiles) return false;
    session.collision.reset(loadCollisionMap(session.directory, &session.loadFailure));
    if (session.collision) return true;
    session.tiles.reset();
    return false;
}

// Anew: the map was read, or a merge replaced it, and may lie where the one before it lay.
void indexAnew(MapSession& session)
{
    session.shapeIndex = ShapeIndex{};
    followMap(session.shapeIndex, *session.collision);
}

// Whether both map files were there when opened's snapshots were taken, and read back to their own bytes.
bool filesReadWhole(const OpenedMap& opened)
{
    for (int i = 0; i < SavedMapFiles; ++i) {
        if (!opened.files[i].present || !opened.damage[i].empty()) return false;
    }
    return true;
}

// Whether two maps of tiles hold the same cells, as their files would.
bool sameTiles(const TileMap& a, const TileMap& b)
{
    if (a.name != b.name || a.width != b.width || a.height != b.height) return false;
    std::size_t bytes = static_cast<std::size_t>(a.width) * a.height * sizeof a.layers[0][0];
    for (int layer = 0; layer < TileLayerCount; ++layer) {
        if (std::memcmp(a.layers[layer], b.layers[layer], bytes) != 0) return false;
    }
    return true;
}

template <typename Item>
bool sameItems(const std::vector<Item>& a, const std::vector<Item>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// The maps are as last read or saved (a step undone counts as none; an edit made behind the history's back
// counts too), and the files are still those, read back whole: a save would write the same bytes over them.
// The files are looked at by their identity alone, and the maps compared in memory.
bool nothingToWrite(const MapSession& session)
{
    const MapBase& base = session.base;
    if (!isAtSaved(session.history) || !base.tiles || !filesReadWhole(session.opened)) return false;
    if (!mapFilesStillAsSnapshot(session.directory, session.opened)) return false;
    return sameTiles(*session.tiles, *base.tiles) && sameItems(session.collision->points, base.collision.points) &&
           sameItems(session.collision->shapes, base.collision.shapes);
}

// The maps read as they lie in the files, their damage judged and the journal played back onto them.
void takeUpMaps(MapSession& session)
{
    judgeDamage(session.opened, *session.tiles);
    session.openNotice = keepDamagedOriginals(session.opened, session.directory);
    setMapBase(session.base, *session.tiles, *session.collision);
    std::string recovered = openEditorJournal(session.journal, session.directory, session.opened, session.history,
                                              *session.tiles, *session.collision);
    if (!recovered.empty()) session.openNotice += (session.openNotice.empty() ? "" : "\n") + recovered;
    // once, after the replay; now rather than at the first frame, which should not wait for a big map's buckets
    indexAnew(session);
}

// A journal that stops never stops the editing: the user is told once, in journalNotice.
void journalEdit(MapSession& session, SessionRecordKind kind, const std::vector<unsigned char>& stepBytes)
{
    std::string failure = journalStep(session.journal, kind, stepBytes);
    if (!failure.empty()) session.journalNotice = failure;
    // made while a save runs: written again after its mark, and into the journal started afresh
    if (session.runningSave) session.runningSave->laterRecords.push_back({kind, stepBytes});
}

// The history's number for the map's state as it is now.
std::int64_t stateNow(const EditHistory& history)
{
    return static_cast<std::int64_t>(history.dropped + history.done);
}

void recordEdit(MapSession& session, const EditStep& step)
{
    // a new step drops the states that could have been redone, the running save's copy among them
    if (session.runningSave && session.runningSave->savedState > stateNow(session.history))
        session.runningSave->savedState = -1;
    if (recordStep(session.history, step)) journalEdit(session, SessionRecordKind::Done, *newestDoneStep(session.history));
}

// An undo (back) or a redo: the stroke being painted is a step of its own first.
bool moveInHistory(MapSession& session, bool back, EditStep& step)
{
    if (!sessionIsOpen(session)) return false;
    endStroke(session);
    ShapeIndex* index = &session.shapeIndex;
    bool moved = back ? undoStep(session.history, *session.tiles, *session.collision, step, index)
                      : redoStep(session.history, *session.tiles, *session.collision, step, index);
    if (!moved) return false;
    // the step's bytes as the history holds them: what encoding the step again would give, since decoding takes
    // only what encoding writes
    if (back) journalEdit(session, SessionRecordKind::Undone, *newestUndoneStep(session.history));
    else journalEdit(session, SessionRecordKind::Redone, *newestDoneStep(session.history));
    return true;
}

// What a recovery folder keeps beside the session's map: the base, and the files on disk a merge could not go onto.
std::vector<KeptVersion> keptVersions(const MapSession& session, const DiskMerge& merge)
{
    std::vector<KeptVersion> versions;
    if (session.base.tiles) versions.push_back({"base/", session.base.tiles.get(), &session.base.collision});
    if (merge.diskTiles) versions.push_back({"disk/", merge.diskTiles.get(), &merge.diskCollision});
    return versions;
}

// The running save's mark, written as it asks: it holds the records journaled before the copy, and not those
// since, which stay where they are and are replayed after it should the session end once the files are in place.
void giveMark(MapSession& session)
{
    SessionSaveJob& job = *session.runningSave;
    markJournalSaved(session.journal, job.markFingerprint, static_cast<std::int64_t>(job.heldRecords));
    std::lock_guard<std::mutex> hold(job.lock);
    job.markDone = true;
    job.changed.notify_all();
}

// The finished save's outcome taken into the session.
SaveOutcome takeFinishedSave(MapSession& session)
{
    SessionSaveJob& job = *session.runningSave;
    job.worker.join();
    SaveOutcome outcome = job.outcome;
    session.ownEdits = std::move(job.ownEdits);
    if (outcome.failure.empty()) {
        session.history.savedAt = job.savedState;
        // the next save's base and guard are the files just written
        session.opened = std::move(job.savedOpened);
        session.base.tiles = std::move(job.tiles);
        session.base.collision = std::move(job.collision);
        // the steps made meanwhile go into the fresh journal with its header, at once
        std::vector<std::vector<unsigned char>> carried;
        carried.reserve(job.laterRecords.size());
        for (const LaterRecord& record : job.laterRecords) carried.push_back(sessionRecordBytes(record.kind, record.bytes));
        restartSessionJournal(session.journal, openedFingerprint(session.opened), carried);
    }
    session.runningSave.reset();
    return outcome;
}

// The running save served (its mark), waited for at most waitMilliseconds (-1: until it ends); true, with
// outcome, when it ended.
bool serveSave(MapSession& session, int waitMilliseconds, SaveOutcome& outcome)
{
    while (session.runningSave) {
        if (awaitSaveJobStep(*session.runningSave, waitMilliseconds)) {
            giveMark(session);
            continue;
        }
        if (saveJobFinished(*session.runningSave)) {
            outcome = takeFinishedSave(session);
            return true;
        }
        if (waitMilliseconds >= 0) return false;
    }
    return false;
}

} // namespace

bool openMapSession(MapSession& session, const std::string& directory)
{
    session.directory = directory;
    std::string problem;
    // a second editor on the folder would save over the first one's work, or the first over its
    if (!lockFolder(session.folderLock, directory, problem)) {
        session.loadFailure = folderName(directory) + " " + problem;
        return false;
    }
    // before anything is read: a save that was cut short is finished, so that the files read go together
    if (!finishEditorMapSave(directory, session.loadFailure)) return false;
    for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
        snapshotMapFiles(directory, session.opened);
        if (!readMaps(session)) return false;
        if (mapFilesStillAsSnapshot(directory, session.opened)) {
            takeUpMaps(session);
            return true;
        }
        session.tiles.reset();
        session.collision.reset();
    }
    session.loadFailure = folderName(directory) + " kept changing while it was being opened";
    return false;
}

bool sessionIsOpen(const MapSession& session)
{
    return session.tiles && session.collision;
}

void paintIntoStroke(MapSession& session, TileSet* const* tileSets, int code, int w, int h, int cellX, int cellY,
                     int layer)
{
    stampIntoStroke(session.stroke, *session.tiles, tileSets, code, w, h, cellX, cellY, layer);
}

void endStroke(MapSession& session)
{
    EditStep step = finishStroke(session.stroke);
    if (changesMap(step)) recordEdit(session, step);
}

bool paintCells(MapSession& session, std::vector<TileCellChange> cells)
{
    EditStep step;
    step.kind = StepKind::TileStroke;
    // a cell set to the value it holds changes nothing, and a step's cells all change
    cells.erase(std::remove_if(cells.begin(), cells.end(),
                               [](const TileCellChange& c) { return c.before == c.after; }),
                cells.end());
    step.cells = std::move(cells);
    std::sort(step.cells.begin(), step.cells.end(), [](const TileCellChange& a, const TileCellChange& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.cell < b.cell;
    });
    if (!redoEdit(*session.tiles, *session.collision, step)) return false;
    recordEdit(session, step);
    return true;
}

bool addSessionMarker(MapSession& session, int kind, int x, int y, EditStep& step)
{
    if (!addMarkerEdit(&session.shapeIndex, *session.collision, kind, x, y, step)) return false;
    recordEdit(session, step);
    return true;
}

bool addSessionSegment(MapSession& session, int kind, int x1, int y1, int x2, int y2, EditStep& step)
{
    if (!addSegmentEdit(&session.shapeIndex, *session.collision, kind, x1, y1, x2, y2, step)) return false;
    recordEdit(session, step);
    return true;
}

bool removeSessionShape(MapSession& session, int index, EditStep& step)
{
    if (!removeShapeEdit(&session.shapeIndex, *session.collision, index, step)) return false;
    recordEdit(session, step);
    return true;
}

bool undoSessionStep(MapSession& session, EditStep& step)
{
    return moveInHistory(session, true, step);
}

bool redoSessionStep(MapSession& session, EditStep& step)
{
    return moveInHistory(session, false, step);
}

bool hasUnsavedEdits(const MapSession& session)
{
    return !isAtSaved(session.history);
}

bool startMapSessionSave(MapSession& session, SaveOutcome& outcome)
{
    outcome = {};
    if (!sessionIsOpen(session)) return false;
    // a stroke still held is a step before the save: journaled after it, its old values would be the unsaved ones
    endStroke(session);
    if (nothingToWrite(session)) return false;
    // a merge changes the session, which goes on meanwhile: it and its save are made here, as before
    bool changed = mapFilesChangedOnDisk(session.opened, session.directory);
    if (changed) return outcome = saveAfterRunningSave(session, true, false, changed), false;
    auto job = std::make_unique<SessionSaveJob>();
    job->tiles.reset(copyTileMap(*session.tiles));
    if (!job->tiles) return outcome = saveAfterRunningSave(session, true, false, changed), false;
    job->directory = session.directory;
    job->collision = *session.collision;
    job->opened = session.opened;
    job->base = &session.base;
    job->ownEdits = std::move(session.ownEdits);
    job->savedState = stateNow(session.history);
    // the records the copy holds: every one the journal has now
    job->heldRecords = session.journal.records;
    job->passed = session.saveSteps;
    SessionSaveJob& running = *job;
    session.runningSave = std::move(job);
    running.worker = std::thread(runSessionSave, std::ref(running));
    return true;
}

bool collectMapSessionSave(MapSession& session, SaveOutcome& outcome)
{
    return serveSave(session, 0, outcome);
}

SaveOutcome awaitMapSessionSave(MapSession& session)
{
    SaveOutcome outcome;
    serveSave(session, -1, outcome);
    return outcome;
}

SaveOutcome saveMapSession(MapSession& session, bool goingOn, bool writeUnchanged)
{
    return saveAfterRunningSave(session, goingOn, writeUnchanged, std::nullopt);
}

namespace {

SaveOutcome saveAfterRunningSave(MapSession& session, bool goingOn, bool writeUnchanged,
                                 std::optional<bool> changedOnDisk)
{
    // A refused map was never opened, so there is nothing of the user's to write back.
    if (!sessionIsOpen(session)) return {};
    // the save under way first: what it did not hold is saved next
    SaveOutcome earlier = awaitMapSessionSave(session);
    SaveOutcome outcome = saveSessionNow(session, goingOn, writeUnchanged, changedOnDisk);
    if (!earlier.notice.empty()) outcome.notice = earlier.notice + (outcome.notice.empty() ? "" : "\n") + outcome.notice;
    return outcome;
}

SaveOutcome saveSessionNow(MapSession& session, bool goingOn, bool writeUnchanged, std::optional<bool> changedOnDisk)
{
    // a stroke still held is a step before the save: journaled after it, its old values would be the unsaved ones
    endStroke(session);
    if (!writeUnchanged && nothingToWrite(session)) {
        // the files hold every edit of the session: nothing is left to recover
        if (!goingOn) removeSessionJournal(session.journal);
        return {};
    }
    bool changed = changedOnDisk ? *changedOnDisk : mapFilesChangedOnDisk(session.opened, session.directory);
    DiskMerge merge = mergeWithDisk(session.directory, session.base, session.ownEdits, session.tiles,
                                    *session.collision, session.opened, changed);
    if (merge.merged) indexAnew(session);
    // should the session end between the renames and the journal's start afresh, the next start knows it saved
    auto markSavedInJournal = [&session](const MapFingerprint& saved) { markJournalSaved(session.journal, saved); };
    MapSaveReport report = saveEditorMaps(session.directory, *session.tiles, *session.collision, &session.opened,
                                          keptVersions(session, merge), markSavedInJournal, session.saveSteps);
    SaveOutcome outcome{saveFailureMessage(report, diskMergeFailure(merge)), report.notice};
    if (merge.merged)
        outcome.notice += (outcome.notice.empty() ? "" : "\n") + diskMergeNotice(session.directory, merge);
    if (outcome.failure.empty()) markSaved(session.history);
    // the next save's base and guard are the files just written
    if (goingOn && outcome.failure.empty()) {
        snapshotSavedMapFiles(session.directory, report, session.opened);
        setMapBase(session.base, *session.tiles, *session.collision);
        restartSessionJournal(session.journal, openedFingerprint(session.opened));
    }
    // the files hold the whole session now: nothing is left to recover
    if (!goingOn && outcome.failure.empty()) removeSessionJournal(session.journal);
    return outcome;
}

} // namespace

SaveOutcome keepMapSessionAside(const MapSession& session)
{
    if (!sessionIsOpen(session)) return {};
    MapSaveReport report = keepEditorMapsAside(session.directory, *session.tiles, *session.collision,
                                               keptVersions(session, DiskMerge{}));
    std::string message = "Didn't save " + report.files[0].path + " or " + report.files[1].path +
                          ", since the map may be half-way through a change.";
    if (!report.recoveryFolder.empty()) return {message + " The unsaved map is in " + report.recoveryFolder, ""};
    return {message + " The unsaved map could not be kept anywhere either (" + std::strerror(report.recoveryError) +
                ").",
            ""};
}

void closeMapSession(MapSession& session)
{
    awaitMapSessionSave(session);
    closeSessionJournal(session.journal);
    // only now, after the saves, may another editor open the folder
    unlockFolder(session.folderLock);
}
