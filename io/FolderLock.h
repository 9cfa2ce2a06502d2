// One editor per map folder: an advisory lock on the folder itself, held while its files are open for editing.
#pragma once
#include <string>

// The name of the lock that stands for a map folder not made yet, in its nearest existing parent: "." + the
// missing part of the path (a "/" in it written "%2F", a "%" as "%25") + this suffix, e.g.
// "Data/Maps/.Map1.mapeditor-lock" for a missing "Data/Maps/Map1".
constexpr const char* PendingLockSuffix = ".mapeditor-lock";

// Invariant: fd is -1, or an open read-only descriptor of the folder that holds an exclusive flock on it. When
// the folder did not exist, pendingFd is instead an open descriptor of the lock file pendingPath in the nearest
// existing parent, holding an exclusive flock (-1 and empty otherwise). The kernel drops either lock when the
// process ends however it ends, so a crash leaves no stale lock behind; a lock file left by one is empty and is
// taken again by the next holder.
struct FolderLock {
    int fd = -1;
    int pendingFd = -1;
    std::string pendingPath;
};

// Takes the lock on folder (with or without a trailing separator) without waiting. False, with problem "is open
// in another editor", when another holder has the folder, or had it locked while it was still missing. A folder
// that does not exist is locked through a lock file in its nearest existing parent, so that whatever makes and
// fills the folder meanwhile (maptool, a second editor) is kept out too. Where neither can be locked (a file
// system without flock, a parent this user may not write) nothing is refused: saving says what fails.
bool lockFolder(FolderLock& lock, const std::string& folder, std::string& problem);

// Drops the lock, if held, and removes a lock file it made.
void unlockFolder(FolderLock& lock);

// The folder as the user named it, without its trailing separators ("Data/Maps/Map1/" gives "Data/Maps/Map1").
std::string folderName(const std::string& folder);

// The lock file that stands for the missing part rest of a map folder, in the existing folder parent.
std::string pendingLockPath(const std::string& parent, const std::string& rest);
