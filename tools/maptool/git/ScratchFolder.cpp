// Scratch folders made by mkdtemp in the shared temporary folders.
#include "tools/maptool/git/ScratchFolder.h"

#include <stdlib.h>

#include <filesystem>

#include "io/RecoveryFolder.h"

std::string makeScratchFolder(const std::string& label)
{
    for (const std::string& parent : temporaryStateParents()) {
        std::string pattern = parent + "maptool-" + label + "-XXXXXX";
        // mkdtemp writes the name it chose over the X's in pattern itself, so pattern is the real
        // path afterwards; on failure the next parent is tried.
        if (mkdtemp(&pattern[0])) return pattern + "/";
    }
    return "";
}

void removeScratchFolder(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
