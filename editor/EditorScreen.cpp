// The editor's construction, button layout and saving destructor.
#include "editor/EditorScreen.h"

#include <allegro.h>

#include <cstring>

#include "collision/CollisionFile.h"
#include "collision/CollisionMap.h"
#include "editor/EditorSave.h"
#include "gui/Button.h"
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
}

EditorScreen::~EditorScreen()
{
    SaveOutcome outcome = saveMaps();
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
            return;
        }
        destroyTileMap(tileMap);
        tileMap = nullptr;
        delete collisionMap;
        collisionMap = nullptr;
    }
    loadFailure = folderName(mapDirectory) + " kept changing while it was being opened";
}

bool EditorScreen::readMaps()
{
    tileMap = loadTileMap(mapDirectory, &loadFailure);
    if (!tileMap) return false;
    collisionMap = loadCollisionMap(mapDirectory, &loadFailure);
    if (collisionMap) {
        // now rather than at the first frame, which should not wait for a big map's buckets; anew, since a map
        // read again may lie where the one it replaces lay
        shapeIndex = ShapeIndex{};
        followMap(shapeIndex, *collisionMap);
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
    // A refused map was never opened, so there is nothing of the user's to write back.
    if (!tileMap || !collisionMap) return {};
    MapSaveReport report = saveEditorMaps(mapDirectory, *tileMap, *collisionMap, &opened);
    return {saveFailureMessage(report), report.notice};
}

SaveOutcome EditorScreen::keepMapsAside()
{
    if (!tileMap || !collisionMap) return {};
    MapSaveReport report = keepEditorMapsAside(mapDirectory, *tileMap, *collisionMap);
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
    for (TileSet* set : tileSets) {
        if (!set) continue;
        BITMAP* sheet = set->sheet;
        destroyTileSet(set);
        destroy_bitmap(sheet);
    }
    if (tileMap) destroyTileMap(tileMap);
    delete collisionMap;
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
