// maptool conflicts' questions to git: the work tree, the unmerged map files and their stages.
#include "tools/maptool/git/StagedConflicts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "io/FileWriter.h"
#include "tiles/MapConfig.h"
#include "tools/maptool/files/MapFileReaders.h"
#include "tools/maptool/git/GitRun.h"

namespace {

// True when the query's path is in the work tree or git's index, in any stage.
bool isThere(const ConflictQuery& query)
{
    struct stat status;
    if (lstat((query.top + "/" + query.path).c_str(), &status) == 0) return true;
    GitRun listed = runGit({"-C", query.top, "ls-files", "-z", "-c", "-u", "--", ":(literal)" + query.path}, true);
    return listed.status == 0 && !listed.out.empty();
}

} // namespace

bool findConflictQuery(const std::string& argument, ConflictQuery& query, std::string& reason)
{
    GitRun found = runGit({"rev-parse", "--show-toplevel"}, true);
    if (!found.started) return reason = GitMissingReason, false;
    if (found.status != 0) return reason = NoWorkTreeReason, false;
    query.top = gitLine(found.out);
    // one question each: a folder's name may hold a line end, so answers cannot share lines
    std::string prefix;
    if (!askGit({"rev-parse", "--absolute-git-dir"}, query.gitFolder) || !askGit({"rev-parse", "--show-prefix"}, prefix))
        return reason = NoWorkTreeReason, false;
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
        std::string name = nameOf(path);
        // Map.cfg too: its name and size are as much the map as its cells
        if (mapFileKindByName(path) == MapFileKind::Unknown && name != MapConfigFileName) continue;
        std::size_t blobStart = entry.find(' ') + 1;
        files[path][entry[tab - 1] - '0'] = entry.substr(blobStart, entry.find(' ', blobStart) - blobStart);
    }
    return files;
}

bool writeStage(const ConflictQuery& query, const Stages& stages, int stage, const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    auto blob = stages.find(stage);
    bool written = blob == stages.end() || runGit({"-C", query.top, "cat-file", "blob", blob->second}, false, fd).status == 0;
    return close(fd) == 0 && written;
}

std::string removedSideConflict(const std::string& path, const Stages& stages)
{
    for (int stage : {2, 3}) {
        if (stages.count(stage)) continue;
        return path + ": conflict: the whole file: " + (stage == 2 ? "ours" : "theirs") +
               " removed it and the other side changed it; git add or git rm it";
    }
    return "";
}
