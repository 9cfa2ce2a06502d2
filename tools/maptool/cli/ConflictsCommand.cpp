// maptool conflicts: the conflicting cells and shapes of the map files git holds conflicted, merged again from git's
// stages (git/StagedConflicts.h), and the lists the merge driver kept for those resolved since.
#include <algorithm>
#include <cstdio>
#include <map>

#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/git/ConflictList.h"
#include "tools/maptool/git/ScratchFolder.h"
#include "tools/maptool/git/StagedConflicts.h"
#include "tools/maptool/mapmerge/FileMerge.h"
#include "tools/maptool/mapmerge/MergeReportText.h"

namespace {

// The conflict lines of one unmerged path, merged again from its stages in scratch, by how that merge ended: 1
// for a path listed, 2 when its stages cannot be copied out.
int stagedConflicts(const ConflictQuery& query, const std::string& path, const Stages& stages,
                    const std::string& scratch, std::string& lines)
{
    std::string removed = removedSideConflict(path, stages);
    if (!removed.empty()) return lines = removed + "\n", ExitProblems;
    std::string base = scratch + "base", ours = scratch + "ours", theirs = scratch + "theirs";
    for (const std::string* file : {&base, &ours, &theirs}) std::remove(file->c_str());
    if (!writeStage(query, stages, 1, base) || !writeStage(query, stages, 2, ours) ||
        !writeStage(query, stages, 3, theirs)) {
        lines = "maptool conflicts: " + path + ": git's stages could not be copied out\n";
        return ExitUnusable;
    }
    // the lines of the paths before reach the reader before this one's merge is under way, as they always have
    std::fflush(stdout);
    MapMergeReport report = mergeGitVersions(base, ours, theirs, path, query.limit, ConflictChoice::Ours);
    if (report.status == StatusClass::Unusable) {
        // git holds the path conflicted all the same: it is listed as a conflict of the whole file, with why
        lines = mergeConflictText(path, report);
        lines = path + ": conflict: the whole file, which cannot be merged: " +
                (lines.empty() ? std::string() : lines + "maptool merge: ") + report.refusal + "\n";
        return ExitProblems;
    }
    if (report.status == StatusClass::Done) {
        lines = path + ": conflict: git holds it conflicted, but its versions merge without a conflict (is the merge "
                "driver set up? see maptool git-setup); git add it once it holds what it should\n";
        return ExitProblems;
    }
    lines = mergeConflictText(path, report);
    return ExitProblems;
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
    if (!findConflictQuery(line.positional.empty() ? std::string() : line.positional[0], query, reason))
        return failCommand("conflicts", reason);
    return showConflicts(query);
}
