// The conflict lists that git's merge driver keeps, so that maptool conflicts can show them once the merge's own
// output has scrolled away: git diff shows nothing useful for a conflicted binary file.
#pragma once
#include <functional>
#include <string>
#include <vector>

// The folder under git's own (git rev-parse --git-path) that holds one list per path, at that path.
constexpr const char* ConflictListFolder = "maptool-conflicts";

// Runs run with what it writes to the descriptor fd (STDOUT_FILENO, STDERR_FILENO) caught in text instead; gives
// run's result. When the output cannot be caught it goes where it went and text stays empty.
int catchOutput(int fd, const std::function<int()>& run, std::string& text);

// Runs the merge of the repository path path (the driver's %P, relative to the top) with its stderr caught, then
// prints it to stderr all the same and keeps it as path's list when the merge ended with conflicts (status 1),
// stamped with HEAD and theirs' blob (theirs, the driver's %B, which the merge leaves as it was); any other end
// drops the list of an earlier merge. Outside a repository nothing is kept. Gives merge's status.
int mergeKeepingConflicts(const std::string& path, const std::string& theirs, const std::function<int()>& merge);

// A list a merge kept: the repository path and the lines as the driver printed them.
struct KeptConflicts {
    std::string path;
    std::string lines;
};

// The lists kept in the work tree at top (whose git folder is gitFolder) for path or the paths under the folder
// path ("" for all), in the order of their paths. Only the lists of the merge under way count: kept onto the
// current HEAD from the version of the path that the merge, cherry-pick, rebase or revert under way takes in.
// Once it is committed or given up, or another one is under way, they are out of date and are left out.
std::vector<KeptConflicts> keptConflictLists(const std::string& top, const std::string& gitFolder,
                                             const std::string& path);
