// maptool git-pre-commit and git-post-check: the hooks' checks, which refuse a commit of a map the editor would
// refuse, and say which map a merge, a rebase or an amend left broken.
#include <cstdio>

#include "io/FileWriter.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/git/GitRun.h"
#include "tools/maptool/git/HookReports.h"
#include "tools/maptool/git/MapAttributes.h"
#include "tools/maptool/git/SaveLeftovers.h"
#include "tools/maptool/git/StagedMapCheck.h"

namespace {

// Prints the errors of one folder's check, then what they mean for the commit.
void printRefusal(const StagedFolderCheck& check)
{
    // Problems of lesser severity are left out here, as they do not stop the commit.
    for (const CheckProblem& problem : check.report.problems) {
        if (problem.severity == CheckSeverity::Error) std::fprintf(stderr, "%s\n", checkLine(problem).c_str());
    }
    // An empty folder name is the top of the work tree, shown as ".". The plural follows the
    // count: "1 error", "2 errors".
    std::fprintf(stderr, "maptool git-pre-commit: %s: %d error%s in the staged map: the editor would refuse it, so "
                 "the commit is refused (mend and git add it; git commit --no-verify commits it all the same)\n",
                 check.folder.empty() ? "." : check.folder.c_str(), check.report.errors,
                 check.report.errors == 1 ? "" : "s");
}

// The attribute files the commit would record turn a binary map into text in a fresh clone (its line ends
// converted): each such attribute is printed with its file and line; true when there is one.
bool refusedAttributes(const std::string& top)
{
    std::vector<AttributeFinding> found;
    std::string reason;
    if (!findAttributeFaults(top, true, AttributeScope::MapBytes, found, reason)) {
        std::fprintf(stderr, "maptool git-pre-commit: %s\n", reason.c_str());
        // Attributes that could not be looked up count as refused: false would let the commit
        // through unchecked.
        return true;
    }
    for (const AttributeFinding& fault : found)
        std::fprintf(stderr, "maptool git-pre-commit: %s: %s is %s as the commit's attribute files give it, by %s: a "
                     "fresh clone would rewrite the map's bytes, so the commit is refused (give it -text, as maptool "
                     "git-setup's line does, after that line)\n", fault.path.c_str(), fault.name.c_str(),
                     fault.state.c_str(), fault.where.c_str());
    return !found.empty();
}

} // namespace

// Reports on maps git has already changed, so it undoes nothing itself: it prints each broken
// map's errors, how to mend it and how to undo the step. The exit status is ExitProblems when at
// least one checked folder has errors.
int runGitPostCheck(const CommandLine& line)
{
    const std::string& hook = line.positional[0];
    if (hook != "post-merge" && hook != "post-rewrite")
        return failCommand("git-post-check", "HOOK is post-merge or post-rewrite, not " + hook);
    // git gives post-merge a squash flag and post-rewrite the command that rewrote, amend or
    // rebase. Without a second word the argument stays empty.
    std::string argument = line.positional.size() > 1 ? line.positional[1] : "";
    std::string top, reason;
    if (!workTreeTop(".", top, reason)) return failCommand("git-post-check", reason);
    std::vector<StagedFolderCheck> checks;
    // stdin is handed on because git lists post-rewrite's old and new commits there.
    if (!checkChangedMaps(top, hookChanges(hook, stdin), checks, reason)) return failCommand("git-post-check", reason);
    PostCheckWords words = postCheckWords(hook, argument);
    bool broken = false;
    // The loop does not stop at the first broken folder, so one run names them all. Folders
    // without errors are passed over silently.
    for (const StagedFolderCheck& check : checks) {
        if (check.report.errors == 0) continue;
        broken = true;
        for (const CheckProblem& problem : check.report.problems) {
            if (problem.severity == CheckSeverity::Error)
                std::fprintf(stderr, "maptool git-post-check: %s\n", checkLine(problem).c_str());
        }
        std::string folder = check.folder.empty() ? "." : check.folder;
        std::fprintf(stderr, "maptool git-post-check: %s: %s left a map the editor refuses (%d error%s): %s, then "
                     "%s\n", folder.c_str(), words.left, check.report.errors, check.report.errors == 1 ? "" : "s",
                     folderMend(check, folder).c_str(), words.undo);
    }
    return broken ? ExitProblems : ExitDone;
}

// Looks for three grounds to refuse: staged leftovers of a save, attributes that would change map
// bytes, and staged maps with errors. Findings are printed as they turn up and gathered into one
// status, while a failure to find the work tree, list the leftovers or check the maps ends the
// command at once through failCommand.
int runGitPreCommit(const CommandLine& line)
{
    std::string repo = line.positional.empty() ? "." : line.positional[0];
    std::string top, reason;
    if (!workTreeTop(repo, top, reason)) return failCommand("git-pre-commit", reason);
    std::vector<std::string> leftovers;
    if (!stagedSaveLeftovers(top, leftovers)) return failCommand("git-pre-commit", "git diff --cached failed in " + top);
    // One leftover is enough to refuse, but the loop prints each with its own reason, so they can
    // all be unstaged in one go.
    for (const std::string& path : leftovers)
        std::fprintf(stderr, "maptool git-pre-commit: %s: is staged, but it is %s; the commit is refused (git rm "
                     "--cached it; maptool git-setup ignores such files)\n", path.c_str(),
                     saveLeftoverReason(nameOf(path)).c_str());
    std::vector<StagedFolderCheck> checks;
    if (!checkStagedMaps(top, checks, reason)) return failCommand("git-pre-commit", reason);
    // refusedAttributes prints as well as answers, and || calls it only when no leftovers are
    // staged. Its findings therefore show once the leftovers are gone; the map errors below are
    // printed either way.
    bool refused = !leftovers.empty() || refusedAttributes(top);
    for (const StagedFolderCheck& check : checks) {
        if (check.report.errors == 0) continue;
        printRefusal(check);
        refused = true;
    }
    // git abandons the commit when this hook's status is not 0.
    return refused ? ExitProblems : ExitDone;
}
