// The lines of a merge's report as maptool merge and git's merge driver print them, and the conflict lines of a
// report for maptool conflicts.
#pragma once
#include <cstdio>
#include <string>

#include "merge/MapMerge.h"
#include "tools/maptool/mapmerge/FileMerge.h"

// Writes what the merge did, notes on out and conflicts on err in the order they were found, each line starting
// with label; not its refusal.
void writeMergeReport(const std::string& label, ConflictChoice choice, const MapMergeReport& report, std::FILE* out,
                      std::FILE* err);

// The conflict lines git-merge prints on stderr for report, a merge of PATH's versions with --prefer's default, its
// refusal left out: what maptool conflicts lists for the path.
std::string mergeConflictText(const std::string& path, const MapMergeReport& report);
