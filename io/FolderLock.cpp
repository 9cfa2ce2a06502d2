// flock on an O_DIRECTORY descriptor: the lock lives as long as the descriptor, which no exec'd child inherits.
#include "io/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool lockFolder(FolderLock& lock, const std::string& folder, std::string& problem)
{
    unlockFolder(lock);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // no folder to keep apart
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock.fd = fd;
        return true;
    }
    int error = errno;
    close(fd);
    // a file system without flock: editors there are not kept apart, as before there was a lock
    if (error != EWOULDBLOCK) return true;
    problem = "is open in another editor";
    return false;
}

void unlockFolder(FolderLock& lock)
{
    if (lock.fd < 0) return;
    close(lock.fd);
    lock.fd = -1;
}

std::string folderName(const std::string& folder)
{
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}
