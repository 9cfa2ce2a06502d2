// Running git through posix_spawn and reading what it prints.
#include "tools/maptool/git/GitRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Runs git as a child process and turns what it prints into answers, fields and lines. runGit
// spawns, drains and reaps the child; askGit and workTreeTop call it quietly and trim the result
// with gitLine, while nulFields and splitLines cut text that a caller already holds. Failure is
// told through GitRun or a false return.
extern char** environ;

GitRun runGit(const std::vector<std::string>& words, bool quiet, int outFd)
{
    GitRun run;
    std::vector<char*> argv;
    std::string program = "git";
    argv.push_back(&program[0]);
    // argv needs writable, NUL-ended strings, so the words are copied; the copies must outlive the
    // spawn because argv only points into them.
    std::vector<std::string> copies(words);
    for (std::string& word : copies) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd >= 0 ? outFd : pipeEnds[1], STDOUT_FILENO);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t child;
    run.started = posix_spawnp(&child, "git", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading: read returns 0 only once no write end
    // is open, so the loop would otherwise never end.
    close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t got; run.started && (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) run.out.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR) break;
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
    // exit. A child killed by a signal gives -1.
    if (run.started && waitpid(child, &status, 0) == child) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string withoutNewline(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string gitLine(std::string out)
{
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool askGit(const std::vector<std::string>& words, std::string& answer)
{
    GitRun run = runGit(words, true);
    if (run.status != 0) return false;
    answer = gitLine(run.out);
    return true;
}

namespace {

std::vector<std::string> fieldsEndedBy(const std::string& text, char end)
{
    std::vector<std::string> fields;
    // "a\nb\n" gives "a" and "b", "a\n\nb" keeps the empty field between, and empty text gives no
    // fields.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t stop = text.find(end, start);
        if (stop == std::string::npos) stop = text.size();
        fields.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return fields;
}

} // namespace

std::vector<std::string> nulFields(const std::string& text) { return fieldsEndedBy(text, '\0'); }

std::vector<std::string> splitLines(const std::string& text) { return fieldsEndedBy(text, '\n'); }

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so it's becomes 'it'\''s': close, escaped
    // quote, reopen.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool workTreeTop(const std::string& repo, std::string& top, std::string& reason)
{
    GitRun found = runGit({"-C", repo, "rev-parse", "--show-toplevel"}, true);
    if (!found.started) return reason = GitMissingReason, false;
    if (found.status != 0) return reason = repo + ": " + NoWorkTreeReason, false;
    top = gitLine(found.out);
    return true;
}

std::string runningProgram()
{
    char path[4096];
    // readlink writes no ending NUL, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string("maptool");
}
