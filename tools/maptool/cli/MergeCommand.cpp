// maptool merge and git-merge: the command lines read, the files merged (mapmerge/FileMerge.h), the report printed.
#include <cstdio>
#include <cstdlib>

#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/git/ConflictList.h"
#include "tools/maptool/mapmerge/FileMerge.h"
#include "tools/maptool/mapmerge/MergeReportText.h"

namespace {

// Prints what the merge did, notes on stdout and conflicts on stderr in the order they were found, then its
// refusal if any; gives merge's exit status.
int printMergeReport(const std::string& label, ConflictChoice choice, const MapMergeReport& report)
{
    writeMergeReport(label, choice, report, stdout, stderr);
    if (report.status == StatusClass::Unusable) return failCommand("merge", report.refusal);
    return exitStatus(report.status);
}

// --prefer's side into choice; false for a value that names no side.
bool readPreference(const CommandLine& line, ConflictChoice& choice)
{
    std::string side = optionValue(line, "--prefer", "");
    if (side.empty()) return true;
    if (side != "ours" && side != "theirs") return false;
    choice = side == "ours" ? ConflictChoice::PreferOurs : ConflictChoice::PreferTheirs;
    return true;
}

const char* const PreferRefusal = "--prefer takes ours or theirs";

// Merges git's three versions of one map file (mapmerge's mergeGitVersions) and prints its report: messages name
// the sides as PATH (ours) and PATH (theirs), conflicts go to stderr. Takes no lock; gives merge's status.
int runGitVersionsMerge(const std::string& base, const std::string& ours, const std::string& theirs,
                        const std::string& path, std::size_t limit, ConflictChoice choice)
{
    return printMergeReport(path, choice, mergeGitVersions(base, ours, theirs, path, limit, choice));
}

} // namespace

int runMerge(const CommandLine& line)
{
    FileMerge merge{line.positional[0], line.positional[1], line.positional[2], line.positional[3], line.positional[3],
                    static_cast<std::size_t>(countOptionValue(line, "--limit", 100))};
    if (!readPreference(line, merge.choice)) return failCommand("merge", PreferRefusal);
    MapMergeReport report = mergeIntoFolder(merge, mergeKindByNames(line.positional));
    return printMergeReport(merge.label, merge.choice, report);
}

int runGitMerge(const CommandLine& line)
{
    const std::vector<std::string>& p = line.positional;
    std::size_t limit = static_cast<std::size_t>(countOptionValue(line, "--limit", 100));
    ConflictChoice choice = ConflictChoice::Ours;
    if (!readPreference(line, choice)) return failCommand("git-merge", PreferRefusal);
    bool virtualBase = hasFlag(line, "--virtual-base");
    if (virtualBase && choice != ConflictChoice::Ours)
        return failCommand("git-merge", "--virtual-base marks every conflict, so it takes no --prefer");
    if (virtualBase) choice = ConflictChoice::MarkUnmerged;
    // git writes the result over PATH itself, lock or not: the user is only told, and the lock keeps other
    // writers out meanwhile
    FolderLock lock;
    std::string reason;
    if (!lockFolderOfFile(p[3], lock, reason))
        std::fprintf(stderr, "maptool git-merge: warning: %s\n", gitMergeLockWarning(reason).c_str());
    auto merge = [&] { return runGitVersionsMerge(p[0], p[1], p[2], p[3], limit, choice); };
    // git's base of the merge bases is no merge of the user's: its marks show in the merge that follows; else the
    // list stays findable after the merge: maptool conflicts shows it again
    int status = virtualBase ? merge() : mergeKeepingConflicts(p[3], p[2], merge);
    unlockFolder(lock);
    return status;
}
