// The map editor: tile palette and buttons on the left, the map view on the right; saves both maps on close.
#pragma once
#include <string>

#include "app/Screen.h"
#include "collision/ShapeIndex.h"
#include "editor/EditorLayout.h"
#include "editor/EditorSave.h"
#include "editor/OpenedMap.h"
#include "io/FolderLock.h"
#include "tiles/TileCode.h"

struct BITMAP;
struct TileSet;
struct TileMap;
class Button;

// How one axis of a map-view point snaps to the 16-pixel grid; the order of the buttons "None", "Grid", "Centre".
enum SnapMode : int { SnapNone = 0, SnapGrid = 1, SnapCentre = 2 };

// Map-view pixels are map pixels (no scrolling); the window's layout is in EditorLayout.h.
constexpr int LayerCount = 10;       // 4 tile layers, then 6 collision layers (kind = layer - 4)
constexpr int TileLayers = 4;
constexpr int VisibilityFlags = 5;   // the four tile layers and the collision map
constexpr int SnapModes = 3;
constexpr int PickDistance = 5;      // how near a right click must be to a collision shape

// Where the program's editor finds its map and sheet, relative to the working directory. The end-to-end tests
// keep their own copy on purpose, to check the editor independently.
extern const char* const MapDirectory;
extern const std::string TileSheetPath;

// currentLayer is 0..9; brushWidth and brushHeight are at least 1 and every tile of the brush exists in the
// shown set; selectedTile is a TileCode whose set byte only a set number of the table ever reaches.
// tileMap and collisionMap are both null when the map was refused (loadFailure says why: another editor has the
// folder, a cut-short save there cannot be finished, or a file could not be read as one), both set otherwise; a
// refused map is never saved. While the map is open the editor holds folderLock on mapDirectory.
// mapDirectory ends with a separator; it and tileSheetPath are fixed for the editor's life.
class EditorScreen : public Screen {
public:
    // Loads the sheet and both maps from these paths; the destructor saves the maps back to the same directory.
    explicit EditorScreen(const std::string& mapDirectory = MapDirectory,
                          const std::string& tileSheetPath = TileSheetPath);
    ~EditorScreen() override;

    Screen* update() override;
    bool draw(BITMAP* backBuffer) override;
    Screen* onMouse(EventCode code, int x, int y) override;
    // Moves a map-view point onto the grid by the two snap modes.
    virtual void snapPoint(int& x, int& y);

    // Saves both maps as the destructor does, and says how it went; for an ending that cannot wait for the close.
    // The destructor saves again. A refused map is not saved: nothing to say.
    SaveOutcome saveMaps();
    // Writes both maps to a new recovery folder and nothing over the map's own files, for an ending that cannot
    // tell whether the map is whole; the failure says where they are. Nothing happens to a refused map.
    SaveOutcome keepMapsAside();

    // What the buttons and the keys change, with the buttons kept in step.
    void selectLayer(int layer);
    void toggleVisibility(int flag);
    void setSnapModeX(int mode);
    void setSnapModeY(int mode);

    TileSet* tileSets[TileSetTableSize] = {};
    int selectedTile = 0;
    int brushWidth = 1;
    int brushHeight = 1;
    int currentLayer = 0;
    bool layerVisible[VisibilityFlags] = {true, true, true, true, true};
    BITMAP* mapView = nullptr;
    bool mouseHeld = false;
    int tileSetCount = 1;
    TileMap* tileMap = nullptr;
    CollisionMap* collisionMap = nullptr;
    // Where collisionMap's shapes lie, for drawing the view and the right-click searches; it follows the map.
    ShapeIndex shapeIndex;
    Button* layerButtons[LayerCount] = {};
    Button* visibilityButtons[VisibilityFlags] = {};
    Button* snapXButtons[SnapModes] = {};
    Button* snapYButtons[SnapModes] = {};
    int dragStartX = 0;
    int dragStartY = 0;
    bool dragging = false;
    int snapModeX = SnapNone;
    int snapModeY = SnapNone;

    const std::string mapDirectory;
    const std::string tileSheetPath;
    FolderLock folderLock;
    // What was read at open: the save writes over no file that changed since, nor a damaged one not kept.
    OpenedMap opened;

    // Why the map could not be opened ("Data/Maps/Map1/Map.cfg: Width 100 is not a power of two"), empty when it was.
    std::string loadFailure;
    // What the user is told at start although the map opened: files read with something left out or changed,
    // and where their originals are kept. Empty when every file read back whole.
    std::string openNotice;
    // Where the destructor's save puts how it went, when its owner wants to say it; null: nobody asks.
    SaveOutcome* closingSave = nullptr;

private:
    void loadTileSheet();
    void loadMaps();
    bool readMaps();
    void createButtons();
    void installKeyHandlers();
    void release();
    TileSet* shownTileSet() const;
    void pickTile(int x, int y);
    void resizeBrush(int px, int py);
    void clipBrush();
    void editMapView(EventCode code, int x, int y);
    void pressPanel(int x, int y);
    void drawPalette(BITMAP* buffer);
    void drawCursor();
};
