// The map session: its open, every edit with the journal and the shape index kept in step, and its save.
#include "editor/MapSession.h"

#include <algorithm>
#include <cstring>

#include "collision/CollisionFile.h"
#include "editor/DiskMerge.h"
#include "editor/EditorJournal.h"
#include "history/ShapeEdits.h"
#include "history/StepCoding.h"
#include "tiles/TileMapFile.h"

namespace {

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
}

void recordEdit(MapSession& session, const EditStep& step)
{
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
    journalEdit(session, back ? SessionRecordKind::Undone : SessionRecordKind::Redone, encodeStep(step));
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

SaveOutcome saveMapSession(MapSession& session, bool goingOn, bool writeUnchanged)
{
    // A refused map was never opened, so there is nothing of the user's to write back.
    if (!sessionIsOpen(session)) return {};
    // a stroke still held is a step before the save: journaled after it, its old values would be the unsaved ones
    endStroke(session);
    if (!writeUnchanged && nothingToWrite(session)) {
        // the files hold every edit of the session: nothing is left to recover
        if (!goingOn) removeSessionJournal(session.journal);
        return {};
    }
    DiskMerge merge = mergeWithDisk(session.directory, session.base, session.ownEdits, session.tiles,
                                    *session.collision, session.opened);
    if (merge.merged) indexAnew(session);
    // should the session end between the renames and the journal's start afresh, the next start knows it saved
    auto markSavedInJournal = [&session](const MapFingerprint& saved) { markJournalSaved(session.journal, saved); };
    MapSaveReport report = saveEditorMaps(session.directory, *session.tiles, *session.collision, &session.opened,
                                          keptVersions(session, merge), markSavedInJournal);
    SaveOutcome outcome{saveFailureMessage(report, diskMergeFailure(merge)), report.notice};
    if (merge.merged)
        outcome.notice += (outcome.notice.empty() ? "" : "\n") + diskMergeNotice(session.directory, merge);
    if (outcome.failure.empty()) markSaved(session.history);
    // the next save's base and guard are the files just written
    if (goingOn && outcome.failure.empty()) {
        snapshotMapFiles(session.directory, session.opened);
        setMapBase(session.base, *session.tiles, *session.collision);
        restartSessionJournal(session.journal, openedFingerprint(session.opened));
    }
    // the files hold the whole session now: nothing is left to recover
    if (!goingOn && outcome.failure.empty()) removeSessionJournal(session.journal);
    return outcome;
}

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
    closeSessionJournal(session.journal);
    // only now, after the saves, may another editor open the folder
    unlockFolder(session.folderLock);
}
