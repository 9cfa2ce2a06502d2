// The merge of three versions of one map file (TileMap.mpt, ColMap.mpc or Map.cfg) into a fourth by the map's own
// rules, with the policy around the core merge: which side is damaged or an LFS pointer, where a resize placed the
// sides, when the whole file is kept instead, how git's merge bases are marked; and the report of what it did.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/ReadableFile.h"
#include "merge/ConfigMerge.h"
#include "merge/MapMerge.h"
#include "tiles/MapConfig.h"
#include "tools/maptool/files/MapFileReaders.h"
#include "tools/maptool/files/StatusClass.h"

// One merge of files: the paths, the name the messages carry and how many lines they may list.
struct FileMerge {
    std::string base;
    std::string ours;
    std::string theirs;
    std::string out;
    std::string label;
    std::size_t limit;
    // git hands its driver temporary files: a side is then named by the label and which side it is
    bool gitSides = false;
    // the bound of every whole-file read: the largest valid file of the merged kind
    std::uint64_t maxBytes = AnyFileSize;
    // what a conflict takes (--prefer)
    ConflictChoice choice = ConflictChoice::Ours;
};

// A conflict of the whole tile file: why it could not be merged cell by cell, and what was written instead.
// Invariant: marked (the file written as wholly unmerged, for git's base of the merge bases) or else one side's
// file kept whole, theirs when theirsKept; kept and lost are then the two sides' sizes.
struct WholeTileConflict {
    bool present = false;
    std::string why;
    bool marked = false;
    bool theirsKept = false;
    MapConfig kept;
    MapConfig lost;
};

// What a merge did. Invariant: status is Unusable exactly when refusal is set, its sides named as the user knows
// them; what was reported before the refusal stays (a tile merge whose marking of the whole file failed). Of the
// parts below only those of the merged kind are set: cellsMerged with tiles, collisionMerged with collision,
// configConflicts for Map.cfg.
struct MapMergeReport {
    StatusClass status = StatusClass::Unusable;
    std::string refusal;
    // the merged tile file's size; sizeNoted when it took the size of the side that resized it, which Map.cfg
    // must give
    bool sizeNoted = false;
    MapConfig mergedSize;
    // how far the resize moved base's cells, the other side's changes with them
    CellShift baseMoved{0, 0};
    bool cellsMerged = false;
    TileMergeReport tiles;
    WholeTileConflict whole;
    bool collisionMerged = false;
    CollisionMergeReport collision;
    std::vector<std::string> configConflicts;
};

// The kind of map file the first of paths whose name tells gives; Unknown when no name tells.
MapFileKind mergeKindByNames(const std::vector<std::string>& paths);

// Merges merge's files by kind (Unknown: told by ours' header; a path named Map.cfg merges as Map.cfg whatever
// kind says) and writes the result at merge.out. Takes no lock.
MapMergeReport mergeMapFiles(FileMerge merge, MapFileKind kind);

// mergeMapFiles under the lock of merge.out's folder, held until the result is written: an editor open on the map
// would save over it, or it over the editor's work. Refused when the lock is held.
MapMergeReport mergeIntoFolder(const FileMerge& merge, MapFileKind kind);

// The merge of git's three versions of one map file as its merge driver merges them (an empty base for no
// ancestor), by the kind path's name tells, the result written over ours; the sides named PATH (ours) and so on.
// Takes no lock; choice settles the conflicts as --prefer does.
MapMergeReport mergeGitVersions(const std::string& base, const std::string& ours, const std::string& theirs,
                                const std::string& path, std::size_t limit, ConflictChoice choice);

// The warning of git's merge driver when path's folder lock could not be taken (git writes the result over the
// path itself, lock or not), from lockFolderOfFile's reason: an editor open on the map merges its session onto
// what git wrote when it saves.
std::string gitMergeLockWarning(const std::string& reason);
