// The hooks that git-setup --hooks writes: the hook that was there runs first, then maptool's check of the map
// folders that the commit, the merge, the rebase or the amend touched.
#pragma once
#include <string>

// The hook's name in git's hooks folder, and the name an existing hook is moved to so that ours can run it.
constexpr const char* PreCommitHookName = "pre-commit";
constexpr const char* EarlierPreCommitHookName = "pre-commit.before-maptool";

// What the hook is known by: a hook holding this text is git-setup's own, and is rewritten rather than moved.
constexpr const char* PreCommitHookMark = "written by \"maptool git-setup --hooks\"";

// One hook git-setup writes. refuses: git lets the hook stop what it does (a commit), so the earlier hook's
// refusal stands and a missing maptool refuses too; the others only report, and always exit 0. readsInput: git
// hands the hook lines on its standard input, which both the earlier hook and maptool are given.
struct MaptoolHook {
    const char* name;
    const char* command;
    const char* purpose;
    bool refuses;
    bool readsInput;
};

// The hooks, pre-commit first: pre-merge-commit checks a merge's commit as pre-commit checks any other, post-merge
// and post-rewrite report what a merge, a rebase or an amend left.
constexpr MaptoolHook MaptoolHooks[] = {
    {"pre-commit", "git-pre-commit", "refuses a commit of a map", true, false},
    {"pre-merge-commit", "git-pre-commit", "refuses a merge's commit of a map", true, false},
    {"post-merge", "git-post-check post-merge", "says which map a merge left", false, false},
    {"post-rewrite", "git-post-check post-rewrite", "says which map a rebase or an amend left", false, true},
};

// The hook's shell script for the maptool at program (an absolute path).
std::string hookText(const MaptoolHook& hook, const std::string& program);

// The pre-commit hook's script, hookText of MaptoolHooks[0].
std::string preCommitHookText(const std::string& program);

// What installHook did. path is the hook; earlierPath, when set, where the hook that was there went.
struct HookInstall {
    bool written = false;
    std::string path;
    std::string earlierPath;
    std::string reason;
};

// Writes hook into hooksFolder (created when missing) for the maptool at program. A hook of another author there
// is moved to its name with ".before-maptool" first, and ours runs it; git-setup's own hook is rewritten only when
// its text differs. False, with reason, when the hook could not be put in place: nothing was then changed, and a
// file already under the earlier hook's name is never written over.
bool installHook(const std::string& hooksFolder, const MaptoolHook& hook, const std::string& program,
                 HookInstall& install);

// git-setup's part for --hooks in the work tree at top: installs every hook of MaptoolHooks in the hooks folder
// git uses (core.hooksPath or the repository's own) for the maptool at program and prints what it did; changed
// turns true when it wrote anything. False, with reason, as installHook; the hooks before it stay written.
bool setUpPreCommitHook(const std::string& top, const std::string& program, bool& changed, std::string& reason);
