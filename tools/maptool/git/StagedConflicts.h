// What maptool conflicts asks git: the work tree and path it looks at, the map files git holds unmerged under it
// with their stages, and each stage copied out to be merged again.
#pragma once
#include <cstddef>
#include <map>
#include <string>

// The repository the command looks at, and the path it was asked about, relative to the top ("" for all).
struct ConflictQuery {
    std::string top;
    std::string gitFolder;
    std::string path;
    std::size_t limit;
};

// git's stages of one unmerged path: 1 base, 2 ours, 3 theirs; the blob of each that the index holds.
using Stages = std::map<int, std::string>;

// The work tree of the current folder and the path argument names in it (empty: the whole work tree), into query.
// False, with reason, when git cannot be run, there is no work tree, or the path lies outside it or is neither in
// the work tree nor in git's index.
bool findConflictQuery(const std::string& argument, ConflictQuery& query, std::string& reason);

// The unmerged map files (Map.cfg too) under the query's path, with their stages.
std::map<std::string, Stages> unmergedMapFiles(const ConflictQuery& query);

// Writes stage's blob (or nothing, for a stage the index lacks) to a new file at path; false when it could not.
bool writeStage(const ConflictQuery& query, const Stages& stages, int stage, const std::string& path);

// The whole-file conflict of a path one side removed while the other changed it, as its line says it; "" when
// stages holds both ours and theirs.
std::string removedSideConflict(const std::string& path, const Stages& stages);
