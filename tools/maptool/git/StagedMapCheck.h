// maptool check of every map folder with staged files, as git's index holds them: what a commit would record.
#pragma once
#include <string>
#include <vector>

#include "tiles/MapConfig.h"
#include "tools/maptool/check/CheckReport.h"

// One map folder's check. folder is relative to the work tree's top, without a '/' at its end ("" for the top
// itself); the report's file names are relative to the top too ("Data/Maps/Map1/Map.cfg").
// sizesDisagree: Map.cfg and TileMap.mpt both read, at the sizes configSize and tileSize, which differ.
struct StagedFolderCheck {
    std::string folder;
    CheckReport report;
    bool sizesDisagree = false;
    MapConfig configSize{};
    MapConfig tileSize{};
};

// Checks, in the order of their names, the folders of top's work tree that hold a staged Map.cfg, TileMap.mpt or
// ColMap.mpc, with the editor's sheet beside each map as the index holds it (else as the work tree does). The index
// is git's own or the one GIT_INDEX_FILE names, as git gives a hook for "git commit -a". A folder whose map files
// are all staged as removed is not checked. False, with reason, when git could not list or copy out the files.
bool checkStagedMaps(const std::string& top, std::vector<StagedFolderCheck>& checks, std::string& reason);

// Two versions of the repository a change went from and to, by any name git takes; an empty to is the index.
struct RevisionChange {
    std::string from;
    std::string to;
};

// Checks, as checkStagedMaps does and from the index, the folders whose map files differ in any of changes: what a
// merge, a rebase or an amend left. False, with reason, when git could not list or copy out the files.
bool checkChangedMaps(const std::string& top, const std::vector<RevisionChange>& changes,
                      std::vector<StagedFolderCheck>& checks, std::string& reason);
