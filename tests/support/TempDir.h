// A fresh scratch directory for one test, removed with everything in it: the one way the tests make one.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

// Who may enter a scratch directory.
enum class Reach {
    ThisUser,   // under the system's temporary directory ($TMPDIR or /tmp), mode 0700 as mkdtemp makes it
    EveryUser,  // under /tmp, mode 0755, for tests that run a program or a child as another user
};

// The first folder from path up to "/" that other users may not enter; empty when they reach path. The build
// tree or $TMPDIR may lie under such a folder (a home of mode 0700, a mktemp -d folder), and a user kept out of it
// meets "Permission denied" on every path before the one a test means.
inline std::string folderClosedToOthers(const std::string& path)
{
    for (std::filesystem::path folder = std::filesystem::absolute(path);; folder = folder.parent_path()) {
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return folder.string();
        if (folder == folder.root_path()) return "";
    }
}

// path() is empty when the directory could not be made; otherwise it names a directory this object alone removes,
// at remove() or at the end of its life. A forked child that ends with _exit leaves it to the parent.
class TempDir {
public:
    // Makes "<base>/<prefix>XXXXXX" with mkdtemp, the base and mode as reach says.
    explicit TempDir(const std::string& prefix, Reach reach = Reach::ThisUser)
    {
        std::error_code error;
        std::filesystem::path base = "/tmp";
        if (reach == Reach::ThisUser) {
            base = std::filesystem::temp_directory_path(error);
            if (error) base = "/tmp";
        }
        std::string pattern = (base / (prefix + "XXXXXX")).string();
        if (!mkdtemp(pattern.data())) return;
        if (reach == Reach::EveryUser && chmod(pattern.c_str(), 0755) != 0) {
            std::filesystem::remove(pattern, error);
            return;
        }
        directory = pattern;
    }
    ~TempDir() { remove(); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Removes the directory and everything in it now; false when something of it is left.
    bool remove()
    {
        if (directory.empty()) return true;
        std::error_code error;
        std::filesystem::remove_all(directory, error);
        if (error) return false;
        directory.clear();
        return true;
    }

    // The directory, without a trailing separator.
    const std::string& path() const { return directory; }
    // The directory with a trailing separator, as the map loaders and savers take it; empty when there is none.
    std::string folder() const { return directory.empty() ? "" : directory + "/"; }

private:
    std::string directory;
};
