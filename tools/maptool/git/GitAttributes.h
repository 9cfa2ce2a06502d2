// Lines of git's attribute files as git-setup reads them: a pattern and its attributes, matched as git matches.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The largest attribute file read; git itself ignores larger ones.
constexpr std::uint64_t MaxAttributeFileBytes = 100ull << 20;

// One line of a .gitattributes file: its pattern and its attributes as written ("-text", "diff=maptool",
// "binary"), in their order. Blank lines, comments and macro definitions hold no AttributeLine.
struct AttributeLine {
    std::string pattern;
    std::vector<std::string> attributes;
};

// Splits line at blanks; false for a blank line, a comment or an "[attr]" macro definition.
bool parseAttributeLine(const std::string& line, AttributeLine& parsed);

// True when both lines have one pattern and one set of attributes, in whatever order they are written.
bool sameAttributeLine(const AttributeLine& a, const AttributeLine& b);

// What line says of attribute name as git check-attr names it ("set", "unset", "unspecified" for "!name", or
// the value); "" when it says nothing of it. The built-in macro "binary" is "-diff -merge -text".
std::string attributeStateOf(const AttributeLine& line, const std::string& name);

// True when pattern, from an attribute file in folder F, matches path (relative to F, with '/' between names):
// a pattern without '/' matches the last name at any depth, one with '/' the whole path.
bool attributePatternMatches(const std::string& pattern, const std::string& path);
