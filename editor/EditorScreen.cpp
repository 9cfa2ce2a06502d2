// The editor's construction, button layout and saving destructor.
#include "editor/EditorScreen.h"

#include <allegro.h>

#include <cstdio>

#include "app/FailureMessage.h"
#include "collision/CollisionMap.h"
#include "tiles/BmpSheet.h"
#include "tiles/TileMap.h"
#include "tiles/TileMapFile.h"
#include "tiles/TileSet.h"

const char* const MapDirectory = EditorMapDirectory;
const std::string TileSheetPath = std::string(TileSheetDirectory) + TileSheetFileName;

namespace {

// About how many bytes the map's two files hold.
std::size_t mapFileBytes(const MapSession& session)
{
    return static_cast<std::size_t>(session.tiles->width) * session.tiles->height * TileLayerCount *
               sizeof session.tiles->layers[0][0] +
           session.collision->points.size() * sizeof session.collision->points[0] +
           session.collision->shapes.size() * sizeof session.collision->shapes[0];
}

static_assert(TileLayers == TileLayerCount && LayerCount == TileLayerCount + ShapeKindCount,
              "a button for each tile layer, then one for each collision kind");

const char* const VisibilityLabels[VisibilityFlags] = {"eB1", "eB2", "eF1", "eF2", "eCL"};
const char* const SnapLabels[SnapModes] = {"None", "Grid", "Centre"};

// The layer buttons' labels: the tile layers' names, then the collision kinds' names in kind order.
const char* layerLabel(int layer)
{
    return layer < TileLayers ? TileLayerNames[layer] : shapeKindName(layer - TileLayers);
}

void placeButton(Button& button, const ButtonRow& row, int i)
{
    button.setRect(row.x + row.step * i, row.y, row.w, row.h);
}

}  // namespace

EditorScreen::EditorScreen(const std::string& mapDirectory, const std::string& tileSheetPath)
    : tileSheetPath(tileSheetPath)
{
    drawsMouse = true;
    installKeyHandlers();
    createButtons();
    if (!openMapSession(session, mapDirectory)) return;
    loadTileSheet();
    view = makeEditorView(session.tiles->width, session.tiles->height);
}

EditorScreen::~EditorScreen()
{
    SaveOutcome outcome = save(false, !closedByEsc);
    if (closingSave) *closingSave = outcome;
    release();
}

void EditorScreen::loadTileSheet()
{
    // A missing or unreadable sheet leaves the table empty: no palette, no painting, no tiles drawn. The sheet is
    // decoded by our own code from checked bytes: the library's loader trusted its header and its runs.
    std::string problem;
    BITMAP* sheet = loadBmpSheet(tileSheetPath, problem);
    if (!sheet) return;
    loadedSets[0].reset(createTileSet(sheet));
    tileSets[0] = loadedSets[0].get();
}

void EditorScreen::createButtons()
{
    for (int i = 0; i < LayerCount; ++i) placeButton(layerButtons[i], LayerRow, i);
    for (int i = 0; i < VisibilityFlags; ++i) {
        placeButton(visibilityButtons[i], VisibilityRow, i);
        visibilityButtons[i].setPressed(true);
    }
    for (int i = 0; i < SnapModes; ++i) {
        placeButton(snapXButtons[i], SnapXRow, i);
        placeButton(snapYButtons[i], SnapYRow, i);
    }
    for (int i = 0; i < LayerCount; ++i) layerButtons[i].setLabel(layerLabel(i));
    for (int i = 0; i < VisibilityFlags; ++i) visibilityButtons[i].setLabel(VisibilityLabels[i]);
    for (int i = 0; i < SnapModes; ++i) {
        snapXButtons[i].setLabel(SnapLabels[i]);
        snapYButtons[i].setLabel(SnapLabels[i]);
    }
    layerButtons[0].setPressed(true);
    snapXButtons[SnapNone].setPressed(true);
    snapYButtons[SnapNone].setPressed(true);
}

SaveOutcome EditorScreen::saveMaps()
{
    return save(true, true);
}

bool EditorScreen::undo()
{
    return moveInHistory(true);
}

bool EditorScreen::redo()
{
    return moveInHistory(false);
}

// An undo (back) or a redo, brought into view.
bool EditorScreen::moveInHistory(bool back)
{
    EditStep step;
    bool moved = back ? undoSessionStep(session, step) : redoSessionStep(session, step);
    sayJournalStop();
    if (moved) showStep(step);
    return moved;
}

// An undone or redone change the view does not show is brought to its middle; the overview's picture of the
// shapes is drawn again where the step changed a shape.
void EditorScreen::showStep(const EditStep& step)
{
    MapArea area = stepArea(step, *session.tiles, *session.collision);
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
    noteShapeChanged(overview, *session.tiles, *session.collision, session.shapeIndex,
                     MapRect{area.left, area.top, area.right, area.bottom});
}

// A journal that stops never stops the editing: the user is told once on stderr, and the title says it.
void EditorScreen::sayJournalStop()
{
    if (session.journalNotice == saidJournalNotice) return;
    saidJournalNotice = session.journalNotice;
    sayFailure(saidJournalNotice);
}

void EditorScreen::saveAndGoOn()
{
    // one save at a time: this one starts when the running one ends
    if (session.runningSave) {
        saveQueued = true;
        return;
    }
    int width = session.tiles ? session.tiles->width : 0, height = session.tiles ? session.tiles->height : 0;
    SaveOutcome outcome;
    bool started = false;
    if (sessionIsOpen(session) && mapFileBytes(session) >= backgroundSaveBytes)
        started = startMapSessionSave(session, outcome);
    else outcome = saveMapSession(session, true);
    sayJournalStop();
    if (started) return;
    followMapSize(width, height);
    sayGoingOnSave(outcome);
}

void EditorScreen::collectSave()
{
    SaveOutcome outcome;
    if (!collectMapSessionSave(session, outcome)) return;
    sayJournalStop();
    sayGoingOnSave(outcome);
    if (!saveQueued) return;
    saveQueued = false;
    saveAndGoOn();
}

// A Ctrl+S's outcome: a notice on stderr, a failure on stderr and in a message box.
void EditorScreen::sayGoingOnSave(const SaveOutcome& outcome)
{
    if (!outcome.notice.empty()) std::fprintf(stderr, "%s\n", outcome.notice.c_str());
    if (!outcome.failure.empty()) showFailure(outcome.failure);
}

// A resize on disk merged in by a save: the view follows the map's new size.
void EditorScreen::followMapSize(int width, int height)
{
    if (!sessionIsOpen(session)) return;
    if (session.tiles->width != width || session.tiles->height != height)
        view = makeEditorView(session.tiles->width, session.tiles->height);
}

SaveOutcome EditorScreen::save(bool goingOn, bool writeUnchanged)
{
    if (!sessionIsOpen(session)) return {};
    int width = session.tiles->width, height = session.tiles->height;
    // a Ctrl+S's save still running is waited for first; a failure of it is said, since this save says its own
    if (session.runningSave) {
        SaveOutcome earlier = awaitMapSessionSave(session);
        if (!earlier.notice.empty()) std::fprintf(stderr, "%s\n", earlier.notice.c_str());
        if (!earlier.failure.empty()) sayFailure(earlier.failure);
    }
    SaveOutcome outcome = saveMapSession(session, goingOn, writeUnchanged);
    sayJournalStop();
    followMapSize(width, height);
    return outcome;
}

SaveOutcome EditorScreen::keepMapsAside()
{
    return keepMapSessionAside(session);
}

// Nothing uses the editor's objects after the saves; the view bitmap goes first, as it did, and the tile sets
// after the overview that was painted from them.
void EditorScreen::release()
{
    mapView.reset();
    releaseOverview(overview);
    for (int i = 0; i < TileSetTableSize; ++i) {
        tileSets[i] = nullptr;
        loadedSets[i].reset();
    }
    closeMapSession(session);
}

void EditorScreen::selectLayer(int layer)
{
    currentLayer = layer;
    for (Button& button : layerButtons) button.setPressed(false);
    layerButtons[currentLayer].setPressed(true);
}

void EditorScreen::toggleVisibility(int flag)
{
    layerVisible[flag] = !layerVisible[flag];
    visibilityButtons[flag].setPressed(layerVisible[flag]);
    // the overview shows what the flags show
    if (overview.shown) paintOverviewPicture();
}

void EditorScreen::setSnapModeX(int mode)
{
    snapModeX = mode;
    for (int i = 0; i < SnapModes; ++i) snapXButtons[i].setPressed(i == mode);
}

void EditorScreen::setSnapModeY(int mode)
{
    snapModeY = mode;
    for (int i = 0; i < SnapModes; ++i) snapYButtons[i].setPressed(i == mode);
}
