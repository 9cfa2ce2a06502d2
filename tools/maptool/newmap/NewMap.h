// A new map folder the editor opens: the folders above it made as mkdir -p makes them, the name settled as Map.cfg
// stores and reads it back, and the three files written together under the folder's lock.
#pragma once
#include <string>
#include <vector>

#include "tiles/MapConfig.h"
#include "tools/maptool/check/CheckReport.h"
#include "tools/maptool/files/StatusClass.h"

// What a new map is asked for: the folder (made, with the folders above it, when missing), its size in cells
// (already a size a map may have), and its name when one is given; else the folder's last name is the map's.
struct NewMapRequest {
    std::string target;
    int width = 0;
    int height = 0;
    bool named = false;
    std::string name;
};

// What making the map did. Invariant: status is Unusable exactly when refusal is set, and then no folder the
// request made is left and no map file was written; Done otherwise. notes (what finishing a cut-short save did)
// come after the name's findings; nameSettled is false only when the folders could not be made.
struct NewMapReport {
    StatusClass status = StatusClass::Unusable;
    std::string refusal;
    // the map folder, ending with a separator
    std::string directory;
    MapConfig config;
    bool nameSettled = false;
    // the name Map.cfg can hold differs from the name asked for
    bool nameRepaired = false;
    std::string storedName;
    // the name the editor reads back from Map.cfg differs from the stored one (blanks at its ends, empty)
    bool nameReadsOtherwise = false;
    std::string readName;
    std::vector<CheckProblem> notes;
};

// Makes the map request asks for where no map file stands yet: a save cut short in the folder is finished first,
// and something already at one of the map's names refuses the whole map.
NewMapReport makeNewMap(const NewMapRequest& request);
