// A fresh directory under the system's temporary directory for one test, removed with everything in it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// path() is empty when the directory could not be made; otherwise it names a directory this object alone removes.
// A forked child that ends with _exit leaves it to the parent.
class TempDir {
public:
    // Makes "<temp>/<prefix>XXXXXX" with mkdtemp, so only this process's user may enter it at first.
    explicit TempDir(const std::string& prefix)
    {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) base = "/tmp";
        std::string pattern = (base / (prefix + "XXXXXX")).string();
        if (mkdtemp(pattern.data())) directory = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, without a trailing separator.
    const std::string& path() const { return directory; }
    // The directory with a trailing separator, as the map loaders and savers take it.
    std::string folder() const { return directory + "/"; }

private:
    std::string directory;
};
