// The next open's half of a save of several files: check the manifest against the disk, finish or report, tidy up.
#include "io/PendingSave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/ContentHash.h"
#include "io/FileWriter.h"
#include "io/RecoveryFolder.h"
#include "io/SaveManifest.h"

namespace {

constexpr std::size_t ReadBlockBytes = 1 << 20;

const char* const CannotFinish = "names a save that was cut short and cannot be finished: ";
const char* const CannotUse = "is left by a save that was cut short, but cannot be used to finish it: it ";

// Opens path for reading without following a link and without waiting on a FIFO; -1 with errno when it cannot.
int openPlainFile(const std::string& path, struct stat& info)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
    close(fd);
    errno = EINVAL;
    return -1;
}

// Reads on from fd to its end, handing every block to use; false when a read fails.
template <typename Use>
bool readAll(int fd, std::size_t blockBytes, Use use)
{
    std::vector<unsigned char> block(blockBytes);
    for (;;) {
        ssize_t got = read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        use(block.data(), static_cast<std::size_t>(got));
    }
}

// True when path is a regular file holding size bytes of that hash; present says whether anything is there.
bool holdsBytes(const std::string& path, std::uint64_t size, std::uint64_t hash, bool& present)
{
    struct stat info;
    int fd = openPlainFile(path, info);
    present = fd >= 0 || errno != ENOENT;
    if (fd < 0) return false;
    ContentHash content;
    bool read = static_cast<std::uint64_t>(info.st_size) == size &&
                readAll(fd, ReadBlockBytes, [&](const unsigned char* bytes, std::size_t count) {
                    addContentBytes(content, bytes, count);
                });
    close(fd);
    return read && content.total == size && contentHashValue(content) == hash;
}

// Reads the folder's manifest: false when there is none; problem is set when one is there but cannot be used.
bool readManifestFile(const std::string& path, SaveManifest& manifest, std::string& problem)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) return false;
    if (S_ISLNK(info.st_mode)) return problem = "is a symbolic link, not a file a save wrote", true;
    int fd = openPlainFile(path, info);
    if (fd < 0) return problem = std::string("cannot be read (") + std::strerror(errno) + ")", true;
    // one byte more than a manifest may hold is enough to refuse a file that grows as it is read
    std::vector<unsigned char> bytes;
    bool read = readAll(fd, SaveManifestMostBytes, [&](const unsigned char* block, std::size_t count) {
        bytes.insert(bytes.end(), block, block + std::min(count, SaveManifestMostBytes + 1 - bytes.size()));
    });
    int error = errno;
    close(fd);
    if (!read) return problem = std::string("cannot be read (") + std::strerror(error) + ")", true;
    readSaveManifest(bytes.data(), bytes.size(), manifest, problem);
    return true;
}

// True when name is a plain name of a file in the folder: no separator, not the folder itself or its parent.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// True when temporary is a name the writer gives the temporary files of target: "TileMap.mpt.saving-a1B2c3".
bool isTemporaryNameOf(const std::string& temporary, const std::string& target)
{
    std::string front = target + TemporaryInfix;
    return temporary.size() == front.size() + TemporarySuffixLength && temporary.compare(0, front.size(), front) == 0 &&
           isSaveLeftoverName(temporary);
}

// What stands at path, not followed: "" for a regular file or nothing, else why it may not be used as kind.
std::string entryKindProblem(const std::string& path, const char* kind)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? "" : std::string("it names ") + kind + " that "
                                                 "cannot be looked at (" + std::strerror(errno) + "): " + path;
    if (S_ISLNK(info.st_mode)) return std::string("it names ") + kind + " that is a symbolic link: " + path;
    if (!S_ISREG(info.st_mode)) return std::string("it names ") + kind + " that is not a regular file: " + path;
    return "";
}

// Why the manifest may not be finished by its names alone, before any file's bytes are read: each target one of
// fileNames once, by plain name, no link there; each temporary file a name the writer gives that target's, in
// the folder, no link there. Empty when every entry passes.
std::string namesProblem(const SaveManifest& manifest, const std::string& folder,
                         const std::vector<std::string>& fileNames)
{
    std::vector<std::string> seen;
    for (const SaveManifestEntry& entry : manifest.entries) {
        if (!isPlainName(entry.target)) return "it names a target outside its folder: " + entry.target;
        if (std::find(fileNames.begin(), fileNames.end(), entry.target) == fileNames.end())
            return "it names a target that is not one of the folder's map files: " + entry.target;
        if (std::find(seen.begin(), seen.end(), entry.target) != seen.end())
            return "it names the target " + entry.target + " twice";
        seen.push_back(entry.target);
        if (!isPlainName(entry.temporary)) return "it names a temporary file outside its folder: " + entry.temporary;
        if (!isTemporaryNameOf(entry.temporary, entry.target))
            return "it names a temporary file not named as a save names those of " + entry.target + ": " +
                   entry.temporary;
        std::string problem = entryKindProblem(folder + entry.target, "a target");
        if (problem.empty()) problem = entryKindProblem(folder + entry.temporary, "a temporary file");
        if (!problem.empty()) return problem;
    }
    return "";
}

// The temporary files to rename, once every entry is found complete; problem says which one is not. Every name
// has passed namesProblem: each file is the folder's own, opened without following a link.
std::vector<const SaveManifestEntry*> waitingEntries(const SaveManifest& manifest, const std::string& folder,
                                                     std::string& problem)
{
    std::vector<const SaveManifestEntry*> waiting;
    for (const SaveManifestEntry& entry : manifest.entries) {
        std::string temporary = folder + entry.temporary;
        std::string target = folder + entry.target;
        bool present = false, targetPresent = false;
        if (holdsBytes(temporary, entry.size, entry.hash, present)) {
            waiting.push_back(&entry);
        } else if (!holdsBytes(target, entry.size, entry.hash, targetPresent)) {
            problem = temporary + (present ? " does not hold the bytes the save wrote, and neither does "
                                           : " is missing, and the save's bytes are not in ") + target;
            return {};
        }
    }
    return waiting;
}

// Copies the manifest and every regular file it names by a plain name in the folder into a new recovery folder,
// and says so as the end of the refusal's sentence; a link is never followed, nothing in the folder is changed.
std::string keepEvidence(const std::string& folder, const SaveManifest& manifest, PendingSave& result)
{
    std::vector<std::string> names = {SaveManifestName};
    for (const SaveManifestEntry& entry : manifest.entries) {
        for (const std::string& name : {entry.target, entry.temporary}) {
            if (isPlainName(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    std::vector<std::string> kept;
    int error = 0;
    result.evidence = copyFilesAside(folder, names, recoveryLabel(folder) + "-cut-short-save", kept, error, true);
    std::string untouched = ". Nothing was renamed or removed; ";
    if (result.evidence.empty() && error == 0) return untouched + "none of it is a regular file to keep a copy of";
    if (result.evidence.empty()) return untouched + "no copy of it could be kept (" + std::strerror(error) + ")";
    std::string list;
    for (const std::string& name : kept) list += (list.empty() ? "" : ", ") + name;
    return untouched + "a copy of " + list + " is in " + result.evidence;
}

// Renames every waiting temporary file over its target and syncs their folders; problem names a rename that failed.
void placeWaiting(const std::vector<const SaveManifestEntry*>& waiting, const std::string& folder,
                  PendingSave& result, bool& synced)
{
    synced = true;
    for (const SaveManifestEntry* entry : waiting) {
        std::string temporary = folder + entry->temporary;
        std::string target = folder + entry->target;
        if (rename(temporary.c_str(), target.c_str()) == 0) {
            result.placed.push_back(target);
        } else if (result.problem.empty()) {
            result.problem = temporary + " cannot be renamed over " + target + " (" + std::strerror(errno) + ")";
        }
    }
    for (const std::string& target : result.placed) synced = syncFolderOf(target) == 0 && synced;
}

// The name of the file whose leftover name is given ("TileMap.mpt" for "TileMap.mpt.saving-a1B2c3").
std::string leftoverOwner(const std::string& name)
{
    std::size_t infix = name.rfind(TemporaryInfix);
    return name.substr(0, infix == std::string::npos ? name.rfind(".saving") : infix);
}

void removeLeftovers(const std::string& folder, const std::vector<std::string>& fileNames, PendingSave& result)
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (isSaveLeftoverName(name) &&
                (std::find(fileNames.begin(), fileNames.end(), leftoverOwner(name)) != fileNames.end() ||
                 leftoverOwner(name) == SaveManifestName))
                names.push_back(name);
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + name;
        struct stat info;
        // only what a save makes: a link or a folder at such a name was put there by someone else
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(path.c_str()) == 0)
            result.removed.push_back(path);
    }
}

} // namespace

bool finishPendingSave(const std::string& folder, const std::vector<std::string>& fileNames, PendingSave& result)
{
    result = PendingSave{};
    result.manifest = folder + SaveManifestName;
    SaveManifest manifest;
    std::string problem;
    if (readManifestFile(result.manifest, manifest, problem)) {
        std::vector<const SaveManifestEntry*> waiting;
        if (problem.empty()) problem = namesProblem(manifest, folder, fileNames);
        if (problem.empty()) waiting = waitingEntries(manifest, folder, problem);
        if (!problem.empty()) {
            result.problem = (manifest.entries.empty() ? CannotUse : CannotFinish) + problem +
                             keepEvidence(folder, manifest, result);
            return false;
        }
        bool synced = true;
        placeWaiting(waiting, folder, result, synced);
        if (!result.problem.empty()) {
            result.problem = CannotFinish + result.problem;
            return false;
        }
        // left while the renames may not be on the disk: it names files already in place, and goes next time
        if (synced) unlink(result.manifest.c_str());
    }
    removeLeftovers(folder, fileNames, result);
    return true;
}
