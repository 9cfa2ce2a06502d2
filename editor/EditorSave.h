// The editor's save on close: both map files in place, and what could not be saved kept in a recovery folder.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "editor/OpenedMap.h"
#include "io/FileWriter.h"
#include "io/Fingerprint.h"

struct TileMap;
struct CollisionMap;

// What became of one map file: path as the message names it; existed when a file was there before the save;
// saved when the new bytes are in place and on the disk. outcome.replaced without saved: in place, not synced.
// pending: not in place, but the save was decided, and the next open of the map puts the new bytes there.
// keptToMatch: the path of the other file whose failure kept this one as it was, so that the two still match.
struct MapFileSave {
    std::string path;
    bool existed = false;
    bool saved = false;
    WriteOutcome outcome;
    bool pending = false;
    std::string keptToMatch{};
    // What the writer put in the file, when saved: its size, content hash and first bytes.
    std::uint64_t writtenSize = 0;
    std::uint64_t writtenHash = 0;
    std::vector<unsigned char> writtenLeading{};
};

// The save of both files. recoveryFolder (ending in "/") holds every file not saved for certain, under its own
// name; it is empty when all were saved, or when no place could hold them (recoveryError is then the errno).
// notice says, one line a file, which saved files replaced a damaged original and where that original is kept.
struct MapSaveReport {
    MapFileSave files[SavedMapFiles];
    std::string recoveryFolder;
    int recoveryError = 0;
    std::string notice;
};

// Another version of the map kept beside the session's in a recovery folder, both files in its own subfolder
// (folder, ending with "/": "base/" for the map as last read or saved, "disk/" for the files a merge could not
// go onto), so that the three can be merged again (maptool recover).
struct KeptVersion {
    const char* folder;
    const TileMap* tiles;
    const CollisionMap* collision;
};

// The steps of a save of both files that an ending by a kill can fall between, in order: both temporary files
// written; the journal marked; the manifest on the disk (the save decided); every file renamed into place.
enum class SaveStep { Written, Marked, Committed, Renamed };

// Saves "TileMap.mpt" and "ColMap.mpc" into directory (which ends with "/") together (a SaveBatch): both are
// replaced, or neither is. Whatever could not be saved there is written to a new recovery folder named after the
// directory, at the first place that takes it whole. With opened (what the editor read at open), a file that
// changed on disk since then, or a damaged one whose original could not be kept, is not written, nor is the other
// file, to match: both go to the recovery folder, with the reason. A recovery folder also holds each of beside.
// beforeCommit, when given with opened, is called once both files are written and before the save is decided (the
// manifest) and any file replaced, with the fingerprint (Map.cfg as opened saw it, then both map files) that the
// folder's files will have once the save is done. passed, when given, is called after each step the save reached (tests take the disk there).
MapSaveReport saveEditorMaps(const std::string& directory, const TileMap& tiles, const CollisionMap& collision,
                             const OpenedMap* opened = nullptr, const std::vector<KeptVersion>& beside = {},
                             const std::function<void(const MapFingerprint&)>& beforeCommit = {},
                             const std::function<void(SaveStep)>& passed = {});

// The snapshots of directory's map files after report's save, as snapshotMapFiles would take them, into opened:
// a saved file's from what its writer wrote and the identity stat gives, Map.cfg's kept while its identity is
// the one opened saw (a save leaves it alone); any other file is read, as at open.
void snapshotSavedMapFiles(const std::string& directory, const MapSaveReport& report, OpenedMap& opened);

// Writes both files to a new recovery folder named after directory, with each of beside, and nothing into
// directory itself: for an ending that cannot tell whether the map is whole. Every file of the report is unsaved,
// with no error.
MapSaveReport keepEditorMapsAside(const std::string& directory, const TileMap& tiles, const CollisionMap& collision,
                                  const std::vector<KeptVersion>& beside = {});

// The open's first step, under the folder's lock: finishes a save of directory's files that was cut short, and
// removes what such saves left (finishPendingSave). False, with problem saying why, when a save is there that
// cannot be finished: the map is then not to be opened.
bool finishEditorMapSave(const std::string& directory, std::string& problem);

// How a save of the editor's map went, as the user is told it. failure: each file not saved with the reason and
// where the map is kept (saveFailureMessage), empty when both were saved; notice: which saved files replaced a
// damaged original, and where it is kept.
struct SaveOutcome {
    std::string failure;
    std::string notice;
};

// What the user is told: each file saved or not, with the system's reason, whether the old one was kept, and
// where the unsaved map is; after the files, why the session's edits could not be merged onto files changed on
// disk, when mergeFailure gives it. Empty when both files were saved.
std::string saveFailureMessage(const MapSaveReport& report, const std::string& mergeFailure = "");
