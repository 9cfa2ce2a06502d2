// maptool git-setup: the diff and merge drivers of a repository, set through git itself without any shell.
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <algorithm>

#include "collision/CollisionFile.h"
#include "io/FileKeeping.h"
#include "io/ReadableFile.h"
#include "io/WholeFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/git/GitAttributes.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/git/GitRun.h"
#include "tools/maptool/git/MapAttributes.h"
#include "tools/maptool/git/PreCommitHook.h"
#include "tools/maptool/git/SaveLeftovers.h"

namespace {

// Sets key to value in the repository's own config unless it holds that already; false when git failed.
bool setConfig(const std::string& top, const std::string& key, const std::string& value, bool& changed)
{
    GitRun current = runGit({"-C", top, "config", "--local", "--get", key});
    if (current.status == 0 && gitLine(current.out) == value) {
        std::printf("unchanged: %s = %s\n", key.c_str(), value.c_str());
        return true;
    }
    GitRun set = runGit({"-C", top, "config", "--local", key, value});
    if (set.status != 0) return false;
    std::printf("set %s = %s\n", key.c_str(), value.c_str());
    changed = true;
    return true;
}

// The attributes git-setup gives each map file: its own drivers, and no line-end conversion of its bytes.
const char* const MapFileAttributes = "-text diff=maptool merge=maptool";
// What an earlier git-setup wrote, before the files were marked -text: such a line is rewritten in place.
const char* const EarlierMapFileAttributes = "diff=maptool merge=maptool";
// Map.cfg stays text for git's diff; only its merge is maptool's, so that -X ours or -X theirs, which git applies
// to its own text merge alone, never pairs one side's size with the other side's tiles.
const char* const ConfigFileAttributes = "merge=maptool";

// Each file git-setup writes a line for, with its attributes and those of an earlier git-setup's line (or null).
struct AttributeFile {
    const char* file;
    const char* attributes;
    const char* earlier;
};
const AttributeFile AttributeFiles[] = {{TileMapFileName, MapFileAttributes, EarlierMapFileAttributes},
                                        {CollisionFileName, MapFileAttributes, EarlierMapFileAttributes},
                                        {MapConfigFileName, ConfigFileAttributes, nullptr}};

bool isLineOf(const std::string& line, const std::string& file, const char* attributes)
{
    AttributeLine have, wanted;
    return parseAttributeLine(line, have) && parseAttributeLine(file + " " + attributes, wanted) &&
           sameAttributeLine(have, wanted);
}

// Adds or updates the attribute lines that .gitattributes lacks; false, with reason, when it could not be read
// (it is left as it was) or written.
bool addAttributes(const std::string& top, bool& changed, std::string& reason)
{
    std::string path = top + "/.gitattributes";
    std::vector<unsigned char> bytes;
    std::string problem;
    if (readReadableFile(path, MaxAttributeFileBytes, bytes, problem) == FileOpening::Refused) {
        reason = path + " " + problem + "; it was left as it was";
        return false;
    }
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines = splitLines(text);
    bool rewritten = false;
    std::string added;
    for (const AttributeFile& wanted : AttributeFiles) {
        std::string file = wanted.file;
        std::string line = file + " " + wanted.attributes;
        auto same = [&](const std::string& have) { return isLineOf(have, file, wanted.attributes); };
        auto earlier = [&](const std::string& have) { return wanted.earlier && isLineOf(have, file, wanted.earlier); };
        auto found = std::find_if(lines.begin(), lines.end(), same);
        if (found != lines.end()) {
            std::printf("unchanged: .gitattributes has \"%s\"\n", withoutNewline(*found).c_str());
            continue;
        }
        found = std::find_if(lines.begin(), lines.end(), earlier);
        if (found != lines.end()) {
            std::printf("changed in .gitattributes: \"%s\" to \"%s\"\n", withoutNewline(*found).c_str(), line.c_str());
            *found = line;
            rewritten = true;
            continue;
        }
        added += line + "\n";
        std::printf("added to .gitattributes: %s\n", line.c_str());
    }
    if (added.empty() && !rewritten) return true;
    if (rewritten) {
        text.clear();
        for (const std::string& line : lines) text += line + "\n";
    }
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += added;
    changed = true;
    WriteOutcome outcome;
    if (writeWholeFile(path, std::vector<unsigned char>(text.begin(), text.end()), &outcome)) return true;
    reason = writeFailureText(path, "could not be written", outcome);
    return false;
}

// Prints, on stderr, each attribute of the map files that differs from git-setup's lines with the line that
// overrides it; false when there is one, or git could not be asked.
bool attributesHold(const std::string& top)
{
    std::vector<AttributeFinding> found;
    std::string reason;
    if (!findAttributeFaults(top, false, AttributeScope::SetupLines, found, reason)) {
        std::fprintf(stderr, "maptool git-setup: %s\n", reason.c_str());
        return false;
    }
    for (std::size_t i = 0; i < found.size() && i < 20; ++i)
        std::fprintf(stderr, "maptool git-setup: %s: %s is %s, not %s, by %s\n", found[i].path.c_str(),
                     found[i].name.c_str(), found[i].state.c_str(), found[i].wanted.c_str(), found[i].where.c_str());
    if (found.size() > 20) std::fprintf(stderr, "maptool git-setup: ... and %zu more\n", found.size() - 20);
    return found.empty();
}

// git mergetool's tools maptool-ours and maptool-theirs: a conflicted map merged again from git's three stages,
// each conflict taking that side; git marks the path resolved when the merge exits 0.
bool setMergeTools(const std::string& root, const std::string& program, bool& changed)
{
    for (const char* side : {"ours", "theirs"}) {
        std::string tool = std::string("mergetool.maptool-") + side;
        // git runs the command through the shell with these variables set to the stages' files
        std::string command = program + " merge --prefer " + side + " \"$BASE\" \"$LOCAL\" \"$REMOTE\" \"$MERGED\"";
        if (!setConfig(root, tool + ".cmd", command, changed) ||
            !setConfig(root, tool + ".trustExitCode", "true", changed))
            return false;
    }
    return true;
}

// Adds the ignore rules of a save's leftovers and the editor's locks to .gitignore, and says which it added.
bool ignoreSaveLeftovers(const std::string& top, bool& changed, std::string& reason)
{
    std::vector<std::string> added;
    if (!addSaveLeftoverIgnores(top, added, reason)) return false;
    std::string patterns;
    for (const std::string& pattern : added.empty() ? saveLeftoverPatterns() : added)
        patterns += (patterns.empty() ? "" : " ") + pattern;
    if (added.empty()) {
        std::printf("unchanged: .gitignore has %s\n", patterns.c_str());
        return true;
    }
    std::printf("added to .gitignore: %s (what a save cut short and an open editor leave in a map folder, which "
                "never belongs in a commit)\n", patterns.c_str());
    changed = true;
    return true;
}

} // namespace

int runGitSetup(const CommandLine& line)
{
    std::string repo = line.positional.empty() ? "." : line.positional[0];
    std::string root, reason;
    if (!workTreeTop(repo, root, reason)) return failCommand("git-setup", reason);
    std::string program = shellQuoted(runningProgram());
    bool changed = false;
    bool ok = setConfig(root, "diff.maptool.textconv", program + " diff --textconv", changed) &&
              setConfig(root, "diff.maptool.cachetextconv", "true", changed) &&
              // after "--" a path that starts with "-" is still a path
              setConfig(root, "diff.maptool.command", program + " git-diff --", changed) &&
              setConfig(root, "merge.maptool.name", "maptool: tile maps cell by cell, collision maps shape by shape",
                        changed) &&
              setConfig(root, "merge.maptool.driver", program + " git-merge %O %A %B %P", changed) &&
              // git's merge of a criss-cross merge's bases into the base it merges against: conflicts marked
              setConfig(root, "merge.maptool.recursive", "maptool-virtual-base", changed) &&
              setConfig(root, "merge.maptool-virtual-base.name",
                        "maptool: the merge bases merged, each conflict marked unmerged", changed) &&
              setConfig(root, "merge.maptool-virtual-base.driver",
                        program + " git-merge --virtual-base %O %A %B %P", changed) &&
              setMergeTools(root, program, changed);
    if (!ok) return failCommand("git-setup", root + ": git config could not be written");
    if (!addAttributes(root, changed, reason)) return failCommand("git-setup", reason);
    if (!ignoreSaveLeftovers(root, changed, reason)) return failCommand("git-setup", reason);
    if (hasFlag(line, "--hooks") && !setUpPreCommitHook(root, runningProgram(), changed, reason))
        return failCommand("git-setup", reason);
    if (!attributesHold(root)) {
        std::printf("git-setup: %s is not set up: the attributes above override .gitattributes's lines\n", root.c_str());
        return ExitProblems;
    }
    std::printf(changed ? "git-setup: %s is set up\n" : "git-setup: %s was set up already; nothing changed\n",
                root.c_str());
    return ExitDone;
}
