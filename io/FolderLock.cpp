// flock on an O_DIRECTORY descriptor, or on a lock file in the nearest existing parent while the folder is
// missing: the lock lives as long as the descriptor, which no exec'd child inherits.
#include "io/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char BusyProblem[] = "is open in another editor";

// The path's parents from the nearest outwards, each with the part of the path below it: "a/b/c" gives
// ("a/b", "c"), ("a", "b/c"), (".", "a/b/c"); an absolute path ends with ("/", ...).
std::vector<std::pair<std::string, std::string>> parentsOf(const std::string& name)
{
    std::vector<std::pair<std::string, std::string>> parents;
    for (std::size_t end = name.size(); end > 0;) {
        std::size_t slash = name.rfind('/', end - 1);
        std::string rest = name.substr(slash == std::string::npos ? 0 : slash + 1);
        if (slash == std::string::npos) {
            parents.push_back({".", rest});
            break;
        }
        parents.push_back({slash == 0 ? "/" : name.substr(0, slash), rest});
        end = slash;
        while (end > 0 && name[end - 1] == '/') --end;
        if (end == 0) break;
    }
    return parents;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// True when another holder keeps the lock file at path; a missing or unopenable file keeps nothing.
bool pendingLockHeld(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// Locks the folder itself: false only when another holder has it.
bool lockExisting(FolderLock& lock, const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock.fd = fd;
        return true;
    }
    int error = errno;
    close(fd);
    // a file system without flock: editors there are not kept apart, as before there was a lock
    return error != EWOULDBLOCK;
}

// Locks a missing folder through a lock file in parent: false only when another holder has that lock.
bool lockPending(FolderLock& lock, const std::string& parent, const std::string& rest)
{
    std::string path = pendingLockPath(parent, rest);
    // never through a link another user planted, and never truncating what is there
    int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock.fd = fd;
        lock.path = path;
        lock.pending = true;
        return true;
    }
    int error = errno;
    close(fd);
    return error != EWOULDBLOCK;
}

} // namespace

std::string pendingLockPath(const std::string& parent, const std::string& rest)
{
    std::string escaped;
    for (char c : rest) escaped += c == '/' ? "%2F" : c == '%' ? "%25" : std::string(1, c);
    return (parent == "/" ? "" : parent) + "/." + escaped + PendingLockSuffix;
}

bool lockFolder(FolderLock& lock, const std::string& folder, std::string& problem)
{
    unlockFolder(lock);
    std::string name = folderName(folder);
    std::vector<std::pair<std::string, std::string>> parents = parentsOf(name);
    // a holder that took the folder while it was missing keeps it after the folder is made
    for (const auto& parent : parents) {
        if (pendingLockHeld(pendingLockPath(parent.first, parent.second))) return problem = BusyProblem, false;
    }
    bool free = true;
    if (isFolder(name)) {
        free = lockExisting(lock, name);
    } else {
        for (const auto& parent : parents) {
            if (!isFolder(parent.first)) continue;
            // nothing is written into the root folder: a map folder that far from being made is no one's yet
            if (parent.first != "/") free = lockPending(lock, parent.first, parent.second);
            break;
        }
    }
    if (!free) problem = BusyProblem;
    return free;
}

void unlockFolder(FolderLock& lock)
{
    if (lock.fd >= 0 && lock.pending) unlink(lock.path.c_str());
    if (lock.fd >= 0) close(lock.fd);
    lock = FolderLock{};
}

std::string folderName(const std::string& folder)
{
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}
