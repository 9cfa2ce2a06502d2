// The three-way merge of Map.cfg: its name and size by value, every other line of it as text.
#pragma once
#include <string>
#include <vector>

#include "merge/MapMerge.h"
#include "tiles/MapConfig.h"

// Invariant: conflicts holds one line per value or stretch of lines that both sides changed differently ("size:
// base 16 x 8, ours 32 x 8, theirs 16 x 16"); unsettledCount counts them unless choice is a preference, which
// settles them.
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

// One side of a Map.cfg text merge: the file's bytes and the values the editor reads from them (an empty base,
// no common ancestor, has the values {"", 0, 0}).
struct ConfigText {
    std::string text;
    MapConfig values;
};

// The largest stretch of differing lines compared line against line (its lines multiplied); a larger one is merged
// as a whole file.
constexpr long long MaxConfigLinePairs = 4000000;

// Merges three Map.cfg texts into one that keeps every line byte for byte. The global section's Name and its size
// (Width and Height together, as the tile merge takes one side's whole size) merge by value as mergeMapConfigs
// does, each written as the winning side's line; every other line, the byte-order mark and the line ends merge
// three-way as text: a stretch changed on one side takes that side's lines, one changed differently on both is a
// conflict that takes the side report.choice names. The result always gives mergeMapConfigs' size; when its lines
// cannot be merged (too many, or keys that would come out twice) it is the chosen side's text with that size, and
// a conflict says why.
std::string mergeMapConfigTexts(const ConfigText& base, const ConfigText& ours, const ConfigText& theirs,
                                ConfigMergeReport& report);

// The first line of a Map.cfg that git's merge bases of it could not be merged into (a criss-cross merge whose
// two merges resolved it differently): with it the base git builds differs from every side, so that the merge
// after it sees both sides changed the file and reports it. A comment, so that the text still reads as a Map.cfg.
constexpr const char* UnmergedConfigLine = "# maptool: git's merge bases of this Map.cfg could not be merged\n";

// True when text begins with UnmergedConfigLine.
bool isUnmergedConfigText(const std::string& text);
