// The merge of git's three versions of one map file as its merge driver merges them, printed, and the conflict
// lines of its report for maptool conflicts.
#pragma once
#include <cstddef>
#include <string>

#include "merge/MapMerge.h"
#include "tools/maptool/mapmerge/FileMerge.h"

// Merges base, ours and theirs (mapmerge's mergeGitVersions) and prints its report: messages name the sides as
// PATH (ours) and PATH (theirs), conflicts go to stderr. Takes no lock. Gives merge's status: 0 clean, 1
// conflicts, 2 unusable.
int runGitVersionsMerge(const std::string& base, const std::string& ours, const std::string& theirs,
                        const std::string& path, std::size_t limit, ConflictChoice choice = ConflictChoice::Ours);

// The conflict lines git-merge prints on stderr for report, a merge of PATH's versions with --prefer's default, its
// refusal left out: what maptool conflicts lists for the path.
std::string mergeConflictText(const std::string& path, const MapMergeReport& report);
