// maptool git-diff: git's external diff driver; the arguments git passes read into a change, its text
// (diff/GitChangeDiff.h) printed under git's header.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/maptool/cli/CommandSupport.h"
#include "tools/maptool/cli/SubcommandTable.h"
#include "tools/maptool/diff/GitChangeDiff.h"

namespace {

// The listing's default, as maptool diff's.
constexpr long long DefaultLimit = 20;

} // namespace

int runGitDiff(const CommandLine& line)
{
    const std::vector<std::string>& words = line.positional;
    // an unmerged path: git passes its name alone, and its own diff says only this
    if (words.size() == 1) {
        std::printf("* Unmerged path %s\n", words[0].c_str());
        return std::fflush(stdout) == 0 ? ExitDone : ExitUnusable;
    }
    if (words.size() != 7 && words.size() != 9)
        return failCommand("git-diff", "expects the 1, 7 or 9 arguments git passes to an external diff driver");
    GitChange change{words[0], words.size() == 9 ? words[7] : words[0], {words[1], words[3]}, {words[4], words[6]},
                     words.size() == 9 ? words[8] : ""};
    long long limit = countOptionValue(line, "--limit", DefaultLimit);
    std::string text = gitChangeText(change, static_cast<std::size_t>(limit));
    std::fputs(text.c_str(), stdout);
    // git stops the whole diff at a status other than 0, so only a failure to print is one
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? ExitDone : ExitUnusable;
}
