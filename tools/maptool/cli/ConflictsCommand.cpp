// maptool conflicts: the conflicting cells and shapes of the map files git holds conflicted, from git's stages,
// and the lists the merge driver kept for those resolved since.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/GitMergeVersions.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tiles/MapConfig.h"
#include "tools/maptool/files/MapFileReaders.h"
#include "tools/maptool/git/ConflictList.h"
#include "tools/maptool/git/GitRun.h"
#include "tools/maptool/git/ScratchFolder.h"

namespace {

// The repository the command looks at, and the path it was asked about, relative to the top ("" for all).
struct ConflictQuery {
    std::string top;
    std::string gitFolder;
    std::string path;
    std::size_t limit;
};

// git's stages of one unmerged path: 1 base, 2 ours, 3 theirs; the blob of each that the index holds.
using Stages = std::map<int, std::string>;

// True when the query's path is in the work tree or git's index, in any stage.
bool isThere(const ConflictQuery& query)
{
    struct stat status;
    if (lstat((query.top + "/" + query.path).c_str(), &status) == 0) return true;
    GitRun listed = runGit({"-C", query.top, "ls-files", "-z", "-c", "-u", "--", ":(literal)" + query.path}, true);
    return listed.status == 0 && !listed.out.empty();
}

bool findRepository(const std::string& argument, ConflictQuery& query, std::string& reason)
{
    GitRun found = runGit({"rev-parse", "--show-toplevel"}, true);
    if (!found.started) return reason = "git cannot be run (is it installed?)", false;
    if (found.status != 0) return reason = "not inside a git work tree", false;
    query.top = gitLine(found.out);
    // one question each: a folder's name may hold a line end, so answers cannot share lines
    std::string prefix;
    if (!askGit({"rev-parse", "--absolute-git-dir"}, query.gitFolder) || !askGit({"rev-parse", "--show-prefix"}, prefix))
        return reason = "not inside a git work tree", false;
    namespace fs = std::filesystem;
    // no PATH: the whole work tree, as git status shows it
    fs::path asked = argument.empty()    ? fs::path(".")
                     : argument[0] == '/' ? fs::path(argument).lexically_relative(query.top)
                                          : fs::path(prefix + argument);
    query.path = asked.lexically_normal().string();
    while (!query.path.empty() && query.path.back() == '/') query.path.pop_back();
    if (query.path == ".") query.path.clear();
    if (query.path == ".." || query.path.compare(0, 3, "../") == 0)
        return reason = argument + " lies outside the work tree " + query.top, false;
    if (!query.path.empty() && !isThere(query)) return reason = argument + " is not there: neither the work tree nor "
                                                                "git's index holds it", false;
    return true;
}

// The unmerged map files under the query's path, with their stages.
std::map<std::string, Stages> unmergedMapFiles(const ConflictQuery& query)
{
    std::vector<std::string> words = {"-C", query.top, "ls-files", "-u", "-z", "--"};
    if (!query.path.empty()) words.push_back(":(literal)" + query.path);
    std::map<std::string, Stages> files;
    // each entry: "MODE BLOB STAGE\tPATH"
    for (const std::string& entry : nulFields(runGit(words).out)) {
        std::size_t tab = entry.find('\t');
        if (tab == std::string::npos || tab < 3) continue;
        std::string path = entry.substr(tab + 1);
        std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        // Map.cfg too: its name and size are as much the map as its cells
        if (mapFileKindByName(path) == MapFileKind::Unknown && name != MapConfigFileName) continue;
        std::size_t blobStart = entry.find(' ') + 1;
        files[path][entry[tab - 1] - '0'] = entry.substr(blobStart, entry.find(' ', blobStart) - blobStart);
    }
    return files;
}

// Writes stage's blob (or nothing, for a stage the index lacks) to a new file at path.
bool writeStage(const ConflictQuery& query, const Stages& stages, int stage, const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    auto blob = stages.find(stage);
    bool written = blob == stages.end() || runGit({"-C", query.top, "cat-file", "blob", blob->second}, false, fd).status == 0;
    return close(fd) == 0 && written;
}

// The conflict lines of one unmerged path, merged again from its stages in scratch; gives the merge's status.
int stagedConflicts(const ConflictQuery& query, const std::string& path, const Stages& stages,
                    const std::string& scratch, std::string& lines)
{
    for (int stage : {2, 3}) {
        if (stages.count(stage)) continue;
        lines = path + ": conflict: the whole file: " + (stage == 2 ? "ours" : "theirs") +
                " removed it and the other side changed it; git add or git rm it\n";
        return ExitProblems;
    }
    std::string base = scratch + "base", ours = scratch + "ours", theirs = scratch + "theirs";
    for (const std::string* file : {&base, &ours, &theirs}) std::remove(file->c_str());
    if (!writeStage(query, stages, 1, base) || !writeStage(query, stages, 2, ours) ||
        !writeStage(query, stages, 3, theirs)) {
        lines = "maptool conflicts: " + path + ": git's stages could not be copied out\n";
        return ExitUnusable;
    }
    std::string notes;
    int status = catchOutput(STDOUT_FILENO, [&] {
        return catchOutput(STDERR_FILENO, [&] { return runGitVersionsMerge(base, ours, theirs, path, query.limit); },
                           lines);
    }, notes);
    if (status == ExitUnusable) {
        // git holds the path conflicted all the same: it is listed as a conflict of the whole file, with why
        const std::string prefix = "maptool merge: ";
        if (lines.compare(0, prefix.size(), prefix) == 0) lines.erase(0, prefix.size());
        lines = path + ": conflict: the whole file, which cannot be merged: " + lines;
        if (lines.back() != '\n') lines += "\n";
        return ExitProblems;
    }
    if (status == ExitDone) {
        lines = path + ": conflict: git holds it conflicted, but its versions merge without a conflict (is the merge "
                "driver set up? see maptool git-setup); git add it once it holds what it should\n";
        return ExitProblems;
    }
    return status;
}

int showConflicts(const ConflictQuery& query)
{
    std::map<std::string, Stages> unmerged = unmergedMapFiles(query);
    int status = ExitDone;
    if (!unmerged.empty()) {
        std::string scratch = makeScratchFolder("stages");
        if (scratch.empty()) return failCommand("conflicts", "no scratch folder could be made for git's stages");
        for (const auto& file : unmerged) {
            std::string lines;
            int found = stagedConflicts(query, file.first, file.second, scratch, lines);
            std::fwrite(lines.data(), 1, lines.size(), found == ExitUnusable ? stderr : stdout);
            status = std::max(status, found);
        }
        removeScratchFolder(scratch);
    }
    for (const KeptConflicts& kept : keptConflictLists(query.top, query.gitFolder, query.path)) {
        if (unmerged.count(kept.path)) continue;
        std::printf("%s: note: resolved since; the merge listed these conflicts:\n", kept.path.c_str());
        std::fwrite(kept.lines.data(), 1, kept.lines.size(), stdout);
    }
    return status;
}

} // namespace

int runConflicts(const CommandLine& line)
{
    ConflictQuery query;
    query.limit = static_cast<std::size_t>(countOptionValue(line, "--limit", 100));
    std::string reason;
    if (!findRepository(line.positional.empty() ? std::string() : line.positional[0], query, reason))
        return failCommand("conflicts", reason);
    return showConflicts(query);
}
