// Reading lines of git's attribute files, for git-setup to find its own lines and whatever overrides them.
#include "tools/maptool/git/GitAttributes.h"

#include <fnmatch.h>

#include <algorithm>

// Breaks an attribute line into a pattern and its attribute words, which the other functions then
// compare with another line, search for one attribute's state, or match against a path. Nothing is
// kept between calls, and parsed is left untouched when the line holds no pattern.
bool parseAttributeLine(const std::string& line, AttributeLine& parsed)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find_first_of(" \t\r\n", start);
        if (end == std::string::npos) end = line.size();
        // Runs of separators give empty pieces, which are skipped, so words[0] is the pattern even
        // on an indented line.
        if (end > start) words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    // blank, comment, macro definition
    if (words.empty() || words[0][0] == '#' || words[0].compare(0, 6, "[attr]") == 0) return false;
    parsed.pattern = words[0];
    parsed.attributes.assign(words.begin() + 1, words.end());
    return true;
}

// Sorts and thins out copies, so order and repeats do not count: "merge=a -text -text" equals
// "-text merge=a" for the same pattern.
bool sameAttributeLine(const AttributeLine& a, const AttributeLine& b)
{
    std::vector<std::string> first = a.attributes, second = b.attributes;
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    first.erase(std::unique(first.begin(), first.end()), first.end());
    second.erase(std::unique(second.begin(), second.end()), second.end());
    return a.pattern == b.pattern && first == second;
}

// Gives the empty string when no word on the line touches name. For "merge", the words "binary
// merge=x" give first "unset", then "x".
std::string attributeStateOf(const AttributeLine& line, const std::string& name)
{
    std::string state;
    // later attributes on a line win over earlier ones, as in git
    for (const std::string& word : line.attributes) {
        if (word == "binary" && (name == "diff" || name == "merge" || name == "text")) state = "unset";
        else if (word == name) state = "set";
        else if (word == "-" + name) state = "unset";
        else if (word == "!" + name) state = "unspecified";
        else if (word.compare(0, name.size() + 1, name + "=") == 0) state = word.substr(name.size() + 1);
    }
    return state;
}

bool attributePatternMatches(const std::string& pattern, const std::string& path)
{
    if (pattern.empty()) return false;
    std::string anchored = pattern[0] == '/' ? pattern.substr(1) : pattern;
    // A pattern with no slash left is tried on the last part of the path alone, so "*.mpt" matches
    // "Maps/Map1/TileMap.mpt".
    if (anchored.find('/') == std::string::npos) {
        std::size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        return fnmatch(anchored.c_str(), name.c_str(), 0) == 0;
    }
    // "**" crosses folders; a single '*' stays within one
    int flags = anchored.find("**") == std::string::npos ? FNM_PATHNAME : 0;
    // The whole path is compared here, without a leading slash, since the pattern's own was
    // dropped.
    return fnmatch(anchored.c_str(), path.c_str(), flags) == 0;
}
