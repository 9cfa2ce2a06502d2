// maptool git-setup: the diff and merge drivers of a repository, set through git itself without any shell.
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <map>

#include "collision/CollisionFile.h"
#include "io/FileKeeping.h"
#include "io/ReadableFile.h"
#include "io/WholeFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/GitAttributes.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/git/GitRun.h"
#include "tools/maptool/git/PreCommitHook.h"
#include "tools/maptool/git/SaveLeftovers.h"

namespace {

const char* const MapFilesUnderGit[] = {TileMapFileName, CollisionFileName};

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
    for (const char* file : MapFilesUnderGit) {
        std::string line = std::string(file) + " " + MapFileAttributes;
        auto same = [&](const std::string& have) { return isLineOf(have, file, MapFileAttributes); };
        auto earlier = [&](const std::string& have) { return isLineOf(have, file, EarlierMapFileAttributes); };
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

std::string baseName(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part of a repository path with its trailing "/", empty at the top: a prefix to put names after.
std::string folderPrefixOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The paths, relative to the top, whose attributes decide the map files: every map file of the work tree, and
// a map file's name in the top folder and in each folder that has a .gitattributes of its own.
std::vector<std::string> mapPathsToCheck(const std::string& top)
{
    std::vector<std::string> paths = {TileMapFileName, CollisionFileName};
    GitRun listed = runGit({"-C", top, "ls-files", "-z", "-c", "-o", "--exclude-standard"});
    for (const std::string& path : nulFields(listed.out)) {
        std::string name = baseName(path);
        if (name == TileMapFileName || name == CollisionFileName) paths.push_back(path);
        if (name == ".gitattributes" && path != name) {
            for (const char* file : MapFilesUnderGit) paths.push_back(folderPrefixOf(path) + file);
        }
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

// The attribute file and line that give path the state git resolved for name, highest precedence first: the
// repository's info/attributes, then each .gitattributes from path's folder up to the top.
std::string overridingLine(const std::string& top, const std::string& infoFile, const std::string& path,
                           const std::string& name, const std::string& state)
{
    std::vector<std::pair<std::string, std::string>> files = {{infoFile, path}};
    for (std::string folder = folderPrefixOf(path);; folder = folderPrefixOf(folder.substr(0, folder.size() - 1))) {
        files.push_back({folder + ".gitattributes", path.substr(folder.size())});
        if (folder.empty()) break;
    }
    for (const auto& file : files) {
        std::vector<unsigned char> bytes;
        readWholeFile(file.first[0] == '/' ? file.first : top + "/" + file.first, MaxAttributeFileBytes, bytes);
        std::vector<std::string> lines = splitLines(std::string(bytes.begin(), bytes.end()));
        // the last matching line of a file wins
        for (std::size_t i = lines.size(); i-- > 0;) {
            AttributeLine line;
            if (!parseAttributeLine(lines[i], line) || !attributePatternMatches(line.pattern, file.second)) continue;
            std::string said = attributeStateOf(line, name);
            if (said.empty()) continue;
            if (said != state) break;
            return file.first + " line " + std::to_string(i + 1) + " \"" + withoutNewline(lines[i]) + "\"";
        }
    }
    return "git's global or system attributes (core.attributesFile, /etc/gitattributes) or a macro";
}

// What git must resolve for every map file, and what it resolves for none ("binary in every other respect").
struct WantedAttribute {
    const char* name;
    const char* state;
};
const WantedAttribute WantedAttributes[] = {{"text", "unset"}, {"diff", "maptool"}, {"merge", "maptool"}};
const char* const ForeignAttributes[] = {"filter", "ident", "working-tree-encoding"};

// Asks git what it resolves for the map files' paths and prints, on stderr, each attribute that differs from
// git-setup's lines with the line that overrides it; false when there is one, or git could not be asked.
bool attributesHold(const std::string& top)
{
    std::vector<std::string> paths = mapPathsToCheck(top);
    std::vector<std::string> words = {"-C", top, "check-attr", "-z", "-a", "--"};
    words.insert(words.end(), paths.begin(), paths.end());
    GitRun checked = runGit(words);
    GitRun info = runGit({"-C", top, "rev-parse", "--git-path", "info/attributes"});
    if (checked.status != 0 || info.status != 0) {
        std::fprintf(stderr, "maptool git-setup: git check-attr failed for the map files\n");
        return false;
    }
    std::map<std::string, std::map<std::string, std::string>> resolved;
    std::vector<std::string> fields = nulFields(checked.out);
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) resolved[fields[i]][fields[i + 1]] = fields[i + 2];
    int found = 0;
    for (const std::string& path : paths) {
        std::map<std::string, std::string>& states = resolved[path];
        auto report = [&](const std::string& name, const std::string& state, const std::string& wanted) {
            if (++found <= 20)
                std::fprintf(stderr, "maptool git-setup: %s: %s is %s, not %s, by %s\n", path.c_str(), name.c_str(),
                             state.c_str(), wanted.c_str(),
                             overridingLine(top, gitLine(info.out), path, name, state).c_str());
        };
        for (const WantedAttribute& wanted : WantedAttributes) {
            std::string state = states.count(wanted.name) ? states[wanted.name] : "unspecified";
            if (state != wanted.state) report(wanted.name, state, wanted.state);
        }
        for (const char* name : ForeignAttributes) {
            if (states.count(name)) report(name, states[name], "unspecified");
        }
    }
    if (found > 20) std::fprintf(stderr, "maptool git-setup: ... and %d more\n", found - 20);
    return found == 0;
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
