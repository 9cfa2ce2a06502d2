// The hooks' words for a map they refuse, and the changes each hook stands for.
#include "tools/maptool/git/HookReports.h"

#include "tools/maptool/git/GitRun.h"

// Supplies the wording and the revision pairs for reports on maps that a hook finds broken.
// folderMend turns a staged folder's check into advice, postCheckWords picks what git did and how
// to undo it, and hookChanges gives the revisions to compare. The three share no state, and only
// hookChanges reads input.
std::string folderMend(const StagedFolderCheck& check, const std::string& folder)
{
    std::string listed = "(maptool check " + shellQuoted(folder) + " lists ";
    if (!check.sizesDisagree) return "mend it " + listed + "what is wrong)";
    std::string tiles = std::to_string(check.tileSize.width) + " x " + std::to_string(check.tileSize.height);
    return "TileMap.mpt is " + tiles + " and Map.cfg gives " + std::to_string(check.configSize.width) + " x " +
           std::to_string(check.configSize.height) + ": give Map.cfg Width = " + std::to_string(check.tileSize.width) +
           " and Height = " + std::to_string(check.tileSize.height) +
           " (or take both files from one side) and mend any other error " + listed + "them)";
}

PostCheckWords postCheckWords(const std::string& hook, const std::string& argument)
{
    if (hook == "post-merge" && argument == "1")
        return {"the squashed merge", "git add the files before you commit"};
    // Reached for a merge that was not squashed: that one has made its commit, so the advice is to
    // amend it rather than to commit.
    if (hook == "post-merge")
        return {"the merge", "git add the files and git commit --amend, or undo the merge with git reset --merge ORIG_HEAD"};
    if (argument == "amend")
        return {"the amend", "git add the files and git commit --amend, or take the amend back with git reset --soft "
                             "HEAD@{1}"};
    return {"the rebase", "git add the files and git commit --amend, or go back to before the rebase with git reset "
                          "--keep ORIG_HEAD"};
}

std::vector<RevisionChange> hookChanges(const std::string& hook, std::FILE* in)
{
    // A merge is one fixed change, so in is not read at all.
    if (hook == "post-merge") return {{"ORIG_HEAD", ""}};
    std::vector<RevisionChange> changes;
    char line[512];
    while (std::fgets(line, sizeof line, in)) {
        char from[128], to[128];
        // The width 127 leaves room for the ending NUL in 128 bytes. Words after the second are
        // ignored, and a line with fewer than two is skipped.
        if (std::sscanf(line, "%127s %127s", from, to) == 2) changes.push_back({from, to});
    }
    return changes;
}
