// The editor's construction, button layout and saving destructor.
#include "editor/EditorScreen.h"

#include <allegro.h>

#include <cstdio>
#include <cstring>

#include "app/FailureMessage.h"
#include "collision/CollisionFile.h"
#include "collision/CollisionMap.h"
#include "editor/DiskMerge.h"
#include "editor/EditorJournal.h"
#include "editor/EditorSave.h"
#include "gui/Button.h"
#include "history/StepCoding.h"
#include "io/FolderLock.h"
#include "tiles/BmpSheet.h"
#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"

const char* const MapDirectory = EditorMapDirectory;
const std::string TileSheetPath = std::string(TileSheetDirectory) + TileSheetFileName;

namespace {

static_assert(TileLayers == TileLayerCount && LayerCount == TileLayerCount + ShapeKindCount,
              "a button for each tile layer, then one for each collision kind");

const char* const VisibilityLabels[VisibilityFlags] = {"eB1", "eB2", "eF1", "eF2", "eCL"};
const char* const SnapLabels[SnapModes] = {"None", "Grid", "Centre"};

// The layer buttons' labels: the tile layers' names, then the collision kinds' names in kind order.
const char* layerLabel(int layer)
{
    return layer < TileLayers ? TileLayerNames[layer] : shapeKindName(layer - TileLayers);
}

Button* placedButton(const ButtonRow& row, int i)
{
    Button* button = new Button();
    button->setRect(row.x + row.step * i, row.y, row.w, row.h);
    return button;
}

}  // namespace

EditorScreen::EditorScreen(const std::string& mapDirectory, const std::string& tileSheetPath)
    : mapDirectory(mapDirectory), tileSheetPath(tileSheetPath)
{
    drawsMouse = true;
    installKeyHandlers();
    createButtons();
    std::string problem;
    // a second editor on the folder would save over the first one's work, or the first over its
    if (!lockFolder(folderLock, mapDirectory, problem)) {
        loadFailure = folderName(mapDirectory) + " " + problem;
        return;
    }
    // before anything is read: a save that was cut short is finished, so that the files read go together
    if (!finishEditorMapSave(mapDirectory, loadFailure)) return;
    loadTileSheet();
    loadMaps();
    if (tileMap) view = makeEditorView(tileMap->width, tileMap->height);
}

EditorScreen::~EditorScreen()
{
    SaveOutcome outcome = save(false);
    if (closingSave) *closingSave = outcome;
    release();
}

void EditorScreen::loadTileSheet()
{
    // A missing or unreadable sheet leaves the table empty: no palette, no painting, no tiles drawn. The sheet is
    // decoded by our own code from checked bytes: the library's loader trusted its header and its runs.
    std::string problem;
    BITMAP* sheet = loadBmpSheet(tileSheetPath, problem);
    if (sheet) tileSets[0] = createTileSet(sheet);
}

void EditorScreen::loadMaps()
{
    // A read that overlapped another program's write is done again, so the snapshots are of the bytes read.
    constexpr int Attempts = 3;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        snapshotMapFiles(mapDirectory, opened);
        if (!readMaps()) return;
        if (mapFilesStillAsSnapshot(mapDirectory, opened)) {
            judgeDamage(opened, *tileMap);
            openNotice = keepDamagedOriginals(opened, mapDirectory);
            setMapBase(base, *tileMap, *collisionMap);
            std::string recovered = openEditorJournal(journal, mapDirectory, opened, history, *tileMap, *collisionMap);
            if (!recovered.empty()) openNotice += (openNotice.empty() ? "" : "\n") + recovered;
            // a replayed undo may have given a removed shape its kind back, which the index does not notice
            if (undoableSteps(history) + redoableSteps(history) > 0) reindexShapes();
            return;
        }
        destroyTileMap(tileMap);
        tileMap = nullptr;
        delete collisionMap;
        collisionMap = nullptr;
    }
    loadFailure = folderName(mapDirectory) + " kept changing while it was being opened";
}

// Anew: the map may have been replaced, may lie where the one before it lay, or got a shape back.
void EditorScreen::reindexShapes()
{
    shapeIndex = ShapeIndex{};
    followMap(shapeIndex, *collisionMap);
}

bool EditorScreen::readMaps()
{
    tileMap = loadTileMap(mapDirectory, &loadFailure);
    if (!tileMap) return false;
    collisionMap = loadCollisionMap(mapDirectory, &loadFailure);
    if (collisionMap) {
        // now rather than at the first frame, which should not wait for a big map's buckets; anew, since a map
        // read again may lie where the one it replaces lay
        reindexShapes();
        return true;
    }
    // half a map is not opened either: saving it would replace the collision file that could not be read
    destroyTileMap(tileMap);
    tileMap = nullptr;
    return false;
}

void EditorScreen::createButtons()
{
    for (int i = 0; i < LayerCount; ++i) layerButtons[i] = placedButton(LayerRow, i);
    for (int i = 0; i < VisibilityFlags; ++i) {
        visibilityButtons[i] = placedButton(VisibilityRow, i);
        visibilityButtons[i]->setPressed(true);
    }
    for (int i = 0; i < SnapModes; ++i) {
        snapXButtons[i] = placedButton(SnapXRow, i);
        snapYButtons[i] = placedButton(SnapYRow, i);
    }
    for (int i = 0; i < LayerCount; ++i) layerButtons[i]->setLabel(layerLabel(i));
    for (int i = 0; i < VisibilityFlags; ++i) visibilityButtons[i]->setLabel(VisibilityLabels[i]);
    for (int i = 0; i < SnapModes; ++i) {
        snapXButtons[i]->setLabel(SnapLabels[i]);
        snapYButtons[i]->setLabel(SnapLabels[i]);
    }
    layerButtons[0]->setPressed(true);
    snapXButtons[SnapNone]->setPressed(true);
    snapYButtons[SnapNone]->setPressed(true);
}

SaveOutcome EditorScreen::saveMaps()
{
    return save(true);
}

bool EditorScreen::undo()
{
    return moveInHistory(true);
}

bool EditorScreen::redo()
{
    return moveInHistory(false);
}

// An undo (back) or a redo: the stroke being painted is a step of its own first; the step taken back or done again
// goes to the journal and into view.
bool EditorScreen::moveInHistory(bool back)
{
    if (!tileMap) return false;
    endStroke();
    EditStep step;
    bool moved = back ? undoStep(history, *tileMap, *collisionMap, step)
                      : redoStep(history, *tileMap, *collisionMap, step);
    if (!moved) return false;
    journalEdit(back ? SessionRecordKind::Undone : SessionRecordKind::Redone, encodeStep(step));
    showStep(step);
    return true;
}

// An undone or redone change the view does not show is brought to its middle; the overview's picture of the
// shapes is drawn again where the step changed a shape.
void EditorScreen::showStep(const EditStep& step)
{
    // an undone removal gives a shape its kind back, which the index does not notice
    if (step.kind == StepKind::Removal) reindexShapes();
    MapArea area = stepArea(step, *tileMap, *collisionMap);
    if (step.kind != StepKind::TileStroke) showShapeChange(area);
    if (area.right < area.left) return;
    bool across = area.right >= view.scrollX && area.left < view.scrollX + MapViewWidth;
    bool down = area.bottom >= view.scrollY && area.top < view.scrollY + MapViewHeight;
    if (across && down) return;
    placeView(view, (0LL + area.left + area.right) / 2 - MapViewWidth / 2,
              (0LL + area.top + area.bottom) / 2 - MapViewHeight / 2);
}

// The overview's kept shapes drawn again where a shape changed, rather than all of them at its next opening.
void EditorScreen::showShapeChange(const MapArea& area)
{
    if (area.right < area.left) return noteShapeRemoved(overview);
    noteShapeChanged(overview, *tileMap, *collisionMap, shapeIndex, MapRect{area.left, area.top, area.right, area.bottom});
}

// A journal that stops never stops the editing: the user is told once, on stderr and in the title.
void EditorScreen::journalEdit(SessionRecordKind kind, const std::vector<unsigned char>& stepBytes)
{
    std::string failure = journalStep(journal, kind, stepBytes);
    if (failure.empty()) return;
    sayFailure(failure);
    journalNotice = failure;
}

bool EditorScreen::hasUnsavedEdits() const
{
    return !isAtSaved(history);
}

void EditorScreen::saveAndGoOn()
{
    SaveOutcome outcome = saveMaps();
    if (!outcome.notice.empty()) std::fprintf(stderr, "%s\n", outcome.notice.c_str());
    if (!outcome.failure.empty()) showFailure(outcome.failure);
}

// What a recovery folder keeps beside the session's map: the base, and the files on disk a merge could not go onto.
std::vector<KeptVersion> EditorScreen::keptVersions(const DiskMerge& merge) const
{
    std::vector<KeptVersion> versions;
    if (base.tiles) versions.push_back({"base/", base.tiles, &base.collision});
    if (merge.diskTiles) versions.push_back({"disk/", merge.diskTiles.get(), &merge.diskCollision});
    return versions;
}

SaveOutcome EditorScreen::save(bool goingOn)
{
    // A refused map was never opened, so there is nothing of the user's to write back.
    if (!tileMap || !collisionMap) return {};
    // a stroke still held is a step before the save: journaled after it, its old values would be the unsaved ones
    endStroke();
    DiskMerge merge = mergeWithDisk(mapDirectory, base, ownEdits, tileMap, *collisionMap, opened);
    if (merge.merged) reindexShapes();
    // a resize on disk merged in: the view follows the map's new size
    if (merge.merged && (tileMap->width != base.tiles->width || tileMap->height != base.tiles->height))
        view = makeEditorView(tileMap->width, tileMap->height);
    // should the session end between the renames and the journal's start afresh, the next start knows it saved
    auto markSavedInJournal = [this](const MapFingerprint& saved) { markJournalSaved(journal, saved); };
    MapSaveReport report =
        saveEditorMaps(mapDirectory, *tileMap, *collisionMap, &opened, keptVersions(merge), markSavedInJournal);
    SaveOutcome outcome{saveFailureMessage(report, diskMergeFailure(merge)), report.notice};
    if (merge.merged) outcome.notice += (outcome.notice.empty() ? "" : "\n") + diskMergeNotice(mapDirectory, merge);
    // the next save's base and guard are the files just written
    if (outcome.failure.empty()) markSaved(history);
    if (goingOn && outcome.failure.empty()) {
        snapshotMapFiles(mapDirectory, opened);
        setMapBase(base, *tileMap, *collisionMap);
        restartSessionJournal(journal, openedFingerprint(opened));
    }
    // the files hold the whole session now: nothing is left to recover
    if (!goingOn && outcome.failure.empty()) removeSessionJournal(journal);
    return outcome;
}

SaveOutcome EditorScreen::keepMapsAside()
{
    if (!tileMap || !collisionMap) return {};
    MapSaveReport report = keepEditorMapsAside(mapDirectory, *tileMap, *collisionMap, keptVersions(DiskMerge{}));
    std::string message = "Didn't save " + report.files[0].path + " or " + report.files[1].path +
                          ", since the map may be half-way through a change.";
    if (!report.recoveryFolder.empty()) return {message + " The unsaved map is in " + report.recoveryFolder, ""};
    return {message + " The unsaved map could not be kept anywhere either (" + std::strerror(report.recoveryError) +
                ").",
            ""};
}

// Nothing uses the editor's objects after the saves; releasing them keeps leak checks meaningful.
void EditorScreen::release()
{
    for (Button* button : layerButtons) delete button;
    for (Button* button : visibilityButtons) delete button;
    for (int i = 0; i < SnapModes; ++i) {
        delete snapXButtons[i];
        delete snapYButtons[i];
    }
    if (mapView) destroy_bitmap(mapView);
    releaseOverview(overview);
    for (TileSet* set : tileSets) {
        if (!set) continue;
        BITMAP* sheet = set->sheet;
        destroyTileSet(set);
        destroy_bitmap(sheet);
    }
    if (tileMap) destroyTileMap(tileMap);
    delete collisionMap;
    releaseMapBase(base);
    // a journal still open here is of a session not saved whole: it stays for the next start
    closeSessionJournal(journal);
    // only now, after the saves, may another editor open the folder
    unlockFolder(folderLock);
}

void EditorScreen::selectLayer(int layer)
{
    currentLayer = layer;
    for (Button* button : layerButtons) button->setPressed(false);
    layerButtons[currentLayer]->setPressed(true);
}

void EditorScreen::toggleVisibility(int flag)
{
    layerVisible[flag] = !layerVisible[flag];
    visibilityButtons[flag]->setPressed(layerVisible[flag]);
    // the overview shows what the flags show
    if (overview.shown) paintOverviewPicture();
}

void EditorScreen::setSnapModeX(int mode)
{
    snapModeX = mode;
    for (int i = 0; i < SnapModes; ++i) snapXButtons[i]->setPressed(i == mode);
}

void EditorScreen::setSnapModeY(int mode)
{
    snapModeY = mode;
    for (int i = 0; i < SnapModes; ++i) snapYButtons[i]->setPressed(i == mode);
}
