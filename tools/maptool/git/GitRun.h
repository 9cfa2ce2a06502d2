// Running git itself, without any shell between: the words are its arguments, its stdout is caught.
#pragma once
#include <string>
#include <vector>

// What one run of git printed on stdout and how it ended: status is git's exit status, -1 when it did not start
// or did not exit on its own.
struct GitRun {
    bool started = false;
    int status = -1;
    std::string out;
};

// Runs git with words as its arguments; stdout is caught, stderr is the user's unless quiet. With outFd >= 0 the
// stdout goes to that descriptor instead (a blob of any size written straight to a file) and out stays empty.
GitRun runGit(const std::vector<std::string>& words, bool quiet = false, int outFd = -1);

// Why a command that needs git refuses: git itself cannot be run, or the folder is in no work tree of git's.
inline constexpr const char* GitMissingReason = "git cannot be run (is it installed?)";
inline constexpr const char* NoWorkTreeReason = "not inside a git work tree";

// The top folder of the git work tree that holds repo, in top. False, with reason ("git cannot be run (is it
// installed?)", "REPO: not inside a git work tree"), when git cannot tell it; git's own complaint is not shown.
bool workTreeTop(const std::string& repo, std::string& top, std::string& reason);

// A line of a text file for showing, without the CR of a CRLF file and the LF at its end.
std::string withoutNewline(std::string text);

// git's answer of one line (a path, a hash, a config value) without the one LF git ends it with: a CR or an LF
// that ends the answer itself (a folder named "maps\r") stays.
std::string gitLine(std::string out);

// Runs git with words, quietly; answer gets its one-line answer (see gitLine). False when git failed.
bool askGit(const std::vector<std::string>& words, std::string& answer);

// text split at NUL bytes, as git's -z output is; a NUL at the end ends the last field.
std::vector<std::string> nulFields(const std::string& text);

// text split at '\n'; a '\n' at the end ends the last line.
std::vector<std::string> splitLines(const std::string& text);

// text quoted for the POSIX shell that git runs drivers and hooks with.
std::string shellQuoted(const std::string& text);

// The absolute path of the maptool that runs, for the config and hooks it writes: git then finds it without PATH.
std::string runningProgram();
