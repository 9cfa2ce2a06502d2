// maptool check of every map folder with staged files, as git's index holds them: what a commit would record.
#pragma once
#include <string>
#include <vector>

#include "tools/maptool/check/CheckReport.h"

// One map folder's check. folder is relative to the work tree's top, without a '/' at its end ("" for the top
// itself); the report's file names are relative to the top too ("Data/Maps/Map1/Map.cfg").
struct StagedFolderCheck {
    std::string folder;
    CheckReport report;
};

// Checks, in the order of their names, the folders of top's work tree that hold a staged Map.cfg, TileMap.mpt or
// ColMap.mpc, with the editor's sheet beside each map as the index holds it (else as the work tree does). The index
// is git's own or the one GIT_INDEX_FILE names, as git gives a hook for "git commit -a". A folder whose map files
// are all staged as removed is not checked. False, with reason, when git could not list or copy out the files.
bool checkStagedMaps(const std::string& top, std::vector<StagedFolderCheck>& checks, std::string& reason);
