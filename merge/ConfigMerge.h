// The three-way merge of a map's name and size as Map.cfg gives them, for resolving a conflicted Map.cfg by side.
#pragma once
#include <string>
#include <vector>

#include "merge/MapMerge.h"
#include "tiles/MapConfig.h"

// Invariant: conflicts holds one line per value that both sides changed differently ("size: base 16 x 8, ours
// 32 x 8, theirs 16 x 16"); unsettledCount counts them unless choice is a preference, which settles them.
struct ConfigMergeReport {
    ConflictChoice choice = ConflictChoice::Ours;
    std::vector<std::string> conflicts;
    long long unsettledCount = 0;
};

// Merges the name and the size (width and height together, since the tile merge takes one side's whole size)
// three-way: a value changed on one side takes that side, one changed differently on both a conflict that takes
// the side report.choice names (ours unless theirs is preferred).
MapConfig mergeMapConfigs(const MapConfig& base, const MapConfig& ours, const MapConfig& theirs,
                          ConfigMergeReport& report);
