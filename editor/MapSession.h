// One map open for editing, apart from any screen: both maps with their shape index, the history, the stroke
// being painted, the journal, what was read at open, the base of the merges, and the folder's lock.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "collision/CollisionMap.h"
#include "collision/ShapeIndex.h"
#include "editor/EditorSave.h"
#include "editor/MapBase.h"
#include "editor/OpenedMap.h"
#include "editor/OwnedTileMap.h"
#include "editor/SessionEdits.h"
#include "history/EditHistory.h"
#include "history/EditStep.h"
#include "history/TileStroke.h"
#include "io/FolderLock.h"
#include "io/SessionJournal.h"

struct TileSet;

// Invariant: tiles and collision are both null when the map was refused (loadFailure says why: another editor
// has the folder, a cut-short save there cannot be finished, or a file could not be read as one), both set
// otherwise; a refused map is never saved. While the map is open the session holds folderLock on directory, which
// ends with a separator and is fixed for the session's life. shapeIndex follows collision after every edit.
struct MapSession {
    std::string directory;
    FolderLock folderLock;
    OwnedTileMap tiles;
    std::unique_ptr<CollisionMap> collision;
    // Where collision's shapes lie, for drawing the view and the right-click searches; it follows the map.
    ShapeIndex shapeIndex;
    // What was read at open: the save writes over no file that changed since, nor a damaged one not kept.
    OpenedMap opened;
    // The map as last read or saved: a save merges the session onto files another program changed since.
    MapBase base;
    // The session's own edits since open, saved or not: a merge onto changed files never drops or overrides them.
    SessionEdits ownEdits;
    // Every completed edit of the session, to be taken back and done again; stroke gathers the cells the held
    // left button paints until its release makes them one step.
    EditHistory history;
    TileStroke stroke;
    // The session's steps as they complete, for the next start when this one ends without a save; opened with
    // the map, under its lock.
    SessionJournal journal;
    // Why the map could not be opened ("Data/Maps/Map1/Map.cfg: Width 100 is not a power of two"), empty when it was.
    std::string loadFailure;
    // What the user is told at start although the map opened: files read with something left out or changed,
    // and where their originals are kept. Empty when every file read back whole.
    std::string openNotice;
    // Why edits are not being journaled, once the journal stopped during the session; the title says it.
    std::string journalNotice;
};

// Opens the map in directory (ending with a separator): takes the folder's lock, finishes a save there that was
// cut short, reads both maps (again when the read overlapped another program's write), keeps the originals of
// damaged files aside, plays back what an unsaved session left in the journal, and indexes the shapes. False,
// with loadFailure saying why, when the map is refused.
bool openMapSession(MapSession& session, const std::string& directory);

// Whether the map opened: false for a refused one, which has nothing to edit or save.
bool sessionIsOpen(const MapSession& session);

// Stamps a w x h block of tiles from code (as stampTileBlock does) into layer 0..3 at cell (cellX, cellY), as
// part of the stroke being painted.
void paintIntoStroke(MapSession& session, TileSet* const* tileSets, int code, int w, int h, int cellX, int cellY,
                     int layer);

// The cells painted since the stroke began become one step, journaled; a stroke that changed nothing adds none.
void endStroke(MapSession& session);

// Sets the cells a tool works out at once (a fill, a rectangle, a paste) as one step: each change's after value
// goes into its cell, which must hold its before value; a change to the value a cell holds is left out. False,
// changing nothing, when a cell lies outside the map or does not hold its before value, or nothing changes.
bool paintCells(MapSession& session, std::vector<TileCellChange> cells);

// Adds a marker or a segment of kind, as addMarker and addSegment do; true, with the step in step, when that
// added a point or a shape. The shape index follows.
bool addSessionMarker(MapSession& session, int kind, int x, int y, EditStep& step);
bool addSessionSegment(MapSession& session, int kind, int x1, int y1, int x2, int y2, EditStep& step);

// Removes shape number index; true, with the step in step, unless there is none or it was already Removed.
bool removeSessionShape(MapSession& session, int index, EditStep& step);

// Ctrl+Z and Ctrl+Y: the newest step taken back, the next undone one done again, each journaled and given in
// step; a stroke still being painted is a step of its own first. False when there was none, or it does not fit.
bool undoSessionStep(MapSession& session, EditStep& step);
bool redoSessionStep(MapSession& session, EditStep& step);

// Whether the map differs from what was last saved (or opened): the title's "*".
bool hasUnsavedEdits(const MapSession& session);

// Saves both maps into the session's folder, merged first onto files another program changed since (the session
// then holds the merge), and says how it went. Unless writeUnchanged, when the maps are as last read or saved (the
// base) and the files are still those, read back whole, nothing is written, and nothing is said. goingOn: the session goes on after it, so its base and guard
// become the files saved; otherwise the journal goes once the files hold the whole session. A refused map is
// not saved: nothing to say.
SaveOutcome saveMapSession(MapSession& session, bool goingOn, bool writeUnchanged = false);

// Writes both maps to a new recovery folder and nothing over the map's own files, for an ending that cannot tell
// whether the map is whole; the failure says where they are. Nothing happens to a refused map.
SaveOutcome keepMapSessionAside(const MapSession& session);

// Lets go of the journal (one still open is of a session not saved whole: it stays for the next start) and then
// of the folder's lock, so that another editor may open it.
void closeMapSession(MapSession& session);
