// A scratch folder under /tmp that every user may enter, for tests that run a program as another user.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

// The first folder from path up to "/" that other users may not enter; empty when they reach path. The build
// tree may lie under such a folder (a home of mode 0700, a mktemp -d folder), and a user kept out of it meets
// "Permission denied" on every path before the one a test means.
inline std::string folderClosedToOthers(const std::string& path)
{
    for (std::filesystem::path folder = std::filesystem::absolute(path);; folder = folder.parent_path()) {
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return folder.string();
        if (folder == folder.root_path()) return "";
    }
}

// path() is empty when the folder could not be made; it is removed with everything in it.
class SharedScratch {
public:
    // Makes "/tmp/<prefix>XXXXXX" of mode 0755.
    explicit SharedScratch(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        if (mkdtemp(pattern.data()) && chmod(pattern.c_str(), 0755) == 0) directory = pattern;
    }
    ~SharedScratch()
    {
        std::error_code ignored;
        if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
    }
    SharedScratch(const SharedScratch&) = delete;
    SharedScratch& operator=(const SharedScratch&) = delete;

    // The folder with a trailing separator; empty when it could not be made.
    std::string folder() const { return directory.empty() ? "" : directory + "/"; }

private:
    std::string directory;
};
