// maptool git-pre-commit: the pre-commit hook's check, which refuses a commit of a map the editor would refuse.
#include <cstdio>

#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/git/GitRun.h"
#include "tools/maptool/git/SaveLeftovers.h"
#include "tools/maptool/git/StagedMapCheck.h"

namespace {

// Prints the errors of one folder's check, then what they mean for the commit.
void printRefusal(const StagedFolderCheck& check)
{
    for (const CheckProblem& problem : check.report.problems) {
        if (problem.severity == CheckSeverity::Error) std::fprintf(stderr, "%s\n", checkLine(problem).c_str());
    }
    std::fprintf(stderr, "maptool git-pre-commit: %s: %d error%s in the staged map: the editor would refuse it, so "
                 "the commit is refused (mend and git add it; git commit --no-verify commits it all the same)\n",
                 check.folder.empty() ? "." : check.folder.c_str(), check.report.errors,
                 check.report.errors == 1 ? "" : "s");
}

} // namespace

int runGitPreCommit(const CommandLine& line)
{
    std::string repo = line.positional.empty() ? "." : line.positional[0];
    std::string top, reason;
    if (!workTreeTop(repo, top, reason)) return failCommand("git-pre-commit", reason);
    std::vector<std::string> leftovers;
    if (!stagedSaveLeftovers(top, leftovers)) return failCommand("git-pre-commit", "git diff --cached failed in " + top);
    for (const std::string& path : leftovers)
        std::fprintf(stderr, "maptool git-pre-commit: %s: is staged, but it is %s; the commit is refused (git rm "
                     "--cached it; maptool git-setup ignores such files)\n", path.c_str(),
                     saveLeftoverReason(path.substr(path.rfind('/') + 1)).c_str());
    std::vector<StagedFolderCheck> checks;
    if (!checkStagedMaps(top, checks, reason)) return failCommand("git-pre-commit", reason);
    bool refused = !leftovers.empty();
    for (const StagedFolderCheck& check : checks) {
        if (check.report.errors == 0) continue;
        printRefusal(check);
        refused = true;
    }
    return refused ? ExitProblems : ExitDone;
}
