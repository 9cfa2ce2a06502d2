// maptool git-setup: the diff and merge drivers of a repository, set through git itself without any shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstring>

#include "collision/CollisionFile.h"
#include "io/FileKeeping.h"
#include "io/WholeFile.h"
#include "tiles/TileMapFile.h"
#include "tools/maptool/CommandSupport.h"
#include "tools/maptool/SubcommandTable.h"

// Registers this program with git as the diff and merge driver of one repository. runGitSetup asks
// git for the root of the work tree, stores three keys in the local config, then adds to
// .gitattributes the lines that tie the map files to those drivers. Each step looks at what is
// there before it writes, so a repeat from the same program path changes nothing. The flag changed
// passes through the steps, is only ever turned on, and picks the closing message.
extern char** environ;

namespace {

const char* const MapFilesUnderGit[] = {TileMapFileName, CollisionFileName};

// What one run of git printed on stdout and how it ended.
struct GitRun {
    bool started = false;
    int status = -1;
    std::string out;
};

// Runs git with words as its arguments, no shell between; stdout is caught, stderr is the user's unless quiet.
GitRun runGit(const std::vector<std::string>& words, bool quiet = false)
{
    GitRun run;
    std::vector<char*> argv;
    std::string program = "git";
    argv.push_back(&program[0]);
    // argv points into program and copies, so both must stay alive and unresized until
    // posix_spawnp has returned. The copies are needed because argv takes writable chars and words
    // is const.
    std::vector<std::string> copies(words);
    for (std::string& word : copies) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child performs these closes after the dup2 above has put the write end on stdout;
    // closing first would leave nothing to duplicate.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t child;
    run.started = posix_spawnp(&child, "git", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before the loop: while it is open, read never reports
    // end of file and the loop would hang.
    close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t got; run.started && (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) run.out.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR) break;
    }
    close(pipeEnds[0]);
    int status = 0;
    // The wait comes after the pipe is drained, since a child facing a full pipe would block and
    // never exit. A git that was not started or was ended by a signal leaves -1, which no exit
    // code equals.
    if (run.started && waitpid(child, &status, 0) == child) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string withoutNewline(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// text quoted for the POSIX shell that git runs drivers with.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds \' and
    // opens it again: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string runningProgram()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminating zero, so its return value sets the end of the string. If the
    // link cannot be read, the bare name is left for the shell to find in PATH.
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string("maptool");
}

// Sets key to value in the repository's own config unless it holds that already; false when git failed.
bool setConfig(const std::string& top, const std::string& key, const std::string& value, bool& changed)
{
    GitRun current = runGit({"-C", top, "config", "--local", "--get", key});
    if (current.status == 0 && withoutNewline(current.out) == value) {
        std::printf("unchanged: %s = %s\n", key.c_str(), value.c_str());
        return true;
    }
    GitRun set = runGit({"-C", top, "config", "--local", key, value});
    if (set.status != 0) return false;
    std::printf("set %s = %s\n", key.c_str(), value.c_str());
    changed = true;
    return true;
}

// Compares whole lines without their trailing blanks and carriage returns, so CRLF files match
// too, as does a last line that has no newline.
bool hasLine(const std::string& text, const std::string& wanted)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line == wanted) return true;
        start = end + 1;
    }
    return false;
}

// Appends the attribute lines that .gitattributes lacks; false, with reason, when it could not be written.
bool addAttributes(const std::string& top, bool& changed, std::string& reason)
{
    std::string path = top + "/.gitattributes";
    std::vector<unsigned char> bytes;
    readWholeFile(path, bytes);
    std::string text(bytes.begin(), bytes.end());
    std::string added;
    for (const char* file : MapFilesUnderGit) {
        std::string line = std::string(file) + " diff=maptool merge=maptool";
        if (hasLine(text, line)) {
            std::printf("unchanged: .gitattributes has \"%s\"\n", line.c_str());
            continue;
        }
        added += line + "\n";
        std::printf("added to .gitattributes: %s\n", line.c_str());
    }
    if (added.empty()) return true;
    // Without this the first added line would be glued to an unfinished last line.
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += added;
    changed = true;
    WriteOutcome outcome;
    if (writeWholeFile(path, std::vector<unsigned char>(text.begin(), text.end()), &outcome)) return true;
    reason = writeFailureText(path, "could not be written", outcome);
    return false;
}

} // namespace

int runGitSetup(const CommandLine& line)
{
    std::string repo = line.positional.empty() ? "." : line.positional[0];
    // git's own complaint would only repeat ours
    GitRun top = runGit({"-C", repo, "rev-parse", "--show-toplevel"}, true);
    if (!top.started) return failCommand("git-setup", "git cannot be run (is it installed?)");
    if (top.status != 0) return failCommand("git-setup", repo + ": not inside a git work tree");
    std::string root = withoutNewline(top.out);
    std::string program = shellQuoted(runningProgram());
    bool changed = false;
    // The chain stops at the first key git refuses, and keys set before it stay. git fills in %O
    // %A %B %P in the order that git-merge takes BASE OURS THEIRS PATH, and it appends the file
    // name to the textconv command itself.
    bool ok = setConfig(root, "diff.maptool.textconv", program + " diff --textconv", changed) &&
              setConfig(root, "merge.maptool.name", "maptool: tile maps cell by cell, collision maps shape by shape",
                        changed) &&
              setConfig(root, "merge.maptool.driver", program + " git-merge %O %A %B %P", changed);
    if (!ok) return failCommand("git-setup", root + ": git config could not be written");
    std::string reason;
    if (!addAttributes(root, changed, reason)) return failCommand("git-setup", reason);
    std::printf(changed ? "git-setup: %s is set up\n" : "git-setup: %s was set up already; nothing changed\n",
                root.c_str());
    return ExitDone;
}
