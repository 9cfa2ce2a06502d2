// Writing the pre-commit hook beside whatever hook the repository had, which keeps running first.
#include "tools/maptool/git/PreCommitHook.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "io/FileKeeping.h"
#include "io/WholeFile.h"
#include "tools/maptool/git/GitRun.h"

namespace {

// A hook is a small script; anything larger is not ours and is only moved, never read whole.
constexpr std::uint64_t MaxHookBytes = 1 << 20;

bool isOwnHook(const std::string& path)
{
    // lstat does not follow links, so a symbolic link is never taken for our own hook, even when
    // its target holds the mark; installHook then moves the link aside instead of writing to it.
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    std::vector<unsigned char> bytes;
    readWholeFile(path, MaxHookBytes, bytes);
    return std::string(bytes.begin(), bytes.end()).find(PreCommitHookMark) != std::string::npos;
}

// A file that cannot be read counts as different, so installHook goes on to write it again.
bool sameText(const std::string& path, const std::string& text)
{
    std::vector<unsigned char> bytes;
    return readWholeFile(path, MaxHookBytes, bytes) && std::string(bytes.begin(), bytes.end()) == text;
}

// Asks about the name itself: a symbolic link whose target is gone still exists here, and so is
// neither overlooked nor replaced unnoticed.
bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

} // namespace

std::string hookText(const MaptoolHook& hook, const std::string& program)
{
    std::string name = hook.name;
    if (hook.refuses) {
        // The earlier hook's failing status ends the script at once, before maptool runs. The
        // closing exec replaces the shell, so maptool's own exit status becomes the hook's and
        // decides whether git goes on.
        return "#!/bin/sh\n"
               "# maptool's " + name + " hook, " + PreCommitHookMark + ": it " + hook.purpose + "\n"
               "# that the editor would refuse, as \"maptool check\" finds it; git commit --no-verify skips it.\n"
               "# The hook that was here before runs first, as it ran before, and its refusal stands.\n"
               "earlier=\"$(dirname -- \"$0\")/" + name + ".before-maptool\"\n"
               "if [ -x \"$earlier\" ]; then\n"
               "    \"$earlier\" \"$@\" || exit $?\n"
               "fi\n"
               "maptool=" + shellQuoted(program) + "\n"
               "if [ ! -x \"$maptool\" ]; then\n"
               "    echo \"" + name + ": $maptool is not there any more: run maptool git-setup --hooks again\" >&2\n"
               "    exit 1\n"
               "fi\n"
               "exec \"$maptool\" " + hook.command + "\n";
    }
    // the input is read once and handed to both; the "." keeps the line ends at its end, which $(...) drops
    std::string feed = hook.readsInput ? "printf '%s' \"${input%.}\" | " : "";
    // Unlike the refusing script, this one ignores the statuses of the earlier hook and of
    // maptool. For a hook that reads input, "A B" and its line end are held as "A B", line end,
    // "."; ${input%.} takes only the dot off again. Without input, feed is empty and both programs
    // simply inherit the script's stdin. Git's arguments go to both, so a squashed merge runs
    // git-post-check post-merge 1.
    return "#!/bin/sh\n"
           "# maptool's " + name + " hook, " + PreCommitHookMark + ": it " + hook.purpose + "\n"
           "# broken, as \"maptool check\" finds it, and how to mend it; it cannot undo anything, so it exits 0.\n"
           "# The hook that was here before runs first, as it ran before.\n" +
           (hook.readsInput ? "input=$(cat; echo .)\n" : "") +
           "earlier=\"$(dirname -- \"$0\")/" + name + ".before-maptool\"\n"
           "if [ -x \"$earlier\" ]; then\n"
           "    " + feed + "\"$earlier\" \"$@\"\n"
           "fi\n"
           "maptool=" + shellQuoted(program) + "\n"
           "if [ ! -x \"$maptool\" ]; then\n"
           "    echo \"" + name + ": $maptool is not there any more, so the maps were not checked: run maptool git-setup "
           "--hooks again\" >&2\n"
           "    exit 0\n"
           "fi\n" +
           feed + "\"$maptool\" " + hook.command + " \"$@\"\n"
           "exit 0\n";
}

std::string preCommitHookText(const std::string& program) { return hookText(MaptoolHooks[0], program); }

bool installHook(const std::string& hooksFolder, const MaptoolHook& hook, const std::string& program,
                 HookInstall& install)
{
    install.path = hooksFolder + "/" + hook.name;
    std::string text = hookText(hook, program);
    std::error_code error;
    // A folder that is already there is no error, so this runs on every install.
    std::filesystem::create_directories(hooksFolder, error);
    if (error) return install.reason = hooksFolder + ": the hooks folder could not be made: " + error.message(), false;
    bool own = isOwnHook(install.path);
    // written stays false here, which is how setUpPreCommitHook knows to print "unchanged".
    if (own && sameText(install.path, text)) return true;
    // Our own hook with other text, such as one naming an old program path, skips the move and is
    // overwritten in place; moving it would make the new hook run the old one as the earlier hook.
    if (!own && exists(install.path)) {
        std::string earlier = install.path + ".before-maptool";
        // This must be asked before the rename, because rename silently replaces a file that
        // already has the target name.
        if (exists(earlier))
            return install.reason = earlier + " is there already, and " + install.path +
                                    " is another hook: join the two into " + earlier + " and run git-setup again",
                   false;
        if (std::rename(install.path.c_str(), earlier.c_str()) != 0)
            return install.reason = install.path + " could not be moved to " + earlier + ": " + std::strerror(errno),
                   false;
        // Set only once the move has succeeded, since the failure path below takes a filled
        // earlierPath to mean that there is a hook to put back.
        install.earlierPath = earlier;
    }
    WriteOutcome outcome;
    std::vector<unsigned char> bytes(text.begin(), text.end());
    // The mode belongs to the install: git runs only hooks that are executable, so a failed chmod
    // counts as a failed write.
    if (!writeWholeFile(install.path, bytes, &outcome) || chmod(install.path.c_str(), 0755) != 0) {
        install.reason = writeFailureText(install.path, "could not be written", outcome);
        // the hook that was there goes back, so that a failed set-up leaves the repository as it was
        if (!install.earlierPath.empty()) std::rename(install.earlierPath.c_str(), install.path.c_str());
        return false;
    }
    install.written = true;
    return true;
}

bool setUpPreCommitHook(const std::string& top, const std::string& program, bool& changed, std::string& reason)
{
    GitRun hooks = runGit({"-C", top, "rev-parse", "--git-path", "hooks"});
    if (hooks.status != 0) return reason = top + ": git does not say where its hooks are", false;
    std::string folder = gitLine(hooks.out);
    // git may answer with a path relative to the folder given by -C, not to maptool's own:
    // ".git/hooks" becomes top + "/.git/hooks", while an absolute path is kept.
    if (folder.empty() || folder[0] != '/') folder = top + "/" + folder;
    for (const MaptoolHook& hook : MaptoolHooks) {
        HookInstall install;
        if (!installHook(folder, hook, program, install)) return reason = install.reason, false;
        if (!install.earlierPath.empty())
            std::printf("moved the %s hook that was there to %s; the new hook runs it first\n", hook.name,
                        install.earlierPath.c_str());
        // Both formats take the same two arguments in the same order, the hook's name and its
        // path; a change to one must be made to the other.
        std::printf(install.written ? "wrote the %s hook %s\n" : "unchanged: the %s hook %s\n", hook.name,
                    install.path.c_str());
        // Joined with the old value, so a change the caller noted earlier, or an earlier hook that
        // was written, is not lost when a later hook is unchanged.
        changed = changed || install.written;
    }
    return true;
}
