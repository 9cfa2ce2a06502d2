// The map editor: tile palette and buttons on the left, the map view on the right; saves both maps on close.
#pragma once
#include <cstddef>
#include <string>

#include "app/Screen.h"
#include "editor/EditorLayout.h"
#include "editor/EditorView.h"
#include "editor/HeldViewKey.h"
#include "editor/MapSession.h"
#include "editor/Overview.h"
#include "editor/OwnedBitmap.h"
#include "gui/Button.h"
#include "tiles/TileCode.h"

struct BITMAP;
struct TileSet;

// How one axis of a map-view point snaps to the 16-pixel grid; the order of the buttons "None", "Grid", "Centre".
enum SnapMode : int { SnapNone = 0, SnapGrid = 1, SnapCentre = 2 };

// The map view shows map pixels from the view's offset on (EditorView.h); the window's layout is in EditorLayout.h.
constexpr int LayerCount = 10;       // 4 tile layers, then 6 collision layers (kind = layer - 4)
constexpr int TileLayers = 4;
constexpr int VisibilityFlags = 5;   // the four tile layers and the collision map
constexpr int SnapModes = 3;
constexpr int PickDistance = 5;      // how near a right click must be to a collision shape
// A map whose files hold less than this is saved at Ctrl+S on the editor's thread, as quickly as a copy of it could
// be made: a save on a thread of its own pays for copying the map and is worth it only where writing takes long.
constexpr std::size_t BackgroundSaveBytes = 8u << 20;

// Where the program's editor finds its map and sheet when no map folder is given, relative to the working
// directory. The end-to-end tests keep their own copy on purpose, to check the editor independently.
extern const char* const MapDirectory;
extern const std::string TileSheetPath;

// currentLayer is 0..9; brushWidth and brushHeight are at least 1 and every tile of the brush exists in the
// shown set; selectedTile is a TileCode whose set byte only a set number of the table ever reaches. The screen
// turns input into calls on session, which holds the map; tileSheetPath is fixed for the editor's life.
class EditorScreen : public Screen {
public:
    // Loads the sheet and both maps from these paths; the destructor saves the maps back to the same directory.
    explicit EditorScreen(const std::string& mapDirectory = MapDirectory,
                          const std::string& tileSheetPath = TileSheetPath);
    ~EditorScreen() override;

    Screen* update() override;
    bool draw(BITMAP* backBuffer) override;
    Screen* onMouse(EventCode code, int x, int y) override;
    Screen* onWheel(int notches, unsigned shifts, int x, int y) override;
    Screen* onWheelTilt(int notches, unsigned shifts, int x, int y) override;
    // Moves a map point (in map pixels) onto the map's grid by the two snap modes.
    virtual void snapPoint(int& x, int& y);

    // Saves both maps as the destructor does, and says how it went; for an ending that cannot wait for the close.
    // The destructor saves again. A refused map is not saved: nothing to say.
    SaveOutcome saveMaps();
    // Ctrl+S: saves as Esc does and goes on editing, the files written on a thread of their own from a copy of the
    // map while input goes on; a Ctrl+S while one runs saves again once it ends. A failure is said on stderr and in
    // a message box when the save ends, and the next save tries again.
    void saveAndGoOn();
    // A tick's look at the running save: once it is done, says how it went and starts a queued one.
    void collectSave();
    // Writes both maps to a new recovery folder and nothing over the map's own files, for an ending that cannot
    // tell whether the map is whole; the failure says where they are. Nothing happens to a refused map.
    SaveOutcome keepMapsAside();

    // Ctrl+Z and Ctrl+Y: take the newest step back, do the next undone one again; a stroke still being painted
    // is a step of its own first. False when there was none to take back or do again.
    bool undo();
    bool redo();

    // What the buttons and the keys change, with the buttons kept in step.
    void selectLayer(int layer);
    void toggleVisibility(int flag);
    void setSnapModeX(int mode);
    void setSnapModeY(int mode);
    // A moving key's press moves the view and starts its repeat; its release ends the repeat.
    void pressViewKey(int scancode, bool released);
    // Shows the overview, its picture brought up to date, or hides it.
    void toggleOverview();

    // The loaded sets, and the table the drawing reads: tileSets[i] is loadedSets[i].get(), borrowed.
    OwnedTileSet loadedSets[TileSetTableSize];
    TileSet* tileSets[TileSetTableSize] = {};
    int selectedTile = 0;
    int brushWidth = 1;
    int brushHeight = 1;
    int currentLayer = 0;
    bool layerVisible[VisibilityFlags] = {true, true, true, true, true};
    // The map view's part of the back buffer, cut at the first draw.
    OwnedBitmap mapView;
    bool mouseHeld = false;
    int tileSetCount = 1;
    Button layerButtons[LayerCount];
    Button visibilityButtons[VisibilityFlags];
    Button snapXButtons[SnapModes];
    Button snapYButtons[SnapModes];
    int dragStartX = 0;
    int dragStartY = 0;
    bool dragging = false;
    int snapModeX = SnapNone;
    int snapModeY = SnapNone;

    // Which part of the map the view shows; the overview of the whole map, and whether it is shown.
    EditorView view;
    Overview overview;
    // The moving key held down, repeated on ticks.
    HeldViewKey heldViewKey;
    // A middle drag (or Alt with left) pulls the map: the window point it started at and the view's offset then.
    bool panning = false;
    int panStartX = 0;
    int panStartY = 0;
    int panScrollX = 0;
    int panScrollY = 0;
    // The window title last set, so that it is set again only when a part of it changes.
    std::string windowTitle;

    const std::string tileSheetPath;
    // The map being edited, apart from the screen.
    MapSession session;
    // The journal's stop as last said on stderr, so that it is said once.
    std::string saidJournalNotice;
    // Set by Esc: the destructor's save then writes nothing when there is nothing to write, as Ctrl+S does; any
    // other ending (a signal, the loop's end) writes the files whole, as before.
    bool closedByEsc = false;
    // Where the destructor's save puts how it went, when its owner wants to say it; null: nobody asks.
    SaveOutcome* closingSave = nullptr;
    // A Ctrl+S pressed while a save ran: another save starts when it ends.
    bool saveQueued = false;
    // Ctrl+S on a map whose files hold at least this many bytes saves on a thread of its own; the benchmark sets
    // it out of reach to measure the save at the key.
    std::size_t backgroundSaveBytes = BackgroundSaveBytes;

private:
    // The session's save, with the view following a map a merge resized; writeUnchanged as saveMapSession has it.
    SaveOutcome save(bool goingOn, bool writeUnchanged);
    void sayGoingOnSave(const SaveOutcome& outcome);
    void followMapSize(int width, int height);
    void loadTileSheet();
    void createButtons();
    void installKeyHandlers();
    void release();
    TileSet* shownTileSet() const;
    void pickTile(int x, int y);
    void resizeBrush(int px, int py);
    void clipBrush();
    void editMapView(EventCode code, int x, int y);
    void sayJournalStop();
    bool moveInHistory(bool back);
    void showStep(const EditStep& step);
    void showShapeChange(const MapArea& area);
    void pressPanel(int x, int y);
    void drawPalette(BITMAP* buffer);
    void drawCursor();
    void startPanning(int x, int y);
    void moveViewOnTick();
    void paintOverviewPicture();
    void centreOnOverviewPoint(int x, int y);
    void pointerCell(int& cellX, int& cellY) const;
    void showWhereInTitle();
};
