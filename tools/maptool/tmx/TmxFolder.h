// A map folder exported to a Tiled map and a Tiled map imported into a map folder: the folder settled first, the
// sheet chosen, the output checked against the inputs, the files written together under the folder's lock.
#pragma once
#include <string>
#include <vector>

#include "tools/maptool/check/CheckReport.h"
#include "tools/maptool/files/StatusClass.h"
#include "tools/maptool/tmx/TmxExport.h"

// What an export is asked for: the map folder as given, the TMX file to write, the sheet given (empty: the
// editor's sheet beside the map) and how the cells are written. dataRefusal, when set, is what the command line
// got wrong about the cells' form: refused once the folder is settled and the sheet loaded, as it always was.
struct TmxExportRequest {
    std::string mapArgument;
    std::string tmxPath;
    std::string sheet;
    TmxData data = TmxData::Csv;
    std::string dataRefusal;
};

// What an import is asked for: the TMX file to read and the folder to write the map into (made when missing).
struct TmxImportRequest {
    std::string tmxPath;
    std::string target;
};

// What an export or an import did. Invariant: status is Unusable exactly when refusal is set, Done otherwise.
// notes (what finishing a cut-short save did) come first, then warnings (what the map's files cannot keep of the
// TMX file, one line each), then the refusal if any.
struct TmxFolderReport {
    StatusClass status = StatusClass::Unusable;
    std::string refusal;
    std::vector<CheckProblem> notes;
    std::vector<std::string> warnings;
};

// Writes the map folder of request as a TMX file; an output that is one of the map's inputs is refused before
// anything is read, and a failed write leaves any old file untouched.
TmxFolderReport exportMapFolder(const TmxExportRequest& request);

// Reads the TMX file of request whole and writes its map into the target folder under its lock: Map.cfg (unless it
// already gives the map's name and size), TileMap.mpt and ColMap.mpc replaced together. A folder made for it is
// removed again when nothing could be written.
TmxFolderReport importMapFolder(const TmxImportRequest& request);
