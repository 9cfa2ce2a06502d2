// Journal places from the environment, each checked to be this user's alone before a journal goes there, and
// journal names that a person can read back to their map folder.
#include "io/JournalPlace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "io/ContentHash.h"
#include "io/FolderLock.h"
#include "io/RecoveryFolder.h"

namespace {

// Keeps JournalPlace's rule that a folder ends with "/", without doubling one already there.
std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Why the thing lstat saw may not be trusted as this user's own: a link, or another user's.
std::string ownerDistrust(const struct stat& info)
{
    if (S_ISLNK(info.st_mode)) return "is a link";
    if (info.st_uid != geteuid()) return "is owned by user " + std::to_string(info.st_uid) + ", not by this user";
    return "";
}

// Why the journal folder lstat saw is not this user's alone; empty when it is.
std::string folderDistrust(const struct stat& info)
{
    std::string owner = ownerDistrust(info);
    if (!owner.empty()) return owner;
    if (!S_ISDIR(info.st_mode)) return "is not a folder";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "may be written by others";
    return "";
}

} // namespace

std::vector<JournalPlace> journalPlaces()
{
    std::vector<JournalPlace> places;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_STATE_HOME counts as unset, so "state" falls through to HOME.
    if (state && state[0] == '/') places.push_back({withSlash(state) + JournalStateFolder});
    else if (home && home[0] == '/') places.push_back({withSlash(home) + ".local/state/" + JournalStateFolder});
    std::string own = JournalTemporaryPrefix + std::to_string(geteuid()) + "/";
    // The parents are joined as they come, so each has to end with "/" already.
    for (const std::string& parent : temporaryStateParents()) places.push_back({parent + own});
    return places;
}

std::string absoluteMapFolder(const std::string& folder)
{
    std::string named = folderName(folder);
    if (named.empty() || named[0] != '/') {
        // With a null buffer getcwd allocates the result itself, hence the free below.
        char* cwd = getcwd(nullptr, 0);
        std::string here = cwd ? std::string(cwd) : std::string();
        std::free(cwd);
        named = (here == "/" ? "" : here) + "/" + named;
    }
    // a folder not made yet is named after its nearest existing parent's real path, as it will be once made
    std::string rest;
    // Each turn moves the last part of existing to the front of rest until realpath succeeds. For
    // "/home/u/Data/Maps/Map1" with Maps missing, rest grows to "/Maps/Map1" and "/home/u/Data" is
    // resolved. named starts with "/", so rfind finds one every time and the loop ends.
    for (std::string existing = named; !existing.empty();) {
        char* real = realpath(existing.c_str(), nullptr);
        if (real) {
            std::string path = real;
            std::free(real);
            return (path == "/" ? "" : path) + rest;
        }
        std::size_t slash = existing.rfind('/');
        rest = existing.substr(slash) + rest;
        existing = existing.substr(0, slash);
    }
    return rest.empty() ? "/" : rest;
}

std::string journalFileName(const std::string& absoluteFolder)
{
    std::string stem;
    for (char c : absoluteFolder) {
        // Tested byte by byte in ASCII, so a letter of two UTF-8 bytes becomes "__".
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '-';
        // The leading "/" adds nothing: "/home/u/My Map" gives "home-u-My_Map".
        if (c == '/') {
            if (!stem.empty()) stem += '-';
        } else {
            stem += plain ? c : '_';
        }
    }
    // the end of a long path tells it apart best
    if (stem.size() > JournalLongestStem) stem = stem.substr(stem.size() - JournalLongestStem);
    if (stem.empty()) stem = "root";
    char hash[24];
    // Hashes the whole path rather than the stem, since "/a/b" and "/a-b" share the stem "a-b".
    // The dash, 16 digits and final null take 18 of the 24 bytes.
    std::snprintf(hash, sizeof hash, "-%016llx",
                  static_cast<unsigned long long>(contentHashOf(absoluteFolder.data(), absoluteFolder.size())));
    return stem + hash + JournalSuffix;
}

bool prepareJournalPlace(const JournalPlace& place, std::string& problem)
{
    int error = 0;
    if (!makePrivateFolders(place.folder, error))
        return problem = "couldn't make " + place.folder + " (" + std::strerror(error) + ")", false;
    std::string folder = place.folder.substr(0, place.folder.size() - 1);
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0)
        return problem = "couldn't use " + place.folder + " (" + std::strerror(errno) + ")", false;
    std::string distrust = folderDistrust(info);
    if (!distrust.empty()) return problem = place.folder + " " + distrust + ", so it is not this user's alone", false;
    return true;
}

std::string journalPlaceDistrust(const JournalPlace& place, const std::string& name)
{
    std::string folder = place.folder.substr(0, place.folder.size() - 1);
    struct stat info;
    // a folder not there (or not to be looked into) holds no journal; the start afresh judges it again
    if (lstat(folder.c_str(), &info) != 0) return "";
    std::string distrust = folderDistrust(info);
    if (!distrust.empty()) return distrust;
    if (lstat((place.folder + name).c_str(), &info) != 0) return "";
    distrust = ownerDistrust(info);
    return distrust.empty() ? "" : "holds " + name + ", which " + distrust;
}
