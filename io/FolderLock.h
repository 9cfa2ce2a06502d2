// One editor per map folder: an advisory lock on the folder itself, held while its files are open for editing.
#pragma once
#include <string>

// Invariant: fd is -1, or an open read-only descriptor of the folder that holds an exclusive flock on it. The
// kernel drops the lock when the process ends however it ends, so a crash leaves no stale lock behind, and
// nothing is ever written into the folder for it.
struct FolderLock {
    int fd = -1;
};

// Takes the lock on folder (with or without a trailing separator) without waiting. False, with problem "is open
// in another editor", when another process holds it. A folder that does not exist or cannot be opened is not
// locked and not refused: there is nothing the lock could keep apart there, and saving into it says what fails.
bool lockFolder(FolderLock& lock, const std::string& folder, std::string& problem);

// Drops the lock, if held.
void unlockFolder(FolderLock& lock);

// The folder as the user named it, without its trailing separators ("Data/Maps/Map1/" gives "Data/Maps/Map1").
std::string folderName(const std::string& folder);
