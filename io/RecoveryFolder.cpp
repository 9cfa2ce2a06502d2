// Recovery folders: fresh and private, each made by mkdtemp, so that nothing there is ever overwritten.
#include "io/RecoveryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

std::vector<std::string> temporaryStateParents()
{
    std::vector<std::string> parents;
    const char* temporary = std::getenv("TMPDIR");
    if (temporary && temporary[0] == '/') parents.push_back(withSlash(temporary));
    parents.push_back("/tmp/");
    return parents;
}

bool makePrivateFolders(const std::string& path, int& error)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return error = errno, false;
    }
    return true;
}

std::vector<RecoveryPlace> recoveryPlaces()
{
    std::vector<RecoveryPlace> places;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') places.push_back({withSlash(home) + ".local/state/mapeditor/recovery/", ""});
    for (const std::string& parent : temporaryStateParents()) places.push_back({parent, "mapeditor-recovery-"});
    return places;
}

std::string makeRecoveryFolder(const RecoveryPlace& place, const std::string& label, int& error)
{
    if (!makePrivateFolders(place.parent, error)) return std::string();
    std::string pattern = place.parent + place.prefix + label + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) return error = errno, std::string();
    return pattern + "/";
}

void removeRecoveryFolder(const std::string& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (!name.empty() && name.back() == '/') rmdir((folder + name).c_str());
        else unlink((folder + name).c_str());
    }
    rmdir(folder.c_str());
}

std::string recoveryLabel(const std::string& directory)
{
    std::string trimmed = directory;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    std::string label = trimmed.substr(trimmed.rfind('/') == std::string::npos ? 0 : trimmed.rfind('/') + 1);
    return label.empty() || label == "." || label == ".." ? "map" : label;
}
