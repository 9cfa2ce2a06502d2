// The merge of git's three versions of one map file as its merge driver merges them, printed, for maptool
// conflicts too.
#pragma once
#include <cstddef>
#include <string>

#include "merge/MapMerge.h"

// Merges base, ours and theirs (mapmerge's mergeGitVersions) and prints its report: messages name the sides as
// PATH (ours) and PATH (theirs), conflicts go to stderr. Takes no lock. Gives merge's status: 0 clean, 1
// conflicts, 2 unusable.
int runGitVersionsMerge(const std::string& base, const std::string& ours, const std::string& theirs,
                        const std::string& path, std::size_t limit, ConflictChoice choice = ConflictChoice::Ours);
