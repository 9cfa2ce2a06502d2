// maptool git-diff's work: the text of one map file's change as git's external diff driver hands it over, git's
// header lines and then maptool diff's lines, or a line for each side that cannot be read as the file's kind.
#pragma once
#include <cstddef>
#include <string>

// One side of the change as git hands it over: the file to read ("/dev/null" for the side of an added or deleted
// file) and its mode.
struct GitChangeSide {
    std::string file;
    std::string mode;
};

// The change of path (newPath when renamed, else path) with git's rename lines, "" when not renamed.
struct GitChange {
    std::string path;
    std::string newPath;
    GitChangeSide oldSide;
    GitChangeSide newSide;
    std::string renameLines;
};

// The whole text git-diff prints for change, each listing at most limit lines of a kind: git's header, then the
// lines of the diff.
std::string gitChangeText(const GitChange& change, std::size_t limit);
