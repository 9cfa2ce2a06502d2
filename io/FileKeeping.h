// What a save keeps of the file it replaces, and when it refuses to replace it: a new file renamed over the old one
// gets the old one's owner, group, mode, ACL and extended attributes, or the save does not happen.
#pragma once
#include <string>
#include <sys/stat.h>

#include "io/FileWriter.h"

// Each refusal below fills problem with a phrase that completes a sentence whose subject is the file ("is
// read-only") and error with the errno that fits it; other failures set error alone.

// Whether the link described by link, found in the folder described by folder, may be followed by this process: as
// the kernel's protected-symlinks rule has it, only when the link is the user's own or the folder owner's. first
// tells whether it is the file's own name or a later link on the way.
bool linkMayBeFollowed(const struct stat& link, const struct stat& folder, bool first, int& error, std::string& problem);

// Whether what a chain of links ends at, described by end, may be written: only a regular file. endPath names it.
bool linkEndMayBeWritten(const std::string& endPath, const struct stat& end, int& error, std::string& problem);

// Whether the existing file at path (old is its status) may be replaced: not when the user may not write it (for
// root: when it has no write bit at all) or when it has more than one hard link, which a rename would split.
bool fileMayBeReplaced(const std::string& path, const struct stat& old, int& error, std::string& problem);

// Gives the new file fd what the old file at path has: owner and group, mode, then ACL and every other extended
// attribute. What the new file got that the old one lacks (a folder's default ACL gives it an access ACL) is taken
// away, but for the security labels the system gives. False when any of it cannot be given: an owner or group this
// process may not give, or an attribute it may not set, is a refusal.
bool keepFileProperties(int fd, const std::string& path, const struct stat& old, int& error, std::string& problem);

// A failed write of path, for a message: "PATH PROBLEM; it was left as it was" when the writer refused the file of
// its own accord, else "PATH: WHAT (the system's reason)".
std::string writeFailureText(const std::string& path, const std::string& what, const WriteOutcome& outcome);
