// Finishing, at the next open of a map folder, a save of several files that a kill or a crash cut short.
#pragma once
#include <string>
#include <vector>

// What finishing found and did. manifest is the path of the folder's manifest. placed lists the targets that
// temporary files were renamed onto, removed the leftover temporary files deleted, both as paths from the working
// directory. problem is empty unless a manifest could not be completed, or a rename it asks for failed; it then
// completes a sentence whose subject is the manifest ("names a save that was cut short and cannot be finished:
// ..."), the manifest and every temporary file it names that is still there stay, and no leftover is removed.
// evidence is the recovery folder (ending with "/") that holds a copy of a manifest refused before any rename, and
// of the regular files it names in the folder; the problem says where. Empty when none was made.
struct PendingSave {
    std::string manifest;
    std::vector<std::string> placed;
    std::vector<std::string> removed;
    std::string problem;
    std::string evidence;
};

// Finishes a cut-short save of folder (ending in "/"): run it holding the folder's lock, before any of its files is
// read. Only a manifest that is a regular file is read, and only one that names the folder's own files is
// finished: each target one of fileNames by plain name, not a link; each temporary file in the folder under a name
// the writer gives that target's ("TileMap.mpt.saving-a1B2c3"), a regular file, not a link. Such a manifest is
// complete when each temporary file holds the bytes it gives (size and hash), or is gone and its target holds them;
// the temporary files are then renamed over their targets and the manifest is removed. Any other manifest is
// reported, not guessed at, and copied with its files to a recovery folder (evidence). Then every leftover temporary file of the folder's own
// files (fileNames and the manifest, see isSaveLeftoverName) that is a regular file is removed: no save that could
// still be finished names it. True when problem stayed empty.
bool finishPendingSave(const std::string& folder, const std::vector<std::string>& fileNames, PendingSave& result);
