// The editor's construction, button layout and saving destructor.
#include "editor/EditorScreen.h"

#include <allegro.h>

#include <cstdio>

#include "app/FailureMessage.h"
#include "collision/CollisionMap.h"
#include "gui/Button.h"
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
    if (sheet) tileSets[0] = createTileSet(sheet);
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
    SaveOutcome outcome = save(true, false);
    if (!outcome.notice.empty()) std::fprintf(stderr, "%s\n", outcome.notice.c_str());
    if (!outcome.failure.empty()) showFailure(outcome.failure);
}

SaveOutcome EditorScreen::save(bool goingOn, bool writeUnchanged)
{
    if (!sessionIsOpen(session)) return {};
    int width = session.tiles->width, height = session.tiles->height;
    SaveOutcome outcome = saveMapSession(session, goingOn, writeUnchanged);
    sayJournalStop();
    // a resize on disk merged in: the view follows the map's new size
    if (session.tiles->width != width || session.tiles->height != height)
        view = makeEditorView(session.tiles->width, session.tiles->height);
    return outcome;
}

SaveOutcome EditorScreen::keepMapsAside()
{
    return keepMapSessionAside(session);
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
    closeMapSession(session);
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
