// Keeping and reading the conflict lists under git's own folder, each stamped with the HEAD it was merged onto.
#include "tools/maptool/git/ConflictList.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "io/WholeFile.h"
#include "tools/maptool/git/GitRun.h"

namespace {

// The first line of a kept list, "onto HEAD <commit> from <blob>": the commit the merge went onto and the version
// of the path it took in, by which a later read knows it out of date.
const std::string StampStart = "onto HEAD ";
const std::string StampMiddle = " from ";

// The commits that git's operations under way take in, as revisions: the version of a path a merge driver
// was handed as theirs is that path in one of them.
const char* const IncomingRevisions[] = {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REBASE_HEAD", "REVERT_HEAD^"};

// A list as long as any merge prints (its lines are bounded by --limit) fits well within this.
constexpr std::uint64_t MaxListBytes = 64ull << 20;

std::string readAll(std::FILE* file)
{
    std::string text;
    char buffer[65536];
    std::rewind(file);
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    return text;
}

// Where path's list lies for the repository of the working folder; empty outside one.
std::string listPathOf(const std::string& path)
{
    GitRun folder = runGit({"rev-parse", "--git-path", ConflictListFolder}, true);
    return folder.status == 0 ? gitLine(folder.out) + "/" + path : std::string();
}

bool underPath(const std::string& candidate, const std::string& path)
{
    if (path.empty() || candidate == path) return true;
    std::string folder = path.back() == '/' ? path : path + "/";
    return candidate.compare(0, folder.size(), folder) == 0;
}

} // namespace

int catchOutput(int fd, const std::function<int()>& run, std::string& text)
{
    std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
    std::FILE* caught = std::tmpfile();
    int saved = caught ? dup(fd) : -1;
    if (saved < 0 || dup2(fileno(caught), fd) < 0) {
        if (saved >= 0) close(saved);
        if (caught) std::fclose(caught);
        return run();
    }
    int result = run();
    std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
    dup2(saved, fd);
    close(saved);
    text = readAll(caught);
    std::fclose(caught);
    return result;
}

int mergeKeepingConflicts(const std::string& path, const std::string& theirs, const std::function<int()>& merge)
{
    std::string lines;
    int status = catchOutput(STDERR_FILENO, merge, lines);
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::string listPath = listPathOf(path);
    if (listPath.empty()) return status;
    std::error_code ignored;
    if (status != 1) {
        std::filesystem::remove(listPath, ignored);
        return status;
    }
    GitRun head = runGit({"rev-parse", "-q", "--verify", "HEAD"}, true);
    GitRun blob = runGit({"hash-object", "--", theirs}, true);
    std::string text =
        StampStart + gitLine(head.out) + StampMiddle + gitLine(blob.out) + "\n" + lines;
    std::filesystem::create_directories(std::filesystem::path(listPath).parent_path(), ignored);
    // the list is a convenience: a merge never fails for want of it
    writeWholeFile(listPath, std::vector<unsigned char>(text.begin(), text.end()));
    return status;
}

namespace {

// The stamps a list kept for path during the operation under way would bear: one per commit it takes in.
std::vector<std::string> currentStamps(const std::string& top, const std::string& head, const std::string& path)
{
    std::vector<std::string> stamps;
    for (const char* revision : IncomingRevisions) {
        GitRun blob = runGit({"-C", top, "rev-parse", "-q", "--verify", std::string(revision) + ":" + path}, true);
        if (blob.status == 0) stamps.push_back(StampStart + head + StampMiddle + gitLine(blob.out));
    }
    return stamps;
}

} // namespace

std::vector<KeptConflicts> keptConflictLists(const std::string& top, const std::string& gitFolder,
                                             const std::string& path)
{
    std::vector<KeptConflicts> kept;
    std::string head = gitLine(runGit({"-C", top, "rev-parse", "-q", "--verify", "HEAD"}, true).out);
    std::string folder = gitFolder + "/" + ConflictListFolder;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code unreadable;
        if (!entry->is_regular_file(unreadable)) continue;
        std::string listed = entry->path().lexically_relative(folder).string();
        if (!underPath(listed, path)) continue;
        std::vector<unsigned char> bytes;
        if (!readWholeFile(entry->path().string(), MaxListBytes, bytes)) continue;
        std::string text(bytes.begin(), bytes.end());
        std::size_t stampEnd = text.find('\n');
        if (stampEnd == std::string::npos) continue;
        std::vector<std::string> stamps = currentStamps(top, head, listed);
        if (std::find(stamps.begin(), stamps.end(), text.substr(0, stampEnd)) == stamps.end()) continue;
        kept.push_back({listed, text.substr(stampEnd + 1)});
    }
    std::sort(kept.begin(), kept.end(), [](const KeptConflicts& a, const KeptConflicts& b) { return a.path < b.path; });
    return kept;
}
