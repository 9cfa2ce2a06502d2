// What git's hooks say about a map they refuse: how to mend a staged folder, and what a merge, a rebase or an
// amend left and how to undo it.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tools/maptool/git/StagedMapCheck.h"

// How the folder's map is mended: the sizes it should give when they disagree, else where its errors are listed.
std::string folderMend(const StagedFolderCheck& check, const std::string& folder);

// What git did, for the report, and how to mend or undo it.
struct PostCheckWords {
    const char* left;
    const char* undo;
};

// The words for hook (post-merge or post-rewrite) and its argument (git's: "1" for a squashed merge, "amend" or
// "rebase" for a rewrite).
PostCheckWords postCheckWords(const std::string& hook, const std::string& argument);

// The changes git's hook stands for: a merge from ORIG_HEAD to the index; a rewrite from each old commit to its new
// one, as read from in ("OLD NEW" lines).
std::vector<RevisionChange> hookChanges(const std::string& hook, std::FILE* in);
