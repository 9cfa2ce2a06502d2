// Keeping a save's manifest, its temporary files and the editor's locks out of git: ignore rules and a staged check.
#include "tools/maptool/git/SaveLeftovers.h"

#include <algorithm>

#include "io/FileKeeping.h"
#include "io/FileWriter.h"
#include "io/FolderLock.h"
#include "io/ReadableFile.h"
#include "io/SaveManifest.h"
#include "io/WholeFile.h"
#include "tools/maptool/git/GitRun.h"

namespace {

// An ignore file larger than this is not ours to rewrite.
constexpr std::uint64_t MaxIgnoreFileBytes = 100ull << 20;

// A line of an ignore file as git reads its pattern: without a CR of a CRLF file and the blanks after it.
std::string patternOf(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

} // namespace

std::vector<std::string> saveLeftoverPatterns()
{
    return {SaveManifestName, std::string("*") + TemporaryInfix + "*", std::string("*") + PendingLockSuffix};
}

std::string saveLeftoverReason(const std::string& name)
{
    if (name == SaveManifestName)
        return "the manifest of a save that was cut short: a clone would finish that save, so it is never committed";
    std::size_t infix = name.find(TemporaryInfix);
    if ((infix != std::string::npos && infix > 0) || isSaveLeftoverName(name))
        return "a temporary file of a save that was cut short, not part of the map";
    return "";
}

bool addSaveLeftoverIgnores(const std::string& top, std::vector<std::string>& added, std::string& reason)
{
    std::string path = top + "/.gitignore";
    std::vector<unsigned char> bytes;
    std::string problem;
    if (readReadableFile(path, MaxIgnoreFileBytes, bytes, problem) == FileOpening::Refused) {
        reason = path + " " + problem + "; it was left as it was";
        return false;
    }
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines = splitLines(text);
    std::string appended;
    for (const std::string& pattern : saveLeftoverPatterns()) {
        bool there = std::any_of(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return patternOf(line) == pattern; });
        if (there) continue;
        added.push_back(pattern);
        appended += pattern + "\n";
    }
    if (added.empty()) return true;
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += appended;
    WriteOutcome outcome;
    if (writeWholeFile(path, std::vector<unsigned char>(text.begin(), text.end()), &outcome)) return true;
    added.clear();
    reason = writeFailureText(path, "could not be written", outcome);
    return false;
}

bool stagedSaveLeftovers(const std::string& top, std::vector<std::string>& paths)
{
    // a removal takes such a file out of the repository, which is what should happen to it
    GitRun staged = runGit({"-C", top, "diff", "--cached", "--name-only", "-z", "--no-renames", "--diff-filter=d"});
    if (staged.status != 0) return false;
    for (const std::string& path : nulFields(staged.out)) {
        if (!saveLeftoverReason(nameOf(path)).empty()) paths.push_back(path);
    }
    return true;
}
