// Recovery folders: fresh and private, each made by mkdtemp, so that nothing there is ever overwritten.
#include "io/RecoveryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes every missing folder of path (which ends with "/"), private to the user; false with errno when one fails.
bool makeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

std::vector<RecoveryPlace> recoveryPlaces()
{
    std::vector<RecoveryPlace> places;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') places.push_back({withSlash(home) + ".local/state/mapeditor/recovery/", ""});
    const char* temporary = std::getenv("TMPDIR");
    if (temporary && temporary[0] == '/') places.push_back({withSlash(temporary), "mapeditor-recovery-"});
    places.push_back({"/tmp/", "mapeditor-recovery-"});
    return places;
}

std::string makeRecoveryFolder(const RecoveryPlace& place, const std::string& label, int& error)
{
    if (!makeFolders(place.parent)) return error = errno, std::string();
    std::string pattern = place.parent + place.prefix + label + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) return error = errno, std::string();
    return pattern + "/";
}

void removeRecoveryFolder(const std::string& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names) unlink((folder + name).c_str());
    rmdir(folder.c_str());
}

std::string recoveryLabel(const std::string& directory)
{
    std::string trimmed = directory;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    std::string label = trimmed.substr(trimmed.rfind('/') == std::string::npos ? 0 : trimmed.rfind('/') + 1);
    return label.empty() || label == "." || label == ".." ? "map" : label;
}
