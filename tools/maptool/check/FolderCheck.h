// A map folder checked as the editor will open it: the sheet chosen, a cut-short save finished first, and whether
// the findings fail the check.
#pragma once
#include <string>

#include "tools/maptool/check/CheckReport.h"
#include "tools/maptool/files/StatusClass.h"

// What a check is asked for: the map folder as given, the sheet given (empty: the editor's sheet beside the map,
// and no sheet checks when there is none), and whether warnings fail the check as errors do.
struct FolderCheckRequest {
    std::string mapArgument;
    std::string sheet;
    bool strict = false;
};

// What a check found. Invariant: status is Unusable exactly when refusal is set, and then findings is empty;
// Problems when findings has errors (or warnings, when strict); Done otherwise.
struct FolderCheckReport {
    StatusClass status = StatusClass::Unusable;
    std::string refusal;
    CheckReport findings;
};

// Checks the map folder of request: what finishing a cut-short save did comes first among the findings.
FolderCheckReport checkMapFolder(const FolderCheckRequest& request);
