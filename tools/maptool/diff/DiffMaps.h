// maptool diff's work: which two sides are compared (two map folders, or two files of one kind), each folder's
// cut-short save finished before it is read, the damage of each side said, the picture written, and the report.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/maptool/check/CheckReport.h"
#include "tools/maptool/diff/MapDiff.h"
#include "tools/maptool/files/StatusClass.h"

// What a diff is asked for: the two sides as given, how many lines of each kind it lists, and the picture, when
// picture is set: the PNG at pngPath drawn with the sheet given (--sheet; empty: the editor's sheet beside the new
// map).
struct DiffRequest {
    std::string oldPath;
    std::string newPath;
    std::size_t limit = 20;
    bool picture = false;
    std::string pngPath;
    std::string sheet;
};

// What a diff found. Invariant: status is Unusable exactly when refusal is set; Done when the maps are equal and
// neither side is damaged, Problems otherwise. notes (what finishing a cut-short save did) come before all else
// and are kept when refused; diff and damaged are set only when not refused.
struct DiffReport {
    StatusClass status = StatusClass::Unusable;
    std::string refusal;
    std::vector<CheckProblem> notes;
    MapDiff diff;
    // one line for each damaged side, ending in a line break: it compares as whatever could be read of it, where
    // a changed format number or a cut would not show
    std::vector<std::string> damaged;
    // above 1 when the picture's changes spanned more than DiffPngMaxSpan pixels and it was drawn at 1:scale
    int pictureScale = 1;
};

// Compares the two sides of request as the editor reads them, the tile files row by row (neither map held whole),
// and writes the picture when asked: an output that is one of the inputs is refused before anything is read.
DiffReport diffMaps(const DiffRequest& request);

// Writes to out the listing of the map file at path that git's textconv diffs, the kind told by its name or size:
// a damaged file's damage first, on a line of its own, so that a changed format number or a cut shows in git log
// -p. Unusable, with the refusal, when path is neither kind or cannot be read; Done otherwise.
StatusClass writeTextconvListing(const std::string& path, std::FILE* out, std::string& refusal);
