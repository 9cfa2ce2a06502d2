// One editor per map folder: a record lock on a lock file in the folder, which only the folder's writers can take.
#pragma once
#include <string>

// The lock file of a map folder, in the folder itself. It holds one line naming its holder ("1234 1000\n": the
// process id and the user id) while it is held, and is removed when the holder lets go.
constexpr const char* FolderLockName = ".mapeditor-lock";

// The name of the lock that stands for a map folder not made yet, in its nearest existing parent: "." + the
// missing part of the path (a "/" in it written "%2F", a "%" as "%25") + this suffix, e.g.
// "Data/Maps/.Map1.mapeditor-lock" for a missing "Data/Maps/Map1".
constexpr const char* PendingLockSuffix = ".mapeditor-lock";

// The first words of the problem of a folder another holder has ("is open in another editor (held by process
// 1234 of user anna)"), so that a caller can tell it from a lock file that is not one.
constexpr const char* FolderBusyProblem = "is open in another editor";

// Invariant: fd is -1, or an open read-write descriptor of the regular lock file path, which holds a write record
// lock over the whole file (one of the open file description, so a second holder in the same process is kept out
// too) and whose one line names this process; folderFd is then a descriptor of the folder that holds path.
// pending is true when path stands for a folder that did not exist, in its nearest existing parent. The kernel
// drops the lock when the process ends however it ends; a lock file left by a crash is taken over by the next
// holder.
struct FolderLock {
    int fd = -1;
    int folderFd = -1;
    std::string path;
    bool pending = false;
};

// Takes the lock on folder (with or without a trailing separator) without waiting. False, with problem
// FolderBusyProblem and the holder when its lock file names one, when another holder has the folder, or had it
// locked while it was still missing; false with the reason when something else than a lock file is at the lock
// file's name (a link, a folder, a FIFO, a file with other names), which is never opened through. A folder that
// does not exist is locked through a lock file in its nearest existing parent, so that whatever makes and fills the
// folder meanwhile (maptool, a second editor) is kept out too. Where no lock file can be made or opened (a folder
// this user may only read, a file system without record locks) nothing is refused: saving says what fails.
bool lockFolder(FolderLock& lock, const std::string& folder, std::string& problem);

// Drops the lock, if held, and removes its lock file.
void unlockFolder(FolderLock& lock);

// The folder as the user named it, without its trailing separators ("Data/Maps/Map1/" gives "Data/Maps/Map1").
std::string folderName(const std::string& folder);

// The lock file that stands for the missing part rest of a map folder, in the existing folder parent.
std::string pendingLockPath(const std::string& parent, const std::string& rest);
