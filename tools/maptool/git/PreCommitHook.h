// The pre-commit hook that git-setup --hooks writes: the hook that was there runs first, then maptool's check of
// every map folder with staged files.
#pragma once
#include <string>

// The hook's name in git's hooks folder, and the name an existing hook is moved to so that ours can run it.
constexpr const char* PreCommitHookName = "pre-commit";
constexpr const char* EarlierPreCommitHookName = "pre-commit.before-maptool";

// What the hook is known by: a hook holding this text is git-setup's own, and is rewritten rather than moved.
constexpr const char* PreCommitHookMark = "written by \"maptool git-setup --hooks\"";

// The hook's shell script for the maptool at program (an absolute path).
std::string preCommitHookText(const std::string& program);

// What installPreCommitHook did. path is the hook; earlierPath, when set, where the hook that was there went.
struct HookInstall {
    bool written = false;
    std::string path;
    std::string earlierPath;
    std::string reason;
};

// Writes the hook into hooksFolder (created when missing) for the maptool at program. A hook of another author
// there is moved to EarlierPreCommitHookName first, and ours runs it; git-setup's own hook is rewritten only when
// its text differs. False, with reason, when the hook could not be put in place: nothing was then changed, and a
// file already under the earlier hook's name is never written over.
bool installPreCommitHook(const std::string& hooksFolder, const std::string& program, HookInstall& install);

// git-setup's part for --hooks in the work tree at top: installs the hook in the hooks folder git uses
// (core.hooksPath or the repository's own) for the maptool at program and prints what it did; changed turns true
// when it wrote anything. False, with reason, as installPreCommitHook.
bool setUpPreCommitHook(const std::string& top, const std::string& program, bool& changed, std::string& reason);
