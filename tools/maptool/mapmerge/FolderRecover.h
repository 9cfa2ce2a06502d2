// An editor's recovery folder merged back into its map folder by the editor's own merge rules, under the map
// folder's lock, and the report of what it did.
#pragma once
#include <string>
#include <vector>

#include "merge/MapMerge.h"
#include "tools/maptool/check/CheckReport.h"
#include "tools/maptool/files/StatusClass.h"

// What a recovery did. Invariant: status is Unusable exactly when refusal is set; Problems when the folder and the
// recovered session changed the same things, and then nothing was written; Done when the merge was written.
// folder and directory end with a separator once both arguments are folders; the merge reports are set only when
// not refused.
struct RecoverReport {
    StatusClass status = StatusClass::Unusable;
    std::string refusal;
    // the recovery folder and the map folder merged into
    std::string folder;
    std::string directory;
    // what finishing a save that was cut short in the map folder did before the merge read it
    std::vector<CheckProblem> notes;
    TileMergeReport tiles;
    CollisionMergeReport collision;
};

// Merges the recovery folder recoveryArgument into the map folder mapArgument: the map folder's files are ours
// (their shapes keep their numbers), the recovered ones theirs, base/ beside them the base; written together
// only when nothing conflicts. The lock is held until the files are replaced.
RecoverReport recoverMapFolder(const std::string& recoveryArgument, const std::string& mapArgument);
