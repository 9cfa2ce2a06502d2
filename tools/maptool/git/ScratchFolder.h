// Private scratch folders for the copies of git's versions of a map that maptool reads and throws away.
#pragma once
#include <string>

// A new empty folder of this process alone, "maptool-LABEL-XXXXXX" under $TMPDIR or /tmp (the first that works),
// its path ending with "/"; empty when none could be made.
std::string makeScratchFolder(const std::string& label);

// Removes folder and everything in it, quietly: what cannot be removed stays.
void removeScratchFolder(const std::string& folder);
