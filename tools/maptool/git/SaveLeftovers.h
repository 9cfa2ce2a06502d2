// What a save cut short or an open editor leaves in a map folder, which never belongs in a commit: the rules that
// keep git from adding it, and the staged files a commit must not record.
#pragma once
#include <string>
#include <vector>

// The ignore patterns git-setup adds to the top-level .gitignore, each matching at any depth: the save manifest,
// the save's temporary files ("*.saving-*") and the editor's lock files ("*.mapeditor-lock").
std::vector<std::string> saveLeftoverPatterns();

// Why the file named name (its last part only) must not be committed, or "" when it may: the manifest of a save
// cut short (a clone would finish it) or a temporary file of one.
std::string saveLeftoverReason(const std::string& name);

// Appends to top's .gitignore the patterns of saveLeftoverPatterns that no line of it already gives, keeping every
// byte it holds; added gets them, in order (empty when nothing was written). False, with reason, when the file is no
// regular file or cannot be read (left as it was) or written.
bool addSaveLeftoverIgnores(const std::string& top, std::vector<std::string>& added, std::string& reason);

// The staged paths of top's index (added or changed, not removed) that saveLeftoverReason refuses. False when git
// could not be asked.
bool stagedSaveLeftovers(const std::string& top, std::vector<std::string>& paths);
